/*
 * Exercises the physics world through its public calls: bodies, contact events, rays, joints,
 * shapes and the handling of bad input. Each test builds its own World, advances it in fixed steps
 * and compares poses, velocities and events with values worked out by hand. Contact events and
 * broken joints describe the latest step, so they are read right after it, before another step
 * replaces them. Tolerances leave room for the solver, while exact comparisons mark values that
 * must not change at all.
 */
#include "engine/physics/World.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace engine::physics;

namespace {

// Fifty steps make one simulated second; the step counts below are chosen from that.
constexpr float kDt = 0.02f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The half extents are half the box's size on each axis. The user value comes back in contact
// events and ray hits, so tests give each body its own to tell them apart.
BodyDesc boxDesc(MotionType motion, const glm::vec3& position, const glm::vec3& half, std::uint64_t user,
                 int layer = 0) {
    BodyDesc d;
    d.motion = motion;
    d.position = position;
    d.userValue = user;
    d.layer = layer;
    d.shapes.push_back(ShapeDesc::box(half));
    return d;
}

// A static slab whose top face is y = 0.
BodyId ground(World& w, int layer = 0, std::uint64_t user = 1) {
    return w.createBody(boxDesc(MotionType::Static, {0, -0.5f, 0}, {50, 0.5f, 50}, user, layer));
}

// A quad of two triangles at height y, facing up.
ShapeDesc quad(float half, float y) {
    // The index order 0, 2, 1 and 0, 3, 2 runs counter-clockwise seen from above, which gives both
    // triangles a +y normal. The two share the diagonal x = z.
    return ShapeDesc::mesh({{-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}},
                           {0, 2, 1, 0, 3, 2});
}

// Looks the pair up in either order, since which body is A is not fixed. Returns a copy, so the
// result stays usable after later steps, or nullopt when the latest step reported nothing for the
// pair.
std::optional<ContactEvent> pairEvent(const World& w, BodyId x, BodyId y) {
    for (const ContactEvent& e : w.contacts())
        if ((e.bodyA == x && e.bodyB == y) || (e.bodyA == y && e.bodyB == x)) return e;
    return std::nullopt;
}

// Only the last step's contacts can be read afterwards; an Enter or Exit in an earlier step is
// missed, so tests that need one step by hand.
void run(World& w, int steps) {
    for (int i = 0; i < steps; ++i)
        w.step(kDt);
}

} // namespace

TEST(PhysicsWorld, FallingBodyAcceleratesLandsOnGroundAndSleepsWhileStillTouching) {
    World w;
    const BodyId floor = ground(w);
    const BodyId box = w.createBody(boxDesc(MotionType::Dynamic, {0, 5, 0}, {0.5f, 0.5f, 0.5f}, 2));

    run(w, 10);
    // Semi-implicit Euler: v = -g n dt, drop = g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(w.linearVelocity(box).y, -9.81f * 10 * kDt, 1e-3f);
    // With n = 10 the sum is 10 * 11 / 2 = 55, so the drop is 9.81 * 0.0004 * 55, about 0.216. The
    // tight tolerance also means that a body made with default settings has no noticeable linear
    // damping.
    EXPECT_NEAR(5.f - w.pose(box).position.y, 9.81f * kDt * kDt * 55.f, 1e-3f);

    std::optional<ContactEvent> landing;
    // Stops at the first Enter, because the landing speed and contact point belong to that step
    // alone.
    for (int i = 0; i < 200 && !landing; ++i) {
        w.step(kDt);
        if (auto e = pairEvent(w, floor, box); e && e->phase == ContactPhase::Enter) landing = e;
    }
    ASSERT_TRUE(landing);
    EXPECT_FALSE(landing->trigger);
    // Either body may be A, so every sided value below is read according to this.
    const bool boxIsA = landing->bodyA == box;
    EXPECT_EQ(boxIsA ? landing->userA : landing->userB, 2u);
    EXPECT_EQ(boxIsA ? landing->userB : landing->userA, 1u);
    // The normal points from B to A, and the box was falling fast onto the ground.
    EXPECT_NEAR(landing->normal.y, boxIsA ? 1.f : -1.f, 1e-3f);
    // Falling 4.5 units gives about 9.4 units per second, so 8 leaves a margin. The sign shows
    // that the relative velocity is that of A minus that of B, taken before the landing stops the
    // box.
    EXPECT_LT(boxIsA ? landing->relativeVelocity.y : -landing->relativeVelocity.y, -8.f);
    EXPECT_NEAR(landing->point.y, 0.f, 0.1f);

    // Five seconds, enough for the box to settle and fall asleep.
    run(w, 250);
    EXPECT_NEAR(w.pose(box).position.y, 0.5f, 0.03f);
    EXPECT_LT(glm::length(w.linearVelocity(box)), 0.05f);
    EXPECT_TRUE(w.isSleeping(box));
    w.step(kDt);
    auto resting = pairEvent(w, floor, box);
    ASSERT_TRUE(resting);
    // A sleeping body must keep reporting its contact as Stay; falling asleep is not an Exit.
    EXPECT_EQ(resting->phase, ContactPhase::Stay);

    w.addImpulse(box, {0, 5, 0});
    // The impulse must wake the body at once, without a step in between.
    EXPECT_FALSE(w.isSleeping(box));
}

TEST(PhysicsWorld, GravityVectorAndPerBodyGravitySwitch) {
    World w;
    EXPECT_EQ(w.gravity(), glm::vec3(0, -9.81f, 0));
    BodyDesc d = boxDesc(MotionType::Dynamic, {0, 10, 0}, {0.5f, 0.5f, 0.5f}, 1);
    const BodyId falls = w.createBody(d);
    // The description is reused for the second body; the first one was already made from it and
    // keeps its own values.
    d.position.x = 5;
    d.useGravity = false;
    const BodyId floats = w.createBody(d);

    w.setGravity({2, 0, 0});
    // One second at 2 units per second squared gives a speed of 2 along x.
    run(w, 50);
    EXPECT_NEAR(w.linearVelocity(falls).x, 2.f, 1e-3f);
    EXPECT_NEAR(w.linearVelocity(falls).y, 0.f, 1e-4f);
    // Compared exactly: without gravity nothing acts on this body, so not even a small drift is
    // allowed.
    EXPECT_EQ(w.linearVelocity(floats), glm::vec3(0.f));

    w.setUseGravity(floats, true);
    run(w, 50);
    // The speed grows only from the moment of the switch: one second gives 2, not the 4 of a body
    // that fell the whole time.
    EXPECT_NEAR(w.linearVelocity(floats).x, 2.f, 1e-3f);
}

TEST(PhysicsWorld, RaycastAllReturnsEveryHitFilteredByLayerMask) {
    World w;
    const BodyId near = w.createBody(boxDesc(MotionType::Static, {5, 0, 0}, {0.5f, 0.5f, 0.5f}, 11, 1));
    const BodyId far = w.createBody(boxDesc(MotionType::Static, {10, 0, 0}, {0.5f, 0.5f, 0.5f}, 12, 2));
    std::vector<RayHit> hits;

    // The direction has length 2, yet the first distance must be 4.5, the near face of the box at
    // 5. So distances are in world units and do not depend on the direction's length.
    w.raycastAll({0, 0, 0}, {2, 0, 0}, 20.f, kAllLayers, hits);
    ASSERT_EQ(hits.size(), 2u);
    // The query promises no order, so the hits are sorted before they are checked by index.
    std::sort(hits.begin(), hits.end(),
              [](const RayHit& a, const RayHit& b) { return a.distance < b.distance; });
    EXPECT_EQ(hits[0].body, near);
    EXPECT_EQ(hits[0].userValue, 11u);
    EXPECT_NEAR(hits[0].distance, 4.5f, 0.02f);
    EXPECT_NEAR(hits[0].point.x, 4.5f, 0.02f);
    EXPECT_NEAR(hits[0].normal.x, -1.f, 1e-3f);
    EXPECT_EQ(hits[1].body, far);
    EXPECT_NEAR(hits[1].distance, 9.5f, 0.02f);

    struct Case {
        std::uint32_t mask;
        float maxDistance;
        std::vector<BodyId> expected;
    };
    // The near box is on layer 1 with its face at 4.5, the far one on layer 2 with its face at
    // 9.5. A length of 7 therefore ends between them and 3 ends before both. No case expects more
    // than one hit, so no sorting is needed.
    const Case cases[] = {
        {layerBit(2), 20.f, {far}}, {layerBit(1), 20.f, {near}}, {layerBit(0) | layerBit(3), 20.f, {}},
        {kAllLayers, 7.f, {near}},  {kAllLayers, 3.f, {}},
    };
    for (const Case& c : cases) {
        w.raycastAll({0, 0, 0}, {1, 0, 0}, c.maxDistance, c.mask, hits);
        ASSERT_EQ(hits.size(), c.expected.size()) << "mask " << c.mask << " distance " << c.maxDistance;
        for (std::size_t i = 0; i < hits.size(); ++i)
            EXPECT_EQ(hits[i].body, c.expected[i]);
    }

    // Disabled bodies are out of queries; triggers are optional; a layer that collides with nothing is
    // still found by rays.
    w.setEnabled(near, false);
    w.raycastAll({0, 0, 0}, {1, 0, 0}, 20.f, kAllLayers, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].body, far);
    w.setTrigger(far, true);
    // The last argument leaves triggers out of the query; with the near box disabled, nothing
    // remains to be hit.
    w.raycastAll({0, 0, 0}, {1, 0, 0}, 20.f, kAllLayers, hits, false);
    EXPECT_TRUE(hits.empty());
    w.setTrigger(far, false);
    // Includes layer 2 against itself, so its collision mask ends up as 0.
    for (int l = 0; l < kMaxLayers; ++l)
        w.setLayersCollide(2, l, false);
    EXPECT_EQ(w.collisionMask(2), 0u);
    // The ray's mask is compared with the body's layer, not with the layer's collision mask, so
    // the body is still found.
    w.raycastAll({0, 0, 0}, {1, 0, 0}, 20.f, layerBit(2), hits);
    EXPECT_EQ(hits.size(), 1u);
}

TEST(PhysicsWorld, RaysFindOverlappingTerrainMeshesAndTheClosestHelperPicksTheNearest) {
    World w;
    constexpr int kTerrain = 8;
    BodyDesc d;
    d.layer = kTerrain;
    d.userValue = 1;
    d.shapes.push_back(quad(20, 0));
    const BodyId lower = w.createBody(d);
    d.userValue = 2;
    // Replaces the whole list; adding to it would give the upper body the lower quad as well.
    d.shapes = {quad(20, 1)};
    const BodyId upper = w.createBody(d);
    w.createBody(boxDesc(MotionType::Static, {0, 5, 0}, {0.5f, 0.5f, 0.5f}, 3)); // in the way, other layer

    std::vector<RayHit> hits;
    // x and z differ so that the ray does not fall on the diagonal shared by the quad's two
    // triangles, where the hit would be ambiguous.
    w.raycastAll({0.3f, 10, 0.2f}, {0, -1, 0}, 140.f, layerBit(kTerrain), hits);
    ASSERT_EQ(hits.size(), 2u);
    for (const RayHit& h : hits) {
        EXPECT_NEAR(h.normal.y, 1.f, 1e-4f);
        EXPECT_NEAR(h.point.y, h.body == upper ? 1.f : 0.f, 1e-3f);
        EXPECT_NEAR(h.distance, 10.f - h.point.y, 1e-3f);
    }
    // One hit must be the lower body and the other must not be; together with the count of two,
    // this rules out the same body being reported twice.
    EXPECT_TRUE((hits[0].body == lower) != (hits[1].body == lower));

    RayHit closest;
    ASSERT_TRUE(w.raycastClosest({0.3f, 10, 0.2f}, {0, -1, 0}, 140.f, kAllLayers, closest));
    // With all layers allowed, the box wins: its top at y = 5.5 is nearer to the start than either
    // quad.
    EXPECT_EQ(closest.userValue, 3u);
    ASSERT_TRUE(w.raycastClosest({0.3f, 10, 0.2f}, {0, -1, 0}, 140.f, layerBit(kTerrain), closest));
    EXPECT_EQ(closest.body, upper);
    // The quads reach only to x = 20, so a ray at x = 30 passes beside them.
    EXPECT_FALSE(w.raycastClosest({30, 10, 0}, {0, -1, 0}, 140.f, layerBit(kTerrain), closest));
}

TEST(PhysicsWorld, KinematicBodyMovedThroughTriggerReportsEnterStayExit) {
    World w;
    BodyDesc t = boxDesc(MotionType::Static, {0, 0, 0}, {1, 1, 1}, 10);
    t.trigger = true;
    const BodyId trigger = w.createBody(t);
    const BodyId mover = w.createBody(boxDesc(MotionType::Kinematic, {-3, 0, 0}, {0.25f, 0.25f, 0.25f}, 20));

    std::vector<ContactPhase> phases;
    // The mover goes from x = -2.75 to 3 in steps of 0.25, so it starts and ends clear of the
    // trigger.
    for (int i = 1; i <= 24; ++i) {
        w.setPose(mover, {{-3.f + 0.25f * i, 0, 0}, glm::quat(1, 0, 0, 0)});
        w.step(kDt);
        if (auto e = pairEvent(w, trigger, mover)) {
            phases.push_back(e->phase);
            EXPECT_TRUE(e->trigger);
            EXPECT_EQ(e->bodyA == trigger ? e->userA : e->userB, 10u);
            EXPECT_EQ(e->bodyA == mover ? e->userA : e->userB, 20u);
        }
    }
    // Overlap from x = -1.25 to 1.25: ten steps inside, then one Exit.
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases.front(), ContactPhase::Enter);
    EXPECT_EQ(phases.back(), ContactPhase::Exit);
    // Everything between the first and last event must be Stay: a second Enter or an early Exit
    // would mean that the overlap flickered.
    EXPECT_TRUE(std::all_of(phases.begin() + 1, phases.end() - 1,
                            [](ContactPhase p) { return p == ContactPhase::Stay; }));
    // Nine positions lie strictly inside and two only touch the edge, at x = -1.25 and 1.25.
    // Whether those two count is left open, so with the Exit the total may be 10 to 12.
    EXPECT_NEAR(static_cast<float>(phases.size()), 11.f, 1.f);
    EXPECT_NEAR(w.pose(mover).position.x, 3.f, 1e-5f);

    // Taken out like a pooled monster, placed elsewhere and put back: it arrives at rest.
    w.setEnabled(mover, false);
    // Moved while disabled. Had the jump been taken as a kinematic move, 33 units in one 0.02 s
    // step would read as a speed of 1650.
    w.setPose(mover, {{-30, 0, 0}, glm::quat(1, 0, 0, 0)});
    w.step(kDt);
    w.setEnabled(mover, true);
    w.step(kDt);
    EXPECT_EQ(w.pose(mover).position, glm::vec3(-30, 0, 0));
    EXPECT_EQ(w.linearVelocity(mover), glm::vec3(0.f));
}

TEST(PhysicsWorld, KinematicBodyReportsContactsWithStaticTriggerAndDynamicBodies) {
    struct Case {
        const char* name;
        MotionType other;
        bool trigger;
    };
    const Case cases[] = {
        {"static ground", MotionType::Static, false},
        {"static trigger", MotionType::Static, true},
        {"dynamic body", MotionType::Dynamic, false},
        {"kinematic body", MotionType::Kinematic, false},
    };
    for (const Case& c : cases) {
        World w;
        BodyDesc od = boxDesc(c.other, {0, -0.5f, 0}, {5, 0.5f, 5}, 1);
        od.trigger = c.trigger;
        // Without this, the dynamic slab would fall away before the other body reaches it.
        od.useGravity = false;
        const BodyId other = w.createBody(od);
        const BodyId monster = w.createBody(boxDesc(MotionType::Kinematic, {0, 3, 0}, {0.5f, 0.5f, 0.5f}, 2));
        w.step(kDt);
        // At y = 3 the bodies are far apart, so the contact found later can only come from the
        // move below.
        EXPECT_FALSE(pairEvent(w, other, monster)) << c.name;
        // Walks down onto the surface, moved by its owner like a transform.
        w.setPose(monster, {{0, 0.45f, 0}, glm::quat(1, 0, 0, 0)});
        // The lower face is now at y = -0.05, a small overlap with the slab's top at 0. Even two
        // bodies that forces do not move, such as kinematic and static, must report it.
        w.step(kDt);
        auto e = pairEvent(w, other, monster);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->phase, ContactPhase::Enter) << c.name;
        EXPECT_EQ(e->trigger, c.trigger) << c.name;
        if (c.other == MotionType::Dynamic) continue; // the kinematic's push sends it away
        w.step(kDt);
        e = pairEvent(w, other, monster);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->phase, ContactPhase::Stay) << c.name;
    }
}

TEST(PhysicsWorld, SwitchingALayerPairOffEndsContactsAndLetsBodiesPass) {
    World w;
    const BodyId floor = ground(w, 1);
    // Starts exactly on the floor, so the contact exists without waiting for a fall.
    const BodyId box = w.createBody(boxDesc(MotionType::Dynamic, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 2, 2));
    run(w, 20);
    ASSERT_TRUE(pairEvent(w, floor, box));

    // Set as (2, 1) and read back as (1, 2): the setting belongs to the pair, not to an order.
    w.setLayersCollide(2, 1, false);
    EXPECT_FALSE(w.layersCollide(1, 2));
    EXPECT_TRUE(w.layersCollide(1, 1));
    w.step(kDt);
    auto e = pairEvent(w, floor, box);
    ASSERT_TRUE(e);
    // Turning the pair off while the bodies touch still yields one Exit, so a listener that saw
    // the Enter also learns of the end.
    EXPECT_EQ(e->phase, ContactPhase::Exit);
    run(w, 50);
    EXPECT_FALSE(pairEvent(w, floor, box));
    // Below -1 the box's centre has passed the underside of the slab, which is one unit thick.
    EXPECT_LT(w.pose(box).position.y, -1.f);

    // Back on: a body put on the other layer lands again.
    w.setLayersCollide(1, 2, true);
    w.setPose(box, {{0, 2, 0}, glm::quat(1, 0, 0, 0)});
    // The box has been falling for about a second, and setPose alone is not relied on to stop it.
    w.setLinearVelocity(box, {0, 0, 0});
    run(w, 60);
    EXPECT_NEAR(w.pose(box).position.y, 0.5f, 0.03f);
}

TEST(PhysicsWorld, JointsHoldBodies) {
    World w;
    // A box fixed to the world where it is.
    const BodyId fixedBox = w.createBody(boxDesc(MotionType::Dynamic, {0, 5, 0}, {0.5f, 0.5f, 0.5f}, 1));
    // No bodyB is given, which ties the body to the world, and the default joint type is the fixed
    // one.
    JointDesc fixed;
    fixed.bodyA = fixedBox;
    fixed.anchor = {0, 5, 0};
    const JointId toWorld = w.createJoint(fixed);
    ASSERT_TRUE(w.isValid(toWorld));
    // A second box hanging from the first.
    const BodyId hanging = w.createBody(boxDesc(MotionType::Dynamic, {0, 3.5f, 0}, {0.5f, 0.5f, 0.5f}, 2));
    JointDesc chain;
    chain.bodyA = hanging;
    chain.bodyB = fixedBox;
    // The anchor is midway between the box centres at 5 and 3.5, in world coordinates.
    chain.anchor = {0, 4.25f, 0};
    ASSERT_TRUE(w.isValid(w.createJoint(chain)));
    // A pendulum: a box one unit beside a hinge about z.
    const BodyId bob = w.createBody(boxDesc(MotionType::Dynamic, {11, 5, 0}, {0.2f, 0.2f, 0.2f}, 3));
    JointDesc hinge;
    hinge.type = JointType::Hinge;
    hinge.bodyA = bob;
    hinge.anchor = {10, 5, 0};
    // Turning about z keeps the swing in the x-y plane, which the check on p.z relies on.
    hinge.axis = {0, 0, 1};
    ASSERT_TRUE(w.isValid(w.createJoint(hinge)));

    float lowest = 5.f;
    for (int i = 0; i < 150; ++i) {
        w.step(kDt);
        const glm::vec3 p = w.pose(bob).position;
        // The distance to the anchor must stay the arm's length of 1 throughout the swing, not
        // only at the end.
        EXPECT_NEAR(glm::length(p - glm::vec3(10, 5, 0)), 1.f, 0.03f) << "step " << i;
        EXPECT_NEAR(p.z, 0.f, 0.01f);
        lowest = std::min(lowest, p.y);
    }
    // The lowest possible point is 5 - 1 = 4; reaching 4.1 shows that the hinge turns freely.
    EXPECT_LT(lowest, 4.1f); // it swung down
    EXPECT_NEAR(glm::length(w.pose(fixedBox).position - glm::vec3(0, 5, 0)), 0.f, 0.02f);
    EXPECT_NEAR(glm::length(w.pose(hanging).position - glm::vec3(0, 3.5f, 0)), 0.f, 0.05f);
    EXPECT_TRUE(w.brokenJoints().empty());

    // Removing the only tie to the world lets both boxes fall; half a second takes them down by
    // nearly 1.3 units.
    w.destroyJoint(toWorld);
    EXPECT_FALSE(w.isValid(toWorld));
    run(w, 25);
    EXPECT_LT(w.pose(fixedBox).position.y, 4.f);
}

TEST(PhysicsWorld, JointBreaksAboveItsBreakForce) {
    World w;
    BodyDesc d = boxDesc(MotionType::Dynamic, {0, 5, 0}, {0.5f, 0.5f, 0.5f}, 1);
    d.mass = 10;
    const BodyId heavy = w.createBody(d);
    d.position.x = 5;
    const BodyId held = w.createBody(d);
    JointDesc weak;
    weak.bodyA = heavy;
    weak.anchor = {0, 5, 0};
    weak.breakForce = 20; // the weight is 98
    const JointId weakJoint = w.createJoint(weak);
    // Copies the weak joint, so only the body, the anchor and the limit differ.
    JointDesc strong = weak;
    strong.bodyA = held;
    strong.anchor = {5, 5, 0};
    strong.breakForce = 1000;
    const JointId strongJoint = w.createJoint(strong);

    bool reported = false;
    for (int i = 0; i < 10; ++i) {
        w.step(kDt);
        // Read after every step, since the list covers only the latest one. Any entry other than
        // the weak joint fails the test.
        for (JointId j : w.brokenJoints()) {
            EXPECT_EQ(j, weakJoint);
            reported = true;
        }
    }
    EXPECT_TRUE(reported);
    // A broken joint is gone: its id is no longer valid and the body it held falls.
    EXPECT_FALSE(w.isValid(weakJoint));
    EXPECT_TRUE(w.isValid(strongJoint));
    run(w, 20);
    EXPECT_LT(w.pose(heavy).position.y, 4.5f);
    EXPECT_NEAR(w.pose(held).position.y, 5.f, 0.02f);
}

TEST(PhysicsWorld, DestroyedAndNullIdsAreIgnored) {
    World w;
    const BodyId floor = ground(w);
    const BodyId box = w.createBody(boxDesc(MotionType::Dynamic, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 7));
    JointDesc jd;
    jd.bodyA = box;
    jd.anchor = {0, 0.5f, 0};
    const JointId joint = w.createJoint(jd);
    run(w, 3);
    ASSERT_TRUE(pairEvent(w, floor, box));

    w.destroyBody(box);
    EXPECT_FALSE(w.isValid(box));
    EXPECT_FALSE(w.isValid(joint)); // went with its body
    // Only the ground remains.
    EXPECT_EQ(w.bodyCount(), 1u);
    w.step(kDt);
    auto e = pairEvent(w, floor, box);
    ASSERT_TRUE(e);
    // The Exit arrives in the step after the destruction and still carries the dead body's user
    // value, so a listener can tell who left.
    EXPECT_EQ(e->phase, ContactPhase::Exit);
    EXPECT_EQ(e->bodyA == box ? e->userA : e->userB, 7u);
    w.step(kDt);
    EXPECT_FALSE(pairEvent(w, floor, box));

    // The slot is reused with a new generation; the old id reaches nothing.
    const BodyId reused = w.createBody(boxDesc(MotionType::Dynamic, {3, 3, 3}, {0.5f, 0.5f, 0.5f}, 8));
    // The index is the same, so only the generation in the id keeps the old one from reaching the
    // new body.
    EXPECT_EQ(reused.index, box.index);
    EXPECT_NE(reused, box);
    // Three kinds of dead id: a stale one whose slot is in use again, the null id, and an index
    // beyond any slot. Every call must ignore each of them, and the getters must return zero
    // values.
    for (BodyId dead : {box, BodyId{}, BodyId{99, 1}}) {
        w.setPose(dead, {{9, 9, 9}, glm::quat(1, 0, 0, 0)});
        w.setLinearVelocity(dead, {1, 1, 1});
        w.addImpulse(dead, {1, 1, 1});
        w.addImpulseAtPoint(dead, {1, 1, 1}, {0, 0, 0});
        w.addTorqueImpulse(dead, {1, 1, 1});
        w.setMass(dead, 5);
        w.setKinematic(dead, true);
        w.setMotionType(dead, MotionType::Static);
        w.setEnabled(dead, false);
        w.setLayer(dead, 3);
        w.setTrigger(dead, true);
        w.setScale(dead, {2, 2, 2});
        w.setCenterOfMass(dead, {1, 1, 1});
        w.setUserValue(dead, 5);
        w.clearShapes(dead);
        // Key 0 means that no shape was added.
        EXPECT_EQ(w.addShape(dead, ShapeDesc::sphere(1)), 0u);
        EXPECT_FALSE(w.removeShape(dead, 1));
        w.destroyBody(dead);
        EXPECT_FALSE(w.isValid(dead));
        EXPECT_EQ(w.pose(dead).position, glm::vec3(0.f));
        EXPECT_EQ(w.linearVelocity(dead), glm::vec3(0.f));
        EXPECT_EQ(w.userValue(dead), 0u);
        EXPECT_EQ(w.shapeCount(dead), 0u);
        EXPECT_FALSE(w.isEnabled(dead));
    }
    // This body shares its slot with the stale id, so it would show any write that slipped
    // through. Its position can be compared exactly because no step has run since it was made.
    EXPECT_EQ(w.pose(reused).position, glm::vec3(3, 3, 3));
    EXPECT_EQ(w.userValue(reused), 8u);
    EXPECT_TRUE(w.isEnabled(reused));

    JointDesc bad;
    // A joint needs a live bodyA, and a body cannot be joined to itself; both attempts give an
    // invalid id instead of a joint.
    bad.bodyA = box;
    EXPECT_FALSE(w.isValid(w.createJoint(bad)));
    bad.bodyA = reused;
    bad.bodyB = reused;
    EXPECT_FALSE(w.isValid(w.createJoint(bad)));
    w.destroyJoint(joint);
    w.destroyJoint(JointId{});
    // One more step makes sure that the refused calls left nothing behind that a step would trip
    // over.
    w.step(kDt);
}

TEST(PhysicsWorld, MalformedShapesAreRejectedWithALogLine) {
    struct Case {
        const char* name;
        ShapeDesc shape;
    };
    ShapeDesc nanBox = ShapeDesc::box({kNaN, 1, 1});
    ShapeDesc nanOffset = ShapeDesc::sphere(1).at({0, kNaN, 0});
    ShapeDesc zeroRotation = ShapeDesc::sphere(1).at({0, 0, 0}, glm::quat(0, 0, 0, 0));
    const Case cases[] = {
        {"empty mesh", ShapeDesc::mesh({}, {})},
        {"mesh without triangles", ShapeDesc::mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {})},
        {"index count not a multiple of 3", ShapeDesc::mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2, 0})},
        {"index out of range", ShapeDesc::mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 3})},
        {"non-finite vertex", ShapeDesc::mesh({{0, 0, 0}, {kNaN, 0, 0}, {0, 0, 1}}, {0, 1, 2})},
        {"empty hull", ShapeDesc::convexHull({})},
        {"non-finite hull", ShapeDesc::convexHull({{0, 0, 0}, {0, kNaN, 0}})},
        {"non-finite box", nanBox},
        {"non-finite offset", nanOffset},
        {"zero rotation", zeroRotation},
    };
    World w;
    const BodyId body = w.createBody(boxDesc(MotionType::Static, {0, 0, 0}, {1, 1, 1}, 1));
    for (const Case& c : cases) {
        // A new capture for each case, so that the message must come from this shape and not from
        // an earlier one.
        engine::log::Capture capture;
        EXPECT_EQ(w.addShape(body, c.shape), 0u) << c.name;
        EXPECT_TRUE(capture.contains("not built")) << c.name;
    }
    // The box made with the body is still its only shape; refused shapes leave no trace.
    EXPECT_EQ(w.shapeCount(body), 1u);

    // The same descriptions in a new body: the body is made, only without those shapes.
    BodyDesc d;
    d.motion = MotionType::Dynamic;
    for (const Case& c : cases)
        d.shapes.push_back(c.shape);
    const BodyId empty = w.createBody(d);
    EXPECT_TRUE(w.isValid(empty));
    EXPECT_EQ(w.shapeCount(empty), 0u);
    // A dynamic body without shapes has no volume to take its mass properties from, so its
    // position is checked for NaN after some steps.
    run(w, 5);
    EXPECT_TRUE(std::isfinite(w.pose(empty).position.y));
}

TEST(PhysicsWorld, DegenerateValuesHaveDefinedOutcomes) {
    World w;
    ground(w);
    engine::log::Capture capture;

    // Zero mass on a dynamic body is raised to the minimum; it still falls and lands.
    BodyDesc d = boxDesc(MotionType::Dynamic, {0, 2, 0}, {0.5f, 0.5f, 0.5f}, 1);
    d.mass = 0;
    const BodyId light = w.createBody(d);
    EXPECT_TRUE(capture.contains("mass"));
    EXPECT_FLOAT_EQ(w.mass(light), kMinMass);

    // Zero-size shapes and a zero scale are clamped, not divided by.
    BodyDesc tiny = boxDesc(MotionType::Dynamic, {3, 2, 0}, {0, 0, 0}, 2);
    // A negative radius and a capsule of zero size still count as shapes after clamping, unlike
    // the malformed descriptions, which are refused.
    tiny.shapes.push_back(ShapeDesc::sphere(-1).at({0.5f, 0, 0}));
    tiny.shapes.push_back(ShapeDesc::capsule(0, 0));
    tiny.scale = {0, 1, -2};
    const BodyId small = w.createBody(tiny);
    EXPECT_EQ(w.shapeCount(small), 3u);
    // Zero becomes the minimum scale, and -2 becomes 2: the sign is dropped, so a body is never
    // mirrored.
    EXPECT_EQ(w.scale(small), glm::vec3(kMinScale, 1, 2));

    // A triangle mesh on a dynamic body collides as its hull: it rests on the ground, not in it.
    BodyDesc meshBody;
    meshBody.motion = MotionType::Dynamic;
    meshBody.position = {-3, 2, 0};
    meshBody.shapes.push_back(
        ShapeDesc::mesh({{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0, -0.5f, 0.5f}, {0, 0.5f, 0}},
                        {0, 1, 2, 0, 1, 3, 1, 2, 3, 2, 0, 3}));
    const BodyId tetra = w.createBody(meshBody);

    // Non-finite input is refused and leaves the body as it was.
    const Pose before = w.pose(light);
    // Drops the earlier messages, so that the one checked below must come from these calls.
    capture.clear();
    w.setPose(light, {{kNaN, 0, 0}, glm::quat(1, 0, 0, 0)});
    // glm::quat takes w first, so here the NaN is in w and the position is valid; the whole pose
    // must be refused, not only its bad part.
    w.setPose(light, {{0, 0, 0}, glm::quat(kNaN, 0, 0, 0)});
    w.setLinearVelocity(light, {0, std::numeric_limits<float>::infinity(), 0});
    w.addImpulse(light, {kNaN, 0, 0});
    w.setScale(light, {kNaN, 1, 1});
    w.setGravity({0, kNaN, 0});
    w.step(kNaN);
    EXPECT_TRUE(capture.contains("non-finite"));
    EXPECT_EQ(w.pose(light).position, before.position);
    // No valid step has run since the body was made, so its velocity is still exactly zero.
    EXPECT_EQ(w.linearVelocity(light), glm::vec3(0.f));
    EXPECT_EQ(w.gravity(), glm::vec3(0, -9.81f, 0));
    // Zero and negative times must not move anything, so the pose is compared exactly.
    w.step(0.f);
    w.step(-1.f);
    EXPECT_EQ(w.pose(light).position, before.position);

    // Rays that cannot be cast hit nothing.
    std::vector<RayHit> hits{RayHit{}};
    RayHit hit;
    w.raycastAll({0, 5, 0}, {0, 0, 0}, 10, kAllLayers, hits);
    EXPECT_TRUE(hits.empty());
    w.raycastAll({0, 5, 0}, {0, -1, 0}, kNaN, kAllLayers, hits);
    EXPECT_TRUE(hits.empty());
    w.raycastAll({0, 5, 0}, {0, -1, 0}, -1, kAllLayers, hits);
    EXPECT_TRUE(hits.empty());
    EXPECT_FALSE(w.raycastClosest({kNaN, 5, 0}, {0, -1, 0}, 10, kAllLayers, hit));
    // An infinite length is accepted, unlike NaN or a negative one: it means no limit.
    EXPECT_TRUE(
        w.raycastClosest({0, 5, 0}, {0, -1, 0}, std::numeric_limits<float>::infinity(), layerBit(0), hit));

    run(w, 150);
    EXPECT_NEAR(w.pose(light).position.y, 0.5f, 0.05f);
    // The tetrahedron's base is 0.5 below its origin, so it rests near 0.5. Sinking in would put
    // it below 0.3.
    EXPECT_GT(w.pose(tetra).position.y, 0.3f);
    EXPECT_LT(w.pose(tetra).position.y, 0.8f);
    EXPECT_TRUE(std::isfinite(w.pose(small).position.y));
    // Even the clamped, nearly flat body must be stopped by the ground instead of slipping through
    // it.
    EXPECT_GT(w.pose(small).position.y, -0.1f);
}

TEST(PhysicsWorld, ImpulsesVelocitiesAndCentreOfMass) {
    World w;
    w.setGravity({0, 0, 0});
    BodyDesc d = boxDesc(MotionType::Dynamic, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, 1);
    d.mass = 2;
    // Without damping the spin set further down stays constant, which the half turn needs.
    d.angularDamping = 0;
    const BodyId box = w.createBody(d);

    w.addImpulse(box, {4, 0, 0});
    EXPECT_NEAR(w.linearVelocity(box).x, 2.f, 1e-5f);
    // The impulse acts at the centre of mass, so 4 / 2 = 2 goes into speed and nothing into spin.
    EXPECT_EQ(w.angularVelocity(box), glm::vec3(0.f));
    w.setLinearVelocity(box, {0, 0, 0});
    // Pushing +x above the centre turns it about -z.
    w.addImpulseAtPoint(box, {1, 0, 0}, {0, 0.5f, 0});
    // The linear part is 1 / 2 = 0.5 wherever the impulse is applied; the offset only adds spin.
    EXPECT_NEAR(w.linearVelocity(box).x, 0.5f, 1e-5f);
    EXPECT_LT(w.angularVelocity(box).z, -0.1f);
    w.setAngularVelocity(box, {0, 0, 0});
    w.addTorqueImpulse(box, {0, 1, 0});
    EXPECT_GT(w.angularVelocity(box).y, 0.1f);

    // Moving the centre of mass keeps the pose and moves the point the body turns about.
    w.setAngularVelocity(box, {0, 0, 0});
    w.setLinearVelocity(box, {0, 0, 0});
    w.setPose(box, {{1, 2, 3}, glm::quat(1, 0, 0, 0)});
    // Given in the object's own space, so the world position becomes (1, 2 + 1, 3).
    w.setCenterOfMass(box, {0, 1, 0});
    EXPECT_EQ(w.centerOfMass(box), glm::vec3(0, 1, 0));
    EXPECT_NEAR(glm::length(w.pose(box).position - glm::vec3(1, 2, 3)), 0.f, 1e-5f);
    EXPECT_NEAR(glm::length(w.worldCenterOfMass(box) - glm::vec3(1, 3, 3)), 0.f, 1e-5f);
    w.setAngularVelocity(box, {0, 0, 3.14159265f});
    run(w, 50); // half a turn about the centre of mass
    EXPECT_NEAR(glm::length(w.worldCenterOfMass(box) - glm::vec3(1, 3, 3)), 0.f, 1e-3f);
    // The origin starts one unit below the centre at (1, 3, 3) and ends one unit above it. The
    // wider tolerance allows for fifty steps of integrated rotation.
    EXPECT_NEAR(glm::length(w.pose(box).position - glm::vec3(1, 4, 3)), 0.f, 2e-2f);
    // Goes back to the centre taken from the shapes, which for this centred box is the origin.
    w.resetCenterOfMass(box);
    EXPECT_EQ(w.centerOfMass(box), glm::vec3(0.f));

    // By default the centre is that of the shapes: a hull off the origin, scaled with the body.
    BodyDesc hull;
    hull.motion = MotionType::Dynamic;
    hull.scale = {2, 2, 2};
    hull.shapes.push_back(
        ShapeDesc::convexHull({{1, -1, -1}, {3, -1, -1}, {1, 1, -1}, {3, 1, 1}, {1, 1, 1}, {3, -1, 1}}));
    const BodyId piece = w.createBody(hull);
    // The six points mirror each other through (2, 0, 0), so that is the hull's centre. It is
    // given without the scale, while the world value includes it: 2 * 2 = 4.
    EXPECT_NEAR(glm::length(w.centerOfMass(piece) - glm::vec3(2, 0, 0)), 0.f, 1e-4f);
    EXPECT_NEAR(glm::length(w.worldCenterOfMass(piece) - glm::vec3(4, 0, 0)), 0.f, 1e-4f);
    EXPECT_EQ(w.pose(piece).position, glm::vec3(0.f));
}

TEST(PhysicsWorld, KinematicSwitchShapesScaleAndEnabledFlag) {
    World w;
    const BodyId floor = ground(w);
    const BodyId box = w.createBody(boxDesc(MotionType::Dynamic, {0, 3, 0}, {0.5f, 0.5f, 0.5f}, 1));

    w.setKinematic(box, true);
    EXPECT_TRUE(w.isKinematic(box));
    run(w, 20);
    // A kinematic body ignores gravity, so its height must not change over the 20 steps.
    EXPECT_FLOAT_EQ(w.pose(box).position.y, 3.f);
    w.setLinearVelocity(box, {0, -5, 0}); // ignored: its owner moves it
    w.step(kDt);
    EXPECT_FLOAT_EQ(w.pose(box).position.y, 3.f);
    // A kinematic move gives the velocity of the motion, a teleport does not.
    w.setPose(box, {{0, 2.9f, 0}, glm::quat(1, 0, 0, 0)});
    w.step(kDt);
    // Moving 0.1 down within one 0.02 s step reads as -5 units per second.
    EXPECT_NEAR(w.linearVelocity(box).y, -0.1f / kDt, 1e-2f);
    // The last argument marks the move as a teleport, so the 0.1 jump back up gives no velocity.
    w.setPose(box, {{0, 3, 0}, glm::quat(1, 0, 0, 0)}, true);
    w.step(kDt);
    EXPECT_NEAR(w.linearVelocity(box).y, 0.f, 1e-4f);

    w.setKinematic(box, false);
    run(w, 100);
    EXPECT_NEAR(w.pose(box).position.y, 0.5f, 0.03f);

    // Scale doubles the box: it rests twice as high.
    w.setScale(box, {2, 2, 2});
    // The box grows around its centre, so it starts half a unit deep in the ground and has to be
    // pushed out before it rests at 1.
    run(w, 100);
    EXPECT_NEAR(w.pose(box).position.y, 1.f, 0.03f);

    // Without shapes it falls through; a shape added back holds it again.
    w.clearShapes(box);
    EXPECT_EQ(w.shapeCount(box), 0u);
    // In 0.6 s it falls about 1.8 units, from 1 to well below the floor's surface.
    run(w, 30);
    EXPECT_LT(w.pose(box).position.y, 0.f);
    w.setPose(box, {{0, 2, 0}, glm::quat(1, 0, 0, 0)});
    w.setLinearVelocity(box, {0, 0, 0});
    // Keys are never 0 and differ even for shapes of the same size, so each one can be removed by
    // itself.
    const ShapeKey a = w.addShape(box, ShapeDesc::sphere(0.25f));
    const ShapeKey b = w.addShape(box, ShapeDesc::sphere(0.25f).at({0, -0.25f, 0}));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(w.removeShape(box, b));
    // Removing the same key twice reports failure instead of taking out another shape.
    EXPECT_FALSE(w.removeShape(box, b));
    run(w, 150);
    // This also proves that the second sphere is gone: scaled, it would reach 1 below the origin
    // and hold the body at 1.
    EXPECT_NEAR(w.pose(box).position.y, 0.5f, 0.03f); // a sphere of 0.25 scaled by 2

    // Disabled: no contacts, no motion; enabled again it carries on.
    ASSERT_TRUE(pairEvent(w, floor, box));
    w.setEnabled(box, false);
    w.step(kDt);
    // Disabling ends the contact with one Exit in the next step; the pair stays silent after that.
    EXPECT_EQ(pairEvent(w, floor, box)->phase, ContactPhase::Exit);
    w.setPose(box, {{0, 3, 0}, glm::quat(1, 0, 0, 0)});
    run(w, 10);
    EXPECT_FALSE(pairEvent(w, floor, box));
    // Compared exactly: gravity must not act on a disabled body, and the pose set meanwhile is
    // kept.
    EXPECT_EQ(w.pose(box).position.y, 3.f);
    w.setEnabled(box, true);
    run(w, 100);
    EXPECT_NEAR(w.pose(box).position.y, 0.5f, 0.03f);
}

TEST(PhysicsWorld, DenseSlicedMeshCollidesByItsExtent) {
    // A 2,000-point half sphere of radius 1 cut flat at x = 0.2: it must rest on its lowest point and stop
    // a ray at its real surface, although its hull keeps only some of the points.
    std::vector<glm::vec3> points;
    for (int i = 0; i < 2000; ++i) {
        // The heights are spread evenly between -1 and 1 at the middle of each slice, and r is the
        // sphere's radius at that height.
        const float y = 1.f - 2.f * (static_cast<float>(i) + 0.5f) / 2000.f, r = std::sqrt(1.f - y * y);
        // Turning by the golden angle for each point spreads the points evenly and keeps them from
        // lining up in columns.
        const float phi = static_cast<float>(i) * 2.39996323f;
        // Clamping x to 0.2 presses everything beyond the cut onto one flat face, so many points
        // lie in one plane.
        points.push_back({std::min(0.2f, r * std::cos(phi)), y, r * std::sin(phi)});
    }
    World w;
    ground(w);
    BodyDesc d;
    d.motion = MotionType::Dynamic;
    d.position = {0, 3, 0};
    d.shapes.push_back(ShapeDesc::convexHull(points));
    const BodyId piece = w.createBody(d);
    RayHit hit;
    ASSERT_TRUE(w.raycastClosest({-5, 3, 0}, {1, 0, 0}, 10, kAllLayers, hit));
    // The ray travels along +x at the height of the centre and meets the round side, whose surface
    // is at x = -1.
    EXPECT_NEAR(hit.point.x, -1.f, 0.03f);
    run(w, 200);
    // Rolling on its round side does not change this: the centre of the sphere stays one radius
    // above the ground.
    EXPECT_NEAR(w.pose(piece).position.y, 1.f, 0.05f);
}

// A body of one offset shape (a monster's capsule above its feet) is built without a compound: the shape must
// still sit where its offset, the rotation and the scale put it, the pose must stay the object's, and a moved
// kinematic body must report the object's own velocity.
TEST(PhysicsWorld, ALoneOffsetShapeSitsAtItsOffsetAndThePoseStaysTheObjects) {
    // Both kinds are covered because the body's own transform has to account for the offset
    // whether or not the body moves.
    for (MotionType motion : {MotionType::Static, MotionType::Kinematic}) {
        SCOPED_TRACE(static_cast<int>(motion));
        World w;
        BodyDesc d;
        d.motion = motion;
        d.position = {5.f, 0.f, 0.f};
        d.rotation = glm::angleAxis(glm::radians(90.f), glm::vec3(0.f, 1.f, 0.f));
        d.scale = glm::vec3(2.f);
        d.shapes.push_back(ShapeDesc::sphere(0.5f).at({1.f, 1.5f, 0.f}));
        const BodyId id = w.createBody(d);
        // +90 degrees about up turns +X into -Z; the scale doubles the offset and the radius.
        const glm::vec3 centre = glm::vec3(5.f, 0.f, 0.f) + d.rotation * (glm::vec3(1.f, 1.5f, 0.f) * 2.f);
        EXPECT_NEAR(glm::distance(centre, glm::vec3(5.f, 3.f, -2.f)), 0.f, 1e-5f);
        RayHit hit;
        ASSERT_TRUE(
            w.raycastClosest(centre + glm::vec3(0.f, 10.f, 0.f), {0.f, -1.f, 0.f}, 20.f, kAllLayers, hit));
        // The radius 0.5 is doubled by the scale, so the top is one unit above the centre, at y =
        // 4.
        EXPECT_NEAR(hit.point.y, centre.y + 1.f, 0.02f);
        // The sphere covers z from -3 to -1, so a ray down through the body's own position at z =
        // 0 must miss.
        EXPECT_FALSE(
            w.raycastClosest({5.f, 10.f, 0.f}, {0.f, -1.f, 0.f}, 20.f, kAllLayers, hit)); // not at the origin
        const Pose p = w.pose(id);
        EXPECT_NEAR(glm::distance(p.position, d.position), 0.f, 1e-5f);
        // A quaternion and its negative are the same rotation, so the sign of the dot product is
        // ignored.
        EXPECT_NEAR(std::abs(glm::dot(p.rotation, d.rotation)), 1.f, 1e-5f);
        if (motion != MotionType::Kinematic) continue;
        // Moving 0.2 in one 0.02 s step must read as 10 units per second along x.
        w.setPose(id, {d.position + glm::vec3(0.2f, 0.f, 0.f), d.rotation});
        w.step(kDt);
        EXPECT_NEAR(glm::distance(w.linearVelocity(id), glm::vec3(10.f, 0.f, 0.f)), 0.f, 1e-3f);
        EXPECT_NEAR(glm::distance(w.pose(id).position, d.position + glm::vec3(0.2f, 0.f, 0.f)), 0.f, 1e-5f);
    }
}
