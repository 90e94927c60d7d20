#include "app/Runtime.h"

#include "app/AdOverlay.h"
#include "app/AssetDir.h"
#include "app/Autoplay.h"
#include "app/ControlScript.h"
#include "app/Host.h"
#include "app/Icon.h"
#include "app/Replay.h"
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
#include <cstdlib>
#include <ctime>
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

// The whole process's CPU time (every thread: the rasteriser's too).
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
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
    // Every run records what drives it; a run of --replay plays one back instead.
    ReplayRecorder recorder;
    std::unique_ptr<ReplayPlayer> player;
    RunLog logFile;

    // How the run ends: `quit` stops the loop after the current frame; `exitCode` is what the process
    // returns.
    bool quit = false;
    // The window's close button: the game is left between frames, so what is saved is the frame shown last
    // and nothing runs after it.
    bool leaveRequested = false;
    int exitCode = 0;
    std::string pendingScreenshot;
    std::string pendingNotice; // a message for the player, shown as soon as the game's screens exist
    void showNotice();
    std::uint64_t frames = 0; // frames shown (fast-forward runs more frame steps than this)
    double wallSeconds = 0;
    double cpuSeconds = 0;       // the whole process's (every thread: the rasteriser's too) over the loop
    bool presentThisStep = true; // false for the extra frame steps of fast-forward
    // Wall time between frames shown in a window (pacing: the interval's spread matters, not only its mean).
    FrameCostHistogram frameInterval;
    // With CANNONHOLD_PRESS_TIMES set, the steady clock's time (seconds) at which the first frame after each
    // press was shown is logged, for tools/perf.sh to set against the times it pressed at.
    bool logPresses = std::getenv("CANNONHOLD_PRESS_TIMES") != nullptr;
    bool pressPending = false;
    static int watchPresses(void* self, SDL_Event* ev);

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
    void background(bool leaving); // the application leaves (true) or comes back
    void resize(glm::ivec2 size);
    void playEvent(const ReplayEvent& e);
    // The player leaves (window closed, stop signal): a game in progress is saved first.
    void leave();
    void renderFrame();
    // 3. the loop
    struct LoopState {
        bool headless = false;
        float fixed = 0.f;
        bool bounded = false;
        double seconds = 0;
        std::chrono::steady_clock::time_point last, wallStart, lastShown;
        double cpuStart = 0;
    };
    LoopState loopState;
    void loop();
    void loopBegin();
    // One frame; false once the run is over.
    bool loopStep();
    bool stopNow();
    void holdFrameRate(std::chrono::steady_clock::time_point frameStart);
    bool shouldStop(bool headless, bool bounded, double seconds) const;
    // 4. the end
    int finish();
};

Runtime::Runtime(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->opt = std::move(options);
}

Runtime::~Runtime() {
    if (impl_->window && impl_->logPresses) SDL_DelEventWatch(&Impl::watchPresses, impl_.get());
    impl_.reset();
    SDL_Quit();
}

int Runtime::run() {
    Impl& m = *impl_;
    installStopSignals();
    if (!m.opt.bugReport.empty()) return writeBugReport(m.opt);
    if (!m.setUp()) return m.exitCode;
    m.host->loadGame();
    m.loop();
    gStopSignal = 0; // handled: a later run in this process starts afresh
    return m.finish();
}

// ---------------------------------------------------------------- 1. start-up

bool Runtime::Impl::setUp() {
    HostOptions ho;
    if (!opt.replay.empty()) {
        player = ReplayPlayer::open(opt.replay, opt);
        if (!player) {
            exitCode = 2;
            return false;
        }
        ho.dataFolder.emplace(platform::DataFolder::resolve(player->dataFolder().string()).value());
    }
    ho.seed = opt.seed;
    COM::HALVORIN::QV::FastForwardControl::_alwaysOn = opt.fastForward;
    COM::HALVORIN::QV::GameController::_dailyDate = opt.date;
    // An autoplay run starts from nothing (the host's scratch folder): a person's records, or an earlier
    // run's, would change what it does.
    if (!player && !(opt.autoplay && opt.dataDir.empty())) {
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
    // The run's log is kept beside its replay (last.log, for --bug-report); a replay's run keeps none.
    if (ho.dataFolder && !player) logFile.open(ho.dataFolder->file(kLastLogName));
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
    const glm::ivec2 screen = ho.screenSize;
    host.emplace(engine, std::move(ho));
    host->onInput = [this](float) { pumpInput(); };
    if (!player) recorder.start(*host, opt, screen);
    engine.addHook(Phase::Render, [this](Engine&, float) { renderFrame(); });
    if (window) {
        sdlInput.attach(window->sdlWindow());
        if (logPresses) SDL_AddEventWatch(&Impl::watchPresses, this);
    }
    if (opt.autoplay)
        autoplay = std::make_unique<Autoplay>(engine, host->input(), host->ui(),
                                              AutoplaySettings{.maxWaves = opt.maxWaves,
                                                               .skill = opt.autoplaySkill.value_or(1.f),
                                                               .seed = opt.seed});
    if (autoplay && player)
        autoplay->watching = [this] {
            player->playUntilPointer([this](const ReplayEvent& e) { playEvent(e); });
        };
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
    if (player) {
        if (window) player->pumpViewerKeys(sdlInput, quit);
        if (autoplay) autoplay->step();
        player->playEvents([this](const ReplayEvent& e) { playEvent(e); });
        return;
    }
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
            background(true);
            break;
        case input::InputEventType::AppResumed:
            background(false);
            break;
        case input::InputEventType::Quit:
            leaveRequested = true;
            break;
        case input::InputEventType::Resized:
            resize(window->drawableSize());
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
    resize(window->drawableSize());
}

void Runtime::Impl::runScript() {
    const double now = engine.time().unscaledTime;
    while (const ControlScript::Line* line = script->due(now)) {
        switch (line->command) {
        case ControlScript::Command::Tap:
            if (adOverlayTapControl(host->ads(), line->text))
                recorder.event({.kind = ReplayEvent::Kind::AdControl, .text = line->text});
            else
                tapControl(line->text);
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
        case ControlScript::Command::Dump:
            if (!writeStateDump(engine, line->text)) exitCode = exitCode ? exitCode : 1;
            break;
        case ControlScript::Command::Quit:
            quit = true;
            break;
        case ControlScript::Command::Close:
            leaveRequested = true;
            break;
        case ControlScript::Command::Background:
            background(true);
            break;
        case ControlScript::Command::Foreground:
            background(false);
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
    recorder.event({.kind = ReplayEvent::Kind::BackOut});
    for (const char* op : {"ResetRecordsCancel", "CloseSettings", "CloseLeaderboards", "Pause", "Resume"})
        if (ui::Button* b = host->ui().findButton(op)) {
            b->click();
            return;
        }
}

void Runtime::Impl::background(bool leaving) {
    recorder.event({.kind = leaving ? ReplayEvent::Kind::Background : ReplayEvent::Kind::Foreground});
    engine.notifyApplicationPause(leaving);
    engine.notifyApplicationFocus(!leaving);
}

void Runtime::Impl::resize(glm::ivec2 size) {
    recorder.event({.kind = ReplayEvent::Kind::Resize,
                    .x = static_cast<float>(size.x),
                    .y = static_cast<float>(size.y)});
    host->setScreenSize(size);
}

// One recorded event, as it reached the game when it was recorded.
void Runtime::Impl::playEvent(const ReplayEvent& e) {
    using K = ReplayEvent::Kind;
    const input::PointerEvent pointer{
        e.pointerId, static_cast<input::PointerPhase>(e.phase), {e.x, e.y}, e.touch};
    switch (e.kind) {
    case K::Pointer:
        host->input().inject(pointer);
        break;
    case K::AdPointer: {
        const DisplayInfo& d = host->display();
        adOverlayTakesPointer(host->ads(), pointer, d.width, d.height);
        break;
    }
    case K::Cancel:
        host->input().cancel();
        break;
    case K::BackOut:
        backOut();
        break;
    case K::Background:
    case K::Foreground:
        background(e.kind == K::Background);
        break;
    case K::Resize:
        host->setScreenSize({static_cast<int>(e.x), static_cast<int>(e.y)});
        break;
    case K::Leave:
        leave();
        break;
    case K::AdControl:
        adOverlayTapControl(host->ads(), e.text);
        break;
    }
}

void Runtime::Impl::leave() {
    recorder.event({.kind = ReplayEvent::Kind::Leave});
    if (GameObject* o = engine.find("GameController"))
        if (auto* c = o->getComponent<COM::HALVORIN::QV::GameController>()) c->SaveRunInProgress();
    quit = true;
}

void Runtime::Impl::renderFrame() {
    if (!presentThisStep) return;
    if (!window) {
        // Nothing is shown: only counted, for the report's triangles per frame.
        host->renderSystem().countScene();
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
    if (pressPending) {
        pressPending = false;
        log::info("press shown at {:.4f}",
                  std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
    }
}

int Runtime::Impl::watchPresses(void* self, SDL_Event* ev) {
    auto& m = *static_cast<Impl*>(self);
    if (ev->type == SDL_MOUSEBUTTONDOWN || ev->type == SDL_FINGERDOWN) m.pressPending = true;
    return 1;
}

// ---------------------------------------------------------------- 3. the loop

// Also checked before each extra frame step of fast-forward, so a fast game stops at the same step as a
// normal one.
bool Runtime::Impl::shouldStop(bool headless, bool bounded, double seconds) const {
    if (player) return player->finished();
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
    ls.lastShown = ls.last;
    ls.cpuStart = processCpuSeconds();
}

bool Runtime::Impl::stopNow() {
    if (gStopSignal && !quit) {
        log::info("stop signal {}: leaving", static_cast<int>(gStopSignal));
        leave();
    }
    if (leaveRequested && !quit) leave();
    return quit || shouldStop(loopState.headless, loopState.bounded, loopState.seconds);
}

bool Runtime::Impl::loopStep() {
    LoopState& ls = loopState;
    if (stopNow() || (opt.frames && frames >= *opt.frames)) {
        wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - ls.wallStart).count();
        cpuSeconds = processCpuSeconds() - ls.cpuStart;
        return false;
    }
    const bool lastFrame = opt.frames && frames + 1 == *opt.frames;
    if (lastFrame && !opt.screenshot.empty()) pendingScreenshot = opt.screenshot;
    if (player && player->paused()) {
        // Held still: the window is still drawn and listened to.
        player->pumpViewerKeys(sdlInput, quit);
        renderFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
        return true;
    }
    float dt = ls.fixed;
    if (player) {
        dt = player->nextDt();
    } else if (dt <= 0.f) {
        const auto now = std::chrono::steady_clock::now();
        dt = std::chrono::duration<float>(now - ls.last).count();
        ls.last = now;
    }
    // Fast-forward: more frame steps of the same length, only the last one drawn.
    const int steps = std::max(1, engine.time().stepsPerFrame);
    for (int step = 0; step < steps; ++step) {
        if (step > 0 && stopNow()) break;
        if (step > 0 && player) dt = player->nextDt();
        presentThisStep = step + 1 == steps;
        report.frameStarted();
        recorder.step(dt);
        engine.runFrame(dt);
        report.frameEnded(engine, autoplay.get());
    }
    presentThisStep = true;
    report.framePresented();
    ++frames;
    if (!ls.headless) {
        const auto shown = std::chrono::steady_clock::now();
        if (frames > 1)
            frameInterval.add(std::chrono::duration<double, std::milli>(shown - ls.lastShown).count());
        ls.lastShown = shown;
    }
    // (In a browser the page's loop holds the frame rate: see frameBudget.)
    if (player && window)
        player->pace(ls.last);
    else if (!ls.headless && ls.fixed <= 0.f)
        holdFrameRate(ls.last);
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

// Holds the frame rate the game asked for: waits out the rest of the frame's time, but wakes as soon as the
// window has an event, so a tap is answered by the next frame rather than after the wait. Menus over a
// blurred scene (home, pause, game over) are drawn at a third of the rate: behind the blur the slow camera
// hardly moves between frames, and a tap still wakes the loop at once. In the browser the page paces the
// frames and nothing waits here.
void Runtime::Impl::holdFrameRate(std::chrono::steady_clock::time_point frameStart) {
#ifdef __EMSCRIPTEN__
    (void)frameStart;
#else
    const int target = engine.time().targetFrameRate;
    if (target <= 0) return;
    const double frames = host->renderSystem().sceneBlurred() ? 3.0 : 1.0;
    const auto until = frameStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(frames / target));
    for (;;) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        if (ms < 1 || !window) {
            std::this_thread::sleep_for(left);
            return;
        }
        if (SDL_WaitEventTimeout(nullptr, static_cast<int>(ms)) == 1) return; // something to answer
    }
#endif
}

// ---------------------------------------------------------------- 4. the end

int Runtime::Impl::finish() {
    if (!player) recorder.finish(*host);
    if (autoplay) std::printf("%s\n", report.json(*autoplay, opt.seed, engine).c_str());
    log::info("ran {} frames, {:.2f} simulated s in {:.3f} wall s, {:.3f} CPU s", frames,
              engine.time().unscaledTime, wallSeconds, cpuSeconds);
    log::info(
        "render: {:.0f} triangles, {:.0f} draw calls per frame; game thread {:.2f} ms CPU per frame (p50)",
        report.trianglesPerFrame(), report.drawCallsPerFrame(), report.frameCost().p50);
    if (frameInterval.count()) {
        const Percentiles p = frameInterval.percentiles();
        log::info("frame interval: p50 {:.1f} ms, p99 {:.1f} ms, max {:.1f} ms", p.p50, p.p99, p.max);
    }

    if (!opt.dumpState.empty() && !writeStateDump(engine, opt.dumpState)) exitCode = exitCode ? exitCode : 1;
    return exitCode;
}

} // namespace app
