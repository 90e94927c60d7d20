#pragma once
// Command line of the game executable.
#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct Options {
    bool headless = false;
    bool autoplay = false;
    std::optional<std::uint64_t> frames;
    std::optional<double> seconds; // simulated seconds
    std::optional<float> fixedDt;
    std::uint64_t seed = 1;
    std::optional<int> maxWaves;
    std::optional<float> autoplaySkill; // implies autoplay
    std::string dataDir;
    std::string assetDir;
    std::string script;
    std::string dumpState;
    std::string screenshot;
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool fastForward = false; // hold the x2 speed on whenever the game allows it
    std::string replay;       // play this replay back instead of a new run
    std::string bugReport;    // write the last run's replay, log, settings and version into this folder
    std::string date;         // the daily challenge's day (YYYY-MM-DD) instead of today's
};

// Parses argv; on --help or an error prints to stdout/stderr and returns the exit code to end with.
std::optional<int> parseOptions(int argc, char** argv, Options& out);

} // namespace app
