#pragma once
// The running program: engine, platform services and the loop (windowed or headless).
#include "app/Options.h"

#include <memory>

namespace app {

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
