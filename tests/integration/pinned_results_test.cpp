// The results of whole autoplay games are pinned: for a few seeds, a digest of the report (what the game
// did, not how long it took) must equal the one in tests/pinned_reports.txt. A change that moves a game by
// accident (a container's order, a compiler's evaluation order, an allocator, the optimiser) fails here; a
// deliberate change to the simulation re-pins with tools/pin-results.sh, which runs this test in its writing
// mode and says so in its commit.
//
// Builds with sanitizers play fewer waves (they are many times slower); the others, optimised or not, play
// the full 40. Every length is pinned from the same games, since every build must agree.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kSeeds[] = {1, 2, 3};
constexpr int kFullWaves = 40;
constexpr int kShortWaves = 12;
#if CANNONHOLD_PIN_SHORT
constexpr int kWaves = kShortWaves;
#else
constexpr int kWaves = kFullWaves;
#endif

// Fields that follow the machine or the build (timings), or what the scene holds and draws (a new widget
// or mesh changes them), not what the game did.
constexpr const char* kUnpinned[] = {"version",
                                     "commit",
                                     "wall_seconds",
                                     "frame_ms",
                                     "peak_objects",
                                     "triangles_per_frame",
                                     "draw_calls_per_frame"};

std::uint64_t fnv1a(const std::string& s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string hex(std::uint64_t v) {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

struct Game {
    int seed, waves;
    fs::path folder;
    pid_t pid = 0;
};

// Starts the game as a player's command line would, its report going to a file in its own data folder.
void start(Game& g) {
    fs::remove_all(g.folder);
    fs::create_directories(g.folder / "data");
    const std::string report = (g.folder / "report.json").string();
    const std::vector<std::string> args = {CANNONHOLD_BINARY,
                                           "--headless",
                                           "--autoplay",
                                           "--seed",
                                           std::to_string(g.seed),
                                           "--max-waves",
                                           std::to_string(g.waves),
                                           "--data-dir",
                                           (g.folder / "data").string()};
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&g.pid, CANNONHOLD_BINARY, &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
}

// The digest of the finished game's report, or the reason there is none.
std::string digest(Game& g) {
    int status = 0;
    ::waitpid(g.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "game failed (status " + std::to_string(status) + ")";
    std::ifstream in(g.folder / "report.json");
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    std::error_code ec;
    fs::remove_all(g.folder, ec);
    if (j.is_discarded()) return "no report";
    for (const char* k : kUnpinned)
        j.erase(k);
    return hex(fnv1a(j.dump()));
}

fs::path pinsFile() {
    return fs::path(CANNONHOLD_SOURCE_DIR) / "tests/pinned_reports.txt";
}

// "seed waves digest" by (seed, waves).
std::map<std::pair<int, int>, std::string> readPins() {
    std::map<std::pair<int, int>, std::string> pins;
    std::ifstream in(pinsFile());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int seed = 0, waves = 0;
        std::string d;
        if (s >> seed >> waves >> d) pins[{seed, waves}] = d;
    }
    return pins;
}

std::vector<Game> play(const std::vector<int>& lengths) {
    std::vector<Game> games;
    for (int waves : lengths)
        for (int seed : kSeeds)
            games.push_back(
                {seed, waves,
                 fs::temp_directory_path() / ("cannonhold-pinned-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(seed) + "-" + std::to_string(waves))});
    for (Game& g : games)
        start(g); // all at once: they share nothing
    return games;
}

} // namespace

TEST(PinnedResults, AutoplayReportsMatchThePinnedDigests) {
    if (const char* out = std::getenv("CANNONHOLD_PIN_WRITE")) {
        // tools/pin-results.sh: write the digests of every length instead of checking them.
        std::vector<Game> games = play({kFullWaves, kShortWaves});
        std::ostringstream text;
        text << "# Digests of autoplay reports (without version, commit, timings and scene counts): seed, "
                "waves, "
                "digest.\n"
                "# Written by tools/pin-results.sh; checked by tests/integration/pinned_results_test.cpp.\n";
        for (Game& g : games) {
            const std::string d = digest(g);
            ASSERT_EQ(d.size(), 16u) << "seed " << g.seed << ": " << d;
            text << g.seed << ' ' << g.waves << ' ' << d << '\n';
        }
        std::ofstream(*out ? fs::path(out) : pinsFile()) << text.str();
        return;
    }
    const auto pins = readPins();
    std::vector<Game> games = play({kWaves});
    for (Game& g : games) {
        const std::string d = digest(g);
        const auto it = pins.find({g.seed, g.waves});
        ASSERT_NE(it, pins.end()) << "no pinned digest for seed " << g.seed << " at " << g.waves << " waves";
        EXPECT_EQ(d, it->second) << "seed " << g.seed << " at " << g.waves
                                 << " waves plays differently; if the simulation was changed on purpose, "
                                    "re-pin with tools/pin-results.sh";
    }
}
