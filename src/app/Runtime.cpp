#include "app/Runtime.h"

#include "app/AdOverlay.h"
#include "app/Autoplay.h"
#include "app/ControlScript.h"
#include "app/Report.h"
#include "app/StateDump.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/Synth.h"
#include "engine/core/Display.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/SdlInput.h"
#include "engine/input/TerrainGestures.h"
#include "engine/physics/Components.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/platform/ResourceTexts.h"
#include "engine/platform/SettingKeys.h"
#include "engine/platform/Settings.h"
#include "engine/platform/WebLink.h"
#include "engine/render/Components.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/Window.h"
#include "engine/services/LocalAdNetwork.h"
#include "engine/services/LocalAnalytics.h"
#include "engine/services/LocalGameService.h"
#include "engine/ui/UiSystem.h"
#include "scene/GameScene.h"

#include <SDL.h>
#include <fmt/format.h>

#include <cmath>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace app {

using namespace engine;

struct Runtime::Impl {
    Options opt;
    std::optional<ScratchDataFolder> scratch; // first in, last out: everything writing into it closes before
    Engine engine;
    std::optional<platform::DataFolder> data;
    std::optional<platform::KeyValueStore> prefs;
    std::optional<platform::ResourceTexts> resources;
    platform::Settings settings;
    std::unique_ptr<platform::WebLink> webLink;

    std::unique_ptr<services::LocalAnalytics> analytics;
    std::unique_ptr<services::LocalEngagementAnalytics> engagement;
    std::unique_ptr<services::LocalGameService> gameService;
    std::unique_ptr<services::LocalAdNetwork> ads;

    std::unique_ptr<render::Window> window;
    std::unique_ptr<render::Renderer> renderer;
    std::unique_ptr<render::RenderSystem> renderSystem;
    std::unique_ptr<ui::UiSystem> ui;
    std::unique_ptr<input::InputSystem> input;
    std::unique_ptr<Autoplay> autoplay;
    Report report;
    std::unique_ptr<physics::PhysicsSystem> physics;
    std::unique_ptr<audio::AudioDevice> audio;
    audio::ClipLibrary clips;
    input::SdlInput sdlInput;
    DisplayInfo display;

    std::optional<ControlScript> script;
    bool quit = false;
    int exitCode = 0;
    std::string pendingScreenshot;
    bool sdlVideo = false;

    bool setUp();
    void setUpServices();
    void setUpSystems();
    void pumpInput(float dt);
    void renderFrame();
    void tapControl(const std::string& op);
    void injectPointer(const input::PointerEvent& e);
};

// Every pointer goes past the ad overlay first: a full-screen ad takes the touches meant for it.
void Runtime::Impl::injectPointer(const input::PointerEvent& e) {
    if (!adOverlayTakesPointer(*ads, e, display.width, display.height)) input->inject(e);
}

Runtime::Runtime(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->opt = std::move(options);
}

Runtime::~Runtime() {
    if (impl_) {
        // The scene goes first: its components still talk to the systems.
        impl_->engine.unloadScene();
        impl_.reset();
    }
    SDL_Quit();
}

bool Runtime::Impl::setUp() {
    processRandom().setSeed(opt.seed);
    // An autoplay run starts from nothing: a person's records, or an earlier run's, would change what it
    // does.
    if (opt.autoplay && opt.dataDir.empty()) {
        scratch.emplace();
        opt.dataDir = scratch->path().string();
    }
    auto folder = platform::DataFolder::resolve(opt.dataDir);
    if (!folder) {
        std::fprintf(stderr, "cannonhold: %s\n", folder.error().c_str());
        exitCode = 1;
        return false;
    }
    data.emplace(std::move(folder).value());
    const std::string assetDir = opt.assetDir.empty() ? std::string(CANNONHOLD_ASSET_DIR) : opt.assetDir;
    resources.emplace(assetDir);
    settings = platform::Settings::load(assetDir, *data);
    prefs.emplace(data->file(platform::kKeyValueStoreFileName));
    if (!opt.script.empty()) {
        auto parsed = ControlScript::load(opt.script);
        if (!parsed) {
            std::fprintf(stderr, "cannonhold: %s\n", parsed.error().c_str());
            exitCode = 2;
            return false;
        }
        script.emplace(std::move(parsed).value());
    }
    setUpServices();
    setUpSystems();
    return true;
}

void Runtime::Impl::setUpServices() {
    namespace keys = platform::setting_keys;
    const std::filesystem::path dir(data->path());
    analytics = std::make_unique<services::LocalAnalytics>(dir);
    engagement = std::make_unique<services::LocalEngagementAnalytics>(dir);
    services::GameServiceOptions gso;
    gso.signInSucceeds = !settings.flag(keys::kGameServiceSignInFail, false);
    gameService = std::make_unique<services::LocalGameService>(dir, gso);
    services::LocalAdSettings ads;
    ads.banner.fill = settings.flag(keys::kAdsBannerFill, true);
    ads.interstitial.fill = settings.flag(keys::kAdsInterstitialFill, true);
    ads.rewarded.fill = settings.flag(keys::kAdsRewardedFill, true);
    this->ads = std::make_unique<services::LocalAdNetwork>(ads);
    if (opt.headless)
        webLink = std::make_unique<platform::RecordingWebLink>();
    else
        webLink = std::make_unique<platform::SystemWebLink>();

    engine.provide(&*data);
    engine.provide(&*prefs);
    engine.provide(&*resources);
    engine.provide(&settings);
    engine.provide<platform::WebLink>(webLink.get());
    engine.provide<services::Analytics>(analytics.get());
    engine.provide<services::EngagementAnalytics>(engagement.get());
    engine.provide<services::GameService>(gameService.get());
    engine.provide<services::LocalGameService>(gameService.get());
    engine.provide<services::AdNetwork>(this->ads.get());
    engine.provide<services::AdSurface>(this->ads.get());
}

void Runtime::Impl::setUpSystems() {
    const std::string assetDir = resources->assetDir().string();
    render::FontConfig fonts{assetDir + "/fonts/DejaVuSans.ttf", assetDir + "/fonts/DejaVuSans-Bold.ttf",
                             true};
    if (!opt.headless) {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
            sdlVideo = true;
            render::WindowConfig wc;
            wc.width = opt.width;
            wc.height = opt.height;
            wc.fullscreen = opt.fullscreen;
            wc.vsync = opt.screenshot.empty();
            window = render::Window::create(wc);
            if (window) renderer = render::GLRenderer::create(render::GLRendererConfig{fonts});
        } else {
            log::error("cannot start the video system: {}", SDL_GetError());
        }
        if (!window || !renderer) {
            log::warn("no window could be opened; running headless");
            renderer.reset();
            window.reset();
            opt.headless = true;
        }
    }
    if (!renderer) {
        fonts.bakeAtlas = false;
        renderer = std::make_unique<render::NullRenderer>(fonts);
    }
    audio = opt.headless ? std::make_unique<audio::NullAudioDevice>() : audio::openAudioDevice();
    clips = audio::buildGameClips();
    physics = std::make_unique<physics::PhysicsSystem>(engine);
    ui = std::make_unique<ui::UiSystem>(engine);
    input = std::make_unique<input::InputSystem>(engine, ui.get());
    if (opt.autoplay)
        autoplay = std::make_unique<Autoplay>(
            engine, *input, *ui,
            AutoplaySettings{.maxWaves = opt.maxWaves, .skill = opt.autoplaySkill.value_or(1.f), .seed = opt.seed});
    renderSystem = std::make_unique<render::RenderSystem>(engine, *renderer);

    glm::ivec2 size{opt.width, opt.height};
    if (window) {
        size = window->drawableSize();
        sdlInput.attach(window->sdlWindow());
        display.dpi = window->displayDpi();
    }
    display.width = static_cast<float>(size.x);
    display.height = static_cast<float>(size.y);
    ui->setScreenSize(glm::vec2(size));
    input->setScreenSize(glm::vec2(size));
    renderSystem->setViewport(size);

    engine.provide(physics.get());
    engine.provide(ui.get());
    engine.provide(input.get());
    engine.provide(renderSystem.get());
    engine.provide<audio::AudioDevice>(audio.get());
    engine.provide(&clips);
    engine.provide(&display);

    engine.addHook(Phase::Input, [this](Engine&, float dt) { pumpInput(dt); });
    engine.addHook(Phase::Render, [this](Engine&, float) { renderFrame(); });
}

void Runtime::Impl::tapControl(const std::string& op) {
    ui::Button* b = ui->findButton(op);
    if (!b) {
        log::error("control script: no visible control is bound to '{}'", op);
        exitCode = 3;
        quit = true;
        return;
    }
    const glm::vec2 p = b->gameObject()->getComponent<ui::RectTransform>()->screenRect().centre();
    injectPointer(input::PointerEvent::finger(1, input::PointerPhase::Down, p));
    injectPointer(input::PointerEvent::finger(1, input::PointerPhase::Up, p));
}

void Runtime::Impl::pumpInput(float) {
    const float unscaled = engine.time().unscaledDeltaTime;
    gameService->update(unscaled);
    ads->update(unscaled);
    engagement->update(unscaled);

    if (window) {
        sdlInput.pump();
        input::InputEvent ev;
        while (sdlInput.poll(ev)) {
            switch (ev.type) {
            case input::InputEventType::Pointer:
                injectPointer(ev.pointer);
                break;
            case input::InputEventType::Action:
                if (ev.action == input::Action::ToggleFullscreen) {
                    window->toggleFullscreen();
                } else if (ui::Button* b = ui->findButton("Pause")) {
                    b->click();
                } else if (ui::Button* r = ui->findButton("Resume")) {
                    r->click();
                }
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
                quit = true;
                break;
            case input::InputEventType::Resized: {
                const glm::ivec2 s = window->drawableSize();
                ui->setScreenSize(glm::vec2(s));
                input->setScreenSize(glm::vec2(s));
                renderSystem->setViewport(s);
                display.width = static_cast<float>(s.x);
                display.height = static_cast<float>(s.y);
                break;
            }
            }
        }
    }

    if (script) {
        const double now = engine.time().unscaledTime;
        while (const ControlScript::Line* line = script->due(now)) {
            switch (line->command) {
            case ControlScript::Command::Tap:
                if (!adOverlayTapControl(*ads, line->text)) tapControl(line->text);
                break;
            case ControlScript::Command::Press:
                injectPointer(input::PointerEvent::finger(1, input::PointerPhase::Down, line->point));
                break;
            case ControlScript::Command::Drag:
                injectPointer(input::PointerEvent::finger(1, input::PointerPhase::Move, line->point));
                break;
            case ControlScript::Command::Release:
                injectPointer(input::PointerEvent::finger(1, input::PointerPhase::Up, line->point));
                break;
            case ControlScript::Command::Key:
                if (line->text == "Escape") {
                    if (ui::Button* b = ui->findButton("Pause"))
                        b->click();
                    else if (ui::Button* r = ui->findButton("Resume"))
                        r->click();
                } else if (line->text == "F11" && window) {
                    window->toggleFullscreen();
                }
                break;
            case ControlScript::Command::Screenshot:
                pendingScreenshot = line->text;
                break;
            case ControlScript::Command::Quit:
                quit = true;
                break;
            }
            if (quit) break;
        }
    }
    if (autoplay) autoplay->step();
}

void Runtime::Impl::renderFrame() {
    if (!window) {
        if (!pendingScreenshot.empty()) {
            log::warn("control script: no window, screenshot '{}' skipped", pendingScreenshot);
            pendingScreenshot.clear();
        }
        return;
    }
    renderSystem->drawScene();
    ui->draw(*renderer);
    if (auto* surface = engine.service<services::AdSurface>())
        drawAdOverlay(*renderer, *surface, display.width, display.height);
    renderer->endFrame();
    if (!pendingScreenshot.empty()) {
        if (!window->savePng(pendingScreenshot))
            log::error("could not save screenshot '{}'", pendingScreenshot);
        pendingScreenshot.clear();
    }
    window->swap();
}

int Runtime::run() {
    Impl& m = *impl_;
    if (!m.setUp()) return m.exitCode;

    scene::registerScenes(m.engine);
    m.engine.loadScene(scene::kGameSceneName);

    const bool headless = m.opt.headless;
    const float fixed = m.opt.fixedDt.value_or(headless ? 1.f / 30.f : 0.f);
    const bool bounded = m.opt.frames || m.opt.seconds;
    const double seconds =
        m.opt.seconds.value_or(headless && !bounded && !m.script && !m.opt.autoplay ? 10.0 : 1e300);
    std::uint64_t frames = 0;
    auto last = std::chrono::steady_clock::now();
    const auto wallStart = last;
    while (!m.quit) {
        if (m.opt.frames && frames >= *m.opt.frames) break;
        if (m.engine.time().unscaledTime + 1e-9 >= seconds) break;
        if (headless && !bounded && m.script && m.script->finished()) break;
        if (m.autoplay && m.autoplay->finished()) break;
        const bool lastFrame = m.opt.frames && frames + 1 == *m.opt.frames;
        if (lastFrame && !m.opt.screenshot.empty()) m.pendingScreenshot = m.opt.screenshot;
        float dt = fixed;
        if (dt <= 0.f) {
            const auto now = std::chrono::steady_clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
        }
        m.report.frameStarted();
        m.engine.runFrame(dt);
        m.report.frameEnded(m.engine, m.autoplay.get());
        ++frames;
        if (!headless && fixed <= 0.f) {
            // Hold the frame-rate target the game asked for.
            const int target = m.engine.time().targetFrameRate;
            if (target > 0) {
                const auto budget = std::chrono::duration<double>(1.0 / target);
                const auto spent = std::chrono::steady_clock::now() - last;
                if (spent < budget) std::this_thread::sleep_for(budget - spent);
            }
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (m.autoplay) std::printf("%s\n", m.report.json(*m.autoplay, m.opt.seed, m.engine).c_str());
    log::info("ran {} frames, {:.2f} simulated s in {:.3f} wall s", frames, m.engine.time().unscaledTime,
              wall);
    if (!m.opt.dumpState.empty() && !writeStateDump(m.engine, m.opt.dumpState))
        m.exitCode = m.exitCode ? m.exitCode : 1;
    return m.exitCode;
}

} // namespace app
