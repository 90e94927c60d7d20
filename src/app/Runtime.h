#pragma once
// The running program: engine, platform services and the loop (windowed or headless).
#include "app/Options.h"

#include <memory>

namespace app {

// SIGTERM and SIGINT from here on only ask the loop to leave (saving a game in progress); they stay so for
// the rest of the process, so a second signal while the game is writing its records at the end does not
// end it before they are written. main() calls it first of all; run() makes sure of it.
void installStopSignals();

class Runtime {
public:
    explicit Runtime(Options options);
    ~Runtime();
    // Sets everything up and runs until the end; returns the process exit code.
    int run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace app
