// The scene components over the physics world: bodies follow their objects, contacts reach behaviours on both
// sides, and rays see the objects on the layers asked for.
#include "engine/core/Engine.h"
#include "engine/physics/Components.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Records each contact its object receives, in order. The other object's name is stored as a
// string, so entries stay readable after that object is gone, and a contact without another object
// is logged as "?".
class ContactLog : public Cloneable<ContactLog, Behaviour> {
public:
    std::vector<std::pair<Contact::Phase, std::string>> seen;
    void onContact(const Contact& c) override { seen.emplace_back(c.phase, c.other ? c.other->name() : "?"); }
    // Searches everything logged since the start, so it tells that a contact happened at some
    // time, not that it still holds.
    bool saw(Contact::Phase p, const std::string& other) const {
        for (auto& s : seen)
            if (s.first == p && s.second == other) return true;
        return false;
    }
};

// An engine with physics attached. The member order matters: physics is built from e and must be
// destroyed before it. The engine is handed the address of a member, so this struct must stay
// where it was built.
struct World {
    Engine e;
    physics::PhysicsSystem physics{e};
    World() { e.provide(&physics); }
    // Takes half extents, so a half height of 0.5 centred at y = -0.5 puts the top face at 0. No
    // Rigidbody is added; the object moves only when its transform is set.
    GameObject* box(const std::string& name, glm::vec3 pos, glm::vec3 half, bool trigger = false) {
        GameObject* o = e.create(name);
        o->setPosition(pos);
        auto* c = o->addComponent<physics::Collider>();
        c->shape = physics::ShapeDesc::box(half);
        c->isTrigger = trigger;
        return o;
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            e.runFrame(0.02f);
    }
};

} // namespace

TEST(PhysicsComponents, FallingBodyLandsOnStaticGroundAndTheObjectFollows) {
    World w;
    GameObject* ground = w.box("ground", {0, -0.5f, 0}, {20, 0.5f, 20});
    auto* groundLog = ground->addComponent<ContactLog>();
    GameObject* ball = w.e.create("ball");
    ball->setPosition({0, 5, 0});
    ball->addComponent<physics::Rigidbody>()->mass = 2.f;
    // The shape is written after the collider was added to a live object: the body must use it.
    ball->addComponent<physics::Collider>()->shape = physics::ShapeDesc::sphere(1.25f);
    auto* ballLog = ball->addComponent<ContactLog>();
    w.run(10); // 0.2 s: about 0.2 m of fall
    EXPECT_LT(ball->position().y, 5.f);
    EXPECT_GT(ball->position().y, 4.5f);
    // Three seconds are plenty: the 3.75 m drop to the resting height takes about 0.9 s. The ball
    // then rests with its centre one radius, 1.25, above the ground.
    w.run(150);
    EXPECT_NEAR(ball->position().y, 1.25f, 0.05f);
    EXPECT_TRUE(ballLog->saw(Contact::Phase::Enter, "ground"));
    EXPECT_TRUE(groundLog->saw(Contact::Phase::Enter, "ball"));
}

TEST(PhysicsComponents, ObjectMovedByItsTransformTouchesTriggersAndStaticGround) {
    World w;
    w.box("ground", {0, -0.5f, 0}, {50, 0.5f, 50});
    GameObject* trigger = w.box("BASE_TRIGGER", {10, 1, 0}, {1, 1, 1}, true);
    auto* triggerLog = trigger->addComponent<ContactLog>();
    // With a half height of 0.5 at y = 0.4, the box reaches 0.1 into the ground, so the two
    // overlap from the first frame.
    GameObject* walker = w.box("MONSTER_01(Clone)", {0, 0.4f, 0}, {0.5f, 0.5f, 0.5f});
    auto* walkerLog = walker->addComponent<ContactLog>();
    // The walk ends at x = 14.85. The trigger spans 9 to 11 and the walker is 0.5 wide on each
    // side, so they overlap from about 8.5 to 11.5 and the Exit falls inside the loop.
    for (int i = 0; i < 100; ++i) {
        walker->setPosition({0.15f * static_cast<float>(i), 0.4f, 0.f}); // walked by code, no rigid body
        w.e.runFrame(0.02f);
    }
    EXPECT_TRUE(walkerLog->saw(Contact::Phase::Enter, "ground"));
    EXPECT_TRUE(walkerLog->saw(Contact::Phase::Enter, "BASE_TRIGGER"));
    EXPECT_TRUE(triggerLog->saw(Contact::Phase::Enter, "MONSTER_01(Clone)"));
    EXPECT_TRUE(triggerLog->saw(Contact::Phase::Exit, "MONSTER_01(Clone)"));
}

TEST(PhysicsComponents, RayReturnsEveryHitOnTheLayersAskedFor) {
    World w;
    const int terrain = w.e.layers().define("TERRAIN");
    GameObject* a = w.box("TERRAIN_02", {0, 0, 5}, {2, 2, 0.2f});
    GameObject* b = w.box("TERRAIN_01", {0, 0, 10}, {2, 2, 0.2f});
    w.box("MONSTER", {0, 0, 7}, {1, 1, 0.2f});
    a->setLayer(terrain);
    b->setLayer(terrain);
    // The layer was changed after the collider was added, so the body is refreshed before the ray
    // filters by layer.
    w.physics.refresh(a);
    w.physics.refresh(b);
    std::vector<physics::Hit> hits;
    w.physics.raycastAll({0, 0, 0}, {0, 0, 1}, 140.f, 1u << terrain, hits);
    ASSERT_EQ(hits.size(), 2u);
    std::vector<std::string> names{hits[0].object->name(), hits[1].object->name()};
    // Sorted because the order of the hits is not part of what is checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"TERRAIN_01", "TERRAIN_02"}));
    w.physics.raycastAll({0, 0, 0}, {0, 0, 1}, 140.f, physics::kAllLayers, hits);
    // A count of 3 also shows that the call replaces the two earlier hits instead of adding to
    // them.
    EXPECT_EQ(hits.size(), 3u);
    // The terrain faces are at z = 4.8 and 9.8, so a length of 6 reaches only the first.
    w.physics.raycastAll({0, 0, 0}, {0, 0, 1}, 6.f, 1u << terrain, hits);
    EXPECT_EQ(hits.size(), 1u); // limited by the distance
}

TEST(PhysicsComponents, DeactivatedObjectLeavesTheWorldAndComesBackWhereItIsPut) {
    World w;
    GameObject* o = w.box("coin", {0, 0, 5}, {0.5f, 0.5f, 0.5f});
    std::vector<physics::Hit> hits;
    o->setActive(false);
    // No frame has run since setActive, so the change must reach ray queries at once.
    w.physics.raycastAll({0, 0, 0}, {0, 0, 1}, 20.f, physics::kAllLayers, hits);
    EXPECT_TRUE(hits.empty());
    o->setPosition({0, 0, 8});
    o->setActive(true);
    w.physics.raycastAll({0, 0, 0}, {0, 0, 1}, 20.f, physics::kAllLayers, hits);
    ASSERT_EQ(hits.size(), 1u);
    // The front face of a box centred at 8 with half depth 0.5: the position set while inactive is
    // the one used.
    EXPECT_NEAR(hits[0].point.z, 7.5f, 1e-3f);
    w.e.destroy(o);
    // The body count is checked after one frame has run, not straight after destroy.
    w.run(1);
    EXPECT_EQ(w.physics.bodyCount(), 0u);
}
