#include "app/Runtime.h"

#include "app/AdOverlay.h"
#include "app/AssetDir.h"
#include "app/Autoplay.h"
#include "app/ControlScript.h"
#include "app/Host.h"
#include "app/Icon.h"
#include "app/Report.h"
#include "app/StateDump.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/SdlInput.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Window.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "game/flow/PlayerSettingsController.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

namespace app {

using namespace engine;

namespace {

// SIGTERM / SIGINT: the loop sees it before its next frame step, saves a game in progress and ends.
volatile std::sig_atomic_t gStopSignal = 0;
extern "C" void onStopSignal(int sig) {
    gStopSignal = sig;
}

} // namespace

void installStopSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// The run, in the order it happens:
//   1. start-up: the command line's choices (data folder, script, window), then the host and the player
//   2. each frame: window events, the control script and the built-in player in the input phase; the
//      window's drawing in the render phase
//   3. the loop: when to stop, how long a frame is, holding the frame rate
//   4. the end: the autoplay report, the state dump, the exit code
struct Runtime::Impl {
    Options opt;
    // Declared before the host: the window outlives the renderer the host owns.
    std::unique_ptr<render::Window> window;
    bool sdlVideo = false;
    Engine engine;
    std::optional<Host> host;
    std::unique_ptr<Autoplay> autoplay;
    std::optional<ControlScript> script;
    input::SdlInput sdlInput;
    Report report;

    // How the run ends: `quit` stops the loop after the current frame; `exitCode` is what the process
    // returns.
    bool quit = false;
    // The window's close button: the game is left between frames, so what is saved is the frame shown last
    // and nothing runs after it.
    bool leaveRequested = false;
    int exitCode = 0;
    std::string pendingScreenshot;
    std::uint64_t frames = 0; // frames shown (fast-forward runs more frame steps than this)
    double wallSeconds = 0;
    bool presentThisStep = true; // false for the extra frame steps of fast-forward

    // 1. start-up
    bool setUp();
    std::unique_ptr<render::Renderer> openWindow(const std::filesystem::path& assetDir);
    // 2. each frame
    void pumpInput();
    void pumpWindowEvents();
    void runScript();
    void tapControl(const std::string& op);
    void backOut();
    // The player leaves (window closed, stop signal): a game in progress is saved first.
    void leave();
    void renderFrame();
    // 3. the loop
    void loop();
    bool shouldStop(bool headless, bool bounded, double seconds) const;
    // 4. the end
    int finish();
};

Runtime::Runtime(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->opt = std::move(options);
}

Runtime::~Runtime() {
    impl_.reset();
    SDL_Quit();
}

int Runtime::run() {
    Impl& m = *impl_;
    installStopSignals();
    if (!m.setUp()) return m.exitCode;
    m.host->loadGame();
    m.loop();
    gStopSignal = 0; // handled: a later run in this process starts afresh
    return m.finish();
}

// ---------------------------------------------------------------- 1. start-up

bool Runtime::Impl::setUp() {
    HostOptions ho;
    ho.seed = opt.seed;
    COM::HALVORIN::QV::FastForwardControl::_alwaysOn = opt.fastForward;
    // An autoplay run starts from nothing (the host's scratch folder): a person's records, or an earlier
    // run's, would change what it does.
    if (!(opt.autoplay && opt.dataDir.empty())) {
        auto folder = platform::DataFolder::resolve(opt.dataDir);
        if (!folder) {
            std::fprintf(stderr, "cannonhold: %s\n", folder.error().c_str());
            exitCode = 1;
            return false;
        }
        ho.dataFolder.emplace(std::move(folder).value());
    }
    auto assets = findAssetDir({opt.assetDir, executableDir(), CANNONHOLD_ASSET_DIR});
    if (!assets) {
        std::fprintf(stderr, "cannonhold: %s\n", assets.error().c_str());
        exitCode = 2;
        return false;
    }
    ho.assetDir = std::move(assets).value();
    log::info("assets: {}", ho.assetDir.string());
    if (const std::string problem = assetProblem(ho.assetDir); !problem.empty()) {
        std::fprintf(stderr, "cannonhold: %s; reinstall the game or give the assets with --asset-dir\n",
                     problem.c_str());
        exitCode = 2;
        return false;
    }
    if (!opt.script.empty()) {
        auto parsed = ControlScript::load(opt.script);
        if (!parsed) {
            std::fprintf(stderr, "cannonhold: %s\n", parsed.error().c_str());
            exitCode = 2;
            return false;
        }
        script.emplace(std::move(parsed).value());
    }

    ho.openLinks = !opt.headless;
    if (!opt.headless) ho.renderer = openWindow(ho.assetDir);
    ho.audio = opt.headless ? nullptr : audio::openAudioDevice();
    ho.screenSize = window ? window->drawableSize() : glm::ivec2{opt.width, opt.height};
    if (window) ho.dpi = window->displayDpi();
    host.emplace(engine, std::move(ho));
    host->onInput = [this](float) { pumpInput(); };
    engine.addHook(Phase::Render, [this](Engine&, float) { renderFrame(); });
    if (window) sdlInput.attach(window->sdlWindow());
    if (opt.autoplay)
        autoplay = std::make_unique<Autoplay>(engine, host->input(), host->ui(),
                                              AutoplaySettings{.maxWaves = opt.maxWaves,
                                                               .skill = opt.autoplaySkill.value_or(1.f),
                                                               .seed = opt.seed});
    return true;
}

namespace {
// The installed icons' picture, also when the game is started from a terminal rather than the menu.
void setWindowIcon(SDL_Window* window) {
    constexpr int kSize = 64;
    std::vector<std::uint8_t> rgba = icon::pixels(kSize);
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), kSize, kSize, 32, kSize * 4,
                                                            SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window, s);
        SDL_FreeSurface(s);
    }
}
} // namespace

// The window and its renderer; without either the run goes on headless.
std::unique_ptr<render::Renderer> Runtime::Impl::openWindow(const std::filesystem::path& assetDir) {
    std::unique_ptr<render::Renderer> renderer;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
        sdlVideo = true;
        render::WindowConfig wc;
        wc.width = opt.width;
        wc.height = opt.height;
        wc.fullscreen = opt.fullscreen;
        wc.vsync = opt.screenshot.empty();
        window = render::Window::create(wc);
        if (window) setWindowIcon(window->sdlWindow());
        if (window) renderer = render::GLRenderer::create(render::GLRendererConfig{gameFonts(assetDir)});
    } else {
        log::error("cannot start the video system: {}", SDL_GetError());
    }
    if (!window || !renderer) {
        log::warn("no window could be opened; running headless");
        renderer.reset();
        window.reset();
        opt.headless = true;
    }
    return renderer;
}

// ---------------------------------------------------------------- 2. each frame

void Runtime::Impl::pumpInput() {
    if (window) pumpWindowEvents();
    if (script) runScript();
    if (autoplay) autoplay->step();
}

void Runtime::Impl::pumpWindowEvents() {
    sdlInput.pump();
    input::InputEvent ev;
    while (sdlInput.poll(ev)) {
        switch (ev.type) {
        case input::InputEventType::Pointer:
            host->injectPointer(ev.pointer);
            break;
        case input::InputEventType::Action:
            if (ev.action == input::Action::ToggleFullscreen)
                window->toggleFullscreen();
            else
                backOut();
            break;
        case input::InputEventType::AppPaused:
            engine.notifyApplicationPause(true);
            engine.notifyApplicationFocus(false);
            break;
        case input::InputEventType::AppResumed:
            engine.notifyApplicationPause(false);
            engine.notifyApplicationFocus(true);
            break;
        case input::InputEventType::Quit:
            leaveRequested = true;
            break;
        case input::InputEventType::Resized:
            host->setScreenSize(window->drawableSize());
            break;
        }
    }
}

void Runtime::Impl::runScript() {
    const double now = engine.time().unscaledTime;
    while (const ControlScript::Line* line = script->due(now)) {
        switch (line->command) {
        case ControlScript::Command::Tap:
            if (!adOverlayTapControl(host->ads(), line->text)) tapControl(line->text);
            break;
        case ControlScript::Command::Press:
            host->injectPointer(input::PointerEvent::finger(1, input::PointerPhase::Down, line->point));
            break;
        case ControlScript::Command::Drag:
            host->injectPointer(input::PointerEvent::finger(1, input::PointerPhase::Move, line->point));
            break;
        case ControlScript::Command::Release:
            host->injectPointer(input::PointerEvent::finger(1, input::PointerPhase::Up, line->point));
            break;
        case ControlScript::Command::Key:
            if (line->text == "Escape")
                backOut();
            else if (line->text == "F11" && window)
                window->toggleFullscreen();
            break;
        case ControlScript::Command::Screenshot:
            pendingScreenshot = line->text;
            break;
        case ControlScript::Command::Quit:
            quit = true;
            break;
        case ControlScript::Command::Close:
            leaveRequested = true;
            break;
        case ControlScript::Command::Background:
            engine.notifyApplicationPause(true);
            engine.notifyApplicationFocus(false);
            break;
        case ControlScript::Command::Foreground:
            engine.notifyApplicationPause(false);
            engine.notifyApplicationFocus(true);
            break;
        case ControlScript::Command::Signal:
            std::raise(line->text == "INT" ? SIGINT : SIGTERM);
            break;
        }
        if (quit) break;
    }
}

void Runtime::Impl::tapControl(const std::string& op) {
    if (host->tap(op)) return;
    log::error("control script: no visible control is bound to '{}'", op);
    exitCode = 3;
    quit = true;
}

// Escape (or the back action) backs out of the innermost thing showing: the erase-records question, the
// settings or the leaderboards, else it pauses or resumes the game.
void Runtime::Impl::backOut() {
    for (const char* op : {"ResetRecordsCancel", "CloseSettings", "CloseLeaderboards", "Pause", "Resume"})
        if (ui::Button* b = host->ui().findButton(op)) {
            b->click();
            return;
        }
}

void Runtime::Impl::leave() {
    if (GameObject* o = engine.find("GameController"))
        if (auto* c = o->getComponent<COM::HALVORIN::QV::GameController>()) c->SaveRunInProgress();
    quit = true;
}

void Runtime::Impl::renderFrame() {
    if (!presentThisStep) return;
    if (!window) {
        // Submitted to the null renderer only for its counts (triangles per frame in the report).
        host->renderSystem().drawScene();
        host->renderer().endFrame();
        if (!pendingScreenshot.empty()) {
            log::warn("control script: no window, screenshot '{}' skipped", pendingScreenshot);
            pendingScreenshot.clear();
        }
        return;
    }
    const DisplayInfo& display = host->display();
    host->renderSystem().drawScene();
    host->ui().draw(host->renderer());
    drawAdOverlay(host->renderer(), host->ads(), display.width, display.height);
    host->renderer().endFrame();
    if (!pendingScreenshot.empty()) {
        if (!window->savePng(pendingScreenshot))
            log::error("could not save screenshot '{}'", pendingScreenshot);
        pendingScreenshot.clear();
    }
    window->swap();
}

// ---------------------------------------------------------------- 3. the loop

// Also checked before each extra frame step of fast-forward, so a fast game stops at the same step as a
// normal one.
bool Runtime::Impl::shouldStop(bool headless, bool bounded, double seconds) const {
    if (engine.time().unscaledTime + 1e-9 >= seconds) return true;
    if (headless && !bounded && script && script->finished()) return true;
    if (autoplay && autoplay->finished()) return true;
    return false;
}

void Runtime::Impl::loop() {
    const bool headless = opt.headless;
    const float fixed = opt.fixedDt.value_or(headless ? 1.f / 30.f : 0.f);
    const bool bounded = opt.frames || opt.seconds;
    // A plain headless run with nothing to end it stops after ten simulated seconds.
    const double seconds =
        opt.seconds.value_or(headless && !bounded && !script && !opt.autoplay ? 10.0 : 1e300);
    auto last = std::chrono::steady_clock::now();
    const auto wallStart = last;
    auto stopNow = [&] {
        if (gStopSignal && !quit) {
            log::info("stop signal {}: leaving", static_cast<int>(gStopSignal));
            leave();
        }
        if (leaveRequested && !quit) leave();
        return quit || shouldStop(headless, bounded, seconds);
    };
    while (!stopNow() && !(opt.frames && frames >= *opt.frames)) {
        const bool lastFrame = opt.frames && frames + 1 == *opt.frames;
        if (lastFrame && !opt.screenshot.empty()) pendingScreenshot = opt.screenshot;
        float dt = fixed;
        if (dt <= 0.f) {
            const auto now = std::chrono::steady_clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
        }
        // Fast-forward: more frame steps of the same length, only the last one drawn.
        const int steps = std::max(1, engine.time().stepsPerFrame);
        for (int step = 0; step < steps; ++step) {
            if (step > 0 && stopNow()) break;
            presentThisStep = step + 1 == steps;
            report.frameStarted();
            engine.runFrame(dt);
            report.frameEnded(engine, autoplay.get());
        }
        presentThisStep = true;
        report.framePresented();
        ++frames;
        if (!headless && fixed <= 0.f) {
            // Hold the frame-rate target the game asked for.
            const int target = engine.time().targetFrameRate;
            if (target > 0) {
                const auto budget = std::chrono::duration<double>(1.0 / target);
                const auto spent = std::chrono::steady_clock::now() - last;
                if (spent < budget) std::this_thread::sleep_for(budget - spent);
            }
        }
    }
    wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
}

// ---------------------------------------------------------------- 4. the end

int Runtime::Impl::finish() {
    if (autoplay) std::printf("%s\n", report.json(*autoplay, opt.seed, engine).c_str());
    log::info("ran {} frames, {:.2f} simulated s in {:.3f} wall s", frames, engine.time().unscaledTime,
              wallSeconds);
    log::info(
        "render: {:.0f} triangles, {:.0f} draw calls per frame; game thread {:.2f} ms CPU per frame (p50)",
        report.trianglesPerFrame(), report.drawCallsPerFrame(), report.frameCost().p50);
    if (!opt.dumpState.empty() && !writeStateDump(engine, opt.dumpState)) exitCode = exitCode ? exitCode : 1;
    return exitCode;
}

} // namespace app
