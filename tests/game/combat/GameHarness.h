/*
 * Builds an engine with its services, loads the game scene on construction and unloads it on
 * destruction, so each GameHarness owns one game. The services are members handed to the engine by
 * address, which ties their lifetime and declaration order to the scene's. Game time moves when
 * run, runUntil or startGame steps the engine, and a hook in every frame's input phase updates the
 * services first. tap only injects pointer events and steps nothing.
 */
#pragma once
// The real game scene, headless, with the services and systems the runtime gives it (local service stand-ins
// in a fresh folder, in-memory records, a renderer that draws nothing). Frames run at a fixed 1/30 s.
#include "engine/audio/AudioDevice.h"
#include "engine/audio/Synth.h"
#include "engine/core/Display.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/input/TerrainGestures.h"
#include "engine/physics/Components.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/platform/ResourceTexts.h"
#include "engine/platform/Settings.h"
#include "engine/platform/WebLink.h"
#include "engine/render/Components.h"
#include "engine/render/NullRenderer.h"
#include "engine/services/LocalAdNetwork.h"
#include "engine/services/LocalAnalytics.h"
#include "engine/services/LocalGameService.h"
#include "engine/ui/UiSystem.h"
#include "game/flow/GameController.h"
#include "game/records/EnumNames.h"
#include "scene/GameScene.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace harness {

namespace QV = COM::HALVORIN::QV;

// The process id keeps test programs running side by side apart and the counter separates calls
// within one: process 4321 gets cannonhold-test-4321-0, then cannonhold-test-4321-1.
inline std::filesystem::path freshFolder() {
    static int counter = 0;
    auto p = std::filesystem::temp_directory_path() /
             ("cannonhold-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so a folder left by an earlier run may have this name; its files
    // must not reach the new test.
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// Owns its directory: a copy would share the path, and the first of the two destroyed would delete
// it for both.
struct Folder {
    std::filesystem::path path = freshFolder();
    ~Folder() {
        // With an error code a failed removal is ignored instead of throwing out of the
        // destructor, which would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

struct GameHarness {
    static constexpr float kDt = 1.f / 30.f;

    // Members are built in this order and destroyed in reverse: the folder must precede the
    // services that take its path, the engine its systems, and ui the input system that points to
    // it.
    Folder folder;
    engine::Engine engine;
    engine::platform::KeyValueStore prefs = engine::platform::KeyValueStore::inMemory();
    engine::platform::ResourceTexts resources{CANNONHOLD_ASSET_DIR};
    engine::platform::Settings settings;
    engine::platform::RecordingWebLink webLink;
    engine::services::LocalAnalytics analytics{folder.path};
    engine::services::LocalEngagementAnalytics engagement{folder.path};
    engine::services::LocalGameService gameService{folder.path};
    engine::services::LocalAdNetwork ads;
    engine::render::NullRenderer renderer;
    engine::render::RenderSystem render{engine, renderer};
    engine::physics::PhysicsSystem physics{engine};
    engine::ui::UiSystem ui{engine};
    engine::input::InputSystem input{engine, &ui};
    engine::audio::NullAudioDevice audio;
    engine::audio::ClipLibrary clips = engine::audio::buildGameClips();
    engine::DisplayInfo display;
    // Runs at the end of each frame's input phase (after the services' updates), e.g. the built-in player.
    std::function<void()> onInput;

    // `firstRunDone`: the tutorial has been seen, so a new game starts straight away.
    explicit GameHarness(std::uint64_t seed = 1, bool firstRunDone = true) {
        // Seeded before the scene loads, so draws made while loading repeat for the same seed too.
        engine::processRandom().setSeed(seed);
        if (firstRunDone) (void)prefs.set(QV::PrefsKey(QV::PLAYER_PREFS_KEYS::FIRST_RUN), 1);
        engine.provide(&prefs);
        engine.provide(&resources);
        engine.provide(&settings);
        engine.provide<engine::platform::WebLink>(&webLink);
        engine.provide<engine::services::Analytics>(&analytics);
        engine.provide<engine::services::EngagementAnalytics>(&engagement);
        // One object is offered under two types, the interface and the concrete class, so both
        // lookups reach the same state.
        engine.provide<engine::services::GameService>(&gameService);
        engine.provide<engine::services::LocalGameService>(&gameService);
        engine.provide<engine::services::AdNetwork>(&ads);
        engine.provide<engine::services::AdSurface>(&ads);
        engine.provide(&physics);
        engine.provide(&ui);
        engine.provide(&input);
        engine.provide(&render);
        engine.provide<engine::audio::AudioDevice>(&audio);
        engine.provide(&clips);
        engine.provide(&display);
        // These three sizes must agree, because tap passes a point from the UI layout straight to
        // the input system.
        ui.setScreenSize({1280.f, 720.f});
        input.setScreenSize({1280.f, 720.f});
        render.setViewport({1280, 720});
        // The hook captures this, so the harness must stay at one address while the engine runs.
        engine.addHook(engine::Phase::Input, [this](engine::Engine&, float) {
            const float dt = engine.time().unscaledDeltaTime;
            gameService.update(dt);
            ads.update(dt);
            engagement.update(dt);
            if (onInput) onInput();
        });
        scene::registerScenes(engine);
        engine.loadScene(scene::kGameSceneName);
    }
    // Runs before any member is destroyed, so the scene is unloaded while its services still
    // exist.
    ~GameHarness() { engine.unloadScene(); }

    QV::GameController& game() { return *engine.find("GameController")->getComponent<QV::GameController>(); }
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.runFrame(kDt);
    }
    // Runs frames until `done` holds (checked before each frame); false if it never did.
    bool runUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        // A condition that already holds costs no frame; the default limit of 3000 frames is 100
        // seconds of game time.
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            engine.runFrame(kDt);
        }
        // Catches a condition that the last frame made true.
        return done();
    }
    // Taps the control bound to `operation` the way a mouse click does.
    bool tap(const std::string& operation) {
        engine::ui::Button* b = ui.findButton(operation);
        // False means no such button was found; true says only that the click was sent, not that
        // the operation succeeded.
        if (!b) return false;
        const glm::vec2 p = b->gameObject()->getComponent<engine::ui::RectTransform>()->screenRect().centre();
        input.inject(engine::input::PointerEvent::mouse(engine::input::PointerPhase::Down, p));
        input.inject(engine::input::PointerEvent::mouse(engine::input::PointerPhase::Up, p));
        return true;
    }
    // A new game, run until it is under way.
    bool startGame() {
        run(2);
        game().NewGame();
        return runUntil([] { return QV::GameController::_gameState == QV::GAME_STATES::STARTED; });
    }
};

} // namespace harness
