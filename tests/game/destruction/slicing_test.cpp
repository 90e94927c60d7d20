/*
 * Checks the slicing explosion at two levels. The cut is tested as plain geometry: PlaneFrom picks
 * a plane, SplitVertices writes two flattened copies of the vertices and BigEnough decides whether
 * a half may be cut again. The rest starts the Explode routine, on the fixture's runner or on the
 * object itself, and steps frames while it makes halves, pushes them and removes what it has cut.
 * Halves are named SLICE_ plus the budget left when they are made, so the names show the order of
 * the cuts. The source of randomness is seeded, and the checks avoid depending on where a random
 * plane falls.
 */
#include "DestructionFixture.h"
#include "game/presentation/AutoDestroyNotReEnable.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace {

using namespace testing_destruction;
using COM::HALVORIN::QV::AutoDestroyNotReEnable;
using COM::HALVORIN::QV::EXPLODE_TYPES;
using COM::HALVORIN::QV::MyExplodableV2;
using COM::HALVORIN::QV::MyExploderV2;
using engine::GameObject;
using Plane = MyExploderV2::CutPlane;

using Slicing = DestructionFixture;

// ---------------------------------------------------------------- the cut itself

TEST(SlicingCut, SplitFlattensOneSideIntoEachCopyAndLeavesPointsOnThePlane) {
    // The plane x = 1.
    const Plane plane{{1.f, 0.f, 0.f}, -1.f};
    // The signed distance is dot(normal, p) + offset, which gives 2, 0, -3 and about 0.0001 here.
    // Just the first and last are above zero, hence the count of 2.
    const std::vector<glm::vec3> src{
        {3.f, 2.f, 0.f}, {1.f, 5.f, 7.f}, {-2.f, -1.f, 4.f}, {1.0001f, 0.f, 0.f}};
    // The outputs are sized beforehand, one slot for each source vertex, so indices match across
    // source and copies.
    std::vector<glm::vec3> a(src.size()), b(src.size());
    EXPECT_EQ(MyExploderV2::SplitVertices(src, plane, a, b), 2u);
    // a keeps the negative side, b the positive side; the other side lands on the plane.
    EXPECT_EQ(a[0], glm::vec3(1.f, 2.f, 0.f));
    EXPECT_EQ(b[0], src[0]);
    EXPECT_EQ(a[2], src[2]);
    // Flattening moves a point along the normal alone: x goes from -2 to 1 while y and z stay.
    EXPECT_EQ(b[2], glm::vec3(1.f, -1.f, 4.f));
    // Exactly on the plane: negative, unmoved in both.
    EXPECT_EQ(a[1], src[1]);
    EXPECT_EQ(b[1], src[1]);
    // The projected point is computed in floats, so it gets a tolerance, unlike the points that
    // are simply kept.
    EXPECT_NEAR(a[3].x, 1.f, 1e-6f);
    EXPECT_EQ(b[3], src[3]);
}

TEST(SlicingCut, PlaneIsTheFirstPointsDirectionSignedByTheSecondAgainstForward) {
    const glm::vec3 fwd(0.f, 0.f, 1.f), c(1.f, 2.f, 3.f);
    // The length 0.6 is normalised away. The second point has a positive part along forward, so
    // the normal keeps its direction, and the offset is -dot(normal, centre) = -2.
    const Plane same = MyExploderV2::PlaneFrom({0.f, 0.6f, 0.f}, {0.f, 0.f, 0.5f}, fwd, c);
    EXPECT_NEAR(glm::distance(same.normal, glm::vec3(0.f, 1.f, 0.f)), 0.f, 1e-6f);
    EXPECT_FLOAT_EQ(same.offset, -2.f); // through the centre
    // Just the sign of the second point's forward part changed, and the normal turns round.
    const Plane flipped = MyExploderV2::PlaneFrom({0.f, 0.6f, 0.f}, {0.f, 0.f, -0.5f}, fwd, c);
    EXPECT_NEAR(glm::distance(flipped.normal, glm::vec3(0.f, -1.f, 0.f)), 0.f, 1e-6f);
}

TEST(SlicingCut, DegenerateDirectionGivesZeroNormalAndNothingOnThePositiveSide) {
    const glm::vec3 fwd(0.f, 0.f, 1.f);
    const std::vector<glm::vec3> src{{1.f, 1.f, 1.f}, {-1.f, -1.f, -1.f}, {5.f, 0.f, 0.f}};
    struct Case {
        const char* what;
        glm::vec3 p1, p2;
    };
    // Each case leads to a zero normal by another route: no direction at all, a sign of 0 from the
    // right angle, or a length too small to normalise. With the centre at the origin the offset is
    // 0 too, so each distance is 0, which counts as negative.
    for (const Case& k : {Case{"p1 at the centre", {0.f, 0.f, 0.f}, {0.f, 0.f, 0.9f}},
                          Case{"p2 at right angles to forward", {0.3f, 0.4f, 0.f}, {0.7f, 0.f, 0.f}},
                          Case{"direction below 1e-5", {1e-6f, 0.f, 0.f}, {0.f, 0.f, 1.f}}}) {
        const Plane p = MyExploderV2::PlaneFrom(k.p1, k.p2, fwd, glm::vec3(0.f));
        EXPECT_EQ(p.normal, glm::vec3(0.f)) << k.what;
        std::vector<glm::vec3> a(src.size()), b(src.size());
        EXPECT_EQ(MyExploderV2::SplitVertices(src, p, a, b), 0u) << k.what;
    }
}

TEST(SlicingCut, BigEnoughNeedsEveryAxis) {
    const glm::vec3 min(0.2f);
    // The limit is inclusive: exactly 0.2 still passes.
    EXPECT_TRUE(MyExploderV2::BigEnough({0.2f, 0.2f, 0.2f}, min));
    EXPECT_TRUE(MyExploderV2::BigEnough({5.f, 1.f, 0.3f}, min));
    EXPECT_FALSE(MyExploderV2::BigEnough({5.f, 0.19f, 5.f}, min));
    EXPECT_FALSE(MyExploderV2::BigEnough({0.f, 5.f, 5.f}, min));
}

// ---------------------------------------------------------------- the routine

TEST_F(Slicing, DefaultBudgetMakesThreePiecesAndRemovesTheObject) {
    GameObject* o = box("CRATE");
    const engine::Ref<GameObject> original(o);
    explode(o);
    // A few frames are needed because the halves are made over several frames, not in one go.
    frames(4);
    EXPECT_FALSE(original);
    // The first cut makes 3 and 2; 3 is cut into 1 and 0; 2 stays whole.
    EXPECT_EQ(names("SLICE_"), (std::vector<std::string>{"SLICE_0", "SLICE_1", "SLICE_2"}));
    const std::size_t vertices = engine::render::makeBox(glm::vec3(2.f)).vertexCount();
    for (GameObject* h : named("SLICE_")) {
        EXPECT_EQ(h->layer(), fragmentsLayer);
        EXPECT_EQ(h->parent(), nullptr);
        std::vector<engine::physics::Collider*> cols;
        h->getComponents(cols);
        ASSERT_EQ(cols.size(), 1u) << h->name();
        EXPECT_EQ(cols[0]->shape.type, engine::physics::ShapeType::ConvexHull);
        auto* rb = h->getComponent<engine::physics::Rigidbody>();
        ASSERT_NE(rb, nullptr);
        // Mass 5 and the two-second lifetime below are what the settings component gives when a
        // test leaves them alone.
        EXPECT_FLOAT_EQ(rb->mass, 5.f);
        auto* self = h->getComponent<AutoDestroyNotReEnable>();
        ASSERT_NE(self, nullptr);
        EXPECT_FLOAT_EQ(self->_destroyAfter, 2.f);
        // Same triangles, fewer distinct places: nothing is added.
        EXPECT_EQ(meshOf(h).vertexCount(), vertices);
        // The cut moves vertices and leaves the index list alone, so flattened triangles stay in
        // the mesh with no area.
        EXPECT_EQ(meshOf(h).indices(), engine::render::makeBox(glm::vec3(2.f)).indices());
    }
    // Every piece removes itself two seconds after it was made.
    frames(70);
    EXPECT_TRUE(named("SLICE_").empty());
}

// The cuts step frame by frame: a pause (time scale 0) holds them where they are.
TEST_F(Slicing, APauseHoldsTheCutsWhereTheyAre) {
    GameObject* o = box("CRATE");
    explode(o);
    // The count is taken after the part of the routine that runs inside startRoutine, so the
    // paused frames are compared with that state.
    const std::size_t atOnce = named("SLICE_").size();
    e.time().timeScale = 0.f;
    frames(10);
    EXPECT_EQ(named("SLICE_").size(), atOnce);
    e.time().timeScale = 1.f;
    frames(4);
    EXPECT_EQ(names("SLICE_"), (std::vector<std::string>{"SLICE_0", "SLICE_1", "SLICE_2"}));
}

TEST_F(Slicing, BudgetOfOneStillMakesBothHalvesAndQueuesNeither) {
    GameObject* o = box("CRATE");
    // The first half takes the 1 and the second is still made with 0. The pair is never broken up
    // by the budget, but nothing is left to cut either half further.
    settings(o)->intendedFragments = 1;
    explode(o);
    frames(5);
    EXPECT_EQ(names("SLICE_"), (std::vector<std::string>{"SLICE_0", "SLICE_1"}));
}

TEST_F(Slicing, BudgetOfZeroOrLessLeavesTheObjectWholeButHidesItsExtras) {
    for (int budget : {0, -2}) {
        GameObject* o = box("CRATE");
        GameObject* flag = e.create("FLAG", o);
        settings(o)->intendedFragments = budget;
        // hideWhenExplode is handled before the budget is looked at, so the flag vanishes even
        // though no cut follows.
        settings(o)->hideWhenExplode.emplace_back(flag);
        const engine::Ref<GameObject> original(o);
        explode(o);
        frames(3);
        ASSERT_TRUE(original) << budget;
        EXPECT_FALSE(flag->activeSelf()) << budget;
        EXPECT_TRUE(named("SLICE_").empty()) << budget;
        // The object survives here, so it is destroyed by hand before the next budget is tried.
        e.destroy(o);
    }
}

TEST_F(Slicing, RandomPointsTypeOnlyHides) {
    GameObject* o = box("CRATE");
    GameObject* flag = e.create("FLAG", o);
    settings(o)->hideWhenExplode.emplace_back(flag);
    const engine::Ref<GameObject> original(o);
    // With this type the routine hides the extras and stops: no cut, no removal.
    explode(o, 0.f, true, EXPLODE_TYPES::EXPLODE_USING_RANDOM_POINTS);
    frames(3);
    EXPECT_TRUE(original);
    EXPECT_FALSE(flag->activeSelf());
    EXPECT_TRUE(named("SLICE_").empty());
}

TEST_F(Slicing, HalvesSmallerThanTheLimitOnAnyAxisAreNotCutAgain) {
    // The box is 2 wide, so no half can reach 50. The second and third limits fail on y or z
    // alone, which shows that one short axis is enough to stop.
    for (glm::vec3 limit : {glm::vec3(50.f), glm::vec3(0.2f, 50.f, 0.2f), glm::vec3(0.2f, 0.2f, 50.f)}) {
        GameObject* o = box("CRATE");
        // A budget of 6 would allow more cuts, so ending with 6 and 5 can only come from the size
        // limit.
        settings(o)->intendedFragments = 6;
        settings(o)->minSizeToContinueToSlice = limit;
        explode(o);
        frames(6);
        EXPECT_EQ(names("SLICE_"), (std::vector<std::string>{"SLICE_5", "SLICE_6"}))
            << limit.y << " " << limit.z;
        // Leftover halves would live for two seconds and mix with the names of the next round.
        for (GameObject* h : named("SLICE_"))
            e.destroy(h);
        frames(1);
    }
}

TEST_F(Slicing, WithDelayZeroTheFirstHalfIsMadeAtOnceAndAtRest) {
    GameObject* o = box("CRATE");
    auto* rb = o->addComponent<engine::physics::Rigidbody>();
    frames(1);
    rb->setVelocity({4.f, 0.f, 0.f});
    explode(o);
    // No frame runs between explode and this check: startRoutine has already carried the routine
    // up to its first wait, with one half made.
    const auto first = named("SLICE_");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->name(), "SLICE_3");
    EXPECT_EQ(first[0]->position(), o->position());
    // The half doesn't inherit the 4 units per second of the object it came from.
    EXPECT_EQ(first[0]->getComponent<engine::physics::Rigidbody>()->velocity(), glm::vec3(0.f));
}

TEST_F(Slicing, DelayWaitsBeforeAnything) {
    GameObject* o = box("CRATE");
    GameObject* flag = e.create("FLAG", o);
    settings(o)->hideWhenExplode.emplace_back(flag);
    explode(o, 0.5f);
    frames(14); // 0.467 s
    EXPECT_TRUE(flag->activeSelf());
    EXPECT_TRUE(named("SLICE_").empty());
    // 16 frames make 0.533 s, just past the delay.
    frames(2);
    EXPECT_FALSE(flag->activeSelf());
    EXPECT_FALSE(named("SLICE_").empty());
}

// Two opposite ends of the range an impulse is drawn from.
struct ImpulseCase {
    glm::vec3 min, max;
};

TEST_F(Slicing, ImpulsesLieOnTheSegmentBetweenTheForceSettings) {
    // Nothing but the impulse moves the halves: no gravity, and fragments touch nothing.
    physics.world().setGravity(glm::vec3(0.f));
    // The loop covers the fragments' own layer too, so halves that overlap at creation don't push
    // each other apart.
    for (int layer = 0; layer < engine::physics::kMaxLayers; ++layer)
        physics.world().setLayersCollide(fragmentsLayer, layer, false);
    for (const ImpulseCase& k : {ImpulseCase{{-10.f, 20.f, -10.f}, {10.f, 40.f, 10.f}},
                                 ImpulseCase{{0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}}}) {
        GameObject* o = box("CRATE");
        // With a known mass of 2, velocity times 2 gives back the impulse.
        settings(o)->fragmentMass = 2.f;
        settings(o)->explodeForceMin = k.min;
        settings(o)->explodeForceMax = k.max;
        settings(o)->autoDestroy = false;
        explode(o);
        // Each half gets its impulse in the frame after it is made, in the routine's step after physics: read
        // its velocity right then, before another step moves it.
        std::vector<glm::vec3> impulses;
        for (int f = 0; f < 4; ++f) {
            // A half listed here existed before the frame, so it has its impulse once the frame is
            // over. Refs are used because a half that is cut again may be destroyed in that same
            // frame.
            std::vector<engine::Ref<GameObject>> before;
            for (GameObject* h : named("SLICE_"))
                before.emplace_back(h);
            frames(1);
            for (auto& r : before)
                if (GameObject* h = r.get(); h && h->name() != "SLICE_CHECKED") {
                    impulses.push_back(h->getComponent<engine::physics::Rigidbody>()->velocity() * 2.f);
                    // Renaming makes sure a half is read once, before gravity-free drift or later
                    // steps matter. The new name still begins with SLICE_, so the clean-up below
                    // finds it.
                    h->setName("SLICE_CHECKED");
                }
        }
        ASSERT_GE(impulses.size(), 3u);
        const glm::vec3 span = k.max - k.min;
        for (const glm::vec3& j : impulses) {
            // A span of zero length can't be divided by, and then the impulse itself has to be
            // zero.
            if (span == glm::vec3(0.f)) {
                EXPECT_NEAR(glm::length(j), 0.f, 1e-5f);
                continue;
            }
            // Projects the impulse onto the segment. For min (-10, 20, -10) and span (20, 20, 20),
            // an impulse of (0, 30, 0) gives 600 / 1200 = 0.5. If each axis had its own random
            // value, impulses would fill the box between the ends and miss the line.
            const float t = glm::dot(j - k.min, span) / glm::dot(span, span);
            EXPECT_GE(t, -1e-4f);
            EXPECT_LE(t, 1.f + 1e-4f);
            EXPECT_NEAR(glm::distance(j, k.min + t * span), 0.f, 1e-3f); // on the line, not around it
        }
        for (GameObject* h : named("SLICE_"))
            e.destroy(h);
        frames(1);
    }
}

TEST_F(Slicing, ACutThatSlicesNothingRemovesTheObjectAndKeepsTheBudget) {
    engine::log::Capture log;
    // Every vertex at one point: any plane through the centre leaves them all on the negative side.
    GameObject* o = box("POINT");
    auto degenerate = std::make_shared<engine::render::Mesh>(engine::render::makeBox(glm::vec3(1.f)));
    for (glm::vec3& p : degenerate->editPositions())
        p = glm::vec3(0.5f);
    // The cut goes through the centre of the bounds. With stale bounds the centre would be away
    // from the point, and a plane could then leave the vertices on its positive side.
    degenerate->recalculateBounds();
    o->getComponent<engine::render::MeshFilter>()->mesh = degenerate;
    const engine::Ref<GameObject> original(o);
    explode(o);
    frames(2);
    EXPECT_FALSE(original);
    EXPECT_TRUE(named("SLICE_").empty());
    // The number in the message is the budget, still 3 after the useless cut.
    EXPECT_TRUE(log.contains("Last cut didn't slice anything, need slice more to get number of fragments:3"));
}

TEST_F(Slicing, NoSettingsOrNoMeshEndsWithoutPieces) {
    engine::log::Capture log;
    GameObject* bare = e.create("BARE");
    explode(bare);
    frames(2);
    EXPECT_TRUE(log.contains("Attach and setup ExplodableV2 script to this object firstBARE"));
    // Without settings the routine ends before touching the object, unlike the case below, where
    // settings exist but name no mesh.
    EXPECT_FALSE(bare->isPendingDestroy());

    // Settings that name no mesh: the object goes, as after a cut that slices nothing.
    GameObject* empty = e.create("EMPTY");
    empty->addComponent<MyExplodableV2>();
    const engine::Ref<GameObject> ref(empty);
    explode(empty);
    frames(2);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(named("SLICE_").empty());
}

TEST_F(Slicing, TrailIsRemovedAndAChildMeshGetsItsColliderInTheHalfsFrame) {
    GameObject* o = e.create("SHOT");
    o->setPosition({0.f, 10.f, 0.f});
    o->addComponent<engine::render::TrailRenderer>();
    GameObject* ball = e.create("BALL", o);
    // The offset of 3 sets the child's frame apart from the half's, so a hull built without the
    // child's transform would miss by 3.
    ball->setLocalPosition({0.f, 3.f, 0.f});
    auto* f = ball->addComponent<engine::render::MeshFilter>();
    f->mesh = std::make_shared<engine::render::Mesh>(engine::render::makeBox(glm::vec3(1.f)));
    ball->addComponent<engine::render::MeshRenderer>()->material =
        std::make_shared<engine::render::Material>();
    auto* x = o->addComponent<MyExplodableV2>();
    x->explodableMeshFilter = f;
    x->intendedFragments = 1;
    explode(o);
    frames(3);
    ASSERT_EQ(named("SLICE_").size(), 2u);
    for (GameObject* h : named("SLICE_")) {
        EXPECT_EQ(h->getComponent<engine::render::TrailRenderer>(), nullptr);
        GameObject* hb = h->child("BALL");
        ASSERT_NE(hb, nullptr);
        const engine::render::Mesh& m = *hb->getComponent<engine::render::MeshFilter>()->mesh;
        const auto& hull = h->getComponent<engine::physics::Collider>()->shape.vertices;
        // A mesh this small keeps one hull vertex per mesh vertex, in the same order, and the
        // comparison by index relies on that.
        ASSERT_EQ(hull.size(), m.vertexCount());
        for (std::size_t i = 0; i < hull.size(); ++i)
            EXPECT_NEAR(glm::distance(hull[i], m.positions()[i] + glm::vec3(0.f, 3.f, 0.f)), 0.f, 1e-5f);
    }
}

TEST_F(Slicing, SkinnedOnlyObjectEndsAsPlainMeshesInItsRestPose) {
    GameObject* o = e.create("MONSTER");
    o->setPosition({0.f, 10.f, 0.f});
    GameObject* bone = e.create("BONE", o);
    auto* skin = o->addComponent<engine::render::SkinnedMeshRenderer>();
    skin->sharedMesh = std::make_shared<engine::render::Mesh>(engine::render::makeBox({1.f, 2.f, 1.f}));
    skin->material = std::make_shared<engine::render::Material>();
    skin->bones.emplace_back(bone);
    skin->bindPoses.emplace_back(1.f);
    bone->setLocalPosition({4.f, 0.f, 0.f}); // the animated pose on screen differs from the rest pose
    auto* x = o->addComponent<MyExplodableV2>();
    x->explodableSkinMeshRenderer = skin;
    x->intendedFragments = 1;
    // Positions and material are copied out now, because the object and its renderer are gone
    // after the cut.
    const std::vector<glm::vec3> rest = skin->sharedMesh->positions();
    const auto material = skin->material;
    explode(o);
    frames(3);
    const auto halves = named("SLICE_");
    ASSERT_EQ(halves.size(), 2u);
    for (GameObject* h : halves) {
        EXPECT_EQ(h->getComponent<engine::render::SkinnedMeshRenderer>(), nullptr);
        auto* hf = h->getComponent<engine::render::MeshFilter>();
        ASSERT_NE(hf, nullptr);
        auto* hr = h->getComponent<engine::render::MeshRenderer>();
        ASSERT_NE(hr, nullptr);
        EXPECT_EQ(hr->material, material);
        const auto* hs = settings(h);
        // The half's settings must point at its own new filter and drop the skinned renderer, or a
        // further cut would look for a mesh in the wrong place.
        EXPECT_EQ(hs->explodableMeshFilter.get(), hf);
        EXPECT_FALSE(hs->explodableSkinMeshRenderer);
    }
    // Each vertex keeps its rest position in one half or the other.
    const auto& a = meshOf(halves[0]).positions();
    const auto& b = meshOf(halves[1]).positions();
    ASSERT_EQ(a.size(), rest.size());
    // Either half will do, as the random plane decides which one keeps a vertex. A cut of the
    // animated pose would be 4 off in x and match neither.
    for (std::size_t i = 0; i < rest.size(); ++i)
        EXPECT_TRUE(a[i] == rest[i] || b[i] == rest[i]) << i;
}

TEST_F(Slicing, CombiningMovesTheSkinnedBodiesOntoTheObjectAtCreation) {
    GameObject* o = e.create("KING");
    GameObject* body = e.create("BODY", o);
    auto* skin = body->addComponent<engine::render::SkinnedMeshRenderer>();
    skin->sharedMesh = std::make_shared<engine::render::Mesh>(engine::render::makeBox(glm::vec3(1.f)));
    auto mat = std::make_shared<engine::render::Material>();
    skin->material = mat;
    // The settings are filled in before attach, because combining happens as the component is
    // created; setting the flag afterwards would come too late.
    auto x = std::make_unique<MyExplodableV2>();
    x->explodableSkinMeshRenderer = skin;
    x->combineSkinnedMeshes = true;
    auto* settingsOnObject = static_cast<MyExplodableV2*>(o->attach(std::move(x)));
    frames(1);
    auto* merged = settingsOnObject->explodableSkinMeshRenderer.get();
    ASSERT_NE(merged, nullptr);
    // No explosion has been started: the settings reference already points at a renderer on the
    // object itself, and the body has lost its own.
    EXPECT_EQ(merged->gameObject(), o);
    EXPECT_EQ(merged->material, mat);
    EXPECT_EQ(body->getComponent<engine::render::SkinnedMeshRenderer>(), nullptr);
}

// A routine owned by the exploding object stops once the first cut has destroyed it: the first half of the
// second cut is made and left at rest, and the half it came from stays.
class SelfExploder : public engine::Cloneable<SelfExploder, engine::Behaviour> {};

TEST_F(Slicing, ARoutineOwnedByTheObjectStopsAfterItsFirstCut) {
    GameObject* o = box("CRATE");
    settings(o)->autoDestroy = false;
    // Equal ends remove the randomness: the impulse is 50 straight up whichever value is drawn.
    settings(o)->explodeForceMin = {0.f, 50.f, 0.f};
    settings(o)->explodeForceMax = {0.f, 50.f, 0.f};
    auto* own = o->addComponent<SelfExploder>();
    for (int layer = 0; layer < engine::physics::kMaxLayers; ++layer)
        physics.world().setLayersCollide(fragmentsLayer, layer, false);
    own->startRoutine(MyExploderV2::Explode(o, glm::vec3(0.f), EXPLODE_TYPES::SLICE_USING_PLANE, 0.f, true),
                      "Explode");
    frames(10);
    EXPECT_EQ(e.routineCount(), 0u);
    // The second cut stopped between its halves, so SLICE_0 was never made and SLICE_3, its
    // source, was never removed.
    EXPECT_EQ(names("SLICE_"), (std::vector<std::string>{"SLICE_1", "SLICE_2", "SLICE_3"}));
    // The last half never got its impulse; the others were thrown upwards.
    for (GameObject* h : named("SLICE_")) {
        const float vy = h->getComponent<engine::physics::Rigidbody>()->velocity().y;
        // At rest when made, this half has just fallen since. On the others, 50 on a mass of 5
        // gives about 10 upwards, more than gravity takes back in ten frames.
        if (h->name() == "SLICE_1")
            EXPECT_LT(vy, 0.f);
        else
            EXPECT_GT(vy, 0.f);
    }
}

} // namespace

// A fragment's hull is built from the distinct corners of a flat-shaded mesh (each repeated once per face)
// instead of every vertex: the shape must come out the same, for a first cut and for a cut of a half.
TEST_F(Slicing, HullFromDistinctCornersMatchesTheHullOfEveryVertex) {
    // Many overlapping boxes give a mesh with far more vertices than one box. The generator has
    // its own seed, so the heap doesn't depend on other tests.
    engine::render::Mesh heap;
    engine::Random r(7);
    for (int i = 0; i < 30; ++i) {
        const glm::vec3 at(r.range(-0.8f, 0.8f), r.range(0.f, 2.4f), r.range(-0.5f, 0.5f));
        const glm::vec3 size(r.range(0.15f, 0.6f), r.range(0.15f, 0.6f), r.range(0.15f, 0.6f));
        engine::render::append(heap, engine::render::makeBox(size), glm::translate(glm::mat4(1.f), at));
    }
    heap.recalculateBounds();
    GameObject* o = box("HEAP");
    auto source = std::make_shared<engine::render::Mesh>(heap);
    o->getComponent<engine::render::MeshFilter>()->mesh = source;

    engine::physics::World world;
    // Describes a hull by what rays hit: 200 rays aimed at (0, 1.2, 0) from 10 units away, with -1
    // for a miss. The direction seed restarts on each call, so two hulls get the same rays and
    // their lists can be compared entry by entry.
    auto rayDistances = [&](const std::vector<glm::vec3>& points) {
        const engine::physics::BodyId id =
            world.createBody({.shapes = {engine::physics::ShapeDesc::convexHull(points)}});
        std::vector<float> out;
        engine::Random dirs(3);
        for (int i = 0; i < 200; ++i) {
            // The small shift avoids normalising a zero vector.
            const glm::vec3 d = glm::normalize(dirs.insideUnitSphere() + glm::vec3(1e-3f));
            engine::physics::RayHit hit;
            out.push_back(world.raycastClosest(glm::vec3(0.f, 1.2f, 0.f) - d * 10.f, d, 20.f,
                                               engine::physics::kAllLayers, hit)
                              ? hit.distance
                              : -1.f);
        }
        // Left in the world, this hull would catch the rays of the next one.
        world.destroyBody(id);
        return out;
    };

    GameObject* parent = o;
    std::shared_ptr<engine::render::Mesh> parentMesh = source;
    for (const glm::vec3 p : {glm::vec3(0.3f, 0.8f, -0.2f), glm::vec3(-0.5f, 0.1f, 0.6f)}) {
        // The second point equals forward, so the sign is positive and the normal is simply the
        // direction of p.
        const Plane plane = MyExploderV2::PlaneFrom(p, glm::vec3(0.f, 0.f, 1.f), glm::vec3(0.f, 0.f, 1.f),
                                                    parentMesh->bounds().center);
        auto a = std::make_shared<engine::render::Mesh>(*parentMesh);
        auto b = std::make_shared<engine::render::Mesh>(*parentMesh);
        MyExploderV2::SplitVertices(parentMesh->positions(), plane, a->editPositions(), b->editPositions());
        GameObject* half = MyExploderV2::MakeHalf(parent, a, 2, true);
        const auto& hull = half->getComponent<engine::physics::Collider>()->shape.vertices;
        ASSERT_LT(hull.size(), a->vertexCount()); // the shortcut was taken
        EXPECT_EQ(rayDistances(hull), rayDistances(a->positions()));
        // The second round cuts the half just made, whose flattened side already has many vertices
        // on one plane.
        parent = half;
        parentMesh = a;
    }
}
