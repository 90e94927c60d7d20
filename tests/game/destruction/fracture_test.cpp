/*
 * Checks how a FractureObject breaks its mesh apart when a force hits it. The fixture builds a
 * rock with a mesh, a collider, a rigid body and a FractureObject; a test adjusts the settings,
 * hits the rock through FractureAtPoint or starts the Fracture routine itself, and runs frames so
 * the routine can work. The outcome is read from objects whose names begin with FRACTURE_, from
 * captured log lines and from totalMaxFractures, the budget that a split draws on. A frame is run
 * before the hit so that Start, which resets the minimum size, is already over.
 */
#include "DestructionFixture.h"
#include "game/destruction/FractureObject.h"

#include <glm/geometric.hpp>

#include <set>

namespace {

using namespace testing_destruction;
using COM::HALVORIN::QV::FractureObject;
using engine::GameObject;
using engine::physics::Collider;
using engine::physics::Joint;
using engine::physics::Rigidbody;

// Adds a ready-made breakable rock to the shared fixture, plus access to mesh vertices for exact
// comparisons.
struct Fracture : DestructionFixture {
    // A breakable box with a rigid body; `meshCollider` gives it a collider built from its mesh.
    FractureObject* breakable(const std::string& name, bool meshCollider, glm::vec3 at = {0.f, 5.f, 0.f}) {
        GameObject* o = e.create(name);
        o->setPosition(at);
        auto* f = o->addComponent<engine::render::MeshFilter>();
        f->mesh = std::make_shared<engine::render::Mesh>(engine::render::makeBox(glm::vec3(2.f)));
        o->addComponent<engine::render::MeshRenderer>()->material =
            std::make_shared<engine::render::Material>();
        // The shape is chosen before the collider is attached, so the object never carries one
        // with a default shape. The box variant takes half extents: 1 per axis matches the mesh of
        // size 2.
        auto col = std::make_unique<Collider>();
        col->shape = meshCollider ? engine::physics::ShapeDesc::convexHull(f->mesh->positions())
                                  : engine::physics::ShapeDesc::box(glm::vec3(1.f));
        o->attach(std::move(col));
        // Without gravity the rock doesn't fall while frames run, so positions taken before the
        // hit still hold.
        o->addComponent<Rigidbody>()->useGravity = false;
        auto* x = o->addComponent<FractureObject>();
        x->grain = glm::vec3(1.f);
        return x;
    }
    // Returns a reference into the object's current mesh. A test that needs the shape from before
    // a hit must copy it.
    static const std::vector<glm::vec3>& positions(GameObject* o) {
        return o->getComponent<engine::render::MeshFilter>()->mesh->positions();
    }
};

TEST(FractureRules, IterationsRoundHalvesToEvenThenCap) {
    struct Case {
        float force, perDivision, perCall, budget, expected;
    };
    // The quotient is rounded first, then limited by perCall and budget. 25 / 10 = 2.5 drops to 2
    // and 35 / 10 = 3.5 rises to 4, both to the even neighbour. Because the caps come after
    // rounding, 4 with a perCall of 3.5 yields 3.5, which isn't a whole number.
    for (const Case& k :
         {Case{25.f, 10.f, 5.f, 10.f, 2.f}, Case{35.f, 10.f, 5.f, 10.f, 4.f}, Case{35.f, 10.f, 5.f, 3.f, 3.f},
          Case{35.f, 10.f, 3.5f, 10.f, 3.5f}, Case{14.f, 10.f, 5.f, 3.f, 1.f},
          Case{30.f, 10.f, 5.f, 3.f, 3.f}, Case{16.f, 10.f, 5.f, 3.f, 2.f}})
        EXPECT_FLOAT_EQ(FractureObject::IterationsFor(k.force, k.perDivision, k.perCall, k.budget),
                        k.expected)
            << k.force << " / " << k.perDivision;
}

TEST_F(Fracture, AForceOfThirtyMakesThreePiecesAndSpawnsTheBreakEffectOnce) {
    engine::log::Capture log;
    FractureObject* x = breakable("ROCK", true);
    GameObject* dust = e.createTemplate("DUST");
    x->instantiateOnBreak = dust;
    frames(1);
    // Force 30 means three iterations, but the rock stays on as one of the three pieces, so just
    // two new objects appear, numbered downwards.
    x->FractureAtPoint(x->gameObject()->position(), {0.f, 0.f, 30.f});
    frames(1);
    EXPECT_TRUE(log.contains("Iterations:3"));
    EXPECT_TRUE(log.contains("iteration loop:3"));
    EXPECT_TRUE(log.contains("Instantiate: FRACTURE_2"));
    EXPECT_TRUE(log.contains("Instantiate: FRACTURE_1"));
    EXPECT_EQ(names("FRACTURE_"), (std::vector<std::string>{"FRACTURE_1", "FRACTURE_2"}));
    EXPECT_EQ(named("DUST(Clone)").size(), 1u);
    // The reference is cleared on the rock, and the pieces don't carry it either, so a later break
    // can't spawn the effect again.
    EXPECT_FALSE(x->instantiateOnBreak);
    // One hit costs one unit however many pieces it makes: the budget goes from 3 to 2.
    EXPECT_FLOAT_EQ(x->totalMaxFractures, 2.f);
    for (GameObject* piece : named("FRACTURE_"))
        EXPECT_FALSE(piece->getComponent<FractureObject>()->instantiateOnBreak);

    // Pieces share the static mass, and mesh colliders follow the changed meshes.
    for (GameObject* o : {x->gameObject(), named("FRACTURE_")[0]}) {
        EXPECT_FLOAT_EQ(o->getComponent<Rigidbody>()->mass, 10.f);
        // The hull must be rebuilt from the new positions; a stale one would still have the uncut
        // shape.
        EXPECT_EQ(o->getComponent<Collider>()->shape.vertices, positions(o));
    }
    // Together the three pieces keep every vertex somewhere.
    const auto original = engine::render::makeBox(glm::vec3(2.f)).positions();
    // The rock's own mesh has changed by now, which is why the original comes from a fresh
    // makeBox. Vertices are compared by index, so splitting must keep their order.
    std::vector<GameObject*> all = named("FRACTURE_");
    all.push_back(x->gameObject());
    for (std::size_t i = 0; i < original.size(); ++i) {
        bool kept = false;
        for (GameObject* o : all)
            kept = kept || positions(o)[i] == original[i];
        EXPECT_TRUE(kept) << i;
    }
}

TEST_F(Fracture, WeakOrSingleIterationImpactsDoNotSplit) {
    engine::log::Capture log;
    FractureObject* x = breakable("ROCK", true);
    x->minBreakingForce = 12.f;
    frames(1);
    x->FractureAtPoint(x->gameObject()->position(), {0.f, 11.f, 0.f}); // below both thresholds
    EXPECT_FALSE(log.contains("Iterations:"));
    // 14 passes the minimum of 12, but 14 / 10 rounds to 1, and a single iteration makes no piece
    // and leaves the budget at 3.
    x->FractureAtPoint(x->gameObject()->position(), {0.f, 14.f, 0.f}); // one iteration
    frames(1);
    EXPECT_TRUE(log.contains("Iterations:1"));
    EXPECT_TRUE(named("FRACTURE_").empty());
    EXPECT_FLOAT_EQ(x->totalMaxFractures, 3.f);
}

TEST_F(Fracture, ZeroGrainAbandonsEverySplitAndRestoresTheBudget) {
    engine::log::Capture log;
    FractureObject* x = breakable("ROCK", true);
    x->grain = glm::vec3(0.f);
    // A copy, not a reference, since the mesh is compared with it after the hit.
    const auto before = positions(x->gameObject());
    frames(1);
    x->FractureAtPoint(x->gameObject()->position(), {0.f, 0.f, 30.f});
    frames(1);
    EXPECT_TRUE(log.contains("Im break here"));
    EXPECT_TRUE(named("FRACTURE_").empty());
    EXPECT_FLOAT_EQ(x->totalMaxFractures, 3.f);
    // An abandoned split must not leave vertices half moved.
    EXPECT_EQ(positions(x->gameObject()), before);
}

TEST_F(Fracture, WithoutAMeshColliderTheObjectLosesItsColliderAndGoesASecondLater) {
    FractureObject* x = breakable("ROCK", false);
    // The Ref turns false once the object is destroyed, which a raw pointer couldn't show.
    const engine::Ref<GameObject> rock(x->gameObject());
    frames(1);
    x->FractureAtPoint(rock->position(), {0.f, 0.f, 20.f});
    frames(1);
    ASSERT_TRUE(rock);
    EXPECT_EQ(rock->getComponent<Collider>(), nullptr);
    EXPECT_EQ(named("FRACTURE_").size(), 1u);
    frames(25); // 0.87 s
    EXPECT_TRUE(rock);
    // 31 frames of 1/30 s since the hit make 1.03 s, just past the one-second removal.
    frames(5);
    EXPECT_FALSE(rock);
}

TEST_F(Fracture, SpentPieceOnlySchedulesItsRemovalAndKeepsItsBudgetAtZero) {
    engine::log::Capture log;
    FractureObject* x = breakable("ROCK", true);
    x->totalMaxFractures = 0.f;
    x->destroySmallAfterTime = 2.f;
    const engine::Ref<GameObject> rock(x->gameObject());
    frames(1);
    // The routine is started directly with three iterations, so it meets an empty budget whatever
    // FractureAtPoint would have made of the force.
    x->startRoutine(x->Fracture(glm::vec3(0.f), {0.f, 0.f, 30.f}, 3.f), "Fracture");
    frames(2);
    EXPECT_TRUE(log.contains("Minsize"));
    EXPECT_TRUE(named("FRACTURE_").empty());
    EXPECT_FLOAT_EQ(x->totalMaxFractures, 0.f);
    frames(30); // ~1.1 s: the mesh collider is gone, the piece is still there
    ASSERT_TRUE(rock);
    EXPECT_EQ(rock->getComponent<Collider>(), nullptr);
    // 62 frames since the start, about 2.07 s, pass the two seconds set in destroySmallAfterTime.
    frames(30);
    EXPECT_FALSE(rock);
}

TEST_F(Fracture, StartResetsTheMinimumSize) {
    FractureObject* x = breakable("ROCK", true);
    // Set before the first frame, the value is lost when Start runs. A caller that wants a limit
    // has to set it afterwards.
    x->minFractureSize = glm::vec3(100.f);
    frames(1);
    EXPECT_EQ(x->minFractureSize, glm::vec3(0.f));
}

TEST_F(Fracture, FractureToPointCollapsesTheCutOffSideIntoOnePoint) {
    FractureObject* x = breakable("ROCK", true);
    x->fractureToPoint = true;
    frames(1);
    const auto original = positions(x->gameObject());
    x->FractureAtPoint(x->gameObject()->position(), {0.f, 0.f, 20.f});
    frames(1);
    ASSERT_EQ(named("FRACTURE_").size(), 1u);
    const auto& a = positions(x->gameObject());
    const auto& b = positions(named("FRACTURE_")[0]);
    std::set<std::tuple<float, float, float>> collapsed;
    for (std::size_t i = 0; i < original.size(); ++i) {
        // Comparing the two booleans for inequality acts as an exclusive or.
        EXPECT_NE(a[i] == original[i], b[i] == original[i]) << i; // each vertex is kept by exactly one piece
        const glm::vec3 moved = a[i] == original[i] ? b[i] : a[i];
        collapsed.insert({moved.x, moved.y, moved.z});
    }
    // Exact float equality is intended: the moved vertices of both pieces share one target point.
    EXPECT_EQ(collapsed.size(), 1u);
}

// With grain along X only, the plane is x = 0 (centre) with a random sign; joints must follow the side the
// connected body is on.
TEST_F(Fracture, SmartJointsFollowTheirSide) {
    FractureObject* x = breakable("ROCK", true);
    x->grain = {1.f, 0.f, 0.f};
    x->fractureAtCenter = true;
    x->smartJoints = true;
    GameObject* rock = x->gameObject();
    GameObject* left = e.create("LEFT");
    left->setPosition(rock->position() + glm::vec3(-5.f, 0.f, 0.f));
    left->addComponent<Rigidbody>()->useGravity = false;
    GameObject* right = e.create("RIGHT");
    right->setPosition(rock->position() + glm::vec3(5.f, 0.f, 0.f));
    right->addComponent<Rigidbody>()->useGravity = false;
    // The neighbours sit at x -5 and +5 from the rock, clearly on opposite sides of the cut.
    rock->addComponent<Joint>()->connected = left;
    rock->addComponent<Joint>()->connected = right;
    // Another object holding on to the rock from the right.
    GameObject* hook = e.create("HOOK");
    hook->setPosition(rock->position() + glm::vec3(4.f, 0.f, 0.f));
    hook->addComponent<Rigidbody>()->useGravity = false;
    auto* held = hook->addComponent<Joint>();
    held->connected = rock;
    // This joint belongs to the hook, so the rock only learns of it through its joints list.
    x->joints.emplace_back(held);
    frames(1);
    x->FractureAtPoint(rock->position(), {0.f, 0.f, 20.f});
    frames(1);
    ASSERT_EQ(named("FRACTURE_").size(), 1u);
    GameObject* piece = named("FRACTURE_")[0];
    // Box corners lie at x = -1 or 1, and the cut moves the other side's corners to 0, so the sign
    // of the sum tells which half an object holds.
    auto sideOf = [&](GameObject* o) { // +1 when the piece's mesh lies at larger x
        float sum = 0.f;
        for (const glm::vec3& p : positions(o))
            sum += p.x;
        return sum > 0.f ? 1 : -1;
    };
    // The plane's sign is random, so either object may end up on the right; the checks below go by
    // side, not by name.
    ASSERT_NE(sideOf(rock), sideOf(piece));
    for (GameObject* o : {rock, piece}) {
        std::vector<Joint*> js;
        o->getComponents(js);
        ASSERT_EQ(js.size(), 1u) << o->name();
        EXPECT_EQ(js[0]->connected.get(), sideOf(o) > 0 ? right : left) << o->name();
    }
    // The hook is at x +4, so its joint must end on whichever object kept the right half.
    EXPECT_EQ(held->connected.get(), sideOf(piece) > 0 ? piece : rock);
}

TEST_F(Fracture, PlainJointsAreAllRemoved) {
    FractureObject* x = breakable("ROCK", true);
    GameObject* rock = x->gameObject();
    GameObject* other = e.create("OTHER");
    other->addComponent<Rigidbody>();
    rock->addComponent<Joint>()->connected = other;
    auto* held = other->addComponent<Joint>();
    held->connected = rock;
    // Listing the joint here is what lets the rock remove one that lives on another object.
    x->joints.emplace_back(held);
    frames(1);
    x->FractureAtPoint(rock->position(), {0.f, 0.f, 20.f});
    frames(1);
    ASSERT_EQ(named("FRACTURE_").size(), 1u);
    EXPECT_EQ(rock->getComponent<Joint>(), nullptr);
    EXPECT_EQ(named("FRACTURE_")[0]->getComponent<Joint>(), nullptr);
    EXPECT_EQ(other->getComponent<Joint>(), nullptr);
    EXPECT_TRUE(x->joints.empty());
}

TEST_F(Fracture, UsedMassIsTheLighterBody) {
    FractureObject* x = breakable("ROCK", true);
    GameObject* rock = x->gameObject();
    GameObject* heavy = e.create("HEAVY");
    heavy->addComponent<Rigidbody>()->mass = 50.f;
    GameObject* light = e.create("LIGHT");
    light->addComponent<Rigidbody>()->mass = 0.5f;
    GameObject* wall = e.create("WALL");
    rock->getComponent<Rigidbody>()->mass = 3.f;
    engine::Contact c;
    c.other = heavy;
    EXPECT_FLOAT_EQ(x->UsedMass(c), 3.f);
    c.other = light;
    EXPECT_FLOAT_EQ(x->UsedMass(c), 0.5f);
    c.other = wall;
    EXPECT_FLOAT_EQ(x->UsedMass(c), 3.f);
    // No frame runs in this test, so the body has to count as gone right after destroy. With no
    // body on either side the mass falls back to 1.
    e.destroy(rock->getComponent<Rigidbody>());
    EXPECT_FLOAT_EQ(x->UsedMass(c), 1.f);
    c.other = heavy;
    EXPECT_FLOAT_EQ(x->UsedMass(c), 50.f);
}

} // namespace
