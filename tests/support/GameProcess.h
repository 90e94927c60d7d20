#pragma once
// Black-box runs of the whole program: the game in a child process, started as the command line would start
// it, so a crash, an exit code or a signal is seen as a player would see it.
#include "app/Options.h"
#include "app/Runtime.h"

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace testing_game {

// Runs `body` in a forked child; its exit code, or 128 + the signal that ended it.
inline int inChildProcess(const std::function<int()>& body) {
    std::fflush(stdout); // or the child writes the parent's buffered output again
    const pid_t child = ::fork();
    if (child == 0) {
        const int rc = body();
        std::fflush(stdout);
        std::_Exit(rc);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The game with these options, played to its end in a child process.
inline int runGameProcess(const app::Options& options) {
    return inChildProcess([&options] {
        app::Runtime runtime(options);
        return runtime.run();
    });
}

// A JSON file the game wrote; discarded (is_discarded()) when missing or malformed.
inline nlohmann::json readJsonFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

} // namespace testing_game
