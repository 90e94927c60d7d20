// The router's order against a stand-in for the game's controller: its control handlers raise the
// interface-action flag (and some refuse to run while it is), the next press lowers it, a press that went
// down on a control never aims, and a release or drag that finds the flag raised is dropped.
#include "engine/input/GestureRouter.h"

#include <gtest/gtest.h>

using namespace engine::input;

namespace {

// The order is also the left-to-right layout: the hit test casts a slot number starting at 1 to
// one of these values and centreOf does the reverse. Adding or moving an entry moves the buttons,
// and kUpgradeMax must stay last because it is the hit test's upper bound.
enum Control : ControlId { kNone = kNoControl, kNewGame, kPause, kResume, kQuit, kUpgrade, kUpgradeMax };

enum class State { Intro, Starting, Started, Paused };

struct FakeController {
    // Raised by NewGame, Pause, Quit and an incomplete Upgrade. The next press lowers it, and so
    // do Resume and a release or drag that finds it raised.
    bool _uiAction = false;
    State state = State::Intro;
    // Set only by a press off the controls while Started, and cleared by a release that gets past
    // the flag check. A release without it cannot fire.
    bool _isTargeting = false;
    // Never set back to true here, so one controller fires at most one shot; scenarios that need
    // another shot build a new Game.
    bool _canFire = true;
    int shots = 0;
    int aimsStarted = 0;
    int aimMoves = 0;
    int upgradesTapped = 0;
    int quits = 0;
    // Kept apart from state because Quit hides the pause screen while state stays Paused, which
    // leaves no control on screen.
    bool pauseScreenShown = false;

    // Which controls are on screen: the hit test only finds those.
    bool visible(ControlId id) const {
        switch (id) {
        case kNewGame:
            return state == State::Intro || state == State::Starting;
        case kPause:
        case kUpgrade:
        case kUpgradeMax:
            return state == State::Started;
        case kResume:
        case kQuit:
            return pauseScreenShown;
        default:
            return false;
        }
    }

    // Terrain handlers.
    void _pressGestureOnTerrain_Pressed(const TerrainTouch& t) {
        // Lowered before the control check, so a press on a button lowers it too. That is what
        // lets Quit run after Pause left it raised.
        _uiAction = false;
        if (t.control || state != State::Started) return;
        _isTargeting = true;
        ++aimsStarted;
    }
    void _releaseGestureOnTerrain_Released(const TerrainTouch&) {
        // The dropped release uses up the flag and leaves _isTargeting as it was.
        if (_uiAction) {
            _uiAction = false;
            return;
        }
        if (state != State::Started || !_isTargeting) return;
        _isTargeting = false;
        // The aim has already ended by this point, even when no shot is available.
        if (_canFire) {
            ++shots;
            _canFire = false;
        }
    }
    void _transformGestureOnTerrain_StateChanged(const TerrainDrag& drag) {
        if (_uiAction) {
            _uiAction = false;
            return;
        }
        // Other drag states are not counted, so a touch with a single Move adds one at most.
        if (drag.state == DragState::Changed && state == State::Started && _isTargeting) ++aimMoves;
    }

    // Controls.
    void NewGame() {
        if (_uiAction) return;
        _uiAction = true;
        state = State::Starting;
    }
    void Pause() {
        _uiAction = true;
        state = State::Paused;
        pauseScreenShown = true;
    }
    // Unlike the other controls, this lowers the flag, so a later release is not dropped; only
    // _isTargeting being false then keeps it from firing.
    void Resume() {
        pauseScreenShown = false;
        state = State::Started;
        _uiAction = false;
    }
    void Quit() {
        if (_uiAction) return;
        _uiAction = true;
        ++quits;
        pauseScreenShown = false;
    }
    void Upgrade(bool complete) {
        // Returning before the flag is raised means nothing drops a later release of this touch,
        // so the router must not have started an aim for it.
        if (complete) return; // a complete upgrade's button does nothing
        _uiAction = true;
        ++upgradesTapped;
    }
};

// Buttons laid out along the bottom of an 800 x 600 screen, 100 px each.
struct Game {
    // The router's handlers capture this and reach c through it, so a Game must not be copied or
    // moved once built.
    FakeController c;
    GestureRouter router;
    // A fresh id for each touch keeps the router from joining it to an earlier one.
    std::int64_t nextFinger = 1;

    Game() {
        router.setScreenSize({800.0f, 600.0f});
        router.setHitTest([this](glm::vec2 p) -> ControlId {
            if (p.y > 80.0f) return kNone;
            // For example x = 250 gives 2 + 1 = 3, which is kResume, while x = 650 gives 7 and
            // falls past the last button.
            const int slot = static_cast<int>(p.x / 100.0f) + 1;
            if (slot > static_cast<int>(kUpgradeMax)) return kNone;
            const auto id = static_cast<ControlId>(slot);
            // A hidden button reports no control, so a touch there counts as a touch on the field.
            return c.visible(id) ? id : kNone;
        });
        router.setPressHandler([this](const TerrainTouch& t) { c._pressGestureOnTerrain_Pressed(t); });
        router.setReleaseHandler([this](const TerrainTouch& t) { c._releaseGestureOnTerrain_Released(t); });
        router.setDragHandler([this](const TerrainDrag& d) { c._transformGestureOnTerrain_StateChanged(d); });
        router.setControlHandler([this](ControlId id) {
            switch (id) {
            case kNewGame:
                c.NewGame();
                break;
            case kPause:
                c.Pause();
                break;
            case kResume:
                c.Resume();
                break;
            case kQuit:
                c.Quit();
                break;
            case kUpgrade:
                c.Upgrade(false);
                break;
            case kUpgradeMax:
                c.Upgrade(true);
                break;
            default:
                break;
            }
        });
    }

    // Inverse of the hit test: kQuit is 4, so its centre is (350, 40). It has no meaning for
    // kNone.
    static glm::vec2 centreOf(ControlId id) { return {static_cast<float>(id - 1) * 100.0f + 50.0f, 40.0f}; }

    void tap(glm::vec2 p, bool wobble = false) {
        const std::int64_t id = nextFinger++;
        router.inject(PointerEvent::finger(id, PointerPhase::Down, p));
        // The slide stays on the same button: from (350, 40) it ends at (380, 50), inside the 300
        // to 400 slot and below the 80 px limit.
        if (wobble) router.inject(PointerEvent::finger(id, PointerPhase::Move, p + glm::vec2(30.0f, 10.0f)));
        router.inject(PointerEvent::finger(id, PointerPhase::Up,
                                           p + (wobble ? glm::vec2(30.0f, 10.0f) : glm::vec2(0))));
    }
    void tapControl(ControlId id, bool wobble = false) { tap(centreOf(id), wobble); }
    // Starts well above the button row, so no control is hit, and sends exactly one Move, which
    // the aimMoves check relies on.
    void aimAndRelease() {
        const std::int64_t id = nextFinger++;
        router.inject(PointerEvent::finger(id, PointerPhase::Down, {400, 300}));
        router.inject(PointerEvent::finger(id, PointerPhase::Move, {430, 320}));
        router.inject(PointerEvent::finger(id, PointerPhase::Up, {430, 320}));
    }
};

} // namespace

// Each scenario runs with a still tap and with a finger that slides a little on the button.
class UiActionOrder : public ::testing::TestWithParam<bool> {};

TEST_P(UiActionOrder, PauseThenQuitQuits) {
    Game g;
    g.c.state = State::Started;
    g.tapControl(kPause, GetParam());
    EXPECT_EQ(g.c.state, State::Paused);
    EXPECT_TRUE(g.c._uiAction) << "the pause touch leaves the flag raised";
    EXPECT_EQ(g.c.shots, 0) << "tapping pause must not fire";
    g.tapControl(kQuit, GetParam());
    EXPECT_EQ(g.c.quits, 1) << "the quit touch's press lowers the flag before Quit runs";
    // Quit hid the pause screen: a second tap finds no control and only lowers the flag.
    g.tapControl(kQuit, GetParam());
    EXPECT_EQ(g.c.quits, 1);
    EXPECT_FALSE(g.c._uiAction);
}

TEST_P(UiActionOrder, PauseThenResumeDoesNotFireTheAimLeftByThePauseTouch) {
    Game g;
    g.c.state = State::Started;
    g.tapControl(kPause, GetParam());
    g.tapControl(kResume, GetParam());
    EXPECT_EQ(g.c.state, State::Started);
    EXPECT_EQ(g.c.shots, 0);
    // The only shot is still available here, so a count of 1 shows that neither button touch used
    // it.
    g.aimAndRelease();
    EXPECT_EQ(g.c.shots, 1);
}

TEST_P(UiActionOrder, FirstFieldTouchAfterNewGameAims) {
    Game g;
    g.tapControl(kNewGame, GetParam());
    EXPECT_EQ(g.c.state, State::Starting);
    EXPECT_TRUE(g.c._uiAction);
    // Nothing in the controller goes from Starting to Started, so the scenario does it by hand.
    g.c.state = State::Started; // the preparation ends with the flag still raised
    g.aimAndRelease();
    EXPECT_FALSE(g.c._uiAction);
    EXPECT_EQ(g.c.aimsStarted, 1);
    EXPECT_EQ(g.c.aimMoves, 1);
    EXPECT_EQ(g.c.shots, 1);
}

TEST_P(UiActionOrder, UpgradeTapDoesNotFire) {
    // The ControlId{} casts give the list one element type that tapControl accepts.
    for (const ControlId upgrade : {ControlId{kUpgrade}, ControlId{kUpgradeMax}}) {
        SCOPED_TRACE(upgrade == kUpgrade ? "affordable upgrade" : "complete upgrade");
        Game g;
        g.c.state = State::Started;
        g.tapControl(upgrade, GetParam());
        EXPECT_EQ(g.c.shots, 0);
        EXPECT_EQ(g.c.aimsStarted, 0) << "a control's touch never starts an aim";
        EXPECT_FALSE(g.c._isTargeting);
        EXPECT_EQ(g.c.upgradesTapped, upgrade == kUpgrade ? 1 : 0);
        // The game carries on: the next aim fires.
        g.aimAndRelease();
        EXPECT_EQ(g.c.shots, 1);
    }
}

TEST_P(UiActionOrder, PlainAimFiresOnRelease) {
    Game g;
    g.c.state = State::Started;
    // The point lies off the buttons, so the sliding variant is a short aim and must fire as well.
    g.tap({400, 300}, GetParam());
    EXPECT_EQ(g.c.shots, 1);
}

INSTANTIATE_TEST_SUITE_P(Taps, UiActionOrder, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             // Names the two variants in the test output, so a failure shows which
                             // kind of touch broke.
                             return p.param ? "Sliding" : "Still";
                         });
