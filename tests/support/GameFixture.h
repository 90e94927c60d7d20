#pragma once
// A headless "GameScene" with real physics, a null renderer and the local services, driven frame by frame.
#include "engine/audio/AudioDevice.h"
#include "engine/audio/Synth.h"
#include "engine/core/Display.h"
#include "engine/core/Engine.h"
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
#include "scene/GameScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testing_game {

inline std::filesystem::path freshFolder(const std::string& tag) {
    static int n = 0;
    auto p = std::filesystem::temp_directory_path() /
             ("cannonhold-test-" + std::to_string(::getpid()) + "-" + tag + "-" + std::to_string(n++));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

struct GameFixture {
    std::filesystem::path folder;
    engine::Engine e;
    engine::platform::KeyValueStore prefs = engine::platform::KeyValueStore::inMemory();
    engine::platform::ResourceTexts resources{CANNONHOLD_ASSET_DIR};
    engine::platform::Settings settings;
    engine::platform::RecordingWebLink web;
    engine::DisplayInfo display;
    std::unique_ptr<engine::services::LocalAnalytics> analytics;
    std::unique_ptr<engine::services::LocalEngagementAnalytics> engagement;
    std::unique_ptr<engine::services::LocalGameService> gameService;
    std::unique_ptr<engine::services::LocalAdNetwork> ads;
    engine::physics::PhysicsSystem physics{e};
    engine::ui::UiSystem ui{e};
    engine::input::InputSystem input{e, &ui};
    engine::render::NullRenderer renderer;
    engine::render::RenderSystem renderSystem{e, renderer};
    engine::audio::NullAudioDevice audio;
    engine::audio::ClipLibrary clips = engine::audio::buildGameClips();
    std::optional<engine::platform::DataFolder> data;

    // `trailingSlash`: the data folder as the game sees it ends in '/' (both forms must work).
    // A constructor of its own rather than default arguments: see LocalAdNetwork's default constructor.
    GameFixture() : GameFixture(engine::services::LocalAdSettings{}) {}
    explicit GameFixture(engine::services::LocalAdSettings adSettings, engine::services::GameServiceOptions gs = {},
                         bool trailingSlash = false) {
        folder = freshFolder("game");
        data.emplace(engine::platform::DataFolder::resolve(folder.string() + (trailingSlash ? "/" : "")).value());
        analytics = std::make_unique<engine::services::LocalAnalytics>(folder);
        engagement = std::make_unique<engine::services::LocalEngagementAnalytics>(folder);
        gameService = std::make_unique<engine::services::LocalGameService>(folder, gs);
        ads = std::make_unique<engine::services::LocalAdNetwork>(adSettings);
        settings.mergeFile(std::filesystem::path(CANNONHOLD_ASSET_DIR) / "settings.json", true);
        e.provide(&*data);
        e.provide(&prefs);
        e.provide(&resources);
        e.provide(&settings);
        e.provide<engine::platform::WebLink>(&web);
        e.provide<engine::services::Analytics>(analytics.get());
        e.provide<engine::services::EngagementAnalytics>(engagement.get());
        e.provide<engine::services::GameService>(gameService.get());
        e.provide<engine::services::LocalGameService>(gameService.get());
        e.provide<engine::services::AdNetwork>(ads.get());
        e.provide<engine::services::AdSurface>(ads.get());
        e.provide(&physics);
        e.provide(&ui);
        e.provide(&input);
        e.provide(&renderSystem);
        e.provide<engine::audio::AudioDevice>(&audio);
        e.provide(&clips);
        e.provide(&display);
        ui.setScreenSize({1280.f, 720.f});
        input.setScreenSize({1280.f, 720.f});
        e.addHook(engine::Phase::Input, [this](engine::Engine&, float) {
            const float dt = e.time().unscaledDeltaTime;
            gameService->update(dt);
            ads->update(dt);
            engagement->update(dt);
        });
        scene::registerScenes(e);
    }
    ~GameFixture() {
        e.unloadScene();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void load() { e.loadScene(scene::kGameSceneName); }
    COM::HALVORIN::QV::GameController* gc() {
        engine::GameObject* o = e.find("GameController");
        return o ? o->getComponent<COM::HALVORIN::QV::GameController>() : nullptr;
    }
    void frames(int n, float dt = 1.f / 30.f) {
        for (int i = 0; i < n; ++i) e.runFrame(dt);
    }
    void seconds(float s, float dt = 1.f / 30.f) { frames(static_cast<int>(s / dt + 0.5f), dt); }
    // A finger tap on the visible control bound to `operation`, through the real input path.
    bool tap(const std::string& operation) {
        ui.layout();
        engine::ui::Button* b = ui.findButton(operation);
        if (!b) return false;
        const glm::vec2 p = b->gameObject()->getComponent<engine::ui::RectTransform>()->screenRect().centre();
        input.inject(engine::input::PointerEvent::finger(1, engine::input::PointerPhase::Down, p));
        input.inject(engine::input::PointerEvent::finger(1, engine::input::PointerPhase::Up, p));
        return true;
    }
    void touch(engine::input::PointerPhase phase, glm::vec2 p) {
        input.inject(engine::input::PointerEvent::finger(1, phase, p));
    }
    // A new game past the tutorial: FIRST_RUN set, NewGame tapped, preparation done.
    void startGame() {
        prefs.set("FIRST_RUN", 1);
        load();
        frames(2);
        tap("NewGame");
        seconds(2.5f);
    }
};

} // namespace testing_game
