// The game-over screen's way home through an interstitial, the leaderboards entry with its screen, and the
// store link.
#include "support/GameSceneFixture.h"

#include "engine/core/Log.h"
#include "game/flow/GAME_OVER_UI_CONTROLLER.h"
#include "game/flow/GameServiceIds.h"
#include "game/presentation/AutoBlinkingColorText.h"

#include <cstdlib>
#include <ctime>

using namespace gametest;
using engine::services::AdKind;
using QV::GameController;
using QV::LeaderboardNames;

namespace {

// Needs a loaded scene, because the object that is found is used directly.
QV::GAME_OVER_UI_CONTROLLER* screenOf(GameScene& g) {
    return g.engine.find("GAME_OVER_UI")->getComponent<QV::GAME_OVER_UI_CONTROLLER>();
}

// A game that has reached its game-over screen.
void reachGameOverScreen(GameScene& g) {
    // The screen does not open in the frame in which the game ends, so the last step waits for it,
    // for at most 3 s of game time.
    g.load();
    g.frames(2);
    g.gameOverWith(40, 3, 2);
    ASSERT_TRUE(g.runUntil([&] { return g.active("GAME_OVER_UI"); }, 3.f));
}

// Both halves matter: the arrow must be visible through its parents, and its blink component must
// be running. Index 3 is the arrow of the leaderboards entry.
bool blinking(GameScene& g, int arrow) {
    engine::GameObject* o = g.controller()->_menuArrows[static_cast<std::size_t>(arrow)].get();
    return o->activeInHierarchy() && o->getComponent<QV::AutoBlinkingColorText>()->enabled();
}

} // namespace

// Follows one reload from the tap to the new home screen. The scene load counter tells whether the
// new scene has come in, and it must not move until the interstitial is closed.
TEST(GoHome, HoldsTheNewSceneUntilTheInterstitialIsClosed) {
    GameScene g;
    reachGameOverScreen(g);
    const auto loadsBefore = g.engine.sceneLoads();
    ASSERT_TRUE(g.tap("GameOverReload"));
    EXPECT_EQ(screenOf(g)->txtInfo->text, "Reload ...");
    // This tap lands while the first load is still under way. It reports only that the control
    // took the touch; the single interstitial request counted below shows that it started nothing.
    EXPECT_TRUE(g.tap("GameOverReload")) << "the control is still there";

    // The load reaches 0.9 and asks for the interstitial, which is shown on the game-over screen.
    ASSERT_TRUE(g.runUntil([&] { return g.ads->overlay(1280, 720).interstitialShowing; }, 3.f));
    EXPECT_EQ(g.requestsOf(AdKind::Interstitial), 1u) << "a second press is ignored";
    // Nothing closes the interstitial during these 5 s, so a load held only by a short timer would
    // show up here as a raised counter.
    g.run(5.f);
    EXPECT_EQ(g.engine.sceneLoads(), loadsBefore) << "held while the interstitial is on screen";
    EXPECT_EQ(GameController::_gameState, GAME_STATES::GAME_OVER);
    EXPECT_EQ(g.analyticsLog().find("PlayAgain"), std::string::npos);

    g.ads->closeInterstitial();
    ASSERT_TRUE(g.runUntil([&] { return g.engine.sceneLoads() > loadsBefore; }, 2.f));
    g.frames(2);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::INTRO);
    EXPECT_TRUE(g.active("HOME_UI"));
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::ADS_COUNT), 1);
    const std::string log = g.analyticsLog();
    // The second search starts one character after the first match, so it finds only a repeat.
    // Without a match, first + 1 wraps to 0 and the second search fails too, leaving just the
    // first check to report.
    const auto first = log.find("\"PlayAgain\"");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("\"PlayAgain\"", first + 1), std::string::npos) << "sent once";
}

TEST(GoHome, AnInterstitialThatFailsToLoadStillLetsTheNewSceneIn) {
    GameScene g;
    // The option is set before the helper loads the scene, so the advertisement service is without
    // a fill from the start.
    g.options.ads.interstitial.fill = false;
    reachGameOverScreen(g);
    const auto loadsBefore = g.engine.sceneLoads();
    ASSERT_TRUE(g.tap("GameOverReload"));
    ASSERT_TRUE(g.runUntil([&] { return g.engine.sceneLoads() > loadsBefore; }, 3.f));
    g.frames(1);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::INTRO);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::ADS_COUNT), 0)
        << "a failed interstitial is not an advertisement seen";
    EXPECT_NE(g.analyticsLog().find("\"PlayAgain\""), std::string::npos);
}

TEST(Leaderboards, NotSignedInSignsInFirstThenShowsTheScreenWithTheBestEntries) {
    // The board prints a calendar day, which depends on the time zone. Fixing it to UTC, with
    // tzset making the C library read TZ again, keeps the expected date the same on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    GameScene g;
    // 2024-03-05 12:00 UTC.
    g.options.gameService.clock = [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1709640000));
    };
    // A latency of 1 s keeps the start-up sign-in pending, so the tap below arrives before the
    // player is signed in.
    g.options.gameService.latency = 1.f;
    g.load();
    g.frames(1);
    ASSERT_FALSE(g.gameService->isSignedIn());

    ASSERT_TRUE(g.tap("Leaderboards"));
    // The tap cannot open the screen yet, so the wish is kept in this flag and the arrow blinks
    // until the sign-in is done.
    EXPECT_TRUE(g.controller()->_showLeaderboardsAfterLogin);
    EXPECT_TRUE(blinking(g, 3));
    g.frames(1);
    EXPECT_FALSE(g.active("LEADERBOARDS_UI"));

    ASSERT_TRUE(g.runUntil([&] { return g.gameService->isSignedIn(); }, 3.f));
    // The scores go in out of order, so the rows must come out ranked: 4500, 1200, 300. Three
    // scores fill rows 0 to 2 and leave row 3 hidden.
    for (std::int64_t s : {1200, 4500, 300})
        g.gameService->submitScore(QV::LeaderboardId(&g.settings(), LeaderboardNames::HighScore), s,
                                   [](bool) {});
    g.gameService->submitScore(QV::LeaderboardId(&g.settings(), LeaderboardNames::BestWaves), 17,
                               [](bool) {});
    ASSERT_TRUE(g.runUntil([&] { return g.active("LEADERBOARDS_UI"); }, 3.f));
    EXPECT_TRUE(g.gameService->isShowingLeaderboards());

    // The screen filled when it opened; reopen it once the submissions are in.
    g.run(1.5f);
    g.gameService->closeLeaderboards();
    g.frames(1);
    g.gameService->showLeaderboards();
    g.frames(1);
    EXPECT_EQ(g.textOf("LB_HighScore_0_SCORE")->text, "1.  4500");
    EXPECT_EQ(g.textOf("LB_HighScore_1_SCORE")->text, "2.  1200");
    EXPECT_EQ(g.textOf("LB_HighScore_2_SCORE")->text, "3.  300");
    EXPECT_EQ(g.textOf("LB_HighScore_0_DATE")->text, "2024-03-05");
    EXPECT_FALSE(g.active("LB_HighScore_3"));
    EXPECT_FALSE(g.active("LB_HighScore_EMPTY"));
    EXPECT_EQ(g.textOf("LB_BestWaves_0_SCORE")->text, "1.  17");
    // Nothing was submitted to this board, so its empty line takes the place of the rows.
    EXPECT_TRUE(g.active("LB_MostKilled_EMPTY"));
    EXPECT_FALSE(g.active("LB_MostKilled_0"));

    // The screen covers the home screen: a tap on a home entry under it reaches nothing.
    EXPECT_TRUE(g.tap("NewGame"));
    EXPECT_EQ(GameController::_gameState, GAME_STATES::INTRO);

    ASSERT_TRUE(g.tap("CloseLeaderboards"));
    g.frames(1);
    EXPECT_FALSE(g.gameService->isShowingLeaderboards());
    EXPECT_FALSE(g.active("LEADERBOARDS_UI"));
}

TEST(Leaderboards, SignedInShowsAtOnce) {
    GameScene g;
    g.load();
    g.frames(3);
    ASSERT_TRUE(g.gameService->isSignedIn());
    ASSERT_TRUE(g.tap("Leaderboards"));
    // The service reports the board as showing straight after the tap, while the screen object
    // becomes active in the frame that follows.
    EXPECT_TRUE(g.gameService->isShowingLeaderboards());
    g.frames(1);
    EXPECT_TRUE(g.active("LEADERBOARDS_UI"));
    EXPECT_TRUE(g.active("LB_HighScore_EMPTY"));
}

TEST(Leaderboards, AFailedSignInShowsTheMessageForFiveSecondsAndStopsTheBlink) {
    GameScene g;
    g.options.gameService.signInSucceeds = false;
    g.load();
    // The start-up sign-in fails first and shows the message too; let it pass.
    g.run(5.5f);
    ASSERT_FALSE(g.active("MESSAGE_LINE"));

    // The capture starts after the start-up failure has passed, so the count at the end covers
    // only the sign-in caused by this tap.
    engine::log::Capture log;
    ASSERT_TRUE(g.tap("Leaderboards"));
    EXPECT_TRUE(blinking(g, 3));
    g.frames(2);
    EXPECT_TRUE(g.active("MESSAGE_LINE"));
    EXPECT_EQ(g.controller()->_reloadInfo->text, "Game Service Authentication failed");
    EXPECT_FALSE(blinking(g, 3));
    EXPECT_FALSE(g.gameService->isShowingLeaderboards());
    // Two frames and 4.8 s stay just under the five seconds, and the further 0.3 s goes just over,
    // which pins the message's duration from both sides.
    g.run(4.8f);
    EXPECT_TRUE(g.active("MESSAGE_LINE"));
    g.run(0.3f);
    EXPECT_FALSE(g.active("MESSAGE_LINE"));
    EXPECT_FALSE(g.active("LEADERBOARDS_UI"));
    std::size_t failures = 0;
    for (const auto& line : log.lines())
        failures += line.find("sign-in failed") != std::string::npos;
    EXPECT_EQ(failures, 1u) << "one failure, one log line";
}

TEST(ShowOurGames, OpensTheStorePageWithTheEncodedDeveloperId) {
    GameScene g;
    g.load();
    g.frames(1);
    ASSERT_TRUE(g.tap("ShowOurGames"));
    ASSERT_EQ(g.webLink().opened().size(), 1u);
    // The space becomes %20 and the ampersand %26. Left as it is, the ampersand would end the id
    // and begin another query parameter.
    EXPECT_EQ(g.webLink().opened()[0],
              "https://store.example.invalid/store/apps/dev?id=Our%20Studio%20%26%20Co");
}

TEST(ShowOurGames, WithoutAStoreHostNothingIsOpened) {
    GameScene g;
    g.options.settingsJson = R"({"store.host": ""})";
    g.load();
    g.frames(1);
    // The capture has to exist before the call, or the message would be missed.
    engine::log::Capture log;
    g.controller()->ShowOurGames();
    EXPECT_TRUE(g.webLink().opened().empty());
    EXPECT_TRUE(log.contains("no store host"));
}
