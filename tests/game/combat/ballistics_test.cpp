// The ballistic launch: the speed and direction that make a body land on its target, and that Bullet's own
// integration really brings it there.
#include "game/combat/CannonController.h"
#include "game/combat/Projectile.h"

#include "app/Host.h"
#include "engine/core/Engine.h"
#include "engine/physics/Components.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

using COM::HALVORIN::QV::CannonController;
using COM::HALVORIN::QV::Projectile;

TEST(Ballistics, FortyFiveDegreesTwentyUnitsAtMuzzleHeight) {
    const auto v = Projectile::LaunchVelocity({0.f, 0.f, 0.f}, {0.f, 0.f, 20.f}, 45, 9.81f);
    ASSERT_TRUE(v);
    EXPECT_NEAR(glm::length(*v), std::sqrt(9.81f * 20.f), 1e-3f); // 14.0
    EXPECT_NEAR(glm::length(*v), 14.0f, 0.01f);
    EXPECT_NEAR(v->x, 0.f, 1e-4f);
    EXPECT_NEAR(v->y, 9.90f, 0.01f);
    EXPECT_NEAR(v->z, 9.90f, 0.01f);
}

TEST(Ballistics, YawFollowsTheCannonsSignRule) {
    struct Case {
        glm::vec3 target;
        float yaw;
    };
    const Case cases[] = {
        {{0.f, 0.f, 10.f}, 0.f},     // straight ahead along world forward
        {{10.f, 0.f, 0.f}, 90.f},    // to the right (larger X): positive
        {{-10.f, 0.f, 0.f}, -90.f},  // to the left (smaller X): negative
        {{0.f, 0.f, -10.f}, -180.f}, // straight behind: equal X gives the negative sign
        {{0.f, 5.f, 0.f}, 0.f},      // straight above: no direction at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.x << "," << c.target.z);
        EXPECT_NEAR(CannonController::YawTowards({0.f, 0.f, 0.f}, c.target), c.yaw, 1e-3f);
    }
    // The launch turns the same way: a target on the left gets a velocity towards smaller X.
    const auto left = Projectile::LaunchVelocity({0.f, 0.f, 0.f}, {-15.f, 0.f, 15.f}, 50, 9.81f);
    ASSERT_TRUE(left);
    EXPECT_LT(left->x, 0.f);
    EXPECT_NEAR(left->x, -left->z, 1e-3f);
}

TEST(Ballistics, NoRealSpeedForATargetTooHighForTheAngle) {
    // d tan(theta) + h <= 0: 10 units away, 20 above; 40 degrees cannot reach it, 64 can.
    const glm::vec3 muzzle{0.f, 0.f, 0.f}, high{0.f, 20.f, 10.f};
    EXPECT_FALSE(Projectile::LaunchVelocity(muzzle, high, 40, 9.81f));
    const auto angle = Projectile::ReachableAngle(muzzle, high, 40, 9.81f);
    ASSERT_TRUE(angle);
    EXPECT_GT(std::tan(glm::radians(static_cast<float>(*angle))) * 10.f, 20.f);
    EXPECT_LE(std::tan(glm::radians(static_cast<float>(*angle - 1))) * 10.f, 20.f);
    const auto v = Projectile::LaunchVelocity(muzzle, high, *angle, 9.81f);
    ASSERT_TRUE(v);
    EXPECT_TRUE(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
    // A drawn angle that already reaches is kept.
    EXPECT_EQ(Projectile::ReachableAngle(muzzle, {0.f, 0.f, 20.f}, 45, 9.81f), 45);
    // Straight above the muzzle (or at it) no angle reaches; neither does anything non-finite.
    EXPECT_FALSE(Projectile::ReachableAngle(muzzle, {0.f, 3.f, 0.f}, 45, 9.81f));
    EXPECT_FALSE(Projectile::ReachableAngle(muzzle, muzzle, 45, 9.81f));
    EXPECT_FALSE(Projectile::ReachableAngle(muzzle, {NAN, 0.f, 5.f}, 45, 9.81f));
    // Straight below is reachable: it simply drops.
    const auto below = Projectile::LaunchVelocity({0.f, 10.f, 0.f}, {0.f, 0.f, 0.f}, 45, 9.81f);
    ASSERT_TRUE(below);
    EXPECT_NEAR(glm::length(*below), 0.f, 1e-6f);
}

// A body launched under Bullet (fixed 0.02 s steps, no drag) crosses the target's height, on the way down,
// within 0.3 units of the target.
TEST(Ballistics, ABulletBodyLandsOnItsTarget) {
    struct Case {
        glm::vec3 from, to;
        int angle;
    };
    const Case cases[] = {
        {{0.f, 0.f, 0.f}, {0.f, 0.f, 20.f}, 45},      // the worked example
        {{-12.f, 2.f, 0.f}, {30.f, 0.1f, 25.f}, 60},  // a long shot across the field
        {{-12.f, 2.f, 0.f}, {-30.f, 0.1f, -8.f}, 40}, // behind and to the left, shallow
        {{-12.f, 2.f, 0.f}, {10.f, 6.f, 40.f}, 69},   // uphill, steep
        {{-12.f, 2.f, 0.f}, {-10.f, 0.1f, 3.f}, 55},  // close to the cannon
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "angle " << c.angle << " to " << c.to.x << "," << c.to.y << "," << c.to.z);
        engine::Engine e;
        app::Host host(e);
        engine::physics::PhysicsSystem& physics = host.physics();
        engine::GameObject* ball = e.create("PROJECTILE");
        ball->setPosition(c.from);
        auto* rb = ball->addComponent<engine::physics::Rigidbody>();
        rb->mass = 2.f;
        rb->continuous = true;
        auto* col = ball->addComponent<engine::physics::Collider>();
        col->shape = engine::physics::ShapeDesc::sphere(0.45f);
        col->setEnabled(false); // the body was built when the collider was added: take up the shape
        col->setEnabled(true);
        const float g = glm::length(physics.world().gravity());
        const auto v = Projectile::LaunchVelocity(c.from, c.to, c.angle, g);
        ASSERT_TRUE(v);
        rb->setVelocity(*v);
        glm::vec3 last = ball->position();
        bool landed = false;
        for (int frame = 0; frame < 600 && !landed; ++frame) {
            e.runFrame(0.02f);
            const glm::vec3 now = ball->position();
            if (rb->velocity().y < 0.f && last.y >= c.to.y && now.y < c.to.y) {
                const float t = (last.y - c.to.y) / (last.y - now.y);
                const glm::vec3 at = glm::mix(last, now, t);
                EXPECT_LT(glm::length(glm::vec2(at.x - c.to.x, at.z - c.to.z)), 0.3f);
                landed = true;
            }
            last = now;
        }
        EXPECT_TRUE(landed);
    }
}
