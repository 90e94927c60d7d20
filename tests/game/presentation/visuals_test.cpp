// The small visual behaviours, each on a bare object in the game's host without its scene.
#include "game/presentation/AutoBlinkingColorText.h"
#include "game/presentation/AutoDestroy.h"
#include "game/presentation/AutoDestroyNotReEnable.h"
#include "game/presentation/AutoFaceMainCamera.h"
#include "game/presentation/AutoRandomFlip.h"
#include "game/presentation/AutoScale.h"
#include "game/presentation/AutoUpOverhead.h"
#include "game/presentation/GOLD_COIN_COUNTER.h"
#include "game/presentation/Particle_System_Drop.h"

#include "app/Host.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/physics/Components.h"
#include "engine/render/Components.h"
#include "engine/ui/Widgets.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

using namespace COM::HALVORIN::QV;

namespace {

constexpr float kDt = 0.05f; // exact in binary steps of 1/20 s

// Gives each test its own engine and host. Tests set component fields right after adding the
// component and then step frames, so the values are in place when the first frame runs.
class Visuals : public testing::Test {
protected:
    // A collider added to a live object builds its body at once: a shape set afterwards is taken up by
    // switching the collider off and on again.
    void shaped(engine::GameObject* o, const engine::physics::ShapeDesc& shape) {
        auto* col = o->getComponent<engine::physics::Collider>();
        col->shape = shape;
        col->setEnabled(false);
        col->setEnabled(true);
    }
    void run(float seconds) {
        // Adding a half rounds to the nearest whole frame. Plain truncation could lose one when a
        // quotient such as 0.45 / 0.05 comes out just under 9.
        const int n = static_cast<int>(seconds / kDt + 0.5f);
        for (int i = 0; i < n; ++i)
            e.runFrame(kDt);
    }
    engine::Engine e;
    app::Host host{e};
    engine::physics::PhysicsSystem& physics = host.physics();
};

} // namespace

TEST_F(Visuals, BlinkingHoldsAtItsCapThenFadesOverATwoSecondCycle) {
    engine::GameObject* o = e.create("LABEL");
    auto* text = o->addComponent<engine::ui::Text>();
    text->color = {1.f, 0.5f, 0.f, 1.f};
    auto* blink = o->addComponent<AutoBlinkingColorText>();
    blink->_phaseDuration = 1.f;
    blink->_maxAlpha = 0.5f;
    struct Sample {
        float at, alpha;
    };
    // Fading out from 1: c/1 stays above the cap 0.5 until 0.5 s, then falls to 0 at 1 s; back up by 2 s.
    const Sample samples[] = {{0.25f, 0.5f}, {0.5f, 0.5f},  {0.75f, 0.25f}, {1.f, 0.f},    {1.25f, 0.25f},
                              {1.5f, 0.5f},  {1.75f, 0.5f}, {2.f, 0.5f},    {2.75f, 0.25f}};
    float now = 0.f;
    for (const Sample& s : samples) {
        // Sample times count from the start, so each pass runs just the difference to the one
        // before.
        run(s.at - now);
        now = s.at;
        EXPECT_NEAR(text->color.a, s.alpha, 1e-3f) << s.at;
    }
    EXPECT_FLOAT_EQ(text->color.r, 1.f); // only the opacity changes
    // Disabled it holds its opacity; enabled again it carries on from there.
    blink->setEnabled(false);
    run(0.5f);
    EXPECT_NEAR(text->color.a, 0.25f, 1e-3f);
    blink->setEnabled(true);
    // The fade stopped at 2.75 s with a quarter of a second to go, so this reaches 0. Had the
    // clock run on while disabled, it would now stand at 3.5 s and the opacity at 0.5 on the way
    // up.
    run(0.25f);
    EXPECT_NEAR(text->color.a, 0.f, 1e-3f);
}

TEST_F(Visuals, AutoDestroyWithAFadeRemovesAfterBothPhasesWithItsColliderOff) {
    engine::GameObject* o = e.create("FX");
    auto* col = o->addComponent<engine::physics::Collider>();
    auto* d = o->addComponent<AutoDestroy>();
    // The two phases add up: 0.5 s of waiting and 1.5 s of fading end at 2 s, and the checks at
    // 1.95 s and 2.05 s sit on either side.
    d->_destroyAfter = 0.5f;
    d->_fadeOut = true;
    d->_fadeOutDuration = 1.5f;
    // The reference turns false once the object is gone, where a raw pointer would dangle.
    const engine::Ref<engine::GameObject> ref(o);
    run(0.45f);
    EXPECT_TRUE(col->enabled());
    run(0.1f);
    // The collider goes off as the fade begins, at 0.55 s here, so a fading object is still
    // present but no longer collides.
    EXPECT_FALSE(col->enabled());
    run(1.4f); // 1.95 s
    EXPECT_TRUE(ref);
    run(0.1f); // 2.05 s
    EXPECT_FALSE(ref);
}

TEST_F(Visuals, AHidingObjectGetsAFreshCountdownAtEachActivation) {
    engine::GameObject* o = e.create("POOLED");
    auto* d = o->addComponent<AutoDestroy>();
    d->_hideOnly = true;
    // The wait is left at its default, which the checks at 0.45 s and 0.55 s after an activation
    // enclose.
    run(0.55f);
    EXPECT_FALSE(o->activeSelf());
    run(5.f);
    o->setActive(true);
    run(0.45f);
    EXPECT_TRUE(o->activeSelf());
    run(0.1f);
    EXPECT_FALSE(o->activeSelf());
    // Deactivated early, the old countdown does not hide it after its next activation.
    o->setActive(true);
    run(0.3f);
    o->setActive(false);
    o->setActive(true);
    // The first countdown would have ended by now, 0.6 s after it began, but the new one has run
    // for 0.3 s. Another 0.25 s brings it to 0.55 s and hides the object.
    run(0.3f);
    EXPECT_TRUE(o->activeSelf());
    run(0.25f);
    EXPECT_FALSE(o->activeSelf());
}

TEST_F(Visuals, NotReEnableCountsDownOnlyOnce) {
    engine::GameObject* o = e.create("ONCE");
    o->addComponent<AutoDestroyNotReEnable>()->_hideOnly = true;
    run(0.55f);
    EXPECT_FALSE(o->activeSelf());
    o->setActive(true);
    // Several times the wait that hid it the first time, and it stays visible.
    run(2.f);
    EXPECT_TRUE(o->activeSelf());
    engine::GameObject* gone = e.create("GONE");
    // Without _hideOnly the object is destroyed at the end of the wait instead of being
    // deactivated.
    gone->addComponent<AutoDestroyNotReEnable>()->_destroyAfter = 0.2f;
    const engine::Ref<engine::GameObject> ref(gone);
    run(0.25f);
    EXPECT_FALSE(ref);
}

TEST_F(Visuals, AnObjectDestroyedDuringTheWaitEndsTheCountdownQuietly) {
    engine::GameObject* o = e.create("EARLY");
    o->addComponent<AutoDestroy>();
    o->addComponent<AutoDestroyNotReEnable>();
    e.destroy(o);
    // Runs past both default waits, so a countdown that outlived its object would have come due.
    // The zero count shows that neither routine lingers.
    run(1.f);
    EXPECT_EQ(e.routineCount(), 0u);
}

TEST_F(Visuals, UpOverheadRisesFiveUnitsAlongItsUpAxisAndStops) {
    engine::GameObject* o = e.create("NUMBER");
    o->setPosition({1.f, 2.f, 3.f});
    auto* up = o->addComponent<AutoUpOverhead>();
    up->_duration = 0.5f;
    // Without a random extra the speed is exact: 5 units in 0.5 s lift the object from 2 to 4.5 at
    // half time and to 7 at the end.
    up->_additionalRandomDuration = 0.f;
    run(0.25f);
    EXPECT_NEAR(o->position().y, 4.5f, 1e-4f);
    run(0.25f);
    EXPECT_NEAR(o->position().y, 7.f, 1e-4f);
    EXPECT_FALSE(up->_flyUp);
    run(0.5f);
    EXPECT_NEAR(o->position().y, 7.f, 1e-4f);
    // Turned on its side, "up" is the object's own up axis.
    engine::GameObject* tilted = e.create("TILTED");
    // Minus 90 degrees about z turns the up axis onto positive x, so the rise shows up as x = 5.
    tilted->setRotation(engine::math::angleAxis(-90.f, {0.f, 0.f, 1.f}));
    tilted->addComponent<AutoUpOverhead>()->_additionalRandomDuration = 0.f;
    run(0.5f);
    EXPECT_NEAR(tilted->position().x, 5.f, 1e-4f);
}

TEST_F(Visuals, ARandomLengtheningOnlyShrinksAndStopsTheFlightShort) {
    engine::GameObject* o = e.create("NUMBER");
    auto* up = o->addComponent<AutoUpOverhead>();
    up->_duration = 0.5f;
    up->_additionalRandomDuration = 0.5f;
    float last = 0.5f;
    for (int i = 0; i < 5; ++i) {
        o->setActive(false);
        // Moved back while inactive, so that the flight begun by the next activation starts from
        // the origin.
        o->setPosition({0.f, 0.f, 0.f});
        o->setActive(true);
        // Each activation draws the extra time anew, no larger than the one before, so the value
        // can shrink over the five rounds but not grow back.
        EXPECT_LE(up->_additionalRandomDuration, last);
        last = up->_additionalRandomDuration;
        run(0.6f);
        // The speed spreads 5 units over the duration plus the extra, but the flight stops after
        // the duration alone. With an extra of 0.5 s that is 5 * 0.5 / 1 = 2.5 units; with none it
        // is the full 5.
        const float expected = 5.f * 0.5f / (0.5f + up->_additionalRandomDuration);
        EXPECT_NEAR(o->position().y, expected, 0.35f); // the last frame step passes 0.5 s by up to one frame
        EXPECT_FALSE(up->_flyUp);
    }
}

TEST_F(Visuals, ScaleShrinksInFromOneAndAHalfOrPopsUpFromNothing) {
    engine::GameObject* o = e.create("SHRINK");
    o->setLocalScale(glm::vec3(2.f));
    auto* s = o->addComponent<AutoScale>();
    s->scaleUp = false;
    s->duration = 0.5f;
    // A frame of zero length runs the start-up without moving time on, which makes the starting
    // scale visible: 1.5 times the object's own 2.
    e.runFrame(0.f);
    EXPECT_EQ(o->localScale(), glm::vec3(3.f));
    run(0.25f);
    EXPECT_NEAR(o->localScale().x, 2.5f, 1e-4f);
    run(0.3f);
    // Compared exactly, because the end has to restore the original scale and not a value close to
    // it. Half way it stood at 2.5, between 3 and 2.
    EXPECT_EQ(o->localScale(), glm::vec3(2.f));
    EXPECT_TRUE(s->done);
    engine::GameObject* pop = e.create("POP");
    pop->addComponent<AutoScale>()->duration = 0.f; // no division by zero: full size at once
    run(0.05f);
    EXPECT_EQ(pop->localScale(), glm::vec3(1.f));
}

TEST_F(Visuals, TheCoinCountFollowsActivationDeactivationAndDestruction) {
    // The counter is static and may not start at zero, so the checks are relative to its value
    // here.
    const int base = GOLD_COIN_COUNTER::activeGoldCoins;
    engine::GameObject* tmpl = e.createTemplate("COIN");
    tmpl->addComponent<GOLD_COIN_COUNTER>();
    std::vector<engine::GameObject*> coins;
    for (int i = 0; i < 100; ++i) {
        coins.push_back(e.instantiate(tmpl));
        coins.back()->setActive(false);
    }
    // A hundred coins came alive and were switched off again, and the template did not count
    // either.
    EXPECT_EQ(GOLD_COIN_COUNTER::activeGoldCoins, base);
    for (int i = 0; i < 3; ++i)
        coins[static_cast<std::size_t>(i)]->setActive(true);
    EXPECT_EQ(GOLD_COIN_COUNTER::activeGoldCoins, base + 3);
    // The count drops at once, with no frame run in between.
    e.destroy(coins[0]);
    EXPECT_EQ(GOLD_COIN_COUNTER::activeGoldCoins, base + 2);
    e.destroy(coins[5]); // inactive: no change
    EXPECT_EQ(GOLD_COIN_COUNTER::activeGoldCoins, base + 2);
    // Coins 1 and 2 are still active here, and unloading has to take them off the count as well.
    e.unloadScene();
    EXPECT_EQ(GOLD_COIN_COUNTER::activeGoldCoins, base);
}

TEST_F(Visuals, ARandomFlipThrowsUpSidewaysAndSpins) {
    engine::GameObject* o = e.create("COIN");
    auto* rb = o->addComponent<engine::physics::Rigidbody>();
    rb->mass = 1.f;
    rb->useGravity = false;
    o->addComponent<engine::physics::Collider>();
    shaped(o, engine::physics::ShapeDesc::box({0.4f, 0.4f, 0.05f}));
    o->addComponent<AutoRandomFlip>();
    // The throw is random, so it is repeated to cover more of its range.
    for (int i = 0; i < 20; ++i) {
        o->setActive(false);
        o->setActive(true); // a pooled coin comes back at rest, then is thrown again
        // Read without running a frame: the throw happens during activation itself.
        const glm::vec3 v = rb->velocity();
        EXPECT_GE(v.y, 10.f);
        EXPECT_LE(v.y, 14.f);
        // The upward speed is a whole number from 10 to 14.
        EXPECT_EQ(v.y, std::floor(v.y));
        for (float side : {v.x, v.z}) {
            EXPECT_GE(side, -7.f);
            EXPECT_LE(side, 6.f);
        }
        EXPECT_GT(glm::length(rb->angularVelocity()), 0.f);
    }
}

TEST_F(Visuals, FacingTheCameraHappensAFewTimesASecond) {
    engine::GameObject* cam = e.create("CAMERA");
    cam->addComponent<engine::render::Camera>();
    // Turned away on two axes, so that an unturned object is clearly off: the dot product of the
    // two forwards starts at cos 30 * cos 20, about 0.81.
    cam->setRotation(engine::math::angleAxis(30.f, {0.f, 1.f, 0.f}) *
                     engine::math::angleAxis(20.f, {1.f, 0.f, 0.f}));
    engine::GameObject* o = e.create("NUMBER");
    o->addComponent<AutoFaceMainCamera>();
    run(0.2f);
    EXPECT_LT(glm::dot(o->forward(), cam->forward()), 0.99f);
    run(0.15f);
    // Facing means looking in the same direction as the camera, not towards its position. The turn
    // comes between 0.2 s and 0.35 s, so it does not happen in the first frames.
    EXPECT_NEAR(glm::dot(o->forward(), cam->forward()), 1.f, 1e-4f);
}

TEST_F(Visuals, ADropAppearsWhereTheObjectLands) {
    engine::GameObject* ground = e.create("GROUND");
    ground->addComponent<engine::physics::Collider>();
    shaped(ground, engine::physics::ShapeDesc::box({20.f, 0.5f, 20.f}));
    engine::GameObject* puff = e.createTemplate("PUFF");
    // The turn makes it visible that the copy takes the template's rotation.
    puff->setRotation(engine::math::angleAxis(45.f, {0.f, 1.f, 0.f}));
    engine::GameObject* falling = e.create("DEBRIS");
    // Off the origin, so that a copy left at the origin would fail the position check.
    falling->setPosition({2.f, 3.f, 1.f});
    falling->addComponent<engine::physics::Rigidbody>();
    falling->addComponent<engine::physics::Collider>();
    shaped(falling, engine::physics::ShapeDesc::sphere(0.3f));
    falling->addComponent<Particle_System_Drop>()->Drop = puff;
    // Falling three units takes about 0.8 s at 9.81, which leaves time to rest on the ground. The
    // count below shows that the lasting contact brings no second copy.
    run(1.5f);
    int copies = 0;
    e.forEachObject([&](const engine::GameObject& x) {
        // Instances carry the suffix, so the template itself is passed over.
        if (x.name() != "PUFF(Clone)") return;
        ++copies;
        EXPECT_NEAR(x.position().x, 2.f, 0.1f);
        EXPECT_LT(x.position().y, 1.f);
        EXPECT_NEAR(glm::dot(x.rotation(), puff->rotation()), 1.f, 1e-4f);
    });
    EXPECT_EQ(copies, 1);
}
