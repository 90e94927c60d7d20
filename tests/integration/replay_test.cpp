// Every run leaves a replay in the data folder, and playing it back gives the same game: the built-in
// player's game prints the same report, and a game continued from a save (which the replay carries) ends in
// the same state. Each run is the real program in a process of its own.
#include "app/Options.h"
#include "engine/platform/KeyValueStore.h"
#include "support/GameProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path freshFolder(const std::string& tag) {
    auto p = fs::temp_directory_path() / ("cannonhold-replay-" + std::to_string(::getpid()) + "-" + tag);
    fs::remove_all(p);
    fs::create_directories(p / "data");
    return p;
}

// The program with these options in a child process, its standard output into `out`; the exit code.
int runTo(const app::Options& o, const fs::path& out) {
    return testing_game::inChildProcess([&] {
        if (!std::freopen(out.c_str(), "w", stdout)) return 99;
        app::Runtime runtime(o);
        return runtime.run();
    });
}

// The newest game replay in the data folder.
fs::path newestReplay(const fs::path& data) {
    std::vector<fs::path> games;
    for (const auto& e : fs::directory_iterator(data / "replays"))
        if (e.path().filename().string().starts_with("game-")) games.push_back(e.path());
    return games.empty() ? fs::path() : *std::max_element(games.begin(), games.end());
}

nlohmann::json withoutTimings(nlohmann::json j) {
    for (const char* k : {"wall_seconds", "frame_ms"})
        j.erase(k);
    return j;
}

} // namespace

TEST(Replays, TheBuiltInPlayersGameReplaysToTheSameReport) {
    const fs::path dir = freshFolder("autoplay");
    app::Options o;
    o.headless = true;
    o.autoplay = true;
    o.seed = 4;
    o.maxWaves = 6;
    o.dataDir = (dir / "data").string();
    ASSERT_EQ(runTo(o, dir / "played.json"), 0);
    const fs::path replay = newestReplay(dir / "data");
    ASSERT_FALSE(replay.empty());
    EXPECT_TRUE(fs::exists(dir / "data/replays/best-1.replay")) << "the best game of its board is kept";

    app::Options r;
    r.headless = true;
    r.replay = replay.string();
    ASSERT_EQ(runTo(r, dir / "replayed.json"), 0);
    const auto played = testing_game::readJsonFile(dir / "played.json");
    const auto replayed = testing_game::readJsonFile(dir / "replayed.json");
    ASSERT_FALSE(played.is_discarded());
    EXPECT_GT(played["shots"].get<int>(), 0);
    EXPECT_EQ(withoutTimings(played), withoutTimings(replayed));
    fs::remove_all(dir);
}

TEST(Replays, AContinuedGameReplaysFromTheSaveItCarries) {
    const fs::path dir = freshFolder("continued");
    {
        auto prefs = engine::platform::KeyValueStore(dir / "data" / "prefs.db");
        prefs.set("FIRST_RUN", 1);
        ASSERT_TRUE(prefs.flush());
    }
    auto scripted = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / (name + ".script")) << text;
        app::Options o;
        o.headless = true;
        o.fixedDt = 1.f / 30.f;
        o.dataDir = (dir / "data").string();
        o.script = (dir / (name + ".script")).string();
        o.dumpState = (dir / (name + ".json")).string();
        return runTo(o, dir / (name + ".out"));
    };
    ASSERT_EQ(scripted("saved", "at 0.5 tap NewGame\n"
                                "at 4 press 900 330\nat 4.3 release 900 330\n"
                                "at 9 tap Pause\nat 9.5 tap Save\nat 10 quit\n"),
              0);
    ASSERT_TRUE(fs::exists(dir / "data/game.saved"));
    ASSERT_EQ(scripted("continued", "at 0.5 tap Continue\n"
                                    "at 2 press 1000 360\nat 2.2 drag 950 340\nat 2.5 release 950 340\n"
                                    "at 5 press 760 300\nat 5.3 release 760 300\n"
                                    "at 7 key Escape\nat 7.5 key Escape\nat 9 quit\n"),
              0);
    // The save it continued is gone from the folder: the replay brings its own.
    fs::remove(dir / "data/game.saved");

    app::Options r;
    r.headless = true;
    r.replay = newestReplay(dir / "data").string();
    r.dumpState = (dir / "replayed.json").string();
    ASSERT_EQ(runTo(r, dir / "replayed.out"), 0);
    const auto continued = testing_game::readJsonFile(dir / "continued.json");
    const auto replayed = testing_game::readJsonFile(dir / "replayed.json");
    ASSERT_FALSE(continued.is_discarded());
    EXPECT_EQ(continued["state"], "STARTED");
    EXPECT_EQ(continued, replayed) << continued.dump(1) << "\n---\n" << replayed.dump(1);
    fs::remove_all(dir);
}

TEST(Replays, AFileThatIsNoReplayIsRefused) {
    const fs::path dir = freshFolder("refused");
    std::ofstream(dir / "junk.replay") << "CHREPLAY\1junk";
    app::Options r;
    r.headless = true;
    r.replay = (dir / "junk.replay").string();
    EXPECT_EQ(runTo(r, dir / "out"), 2);
    fs::remove_all(dir);
}

// DAILY plays the day's game: two players (two data folders, two seeds) get the same game for the same day.
TEST(DailyChallenge, TheDaysGameIsTheSameInEveryFolder) {
    const fs::path dir = freshFolder("daily");
    std::ofstream(dir / "daily.script") << "at 0.1 tap Daily\nat 100000 quit\n";
    nlohmann::json reports[2];
    for (int i = 0; i < 2; ++i) {
        fs::create_directories(dir / std::to_string(i));
        app::Options o;
        o.headless = true;
        o.autoplay = true;
        o.seed = i == 0 ? 5 : 77;
        o.maxWaves = 5;
        o.date = "2027-01-04";
        o.script = (dir / "daily.script").string();
        o.dataDir = (dir / std::to_string(i)).string();
        ASSERT_EQ(runTo(o, dir / "report.json"), 0);
        reports[i] = withoutTimings(testing_game::readJsonFile(dir / "report.json"));
        reports[i].erase("seed"); // the run's own, which the day's game does not use
    }
    EXPECT_GT(reports[0]["killed"].get<int>(), 0);
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_TRUE(fs::exists(dir / "0/replays/best-daily-2027-01-04.replay"));
    fs::remove_all(dir);
}

// --bug-report gathers the last game's replay, the log, the records and the version; the replay plays.
TEST(BugReport, ItHoldsAReplayThatPlays) {
    const fs::path dir = freshFolder("bug");
    app::Options o;
    o.headless = true;
    o.autoplay = true;
    o.maxWaves = 2;
    o.dataDir = (dir / "data").string();
    ASSERT_EQ(runTo(o, dir / "played.json"), 0);
    app::Options b;
    b.dataDir = o.dataDir;
    b.bugReport = (dir / "report").string();
    ASSERT_EQ(runTo(b, dir / "out"), 0);
    for (const char* f : {"last-game.replay", "log.txt", "prefs.txt", "version.txt"})
        EXPECT_TRUE(fs::exists(dir / "report" / f)) << f;
    app::Options r;
    r.headless = true;
    r.replay = (dir / "report/last-game.replay").string();
    ASSERT_EQ(runTo(r, dir / "replayed.json"), 0);
    EXPECT_EQ(withoutTimings(testing_game::readJsonFile(dir / "played.json")),
              withoutTimings(testing_game::readJsonFile(dir / "replayed.json")));
    fs::remove_all(dir);
}
