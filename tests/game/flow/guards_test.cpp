// Taps that land at the wrong moment: pausing a fallen base, the leaderboards while a game starts, a bounced
// mode switch, and counters already at their limit.
#include "support/GameFixture.h"

#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"

#include <limits>

using namespace COM::HALVORIN::QV;
using testing_game::GameFixture;

namespace {

// The base falls to one attack; the laughs and the 2 s wait of the game-over routine follow.
void fallOnce(GameFixture& g) {
    g.gc()->_controller_MonsterAttack(100.f);
    ASSERT_EQ(GameController::_gameState, GAME_STATES::GAME_OVER);
}

} // namespace

TEST(FlowGuards, AFallenBaseCannotBePausedAndItsGameEndsOnce) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    c->_killed = 5;
    fallOnce(g);
    // The pause control is gone at once, and Pause itself refuses (Escape and an application pause land
    // there).
    g.frames(1);
    EXPECT_FALSE(g.tap("Pause"));
    c->Pause();
    c->onApplicationPause(true);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::GAME_OVER);
    EXPECT_FALSE(c->_pauseUI->activeSelf());
    // Neither Resume nor Save can bring the dead game back.
    c->Resume();
    c->Save();
    EXPECT_EQ(GameController::_gameState, GAME_STATES::GAME_OVER);
    EXPECT_FALSE(std::filesystem::exists(g.folder / "game.saved"));
    c->_controller_MonsterAttack(1.f);
    g.seconds(6.f);
    EXPECT_TRUE(c->_gameOverUI->activeSelf());
    // One routine: each record counted once.
    EXPECT_EQ(g.prefs.get("GAMES_NO_HIGH_SCORE"), 1);
    EXPECT_EQ(g.prefs.get("TOTAL_KILLED_COUNT"), 5);
    EXPECT_EQ(g.prefs.get("BEST_KILLED"), 5);
}

TEST(FlowGuards, LeaderboardsDoNothingOnceAGameIsStarting) {
    GameFixture g;
    g.prefs.set("FIRST_RUN", 1);
    g.load();
    g.frames(2);
    ASSERT_TRUE(g.tap("NewGame"));
    g.frames(3);
    // The home screen is still up while the camera returns; its entry's own press has cleared the flag.
    ASSERT_TRUE(g.tap("Leaderboards"));
    g.frames(1);
    GameController* c = g.gc();
    EXPECT_FALSE(c->_menuArrows[3]->activeSelf());
    EXPECT_FALSE(c->_showLeaderboardsAfterLogin);
    EXPECT_FALSE(g.gameService->isShowingLeaderboards());
    g.seconds(2.f);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::STARTED);
}

TEST(FlowGuards, ABouncedModeSwitchActsOnce) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    const bool before = c->_semiTransparentUI;
    ASSERT_TRUE(g.tap("SemiTransparentUI"));
    g.frames(1, 0.04f);
    ASSERT_TRUE(g.tap("SemiTransparentUI"));
    g.frames(1);
    EXPECT_EQ(c->_semiTransparentUI, !before);
    EXPECT_EQ(g.prefs.get("SEMI_UI"), before ? 0 : 1);
    // A deliberate second switch later still works.
    g.seconds(0.5f);
    ASSERT_TRUE(g.tap("SemiTransparentUI"));
    g.frames(1);
    EXPECT_EQ(c->_semiTransparentUI, before);
}

TEST(FlowGuards, GameCountsStayAtTheirLimit) {
    constexpr int kMax = std::numeric_limits<int>::max();
    GameFixture g;
    g.prefs.set("GAMES_COUNT", kMax);
    g.startGame();
    EXPECT_EQ(g.prefs.get("GAMES_COUNT"), kMax);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::STARTED);
}

TEST(FlowGuards, WithoutADataFolderASaveWritesNothing) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    ASSERT_TRUE(g.tap("Pause"));
    g.frames(1);
    c->services.dataFolder.clear();
    engine::log::Capture log;
    c->Save();
    EXPECT_FALSE(c->_saved);
    EXPECT_TRUE(log.contains("no data folder"));
    EXPECT_FALSE(std::filesystem::exists("/game.saved"));
    EXPECT_FALSE(std::filesystem::exists(g.folder / "game.saved"));
}
