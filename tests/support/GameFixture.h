#pragma once
// The game as it ships, headless (app::Host: real physics, a renderer that draws nothing, the local services
// in a fresh folder, the store in memory), driven frame by frame.
#include "app/Host.h"
#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "scene/GameScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace testing_game {

inline std::filesystem::path freshFolder(const std::string& tag) {
    static int n = 0;
    auto p = std::filesystem::temp_directory_path() /
             ("cannonhold-test-" + std::to_string(::getpid()) + "-" + tag + "-" + std::to_string(n++));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// A folder removed with its owner, after everything declared later (the services writing into it).
struct RemovedFolder {
    std::filesystem::path path;
    ~RemovedFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

struct GameFixture {
    RemovedFolder removedFolder{freshFolder("game")};
    std::filesystem::path folder = removedFolder.path;
    engine::Engine e;
    app::Host host;
    // The host's parts under the names the tests use.
    engine::platform::KeyValueStore& prefs;
    engine::platform::ResourceTexts& resources;
    engine::platform::Settings& settings;
    engine::platform::RecordingWebLink& web;
    engine::DisplayInfo& display;
    engine::services::LocalAnalytics* analytics;
    engine::services::LocalEngagementAnalytics* engagement;
    engine::services::LocalGameService* gameService;
    engine::services::LocalAdNetwork* ads;
    engine::physics::PhysicsSystem& physics;
    engine::ui::UiSystem& ui;
    engine::input::InputSystem& input;
    engine::render::Renderer& renderer;
    engine::render::RenderSystem& renderSystem;
    engine::audio::AudioDevice& audio;
    engine::audio::ClipLibrary& clips;
    std::optional<engine::platform::DataFolder> data;

    // `trailingSlash`: the data folder as the game sees it ends in '/' (both forms must work).
    explicit GameFixture(engine::services::LocalAdSettings adSettings = {},
                         engine::services::GameServiceOptions gs = {}, bool trailingSlash = false)
        : host(e, options(folder, std::move(adSettings), std::move(gs), trailingSlash)), prefs(host.prefs()),
          resources(host.resources()), settings(host.settings()), web(*host.recordedLinks()),
          display(host.display()), analytics(host.localAnalytics()), engagement(&host.engagement()),
          gameService(host.localGameService()), ads(&host.ads()), physics(host.physics()), ui(host.ui()),
          input(host.input()), renderer(host.renderer()), renderSystem(host.renderSystem()),
          audio(host.audio()), clips(host.clips()), data(host.dataFolder()) {
        scene::registerScenes(e);
    }
    static app::HostOptions options(const std::filesystem::path& folder,
                                    engine::services::LocalAdSettings ads,
                                    engine::services::GameServiceOptions gs, bool trailingSlash) {
        app::HostOptions o;
        o.dataFolder.emplace(
            engine::platform::DataFolder::resolve(folder.string() + (trailingSlash ? "/" : "")).value());
        o.prefsInMemory = true;
        o.ads = std::move(ads);
        o.gameService = std::move(gs);
        return o;
    }
    void load() { e.loadScene(scene::kGameSceneName); }
    COM::HALVORIN::QV::GameController* gc() {
        engine::GameObject* o = e.find("GameController");
        return o ? o->getComponent<COM::HALVORIN::QV::GameController>() : nullptr;
    }
    void frames(int n, float dt = 1.f / 30.f) {
        for (int i = 0; i < n; ++i)
            e.runFrame(dt);
    }
    void seconds(float s, float dt = 1.f / 30.f) { frames(static_cast<int>(s / dt + 0.5f), dt); }
    // A finger tap on the visible control bound to `operation`, through the real input path.
    bool tap(const std::string& operation) {
        ui.layout(); // the interface as it is now, not as the last frame laid it out
        return host.tap(operation);
    }
    void touch(engine::input::PointerPhase phase, glm::vec2 p) {
        host.injectPointer(engine::input::PointerEvent::finger(1, phase, p));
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
