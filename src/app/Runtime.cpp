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

// Installs the stop handlers for its lifetime and puts the previous ones back.
class StopSignals {
public:
    StopSignals() {
        gStopSignal = 0;
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, &oldTerm_);
        sigaction(SIGINT, &sa, &oldInt_);
    }
    ~StopSignals() {
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGINT, &oldInt_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldTerm_ {
    }, oldInt_{};
};

} // namespace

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
    int exitCode = 0;
    std::string pendingScreenshot;
    std::string pendingNotice; // a message for the player, shown as soon as the game's screens exist
    void showNotice();
    std::uint64_t frames = 0; // frames shown (fast-forward runs more frame steps than this)
    double wallSeconds = 0;
    bool presentThisStep = true; // false for the extra frame steps of fast-forward

    // 1. start-up
    bool setUp();
    std::unique_ptr<render::Renderer> openWindow(const std::filesystem::path& assetDir);
    // 2. each frame
    void pumpInput();
    void pumpWindowEvents();
    // Browser: the canvas's pixels follow its CSS size and the pixel ratio the graphics quality allows.
    // `resized`: the window system resized the canvas this frame (and the input took its sizes from it).
    void fitCanvas(bool resized);
    void runScript();
    void tapControl(const std::string& op);
    void backOut();
    // The player leaves (window closed, stop signal): a game in progress is saved first.
    void leave();
    void renderFrame();
    // 3. the loop
    struct LoopState {
        bool headless = false;
        float fixed = 0.f;
        bool bounded = false;
        double seconds = 0;
        std::chrono::steady_clock::time_point last, wallStart;
    };
    LoopState loopState;
    void loop();
    void loopBegin();
    // One frame; false once the run is over.
    bool loopStep();
    bool stopNow();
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
    if (!m.setUp()) return m.exitCode;
    const StopSignals stopSignals;
    m.host->loadGame();
    m.loop();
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
    if (!pendingNotice.empty()) showNotice();
    if (window) pumpWindowEvents();
    if (script) runScript();
    if (autoplay) autoplay->step();
}

void Runtime::Impl::pumpWindowEvents() {
    sdlInput.pump();
    [[maybe_unused]] bool resized = false;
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
            leave();
            break;
        case input::InputEventType::Resized:
            host->setScreenSize(window->drawableSize());
            resized = true;
            break;
        }
    }
#ifdef __EMSCRIPTEN__
    fitCanvas(resized);
#endif
}

void Runtime::Impl::fitCanvas(bool resized) {
    using COM::HALVORIN::QV::GRAPHICS_QUALITY;
    // High: the device's own ratio (a phone's 3); Medium at most 2; Low one pixel per CSS pixel.
    const GRAPHICS_QUALITY q = COM::HALVORIN::QV::PLAYER_SETTINGS::Load(&host->prefs()).quality;
    const float cap = q == GRAPHICS_QUALITY::LOW ? 1.f : q == GRAPHICS_QUALITY::MEDIUM ? 2.f : 16.f;
    if (!window->fitCanvas(cap) && !resized) return;
    // The input maps CSS pixels (mouse) and canvas fractions (touch) to these drawable pixels.
    sdlInput.setWindowSize(window->windowSize(), window->drawableSize());
    host->setScreenSize(window->drawableSize());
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
            leave();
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
    loopBegin();
    while (loopStep()) {
    }
}

void Runtime::Impl::loopBegin() {
    LoopState& ls = loopState;
    ls.headless = opt.headless;
    ls.fixed = opt.fixedDt.value_or(ls.headless ? 1.f / 30.f : 0.f);
    ls.bounded = opt.frames || opt.seconds;
    // A plain headless run with nothing to end it stops after ten simulated seconds.
    ls.seconds = opt.seconds.value_or(ls.headless && !ls.bounded && !script && !opt.autoplay ? 10.0 : 1e300);
    ls.last = std::chrono::steady_clock::now();
    ls.wallStart = ls.last;
}

bool Runtime::Impl::stopNow() {
    if (gStopSignal && !quit) {
        log::info("stop signal {}: leaving", static_cast<int>(gStopSignal));
        leave();
    }
    return quit || shouldStop(loopState.headless, loopState.bounded, loopState.seconds);
}

bool Runtime::Impl::loopStep() {
    LoopState& ls = loopState;
    if (stopNow() || (opt.frames && frames >= *opt.frames)) {
        wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - ls.wallStart).count();
        return false;
    }
    const bool lastFrame = opt.frames && frames + 1 == *opt.frames;
    if (lastFrame && !opt.screenshot.empty()) pendingScreenshot = opt.screenshot;
    float dt = ls.fixed;
    if (dt <= 0.f) {
        const auto now = std::chrono::steady_clock::now();
        dt = std::chrono::duration<float>(now - ls.last).count();
        ls.last = now;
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
#ifndef __EMSCRIPTEN__
    // (In a browser the page's loop holds the frame rate: see frameBudget.)
    if (!ls.headless && ls.fixed <= 0.f) {
        // Hold the frame-rate target the game asked for.
        const int target = engine.time().targetFrameRate;
        if (target > 0) {
            const auto budget = std::chrono::duration<double>(1.0 / target);
            const auto spent = std::chrono::steady_clock::now() - ls.last;
            if (spent < budget) std::this_thread::sleep_for(budget - spent);
        }
    }
#endif
    return true;
}

bool Runtime::start() {
    Impl& m = *impl_;
    if (!m.setUp()) return false;
    m.host->loadGame();
    m.loopBegin();
    return true;
}

bool Runtime::step() {
    return impl_->loopStep();
}

int Runtime::end() {
    Impl& m = *impl_;
    return m.host ? m.finish() : m.exitCode;
}

bool Runtime::headless() const {
    return impl_->opt.headless;
}

double Runtime::frameBudget() const {
    const Impl& m = *impl_;
    if (m.loopState.headless || m.loopState.fixed > 0.f) return 0;
    const int target = m.engine.time().targetFrameRate;
    return target > 0 ? 1.0 / target : 0;
}

void Runtime::background(bool away) {
    Impl& m = *impl_;
    if (!m.host) return;
    m.engine.notifyApplicationPause(away);
    m.engine.notifyApplicationFocus(!away);
}

void Runtime::notice(const std::string& text) {
    impl_->pendingNotice = text;
    impl_->showNotice();
}

void Runtime::Impl::showNotice() {
    using COM::HALVORIN::QV::GameController;
    if (pendingNotice.empty()) return;
    GameObject* o = engine.find("GameController");
    GameController* c = o ? o->getComponent<GameController>() : nullptr;
    engine::ui::Text* t = c ? c->_reloadInfo.get() : nullptr;
    if (!t) return; // before the scene is up: shown once it is
    t->setText(pendingNotice);
    t->gameObject()->setActive(true);
    c->invoke(&GameController::HideReloadInfo, 6.f);
    pendingNotice.clear();
}

std::string Runtime::stateJson() {
    return impl_->host ? stateDumpJson(impl_->engine) : std::string("{}");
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
