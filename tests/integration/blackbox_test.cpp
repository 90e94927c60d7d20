// Whole runs of the program (headless, in a child process each): the autoplay game's records, the README's
// example script, and a state dump that never replaces anything but a regular file.
#include "app/Options.h"
#include "app/Runtime.h"
#include "game/save/SavedData.h"
#include "support/GameProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    explicit Folder(const std::string& tag) {
        static int n = 0;
        path = fs::temp_directory_path() /
               ("cannonhold-blackbox-" + std::to_string(::getpid()) + "-" + tag + "-" + std::to_string(n++));
        fs::remove_all(path);
        fs::create_directories(path / "data");
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// The program with these arguments, as main runs it; returns its exit code.
int run(std::vector<std::string> args) {
    return testing_game::inChildProcess([&args] {
        if (!::freopen("/dev/null", "w", stdout)) return 99;
        args.insert(args.begin(), "cannonhold");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        app::Options o;
        if (auto code = app::parseOptions(static_cast<int>(argv.size()), argv.data(), o)) return *code;
        app::Runtime runtime(std::move(o));
        return runtime.run();
    });
}

nlohmann::json readJson(const std::string& p) {
    return testing_game::readJsonFile(p);
}

} // namespace

// The report comes after the game-over routine, so the records are those a played game leaves.
TEST(BlackBox, AnAutoplayGameStoresItsRecords) {
    Folder f("autoplay");
    ASSERT_EQ(run({"--headless", "--autoplay", "--seed", "1", "--data-dir", f / "data", "--dump-state",
                   f / "state.json"}),
              0);
    const auto j = readJson(f / "state.json");
    ASSERT_FALSE(j.is_discarded());
    ASSERT_EQ(j["state"], "GAME_OVER");
    EXPECT_GT(j["killed"].get<int>(), 0);
    EXPECT_EQ(j["prefs"]["TOTAL_KILLED_COUNT"], j["killed"]);
    EXPECT_EQ(j["prefs"]["BEST_KILLED"], j["killed"]);
    EXPECT_EQ(j["prefs"]["BEST_WAVES"], j["waves"]);
    EXPECT_EQ(j["prefs"]["HI_SCORE"], j["score"]);
    // The game-over screen sums the game up; a first game has no bests to show beside it.
    std::string summary;
    for (const auto& t : j["texts"]) {
        if (t["name"] == "GO_SUMMARY") summary = t["text"];
        EXPECT_NE(t["name"], "GO_HEAD_BEST");
    }
    int shots = 0, hits = 0, accuracy = 0, earned = 0, spent = 0, minutes = 0, seconds = 0;
    ASSERT_EQ(std::sscanf(summary.c_str(), "%d SHOTS, %d HITS (%d %%)  -  GOLD EARNED %d, SPENT %d  -  %d:%d",
                          &shots, &hits, &accuracy, &earned, &spent, &minutes, &seconds),
              7)
        << summary;
    EXPECT_GT(shots, 0);
    EXPECT_LE(hits, shots);
    EXPECT_EQ(earned - spent, j["gold"].get<int>()) << "a game starts with no gold";
    EXPECT_GT(minutes * 60 + seconds, 0);
}

TEST(BlackBox, TheReadmeExampleScriptRunsToItsEndOnAFreshAndAPlayedFolder) {
    Folder f("example");
    const std::string script = std::string(CANNONHOLD_ASSET_DIR) + "/../docs/example.script";
    const std::vector<std::string> example = {"--headless", "--fixed-dt",   "0.0333333",
                                              "--script",   script,         "--data-dir",
                                              f / "data",   "--dump-state", f / "state.json"};
    for (const char* round : {"fresh", "played"}) {
        SCOPED_TRACE(round);
        ASSERT_EQ(run(example), 0);
        const auto j = readJson(f / "state.json");
        EXPECT_EQ(j["state"], "STARTED");
        EXPECT_EQ(j["killed"], 1); // the held monster was hit
        // A whole game (tutorial and records) in the folder before the second round.
        ASSERT_EQ(run({"--headless", "--autoplay", "--seed", "2", "--data-dir", f / "data", "--dump-state",
                       f / "state.json"}),
                  0);
        EXPECT_EQ(readJson(f / "state.json")["prefs"]["FIRST_RUN"], 1);
    }
}

TEST(BlackBox, TheStateDumpReplacesOnlyARegularFile) {
    Folder f("dump");
    std::ofstream(f / "target") << "keep";
    fs::create_symlink(f / "target", f / "link");
    ASSERT_EQ(::mkfifo((f / "fifo").c_str(), 0600), 0);
    fs::create_directory(f / "folder");
    for (const char* name : {"link", "fifo", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run({"--headless", "--frames", "2", "--data-dir", f / "data", "--dump-state", f / name}),
                  2);
    }
    EXPECT_TRUE(fs::is_symlink(f / "link"));
    EXPECT_TRUE(fs::is_fifo(f / "fifo"));
    std::ifstream in(f / "target");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    // A new path and an existing regular file are written.
    for (const char* name : {"new.json", "target"}) {
        EXPECT_EQ(run({"--headless", "--frames", "2", "--data-dir", f / "data", "--dump-state", f / name}),
                  0);
        EXPECT_FALSE(readJson(f / name).is_discarded()) << name;
    }
}

// A broken prefs.db costs the records it held, not those of later runs.
TEST(BlackBox, RecordsPersistAgainAfterACorruptStore) {
    Folder f("corrupt");
    std::ofstream(f / "data/prefs.db") << std::string(4096, 'x');
    ASSERT_EQ(run({"--headless", "--autoplay", "--seed", "1", "--data-dir", f / "data"}), 0);
    ASSERT_EQ(
        run({"--headless", "--frames", "3", "--data-dir", f / "data", "--dump-state", f / "state.json"}), 0);
    const auto j = readJson(f / "state.json");
    EXPECT_GT(j["prefs"]["HI_SCORE"].get<int>(), 0);
    EXPECT_EQ(j["prefs"]["FIRST_RUN"], 1);
    EXPECT_EQ(j["prefs"]["GAMES_COUNT"], 1);
    int copies = 0;
    for (const auto& e : fs::directory_iterator(f.path / "data"))
        copies += e.path().filename().string().rfind("prefs.db.broken-", 0) == 0;
    EXPECT_EQ(copies, 1);
}

// Escape (and the pause control) after the base has fallen: the game stays over and its records are counted
// once. The fall comes from a saved game whose last hit point a monster at the base takes.
TEST(BlackBox, EscapeAfterTheBaseHasFallenDoesNotPauseTheGameOver) {
    Folder f("fallen");
    COM::HALVORIN::QV::SAVED_DATA d;
    d.HP = 0.5f, d.MAX_HP = 10.f, d.WAVES = 3, d.DAMAGE = 1.f, d.FIRE_RATE = 2.f, d.SCORE = 40, d.KILLED = 4;
    auto m = std::make_shared<COM::HALVORIN::QV::SAVED_MONSTER>();
    m->PREFAB_NAME = "MONSTER_01";
    m->POSITION_X = -12.f, m->POSITION_Y = 0.2f, m->POSITION_Z = 0.f; // beside the cannon
    m->INFO = std::make_shared<COM::HALVORIN::QV::INFO>();
    m->INFO->HP = 5.f, m->INFO->damage = 2.f, m->INFO->speed = 1.f, m->INFO->attackRange = 5.f;
    d.ALL_MONSTERS.push_back(m);
    ASSERT_TRUE(COM::HALVORIN::QV::WriteSavedGameFile(f / "data/game.saved", d));
    std::ofstream(f / "fall.script") << "at 1 tap Continue\n"
                                        "at 6 key Escape\n"
                                        "at 6.5 key Escape\n"
                                        "at 12 quit\n";
    ASSERT_EQ(run({"--headless", "--fixed-dt", "0.0333333", "--script", f / "fall.script", "--data-dir",
                   f / "data", "--dump-state", f / "state.json"}),
              0);
    const auto j = readJson(f / "state.json");
    EXPECT_EQ(j["state"], "GAME_OVER");
    EXPECT_EQ(j["hp"], 0.0);
    EXPECT_EQ(j["time_scale"], 1.0);
    EXPECT_EQ(j["prefs"]["GAMES_NO_HIGH_SCORE"], 0); // 40 is a new high score, stored once
    EXPECT_EQ(j["prefs"]["HI_SCORE"], 40);
    EXPECT_EQ(j["prefs"]["TOTAL_KILLED_COUNT"], 4);
    EXPECT_EQ(j["prefs"]["BEST_WAVES"], 3);
}

// Escape backs out of the innermost open panel. A script's tap of a control that is not showing ends the run
// with exit code 3, which tells what Escape closed.
TEST(BlackBox, EscapeClosesTheInnermostPanelFirst) {
    struct Case {
        const char* steps; // script lines between opening the settings and the final tap
        const char* finalTap;
        int exitCode;
    };
    const Case cases[] = {
        {"", "CloseSettings", 0},                    // open without Escape: showing
        {"at 1.0 key Escape\n", "CloseSettings", 3}, // Escape closed the settings
        {"at 1.0 tap ResetRecords\nat 1.5 key Escape\n", "ResetRecordsCancel", 3}, // it closed the question
        {"at 1.0 tap ResetRecords\nat 1.5 key Escape\n", "CloseSettings", 0},      // but not the settings
    };
    for (const Case& c : cases) {
        Folder f("escape");
        std::ofstream(f / "esc.script") << "at 0.5 tap Settings\n"
                                        << c.steps << "at 2.0 tap " << c.finalTap << "\nat 2.5 quit\n";
        EXPECT_EQ(run({"--headless", "--fixed-dt", "0.0333333", "--script", f / "esc.script", "--data-dir",
                       f / "data"}),
                  c.exitCode)
            << c.steps << c.finalTap;
    }
}

// A script can dump the state mid-game: what the screen shows of each monster, the interface's rectangles
// and texts, and where the base is on screen.
TEST(BlackBox, AScriptDumpsWhatTheScreenShows) {
    Folder f("screen");
    std::ofstream(f / "script") << "at 45 dump " << (f / "mid.json") << "\n";
    ASSERT_EQ(run({"--headless", "--autoplay", "--seed", "1", "--seconds", "46", "--script", f / "script",
                   "--data-dir", f / "data"}),
              0);
    const auto j = readJson(f / "mid.json");
    ASSERT_FALSE(j.is_discarded());
    ASSERT_FALSE(j["monsters"].empty());
    for (const auto& m : j["monsters"]) {
        if (!m["on_screen"].get<bool>()) continue;
        // A walker is a few units tall, tens of pixels on a 720-pixel screen.
        EXPECT_GT(m["height_px"].get<float>(), 15.f);
        EXPECT_LT(m["height_px"].get<float>(), 200.f);
        EXPECT_GT(m["hp_text_px"].get<float>(), 0.f);
        EXPECT_TRUE(m["covered"].is_boolean());
    }
    bool stats = false;
    for (const auto& r : j["ui"])
        stats = stats || r["name"] == "STATS_PANEL";
    EXPECT_TRUE(stats);
    for (const auto& t : j["texts"]) {
        if (t["name"] == "HP_TEXT") {
            EXPECT_GT(t["contrast"].get<float>(), 4.5f); // light on a dark panel
        }
    }
    const auto base = j["field"]["base"];
    ASSERT_EQ(base.size(), 4u);
    EXPECT_GT(base[0].get<float>(), 0.f);
    EXPECT_LT(base[2].get<float>(), 1280.f);
}
