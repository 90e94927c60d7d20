// Aiming through the real input path: pointer events into the input system, the terrain gestures, the marker
// and the shot.
#include "CombatFixture.h"

#include "engine/render/Components.h"
#include "game/waves/MonsterController.h"

#include <set>

using namespace harness;
using engine::input::PointerEvent;
using engine::input::PointerPhase;
using QV::GAME_STATES;
using QV::GameController;

namespace {

class Aiming : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        ASSERT_TRUE(h.startGame());
        c->_uiAction = false; // the flag the new game's own tap raised
        // The controller's own range: steep, slow shots that are still in the air when the next one is fired
        // (these tests count the projectiles alive).
        c->_initialProjectileAngleMin = 40;
        c->_initialProjectileAngleMax = 70;
        field = screenOf(cannon() + glm::vec3(30.f, -1.25f, 5.f));
    }
    void press(glm::vec2 p) { h.input.inject(PointerEvent::mouse(PointerPhase::Down, p)); }
    void drag(glm::vec2 p) { h.input.inject(PointerEvent::mouse(PointerPhase::Move, p)); }
    void release(glm::vec2 p) { h.input.inject(PointerEvent::mouse(PointerPhase::Up, p)); }
    int shots() { return countNamed(h.engine, "PROJECTILE(Clone)"); }
    engine::GameObject* marker() { return c->_targetObject.get(); }
    glm::vec2 field{0.f};
};

} // namespace

TEST_F(Aiming, APressAndReleaseOnTheFieldFiresAtTheMarker) {
    press(field);
    ASSERT_TRUE(marker());
    EXPECT_TRUE(marker()->activeSelf());
    EXPECT_TRUE(c->_isTargeting);
    const glm::vec3 aimed = marker()->position();
    release(field);
    EXPECT_FALSE(c->_canFire);
    EXPECT_FALSE(marker()->activeSelf());
    ASSERT_EQ(shots(), 1);
    EXPECT_EQ(findNamed(h.engine, "PROJECTILE(Clone)")->getComponent<QV::Projectile>()->target, aimed);
    // While reloading a release fires nothing and says so.
    press(field);
    release(field);
    EXPECT_EQ(shots(), 1);
    EXPECT_EQ(c->_reloadInfo->text, "Reloading ...");
}

// A raised interface-action flag is lowered by the next press without costing the player that aim; a release
// or drag that finds it raised (a control acted while the finger was down) is dropped.
TEST_F(Aiming, TheFlagIsLoweredByTheNextPressAndDropsAReleaseOrDrag) {
    c->_uiAction = true;
    press(field);
    EXPECT_FALSE(c->_uiAction);
    EXPECT_TRUE(c->_isTargeting);
    release(field);
    EXPECT_FALSE(c->_canFire) << "the press after the flag aimed, so its release fired";
    EXPECT_EQ(shots(), 1);

    // A release: the aim stays, nothing is fired.
    c->_canFire = true;
    press(field);
    ASSERT_TRUE(c->_isTargeting);
    c->_uiAction = true;
    release(field);
    EXPECT_FALSE(c->_uiAction);
    EXPECT_TRUE(c->_isTargeting);
    EXPECT_EQ(shots(), 1);
    EXPECT_TRUE(c->_canFire);

    // A drag: its first event (the drag beginning) is dropped, the change after it moves the marker.
    press(field);
    const glm::vec3 before = marker()->position();
    c->_uiAction = true;
    drag(field + glm::vec2(60.f, 0.f));
    EXPECT_FALSE(c->_uiAction);
    EXPECT_GT(glm::distance(marker()->position(), before), 0.5f);
    release(field + glm::vec2(60.f, 0.f));
    EXPECT_EQ(shots(), 2);
    EXPECT_FALSE(c->_canFire);
}

// A touch on a control is the control's from press to release: no marker, no turning cannon, no shot, and the
// next touch on the field aims and fires where it lands.
TEST_F(Aiming, ControlsNeverAim) {
    c->_initialGold = 100000; // every upgrade affordable, so each tap really acts
    engine::GameObject* turret = c->_cannonController->cannon.get();
    ASSERT_TRUE(turret);
    for (const char* operation : {"UpgradeDamage", "UpgradeFireRate", "UpgradeRadius", "SemiTransparentUI"}) {
        SCOPED_TRACE(operation);
        h.run(90); // reloaded, any earlier shot landed
        h.ui.layout();
        engine::ui::Button* b = h.ui.findButton(operation);
        ASSERT_TRUE(b);
        const glm::vec2 at =
            b->gameObject()->getComponent<engine::ui::RectTransform>()->screenRect().centre();
        const glm::quat turretBefore = turret->localRotation();
        ASSERT_TRUE(c->_canFire);
        for (bool slide : {false, true}) {
            h.input.inject(PointerEvent::finger(1, PointerPhase::Down, at));
            if (slide) h.input.inject(PointerEvent::finger(1, PointerPhase::Move, at + glm::vec2(14.f, 6.f)));
            h.input.inject(PointerEvent::finger(1, PointerPhase::Up,
                                                at + (slide ? glm::vec2(14.f, 6.f) : glm::vec2(0.f))));
            h.run(8); // past the mode switch's delayed flag release
            EXPECT_FALSE(c->_isTargeting);
            EXPECT_TRUE(!marker() || !marker()->activeSelf());
            EXPECT_EQ(turret->localRotation(), turretBefore);
            EXPECT_TRUE(c->_canFire);
        }
        // The next field tap fires at its own point.
        press(field);
        ASSERT_TRUE(marker() && marker()->activeSelf());
        const glm::vec3 aimed = marker()->position();
        EXPECT_LT(glm::distance(glm::vec2(aimed.x, aimed.z), glm::vec2(cannon().x + 30.f, cannon().z + 5.f)),
                  1.5f);
        release(field);
        ASSERT_FALSE(c->_canFire);
        EXPECT_EQ(c->_targetObject->position(), aimed);
    }
    if (c->_semiTransparentUI) {
        EXPECT_TRUE(h.tap("SemiTransparentUI"));
    }
}

TEST_F(Aiming, AReleaseOverTheSkyFiresNothing) {
    // Raise the view to the horizon, so the top of the screen shows sky.
    engine::GameObject* cam = c->_mainCamera.get();
    cam->lookAt(cam->position() + glm::vec3(1.f, -0.25f, 0.f));
    h.run(1);
    const glm::vec2 sky{640.f, 700.f};
    field = screenOf(cannon() + glm::vec3(30.f, -1.25f, 5.f));
    // First an aim that leaves the hidden marker on the field, then a tap on the sky.
    press(field);
    release(field);
    ASSERT_FALSE(c->_canFire);
    c->_canFire = true;
    press(sky);
    release(sky);
    EXPECT_TRUE(c->_canFire);
    // A drag from the field onto the sky: lifting there fires nothing either.
    press(field);
    drag(sky);
    release(sky);
    EXPECT_TRUE(c->_canFire);
    EXPECT_FALSE(marker()->activeSelf());
}

TEST_F(Aiming, TheLaunchAngleIsDrawnBelowTheMaximum) {
    std::set<int> angles;
    for (int i = 0; i < 600; ++i) {
        c->_pressGestureOnTerrain_Pressed({field, false, engine::input::DragState::Began});
        angles.insert(c->_currentRandomProjectileAngle);
    }
    EXPECT_EQ(*angles.begin(), 40);
    EXPECT_EQ(*angles.rbegin(), 69); // never 70
    EXPECT_EQ(angles.size(), 30u);
}

TEST_F(Aiming, BadPointerInputHasADefinedOutcome) {
    // A release without a press reaches nothing.
    release(field);
    EXPECT_EQ(shots(), 0);
    EXPECT_TRUE(c->_canFire);
    // Gestures outside the window are held on its edge; a release there still ends the aim.
    press({-500.f, 5000.f});
    drag({9000.f, -300.f});
    release({9000.f, -300.f});
    EXPECT_FALSE(c->_isTargeting);
    // Two touches at once: the second finger is ignored for its whole life.
    h.run(90); // reloaded
    ASSERT_TRUE(c->_canFire);
    const int before = shots();
    h.input.inject(PointerEvent::finger(1, PointerPhase::Down, field));
    h.input.inject(PointerEvent::finger(2, PointerPhase::Down, field + glm::vec2(100.f, 0.f)));
    h.input.inject(PointerEvent::finger(2, PointerPhase::Up, field + glm::vec2(100.f, 0.f)));
    EXPECT_EQ(shots(), before);
    h.input.inject(PointerEvent::finger(1, PointerPhase::Up, field));
    EXPECT_EQ(shots(), before + 1);
}

TEST_F(Aiming, InTheTutorialOnlyTheKillStepAimsAndEveryPressLoads) {
    c->_waitingForGuideTap = true;
    c->_guideStep = 2;
    c->_canFire = false;
    press(field);
    EXPECT_FALSE(c->_isTargeting);
    EXPECT_FALSE(c->_canFire);
    release(field);
    c->_guideStep = 4;
    press(field);
    EXPECT_TRUE(c->_canFire);
    EXPECT_TRUE(c->_isTargeting);
    release(field);
    EXPECT_EQ(shots(), 1);
    c->_waitingForGuideTap = false;
}

TEST_F(Aiming, TheMarkerShowsWhetherTheCannonIsLoaded) {
    auto texture = [&] {
        return marker()->getComponent<engine::render::MeshRenderer>()->material->mainTexture;
    };
    press(field);
    release(field); // fired: reloading now
    press(field);
    EXPECT_EQ(texture(), c->_noFireTargetTexture);
    // Still held when the reload ends: the marker turns to the loaded look.
    ASSERT_TRUE(h.runUntil([&] { return c->_canFire; }, 120));
    h.run(1);
    EXPECT_EQ(texture(), c->_canFireTargetTexture);
    release(field);
    EXPECT_EQ(shots(), 2);
}
