#pragma once
// The real game scene, headless, on the runtime's own host (local service stand-ins in a scratch folder,
// in-memory records, a renderer that draws nothing). Frames run at a fixed 1/30 s.
#include "app/Host.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "game/flow/GameController.h"
#include "game/records/EnumNames.h"
#include "scene/GameScene.h"

#include <functional>
#include <string>

namespace harness {

namespace QV = COM::HALVORIN::QV;

struct GameHarness {
    static constexpr float kDt = 1.f / 30.f;

    engine::Engine engine;
    app::Host host;
    // The host's parts under the names the tests use.
    engine::platform::KeyValueStore& prefs;
    engine::platform::ResourceTexts& resources;
    engine::platform::Settings& settings;
    engine::render::RenderSystem& render;
    engine::physics::PhysicsSystem& physics;
    engine::ui::UiSystem& ui;
    engine::input::InputSystem& input;
    // Runs at the end of each frame's input phase (after the services' updates), e.g. the built-in player.
    std::function<void()> onInput;

    // `firstRunDone`: the tutorial has been seen, so a new game starts straight away.
    explicit GameHarness(std::uint64_t seed = 1, bool firstRunDone = true)
        : host(engine, options(seed)), prefs(host.prefs()), resources(host.resources()),
          settings(host.settings()), render(host.renderSystem()), physics(host.physics()), ui(host.ui()),
          input(host.input()) {
        if (firstRunDone) prefs.set(QV::PrefsKey(QV::PLAYER_PREFS_KEYS::FIRST_RUN), 1);
        host.onInput = [this](float) {
            if (onInput) onInput();
        };
        host.loadGame();
    }
    static app::HostOptions options(std::uint64_t seed) {
        app::HostOptions o;
        o.seed = seed;
        o.prefsInMemory = true;
        return o;
    }

    QV::GameController& game() { return *engine.find("GameController")->getComponent<QV::GameController>(); }
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.runFrame(kDt);
    }
    // Runs frames until `done` holds (checked before each frame); false if it never did.
    bool runUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            engine.runFrame(kDt);
        }
        return done();
    }
    // Taps the control bound to `operation` with a finger.
    bool tap(const std::string& operation) { return host.tap(operation); }
    // A new game, run until it is under way.
    bool startGame() {
        run(2);
        game().NewGame();
        return runUntil([] { return QV::GameController::_gameState == QV::GAME_STATES::STARTED; });
    }
};

} // namespace harness
