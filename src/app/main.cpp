#include "app/Options.h"
#include "app/Runtime.h"

#include "engine/core/Log.h"

#ifdef __EMSCRIPTEN__
#include "app/Browser.h"
#endif

#include <exception>

int main(int argc, char** argv) {
    // Before anything else: a stop signal during start-up ends the run in order, not the process.
    app::installStopSignals();
    app::Options options;
    if (auto code = app::parseOptions(argc, argv, options)) return *code;
#ifdef __EMSCRIPTEN__
    return app::runInBrowser(std::move(options));
#else
    try {
        app::Runtime runtime(std::move(options));
        return runtime.run();
    } catch (const std::exception& e) {
        engine::log::error("fatal: {}", e.what());
        return 1;
    }
#endif
}
