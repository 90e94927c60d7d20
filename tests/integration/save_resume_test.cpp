// Play, pause, save, quit; start the program again, continue: the game resumes where it stood. Each run is
// the real program (headless, fixed frame time, control script, state dump) in a process of its own, so
// nothing but the data folder carries over between them.
#include "app/Options.h"
#include "app/Runtime.h"
#include "engine/platform/KeyValueStore.h"
#include "game/save/SavedData.h"
#include "scene/Layout.h"
#include "support/GameProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace COM::HALVORIN::QV;

namespace {

fs::path freshFolder() {
    auto p = fs::temp_directory_path() / ("cannonhold-save-resume-" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p / "data");
    return p;
}

// Runs the program once in a child process; returns its exit code.
int runGame(const fs::path& dir, const std::string& name, const std::string& script) {
    const fs::path scriptPath = dir / (name + ".script");
    std::ofstream(scriptPath) << script;
    app::Options o;
    o.headless = true;
    o.fixedDt = 1.f / 30.f;
    o.dataDir = (dir / "data").string();
    o.script = scriptPath.string();
    o.dumpState = (dir / (name + ".json")).string();
    return testing_game::runGameProcess(o);
}

nlohmann::json readJson(const fs::path& p) {
    return testing_game::readJsonFile(p);
}

SAVED_DATA readSave(const fs::path& p) {
    auto d = ReadSavedGameFile(p.string());
    EXPECT_TRUE(d) << p << ": " << d.error().describe();
    return d ? *d : SAVED_DATA{};
}

float horizontal(float ax, float az, float bx, float bz) {
    return std::hypot(ax - bx, az - bz);
}

} // namespace

TEST(SaveAndResume, TheContinuedGameStandsWhereTheSavedOneStood) {
    const fs::path dir = freshFolder();
    {
        // Past the tutorial, so the first game starts at once.
        auto prefs = engine::platform::KeyValueStore(dir / "data" / "prefs.db");
        prefs.set("FIRST_RUN", 1);
        ASSERT_TRUE(prefs.flush());
    }

    // First program run: a new game, a few shots, pause and save while the first wave walks in.
    ASSERT_EQ(runGame(dir, "played",
                      "at 0.5 tap NewGame\n"
                      "at 4 press 900 330\nat 4.3 release 900 330\n"
                      "at 7 press 760 300\nat 7.3 release 760 300\n"
                      "at 10 press 1000 360\nat 10.3 release 1000 360\n"
                      "at 14 tap Pause\n"
                      "at 14.5 tap Save\n"
                      "at 15 quit\n"),
              0);
    ASSERT_TRUE(fs::exists(dir / "data" / "game.saved"));
    fs::copy_file(dir / "data" / "game.saved", dir / "played.saved");

    // Second program run: continue, then pause as soon as the game runs and save again for comparison.
    ASSERT_EQ(runGame(dir, "resumed",
                      "at 0.5 tap Continue\n"
                      "at 3 tap Pause\n"
                      "at 3.5 tap Save\n"
                      "at 4 quit\n"),
              0);

    // The state dumps agree on everything the save carries (the games counter and the reload are not saved).
    nlohmann::json before = readJson(dir / "played.json"), after = readJson(dir / "resumed.json");
    ASSERT_FALSE(before.is_discarded());
    ASSERT_FALSE(after.is_discarded());
    EXPECT_GT(before["live_monsters"].get<int>(), 0) << "the saved game should hold monsters";
    for (auto* j : {&before, &after}) {
        j->erase("prefs");
        j->erase("can_fire");
        j->erase("monsters"); // compared below, save against save
    }
    EXPECT_EQ(before, after) << before.dump(2) << "\n---\n" << after.dump(2);

    // The two saves: the same totals and upgrades, the same monsters with the same records, each having
    // walked on only for the moments between the resume and the pause.
    const SAVED_DATA a = readSave(dir / "played.saved"), b = readSave(dir / "data" / "game.saved");
    EXPECT_EQ(a.HP, b.HP);
    EXPECT_EQ(a.MAX_HP, b.MAX_HP);
    EXPECT_EQ(a.GOLD, b.GOLD);
    EXPECT_EQ(a.WAVES, b.WAVES);
    EXPECT_EQ(a.DAMAGE, b.DAMAGE);
    EXPECT_EQ(a.RADIUS, b.RADIUS);
    EXPECT_EQ(a.FIRE_RATE, b.FIRE_RATE);
    EXPECT_EQ(a.SCORE, b.SCORE);
    EXPECT_EQ(a.KILLED, b.KILLED);
    ASSERT_EQ(a.ALL_MONSTERS.size(), b.ALL_MONSTERS.size());
    const glm::vec3 cannon = scene::layout::kCannonPosition;
    for (std::size_t i = 0; i < a.ALL_MONSTERS.size(); ++i) {
        SCOPED_TRACE(i);
        const SAVED_MONSTER &x = *a.ALL_MONSTERS[i], &y = *b.ALL_MONSTERS[i];
        EXPECT_EQ(x.PREFAB_NAME, y.PREFAB_NAME);
        INFO left = *x.INFO;
        left.speed -= x.CURRENT_MOVE_DURATION; // the resumed walk is what was left of the saved one
        EXPECT_EQ(left, *y.INFO);
        const float ahead = horizontal(x.POSITION_X, x.POSITION_Z, cannon.x, cannon.z);
        const float walked = horizontal(x.POSITION_X, x.POSITION_Z, y.POSITION_X, y.POSITION_Z);
        EXPECT_LE(walked, ahead * y.CURRENT_MOVE_DURATION / y.INFO->speed + 0.01f);
        EXPECT_LT(y.CURRENT_MOVE_DURATION, 1.5f);
    }

    std::error_code ec;
    fs::remove_all(dir, ec);
}
