// Broken services around a game over: the game goes on, each fault is logged once and the records land whole.
#include "support/GameSceneFixture.h"
#include "support/ReadOnly.h"

#include "engine/core/Log.h"
#include "game/flow/PlayerSettingsController.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>

#include <chrono>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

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

// Another process holds the store's file when the game starts: the game plays without the stored values
// and, once the file opens, its records and settings come back merged with this game's (a best keeps the
// larger value, counters add, a setting the player did not touch keeps its stored value).
TEST(BadServices, AStoreLockedAtStartUpIsMergedIntoOnceItOpens) {
    GameScene g;
    const auto file = g.dir.path / "prefs.db";
    {
        engine::platform::KeyValueStore before(file);
        before.set("HI_SCORE", 5000);
        before.set("GAMES_COUNT", 2);
        before.set("GAMES_NO_HIGH_SCORE", 3);
        before.set("TOTAL_KILLED_COUNT", 10);
        before.set("FIRST_RUN", 1);
        before.set("music_volume", 30);
        ASSERT_TRUE(before.flush());
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                           " UPDATE prefs SET value = value WHERE key = 'HI_SCORE';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    g.prefs.emplace(file, engine::platform::KeyValueStore::Options{.busyTimeoutMs = 20, .retryMs = 20});
    if (g.prefs->loaded()) GTEST_SKIP() << "the lock did not keep the store out here";
    g.load();
    g.frames(3);
    g.controller()->NewGame();
    g.frames(40);
    g.gameOverWith(2075, 245, 17);
    g.run(1.f);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::HI_SCORE), 2075); // all this run knows for now

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(g.prefs->flush(5000));
    g.frames(2);
    const std::pair<const char*, int> expected[] = {{"HI_SCORE", 5000},         {"GAMES_COUNT", 3},
                                                    {"GAMES_NO_HIGH_SCORE", 4}, {"TOTAL_KILLED_COUNT", 255},
                                                    {"BEST_KILLED", 245},       {"music_volume", 30}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(g.prefs->get(key), value) << key;
    // The settings screen shows, and the game applies, the stored choice.
    auto* settings = g.engine.find("PLAYER_SETTINGS")->getComponent<QV::PlayerSettingsController>();
    EXPECT_EQ(settings->settings.musicVolume, 30);
    g.host.reset();
    g.prefs.reset();
    engine::platform::KeyValueStore later(file);
    for (const auto& [key, value] : expected)
        EXPECT_EQ(later.get(key), value) << key;
}

// A data folder that cannot be written: the game is played, and the home screen says that nothing is kept.
TEST(BadServices, AReadOnlyDataFolderIsPlayedWithANotice) {
    GameScene g;
    {
        engine::platform::KeyValueStore before(g.dir.path / "prefs.db");
        before.set("HI_SCORE", 700);
        ASSERT_TRUE(before.flush());
    }
    g.options.fileBackedPrefs = true;
    if (!testing_fs::setReadOnly(g.dir.path, true)) GTEST_SKIP() << "cannot make a folder read-only here";
    g.load();
    g.frames(3);
    GameController* c = g.controller();
    EXPECT_NE(c->_reloadInfo->text.find("nothing will be kept"), std::string::npos) << c->_reloadInfo->text;
    EXPECT_TRUE(c->_reloadInfo->gameObject()->activeSelf());
    EXPECT_EQ(GameController::_highScore, 700); // what the folder holds is read
    c->NewGame();
    EXPECT_TRUE(g.runUntil([] { return GameController::_gameState == QV::GAME_STATES::STARTED; }, 5.f));
    g.host.reset();
    g.prefs.reset();
    testing_fs::setReadOnly(g.dir.path, false);
}

// Records the store cannot write for a few seconds are told on the message line, once per outage.
TEST(BadServices, RecordsHeldBackForSecondsAreToldOnce) {
    GameScene g;
    g.prefs.emplace(g.dir.path / "prefs.db", engine::platform::KeyValueStore::Options{
                                                 .busyTimeoutMs = 20, .exitWaitMs = 100, .retryMs = 20});
    g.load();
    g.frames(3);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((g.dir.path / "prefs.db").c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 5000); // the game's own writer may be at it
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    g.prefs->add("GAMES_COUNT", 1);
    GameController* c = g.controller();
    g.run(1.f);
    EXPECT_FALSE(c->_reloadInfo->gameObject()->activeSelf()) << "a short hold says nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(3200)); // the outage is told after 3 s on the clock
    g.frames(2);
    EXPECT_EQ(c->_reloadInfo->text, "Records cannot be written yet: retrying");
    EXPECT_TRUE(c->_reloadInfo->gameObject()->activeSelf());
    g.run(6.f);
    EXPECT_FALSE(c->_reloadInfo->gameObject()->activeSelf()) << "said once";
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(g.prefs->flush(5000));
}
