// Broken services around a game over: the game goes on, each fault is logged once and the records land whole.
#include "support/GameSceneFixture.h"

#include "engine/core/Log.h"

using namespace gametest;
using QV::GameController;

namespace {

std::size_t linesWith(const engine::log::Capture& log, std::string_view needle) {
    std::size_t n = 0;
    for (const auto& l : log.lines())
        n += l.find(needle) != std::string::npos;
    return n;
}

} // namespace

TEST(BadServices, CorruptServiceDatabaseUnwritableEventLogAndFailedSignInLeaveTheRecordsWhole) {
    engine::log::Capture log;
    {
        GameScene g;
        g.options.fileBackedPrefs = true;
        g.options.gameService.signInSucceeds = false;
        {
            std::ofstream db(g.dir.path / engine::services::kGameServiceDatabaseName, std::ios::binary);
            db << "this is not a database, just some bytes that look nothing like one";
        }
        std::filesystem::create_directory(g.dir.path / engine::services::kAnalyticsLogName);
        g.setPref(PLAYER_PREFS_KEYS::HI_SCORE, 90);
        g.setPref(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT, 48);
        g.load();
        g.frames(3);

        // Leaderboards with a failing sign-in, then a whole game over and the way home.
        ASSERT_TRUE(g.tap("Leaderboards"));
        g.frames(3);
        g.gameOverWith(120, 7, 4);
        ASSERT_TRUE(g.runUntil([&] { return g.active("GAME_OVER_UI"); }, 3.f));
        g.frames(3);
        const auto loads = g.engine.sceneLoads();
        ASSERT_TRUE(g.tap("GameOverReload"));
        ASSERT_TRUE(g.runUntil([&] { return g.ads->overlay(1280, 720).interstitialShowing; }, 3.f));
        g.ads->closeInterstitial();
        ASSERT_TRUE(g.runUntil([&] { return g.engine.sceneLoads() > loads; }, 2.f));
        g.frames(2);
        EXPECT_EQ(GameController::_gameState, GAME_STATES::INTRO) << "the game goes on";
        EXPECT_TRUE(g.gameService->isPersistent()); // started afresh beside the broken file
        ASSERT_TRUE(g.prefs->flush());

        // Every record of that game over is on disk, as a second reader of the store file sees it.
        engine::platform::KeyValueStore disk(g.dir.path / "prefs.db");
        EXPECT_TRUE(disk.persistent());
        const std::pair<PLAYER_PREFS_KEYS, int> expected[] = {
            {PLAYER_PREFS_KEYS::HI_SCORE, 120},          {PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE, 0},
            {PLAYER_PREFS_KEYS::BEST_KILLED, 7},         {PLAYER_PREFS_KEYS::BEST_WAVES, 4},
            {PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT, 55}, {PLAYER_PREFS_KEYS::ADS_COUNT, 1}};
        for (const auto& [key, value] : expected)
            EXPECT_EQ(disk.get(QV::PrefsKey(key)), value) << QV::nameOf(key);
    }
    EXPECT_EQ(linesWith(log, "gameservice.db.broken-"), 1u);
    // The two analytics services share the log file: it is said once that it cannot be written.
    EXPECT_EQ(linesWith(log, "cannot write event log"), 1u);
    // Three sign-ins failed (start-up, the leaderboards entry, the reloaded scene's start-up): a line each.
    EXPECT_EQ(linesWith(log, "sign-in failed"), 3u);
}
