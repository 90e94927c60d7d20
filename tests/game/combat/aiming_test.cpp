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

// After a control has raised the interface-action flag, exactly one terrain event is dropped, whichever it
// is.
TEST_F(Aiming, TheFlagSwallowsOneGestureEventOfAnyKind) {
    // A press: no aim starts.
    c->_uiAction = true;
    press(field);
    EXPECT_FALSE(c->_uiAction);
    EXPECT_FALSE(c->_isTargeting);
    release(field);
    EXPECT_EQ(shots(), 0);

    // A release: the aim stays, nothing is fired.
    press(field);
    ASSERT_TRUE(c->_isTargeting);
    c->_uiAction = true;
    release(field);
    EXPECT_FALSE(c->_uiAction);
    EXPECT_TRUE(c->_isTargeting);
    EXPECT_EQ(shots(), 0);
    EXPECT_TRUE(c->_canFire);

    // A drag: its first event (the drag beginning) is dropped, the change after it moves the marker.
    press(field);
    release(field);
    EXPECT_EQ(shots(), 1);
    h.run(90); // reloaded
    press(field);
    const glm::vec3 before = marker()->position();
    c->_uiAction = true;
    drag(field + glm::vec2(60.f, 0.f));
    EXPECT_FALSE(c->_uiAction);
    EXPECT_GT(glm::distance(marker()->position(), before), 0.5f);
    release(field + glm::vec2(60.f, 0.f));
    EXPECT_EQ(shots(), 2);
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
