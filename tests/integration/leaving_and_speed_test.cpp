// The real program, run headless in processes of its own with a fixed frame time: a game left by a stop
// signal, the window's close button or the background comes back with CONTINUE; fast-forward plays the same
// game in fewer frames; the settings are there after a restart.
#include "app/Options.h"
#include "app/Runtime.h"
#include "engine/platform/KeyValueStore.h"
#include "game/save/SavedData.h"
#include "support/GameProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

fs::path freshFolder(const std::string& tag) {
    auto p = fs::temp_directory_path() / ("cannonhold-leaving-" + std::to_string(::getpid()) + "-" + tag);
    fs::remove_all(p);
    fs::create_directories(p / "data");
    return p;
}

// Runs the program once in a child process; returns its exit code. The state dump goes to <dir>/<name>.json.
int runGame(const fs::path& dir, const std::string& name, const std::string& script,
            const std::function<void(app::Options&)>& more = {}) {
    app::Options o;
    o.headless = true;
    o.fixedDt = 1.f / 30.f;
    o.dataDir = (dir / "data").string();
    if (!script.empty()) {
        const fs::path scriptPath = dir / (name + ".script");
        std::ofstream(scriptPath) << script;
        o.script = scriptPath.string();
    }
    o.dumpState = (dir / (name + ".json")).string();
    if (more) more(o);
    return testing_game::inChildProcess([&] {
        // The report of an autoplay run goes to a file, not into the test's output.
        if (o.autoplay && !std::freopen((dir / (name + ".report")).c_str(), "w", stdout)) return 99;
        app::Runtime runtime(o);
        return runtime.run();
    });
}

nlohmann::json readJson(const fs::path& p) {
    return testing_game::readJsonFile(p);
}

void pastTheTutorial(const fs::path& dir) {
    auto prefs = engine::platform::KeyValueStore(dir / "data" / "prefs.db");
    prefs.set("FIRST_RUN", 1);
    ASSERT_TRUE(prefs.flush());
}

} // namespace

TEST(LeavingTheGame, EveryWayOfLeavingKeepsTheGameForContinue) {
    struct Case {
        const char* name;
        const char* leave; // script lines at 12 s and after
        const char* stateAtExit;
    } cases[] = {
        {"sigterm", "at 12 signal TERM\nat 20 quit\n", "STARTED"},
        {"sigint", "at 12 signal INT\nat 20 quit\n", "STARTED"},
        {"close", "at 12 close\nat 20 quit\n", "STARTED"},
        {"close_paused", "at 11.5 tap Pause\nat 12 close\nat 20 quit\n", "PAUSED"},
        // Back from the background the game waits on the pause screen.
        {"background", "at 12 background\nat 13 foreground\nat 13.5 quit\n", "PAUSED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = freshFolder(c.name);
        pastTheTutorial(dir);
        ASSERT_EQ(runGame(dir, "played",
                          std::string("at 0.5 tap NewGame\n"
                                      "at 4 press 900 330\nat 4.3 release 900 330\n"
                                      "at 7 press 760 300\nat 7.3 release 760 300\n") +
                              c.leave),
                  0);
        ASSERT_TRUE(fs::exists(dir / "data" / "game.saved"));
        const nlohmann::json before = readJson(dir / "played.json");
        ASSERT_FALSE(before.is_discarded());
        EXPECT_EQ(before["state"], c.stateAtExit);
        EXPECT_GT(before["live_monsters"].get<int>(), 0);

        ASSERT_EQ(runGame(dir, "resumed", "at 0.5 tap Continue\nat 3 tap Pause\nat 3.5 quit\n"), 0);
        const nlohmann::json after = readJson(dir / "resumed.json");
        ASSERT_FALSE(after.is_discarded());
        EXPECT_EQ(after["state"], "PAUSED");
        for (const char* k : {"waves", "gold", "hp", "max_hp", "score", "killed", "live_monsters", "damage"})
            EXPECT_EQ(before[k], after[k]) << k;
        fs::remove_all(dir);
    }
}

TEST(LeavingTheGame, QuittingFromTheHomeScreenLeavesNoSave) {
    const fs::path dir = freshFolder("home");
    ASSERT_EQ(runGame(dir, "home", "at 1 signal TERM\nat 5 quit\n"), 0);
    EXPECT_FALSE(fs::exists(dir / "data" / "game.saved"));
    fs::remove_all(dir);
}

// The built-in player against the same seed: the same game to the last number, in fewer drawn frames (the
// tutorial plays at normal speed).
TEST(FastForwardRun, PlaysTheSameGameInFewerFrames) {
    const fs::path dir = freshFolder("speed");
    auto autoplay = [](bool fast) {
        return [fast](app::Options& o) {
            o.autoplay = true;
            o.dataDir.clear();
            o.seed = 3;
            o.maxWaves = 8;
            o.fastForward = fast;
        };
    };
    ASSERT_EQ(runGame(dir, "normal", "", autoplay(false)), 0);
    ASSERT_EQ(runGame(dir, "fast", "", autoplay(true)), 0);
    nlohmann::json normal = readJson(dir / "normal.report"), fast = readJson(dir / "fast.report");
    ASSERT_FALSE(normal.is_discarded());
    ASSERT_FALSE(fast.is_discarded());
    const auto drawnNormal = normal["presented_frames"].get<std::uint64_t>();
    const auto drawnFast = fast["presented_frames"].get<std::uint64_t>();
    EXPECT_EQ(drawnNormal, normal["frames"].get<std::uint64_t>());
    EXPECT_LT(drawnFast, drawnNormal * 3 / 4);
    EXPECT_GE(drawnFast * 2, fast["frames"].get<std::uint64_t>());
    for (auto* j : {&normal, &fast})
        // Per drawn frame, so it depends on which frames were drawn.
        for (const char* k : {"wall_seconds", "frame_ms", "presented_frames", "triangles_per_frame"})
            j->erase(k);
    EXPECT_EQ(normal, fast) << normal.dump(2) << "\n---\n" << fast.dump(2);

    nlohmann::json normalState = readJson(dir / "normal.json"), fastState = readJson(dir / "fast.json");
    EXPECT_EQ(normalState["state"], "STARTED");
    EXPECT_EQ(normalState["time_scale"], 1.0);
    EXPECT_EQ(fastState["time_scale"], 2.0);
    // The lit x2 button shows in its label's contrast.
    for (const char* k : {"time_scale", "texts"}) {
        normalState.erase(k);
        fastState.erase(k);
    }
    EXPECT_EQ(normalState, fastState);
    fs::remove_all(dir);
}

TEST(SettingsRun, EverySettingAndTheDifficultyAreThereAfterARestart) {
    const fs::path dir = freshFolder("settings");
    ASSERT_EQ(runGame(dir, "changed",
                      "at 0.5 tap Settings\n"
                      "at 0.6 tap MusicVolumeDown\nat 0.7 tap MusicVolumeDown\n"
                      "at 0.8 tap EffectsVolumeDown\n"
                      "at 0.9 tap GraphicsQuality\nat 1.0 tap GraphicsQuality\n"
                      "at 1.1 tap FrameCap\n"
                      "at 1.2 tap InterfaceScaleDown\n"
                      "at 1.3 tap AimAid\n"
                      "at 1.4 tap FingerOffset\n"
                      "at 1.5 tap CloseSettings\n"
                      "at 1.6 tap DifficultyRelaxed\n"
                      "at 2 quit\n"),
              0);
    ASSERT_EQ(runGame(dir, "restarted", "at 0.5 quit\n"), 0);
    const nlohmann::json j = readJson(dir / "restarted.json");
    ASSERT_FALSE(j.is_discarded());
    const nlohmann::json expected = {{"music_volume", 80}, {"effects_volume", 90}, {"graphics_quality", 1},
                                     {"frame_cap", 60},    {"ui_scale", 95},       {"aim_aid", 0},
                                     {"finger_offset", 0}, {"difficulty", 0}};
    EXPECT_EQ(j["settings"], expected);
    EXPECT_EQ(j["difficulty"], "RELAXED");
    fs::remove_all(dir);
}

// A stop signal only ever asks the game to leave: one that comes after the loop (while the records are
// written at the end) or a second one right after the first does not end the process.
TEST(LeavingTheGame, ALaterOrSecondStopSignalDoesNotEndTheProcess) {
    const fs::path dir = freshFolder("signals");
    const int rc = testing_game::inChildProcess([&] {
        app::Options o;
        o.headless = true;
        o.fixedDt = 1.f / 30.f;
        o.dataDir = (dir / "data").string();
        std::ofstream(dir / "s.script") << "at 1 signal TERM\nat 1 signal INT\nat 5 quit\n";
        o.script = (dir / "s.script").string();
        int code = 0;
        {
            app::Runtime runtime(o);
            code = runtime.run();
            std::raise(SIGTERM); // as if during the end's writes
        }
        std::raise(SIGINT);
        return code == 0 ? 42 : code;
    });
    EXPECT_EQ(rc, 42);
    fs::remove_all(dir);
}

// What the window's close button saves is the game as it stands at the end: the saved monsters stand where
// the state written at exit shows them.
TEST(LeavingTheGame, CloseSavesTheLastFrame) {
    const fs::path dir = freshFolder("close_frame");
    pastTheTutorial(dir);
    ASSERT_EQ(runGame(dir, "closed", "at 0.5 tap NewGame\nat 9 close\nat 20 quit\n"), 0);
    const nlohmann::json state = readJson(dir / "closed.json");
    ASSERT_FALSE(state.is_discarded());
    auto saved = COM::HALVORIN::QV::ReadSavedGameFile((dir / "data" / "game.saved").string());
    ASSERT_TRUE(saved) << saved.error().describe();
    const auto& monsters = saved.value().ALL_MONSTERS;
    ASSERT_EQ(monsters.size(), state["monsters"].size());
    ASSERT_FALSE(monsters.empty());
    for (std::size_t i = 0; i < monsters.size(); ++i) {
        const auto& at = state["monsters"][i]["position"];
        EXPECT_FLOAT_EQ(monsters[i]->POSITION_X, at[0].get<float>()) << i;
        EXPECT_FLOAT_EQ(monsters[i]->POSITION_Z, at[2].get<float>()) << i;
    }
    fs::remove_all(dir);
}
