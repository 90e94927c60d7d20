// The game in a browser page: the page owns the loop, so the run goes a frame per callback. What the page
// and the game share (cannonhold.js's Module):
//   arguments      the command line (e.g. from the page's address); --headless --autoplay runs flat out
//                  in 12 ms slices and prints the report line through Module.print
//   onExit(code)   the run ended (--frames, --seconds, an autoplay run, a script's quit)
//   canvas         SDL's canvas, id "canvas"; sized by CSS, its pixels follow (Window::fitCanvas)
//   _cannonhold_state_json()   a char* for UTF8ToString: the state dump (see below)
//   _cannonhold_background(), _cannonhold_foreground()   the page was hidden / is shown again
//   ccall, cwrap, UTF8ToString, FS, IDBFS
//   cannonholdWriteBack(done)  the data folder's write-back (src/app/web/pre.js); a test may replace it to
//                  play a storage that refuses: done('QuotaExceededError')
#ifdef __EMSCRIPTEN__

#include "app/Browser.h"

#include "app/Runtime.h"
#include "engine/core/Log.h"
#include "engine/platform/Storage.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <memory>
#include <string>

namespace app {

namespace {

std::unique_ptr<Runtime> gRuntime;
std::string gState; // the last state handed to the page; kept after the run has ended
double gLastFrameMs = 0;

void endRun() {
    int code = 1;
    try {
        code = gRuntime->end();
    } catch (const std::exception& e) {
        engine::log::error("fatal: {}", e.what());
    }
    gState = gRuntime->stateJson();
    emscripten_cancel_main_loop();
    gRuntime.reset();
    std::fflush(stdout);
    emscripten_force_exit(code);
}

void frame(void*) {
    try {
        if (gRuntime->headless()) {
            // A headless run is as fast as it can be, in slices short enough that the page stays responsive.
            const double until = emscripten_get_now() + 12.0;
            do {
                if (!gRuntime->step()) return endRun();
            } while (emscripten_get_now() < until);
            return;
        }
        // The display's refresh drives the callbacks; the game's frame-rate target decides which of them
        // run a frame (a 2 ms margin, so a 30 fps target on a 60 Hz display takes every second one).
        const double now = emscripten_get_now();
        const double budgetMs = gRuntime->frameBudget() * 1000.0;
        if (budgetMs > 0 && now - gLastFrameMs < budgetMs - 2.0) return;
        gLastFrameMs = now;
        if (!gRuntime->step()) endRun();
    } catch (const std::exception& e) {
        engine::log::error("fatal: {}", e.what());
        gRuntime.reset();
        emscripten_force_exit(1);
    }
}

} // namespace

int runInBrowser(Options options) {
    gRuntime = std::make_unique<Runtime>(std::move(options));
    if (!gRuntime->start()) {
        const int code = gRuntime->end();
        gRuntime.reset();
        return code;
    }
    // Nothing is lost without the player knowing: a refused write-back is logged (by the storage) and shown.
    engine::platform::setStorageFailureHandler([](const std::string&) {
        if (gRuntime) gRuntime->notice("The browser did not keep the game's data (storage full or blocked)");
    });
    if (const std::string problem = engine::platform::storageLoadProblem(); !problem.empty()) {
        engine::log::error("storage: the stored data could not be read: {}", problem);
        gRuntime->notice("The browser's stored data could not be read; changes are not kept this time");
    }
    // Headless: back-to-back callbacks (not tied to the display); windowed: one per display refresh.
    emscripten_set_main_loop_arg(frame, nullptr, 0, 1);
    if (gRuntime && gRuntime->headless()) emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
    return 0; // not reached: the loop above never returns to here
}

} // namespace app

extern "C" {

// The state dump (what --dump-state writes) as a JSON text owned by the game, valid until the next call.
// Monsters' "screen" is in drawable pixels from the canvas's bottom-left corner (as control scripts use);
// each also has "screen_css": CSS pixels from the canvas's top-left corner, the coordinates of the page's
// touch and mouse events relative to the canvas (clientX - canvas.getBoundingClientRect().left, ...).
// "canvas" gives the canvas's CSS size and the pixel ratio between the two; "finger_offset_css" is the
// finger offset (drawable pixels above the touch) in CSS pixels.
EMSCRIPTEN_KEEPALIVE const char* cannonhold_state_json() {
    if (!app::gRuntime) return app::gState.empty() ? "{}" : app::gState.c_str();
    try {
        nlohmann::ordered_json j = nlohmann::ordered_json::parse(app::gRuntime->stateJson());
        double cssW = 0, cssH = 0;
        int pxW = 0, pxH = 0;
        emscripten_get_element_css_size("#canvas", &cssW, &cssH);
        emscripten_get_canvas_element_size("#canvas", &pxW, &pxH);
        const double ratio = cssW > 0 && pxW > 0 ? pxW / cssW : 1.0;
        j["canvas"] = {{"css_width", cssW}, {"css_height", cssH}, {"pixel_ratio", ratio}};
        if (j.contains("finger_offset")) j["finger_offset_css"] = j["finger_offset"].get<double>() / ratio;
        if (j.contains("monsters"))
            for (auto& m : j["monsters"]) {
                const double x = m["screen"][0].get<double>(), y = m["screen"][1].get<double>();
                m["screen_css"] = {x / ratio, (pxH - y) / ratio};
            }
        app::gState = j.dump(2);
    } catch (const std::exception& e) {
        engine::log::error("state dump: {}", e.what());
        app::gState = "{}";
    }
    return app::gState.c_str();
}

// The page was hidden (tab switch, app switch, closing): the running game is saved as when the desktop game
// goes to the background. The save's write-back to the browser's storage starts before this returns.
EMSCRIPTEN_KEEPALIVE void cannonhold_background() {
    if (app::gRuntime) app::gRuntime->background(true);
}
EMSCRIPTEN_KEEPALIVE void cannonhold_foreground() {
    if (app::gRuntime) app::gRuntime->background(false);
}

} // extern "C"

#endif
