// The game flow spine: start-up, states, reload bar, pause / resume / quit, application pause, the
// interface-action flag, and the camera views.
#include "engine/render/Components.h"
#include "game/flow/GameController.h"
#include "support/GameFixture.h"

using namespace COM::HALVORIN::QV;
using testing_game::GameFixture;

// The pairs bracket the rule from both sides: with no ads shown, the request first comes between 2
// and 3 games; at 10 games it stops between 3 and 4 ads. Zero games must give a plain false.
TEST(Flow, StartupInterstitialRule) {
    struct Case {
        int games, ads;
        bool request;
    } cases[] = {{2, 0, false}, {3, 0, true}, {10, 3, true}, {10, 4, false}, {0, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(GameController::ShouldRequestStartupInterstitial(c.games, c.ads), c.request)
            << c.games << "/" << c.ads;
}

// Every density must give the same result, 200 * 264 / 401, about 131.67. The 0 entry is the
// unknown density, where a division by the dpi would otherwise give infinity or NaN.
TEST(Flow, FingerOffsetIsTheSameOnEveryDensityAndUnknownDensityIsDefined) {
    for (float dpi : {0.f, 160.f, 401.f, 515.f})
        EXPECT_NEAR(GameController::RescaledFingerOffset(200.f, dpi, 1.f, 401.f, 264.f),
                    200.f * 264.f / 401.f, 1e-3f)
            << dpi;
}

TEST(Flow, StartupResetsTheGameAndEntersIntro) {
    GameFixture g;
    g.prefs.set("HI_SCORE", 1234);
    g.prefs.set("GAMES_NO_HIGH_SCORE", 7);
    // _score is static and outlives a scene, so a leftover value is planted before the load; the 0
    // expected below can then come from nothing but the start-up reset.
    GameController::_score = 99;
    g.load();
    g.frames(1);
    GameController* c = g.gc();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::INTRO);
    EXPECT_EQ(GameController::_highScore, 1234);
    EXPECT_EQ(GameController::_gameWithouthHighScore, 7);
    EXPECT_EQ(GameController::_score, 0);
    EXPECT_FLOAT_EQ(c->_initialHP, 10.f);
    EXPECT_EQ(c->_initialGold, 0);
    EXPECT_EQ(c->_goldCoinsPool.size(), 100u);
    EXPECT_EQ(g.e.time().targetFrameRate, 30);
    EXPECT_FALSE(c->_uiAction);
}

TEST(Flow, NewGamePassesThroughPreparationIntoStarted) {
    GameFixture g;
    // Without this key the game opens with the tutorial, which holds play until a guide tap.
    g.prefs.set("FIRST_RUN", 1);
    g.load();
    g.frames(2);
    ASSERT_TRUE(g.tap("NewGame"));
    GameController* c = g.gc();
    EXPECT_EQ(GameController::_gameState, GAME_STATES::STARTING);
    EXPECT_EQ(g.prefs.get("GAMES_COUNT"), 1);
    // Half a second is still inside the 0.75 s camera return, so the home screen has to be up.
    g.seconds(0.5f);
    EXPECT_TRUE(c->_homeUI->activeSelf());
    // Together with the half second above this makes 2 s, past the 1.75 s the two steps need.
    g.seconds(1.5f); // 0.75 s camera return + 1 s blur fade
    EXPECT_EQ(GameController::_gameState, GAME_STATES::STARTED);
    EXPECT_FALSE(c->_homeUI->activeSelf());
    EXPECT_TRUE(c->_ingameUI->activeSelf());
    EXPECT_FALSE(c->_mainCamera->getComponent<engine::render::ScreenBlur>()->enabled());
    EXPECT_FLOAT_EQ(g.e.time().timeScale, 1.f);
    // The flag NewGame set is still up; the first press lowers it and, on the field, aims at once.
    EXPECT_TRUE(c->_uiAction);
    g.touch(engine::input::PointerPhase::Down, {700.f, 200.f});
    EXPECT_FALSE(c->_uiAction);
    EXPECT_TRUE(c->_isTargeting);
    g.touch(engine::input::PointerPhase::Up, {700.f, 200.f});
}

TEST(Flow, ReloadBarTiming) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    ASSERT_EQ(GameController::_gameState, GAME_STATES::STARTED);
    // With a rate of 2 s, 30 frames of 1/30 s make 1 s and fill half the bar. After 59 frames
    // (1.97 s) the shot is still held back, and after 61 (2.03 s) it is ready. The exact 60th
    // frame is not tested, because summed float steps may land on either side of 2 s.
    c->_firingRate = 2.f;
    c->_canFire = false;
    c->_currentFiringRate = 0.f;
    g.frames(30, 1.f / 30.f);
    EXPECT_NEAR(c->_reloadProgress->fillAmount, 0.5f, 0.02f);
    EXPECT_FALSE(c->_canFire);
    g.frames(29, 1.f / 30.f);
    EXPECT_FALSE(c->_canFire);
    g.frames(2, 1.f / 30.f);
    EXPECT_TRUE(c->_canFire);
    EXPECT_FLOAT_EQ(c->_reloadProgress->fillAmount, 1.f);
}

TEST(Flow, GameOverCameraWaitsTwoSecondsThenCircles) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    // The state is set by hand, so the camera's reaction to it is tested without an attack on the
    // base.
    GameController::_gameState = GAME_STATES::GAME_OVER;
    const glm::vec3 start = c->_mainCamera->position();
    g.seconds(1.9f);
    EXPECT_LT(glm::length(c->_mainCamera->position() - start), 1e-4f);
    // The total is now 3 s, of which the first 2 s are the wait. The remaining second turns the
    // camera by 3.6 degrees, a pace of one full circle in 100 s.
    g.seconds(1.1f); // 1 s of circling: 3.6 degrees
    const glm::vec3 pivot = c->_rotationPivot->position();
    const glm::vec3 a = start - pivot, b = c->_mainCamera->position() - pivot;
    // Height is dropped and both arms are normalised, so this is the angle around the vertical
    // axis through the pivot. acos gives it without a sign: the test fixes the amount of turning,
    // not its direction.
    const float degrees = glm::degrees(
        std::acos(glm::dot(glm::normalize(glm::vec2(a.x, a.z)), glm::normalize(glm::vec2(b.x, b.z)))));
    EXPECT_NEAR(degrees, 3.6f, 0.4f);
}

TEST(Flow, PauseResumeAndQuitFromPause) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    g.touch(engine::input::PointerPhase::Down, {700.f, 200.f}); // clears NewGame's flag
    g.touch(engine::input::PointerPhase::Up, {700.f, 200.f});
    ASSERT_TRUE(g.tap("Pause"));
    EXPECT_EQ(GameController::_gameState, GAME_STATES::PAUSED);
    EXPECT_FLOAT_EQ(g.e.time().timeScale, 0.f);
    EXPECT_EQ(c->_saveGameText->text, "SAVE");
    ASSERT_TRUE(g.tap("Resume"));
    EXPECT_EQ(GameController::_gameState, GAME_STATES::STARTED);
    EXPECT_FLOAT_EQ(g.e.time().timeScale, 1.f);
    ASSERT_TRUE(g.tap("Pause"));
    // The count is taken before Quit because the reload is delayed: it must not have happened
    // after 0.2 s and must have happened exactly once after 0.4 s.
    const auto loads = g.e.sceneLoads();
    ASSERT_TRUE(g.tap("Quit")); // its press clears the flag Pause left, so Quit acts
    EXPECT_FLOAT_EQ(g.e.time().timeScale, 1.f);
    g.seconds(0.2f);
    EXPECT_EQ(g.e.sceneLoads(), loads);
    g.seconds(0.2f);
    EXPECT_EQ(g.e.sceneLoads(), loads + 1);
    // The freshly loaded scene needs a frame to run before its start-up has set the state.
    g.frames(1);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::INTRO);
    EXPECT_TRUE(GameController::_AnalyticsInitialized); // statics survive the reload
}

// Sent to the background while a game is being prepared (new or continued), the game does not run on
// unseen: it pauses, and is saved, the moment it starts.
TEST(Flow, ApplicationPauseDuringThePreparationPausesTheGameAsItStarts) {
    for (const char* entry : {"NewGame", "Continue"}) {
        SCOPED_TRACE(entry);
        GameFixture g;
        g.prefs.set("FIRST_RUN", 1);
        g.load();
        g.frames(2);
        // Continue needs a saved game to exist, so one is played, paused, saved and left first.
        // The string_view makes this a comparison of characters; == on two const char* would
        // compare addresses.
        if (std::string_view(entry) == "Continue") {
            g.startGame();
            g.seconds(3.f);
            g.gc()->Pause();
            g.gc()->Save();
            ASSERT_TRUE(g.tap("Quit"));
            g.seconds(1.f);
            ASSERT_EQ(GameController::_gameState, GAME_STATES::INTRO);
        }
        ASSERT_TRUE(g.tap(entry));
        // Three frames are well inside the preparation, so the pause below arrives while there is
        // no running game to pause yet.
        g.frames(3);
        ASSERT_EQ(GameController::_gameState, GAME_STATES::STARTING);
        // Both notices are sent, pause and loss of focus, and the game must end up paused and
        // saved with the two of them together.
        g.e.notifyApplicationPause(true);
        g.e.notifyApplicationFocus(false);
        // The engine is still stepped after the notice, so the preparation runs to its end. The
        // state must then be PAUSED and not STARTED.
        g.seconds(2.5f);
        EXPECT_EQ(GameController::_gameState, GAME_STATES::PAUSED);
        EXPECT_TRUE(g.gc()->_pauseUI->activeSelf());
        EXPECT_TRUE(g.gc()->_saved);
        EXPECT_TRUE(std::filesystem::exists(g.folder / "game.saved"));
        g.e.notifyApplicationPause(false);
        g.seconds(1.f);
        EXPECT_EQ(GameController::_gameState, GAME_STATES::PAUSED) << "it waits for the player";
    }
}

// The same notice is sent in three states: INTRO and GAME_OVER must ignore it, and STARTED must
// turn into PAUSED. If GAME_OVER gave way to PAUSED, a finished game could be resumed.
TEST(Flow, ApplicationPausePausesOnlyARunningGame) {
    GameFixture g;
    g.prefs.set("FIRST_RUN", 1);
    g.load();
    g.frames(2);
    g.e.notifyApplicationPause(true);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::INTRO);
    g.tap("NewGame");
    g.frames(3);
    g.seconds(2.5f);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::STARTED);
    g.e.notifyApplicationPause(true);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::PAUSED);
    g.e.notifyApplicationPause(false); // nothing happens on return: the game stays paused
    EXPECT_EQ(GameController::_gameState, GAME_STATES::PAUSED);
    GameController::_gameState = GAME_STATES::GAME_OVER;
    g.e.notifyApplicationPause(true);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::GAME_OVER);
}

// GAMES_COUNT goes up once per preparation, so it shows whether a second one began. As the press
// has already lowered _uiAction, something other than that flag has to turn the second tap away.
TEST(Flow, DoubleTapOnNewGameStartsOnePreparation) {
    GameFixture g;
    g.prefs.set("FIRST_RUN", 1);
    g.load();
    g.frames(2);
    g.tap("NewGame");
    g.frames(2);
    g.tap("NewGame"); // the second tap's press clears the flag first
    EXPECT_EQ(g.prefs.get("GAMES_COUNT"), 1);
}

// A score that only equals the record counts as new when the wave is past 30: 100 against 100 is
// refused at wave 30 and accepted at 31. A higher score, 101, is enough even at wave 1. No fixture
// is needed, since the rule works on static values.
TEST(Flow, NewHiScoreRule) {
    GameController::_highScore = 100;
    GameController::_score = 100;
    GameController::waves = 30;
    EXPECT_FALSE(GameController::NewHiScore());
    GameController::waves = 31;
    EXPECT_TRUE(GameController::NewHiScore());
    GameController::waves = 1;
    GameController::_score = 101;
    EXPECT_TRUE(GameController::NewHiScore());
}

TEST(CameraViews, CycleThroughTheViewsWithTheirFarDistances) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    ASSERT_EQ(c->_allCameras.size(), 4u);
    auto* cam = c->mainCameraComponent();
    // The game starts in view 0, so five presses visit the other three, wrap round to 0 and begin
    // again. The far distances follow the view and not the press: view 1 gives 92 both times.
    const int expectedView[] = {1, 2, 3, 0, 1};
    const float expectedFar[] = {92.f, 66.f, 98.f, 110.f, 92.f};
    for (int i = 0; i < 5; ++i) {
        // The flag left by the previous press is lowered so that each press is judged on its own.
        c->_uiAction = false;
        ASSERT_TRUE(g.tap("ChangeCamera"));
        EXPECT_EQ(c->_currentCameraIndex, expectedView[i]);
        // The switch is given 0.3 s to finish before the clip distance and the position are
        // compared.
        g.seconds(0.3f);
        EXPECT_FLOAT_EQ(cam->farClip, expectedFar[i]);
        if (expectedView[i] != 0) {
            EXPECT_LT(glm::length(c->_mainCamera->position() -
                                  c->_allCameras[static_cast<std::size_t>(expectedView[i])]->position()),
                      1e-3f);
        }
    }
    // With one entry every press goes back to view 0.
    c->_allCameras.resize(1);
    // The last press left the index at 1, which is outside the shortened list, so the result also
    // shows that the index is brought back into range.
    c->ChangeCamera();
    EXPECT_EQ(c->_currentCameraIndex, 0);
    // A press while the tutorial holds the game does nothing.
    c->_waitingForGuideTap = true;
    // Lowered first because the press just above may have raised it; a raised flag afterwards
    // could then come from the refused press alone.
    c->_uiAction = false;
    c->ChangeCamera();
    EXPECT_FALSE(c->_uiAction);
}
