#include "app/Options.h"
#include "app/Runtime.h"

#include "engine/core/Log.h"

#include <exception>

int main(int argc, char** argv) {
    // Before anything else: a stop signal during start-up ends the run in order, not the process.
    app::installStopSignals();
    app::Options options;
    if (auto code = app::parseOptions(argc, argv, options)) return *code;
    try {
        app::Runtime runtime(std::move(options));
        return runtime.run();
    } catch (const std::exception& e) {
        engine::log::error("fatal: {}", e.what());
        return 1;
    }
}
