// A new player at each screen size, playing the real program with touches only: the first game opens the
// tutorial with one monster held still on screen; the player taps through the panels, aims at where the state
// dump says the monster stands and kills it with the first press of the kill step, taps on to the end, and
// the tutorial is recorded as seen.
#include "app/Options.h"
#include "app/Runtime.h"
#include "support/GameProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct GameRun {
    int exitCode = -1;
    nlohmann::json state;
};

// One program run in a child process, with its own data folder under `dir`.
GameRun runGame(const fs::path& dir, int width, int height, const std::string& script) {
    fs::create_directories(dir / "data");
    std::ofstream(dir / "play.script") << script;
    app::Options o;
    o.headless = true;
    o.fixedDt = 1.f / 30.f;
    o.width = width;
    o.height = height;
    o.dataDir = (dir / "data").string();
    o.script = (dir / "play.script").string();
    o.dumpState = (dir / "state.json").string();
    GameRun r;
    r.exitCode = testing_game::runGameProcess(o);
    r.state = testing_game::readJsonFile(dir / "state.json");
    return r;
}

const char* kToTheKillStep = "at 1.0 tap NewGame\n"
                             "at 3.0 tap GuideNextStep\n"
                             "at 3.5 tap GuideNextStep\n"
                             "at 4.0 tap GuideNextStep\n";

} // namespace

TEST(NewPlayer, LearnsAndWinsTheTutorialAtEverySize) {
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{720, 1280}, {1024, 768}, {1280, 1024}, {1280, 720}, {2400, 1080}, {800, 480}};
    const fs::path root = fs::temp_directory_path() / ("cannonhold-new-player-" + std::to_string(::getpid()));
    for (const Size s : sizes) {
        const std::string tag = std::to_string(s.w) + "x" + std::to_string(s.h);
        SCOPED_TRACE(tag);
        // First look: where is the monster the tutorial holds?
        fs::remove_all(root);
        GameRun look = runGame(root / "look", s.w, s.h, std::string(kToTheKillStep) + "at 5 quit\n");
        ASSERT_EQ(look.exitCode, 0);
        ASSERT_FALSE(look.state.is_discarded());
        ASSERT_EQ(look.state["live_monsters"], 1) << "the first wave is the one monster the tutorial holds";
        const auto& monster = look.state["monsters"][0];
        ASSERT_TRUE(monster["on_screen"].get<bool>());
        const float x = monster["screen"][0], y = monster["screen"][1];
        const float offset = look.state["finger_offset"];

        // Then play: the finger goes down under the monster so that the marker, which sits above the finger,
        // lands on it; the first press of the kill step fires.
        std::ostringstream play;
        play << kToTheKillStep << "at 5.0 press " << x << " " << (y - offset) << "\n"
             << "at 5.3 drag " << x << " " << (y - offset + 1.f) << "\n"
             << "at 5.6 release " << x << " " << (y - offset + 1.f) << "\n"
             << "at 9.0 tap GuideNextStep\n"
             << "at 9.5 tap GuideNextStep\n"
             << "at 11 quit\n";
        GameRun game = runGame(root / "play", s.w, s.h, play.str());
        ASSERT_EQ(game.exitCode, 0) << "a panel the player taps was not on screen";
        ASSERT_FALSE(game.state.is_discarded());
        EXPECT_EQ(game.state["killed"], 1);
        EXPECT_EQ(game.state["prefs"]["FIRST_RUN"], 1);
        EXPECT_EQ(game.state["state"], "STARTED");
    }
    fs::remove_all(root);
}
