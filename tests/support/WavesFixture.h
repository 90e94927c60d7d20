#pragma once
// Two fixtures for the waves tests:
// - Field: the game's host without its scene, with hand-made monster templates (one per class), a cannon and
// a
//   controller that never runs its own start-up, so each test sets exactly the state it needs.
// - Scene: the real "GameScene" on the runtime's host, headless, with an analytics and a game service that
//   record what the game sends them.
#include "app/Host.h"
#include "engine/core/Animation.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/physics/Components.h"
#include "engine/services/Analytics.h"
#include "engine/services/GameService.h"
#include "game/combat/CannonController.h"
#include "game/flow/GameController.h"
#include "game/waves/MonsterController.h"
#include "scene/GameScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace waves_test {

namespace QV = COM::HALVORIN::QV;

class RecordingAnalytics : public engine::services::Analytics {
public:
    std::vector<std::string> events;
    void initialise() override {}
    bool isInitialised() const override { return true; }
    void designEvent(std::string_view id, std::optional<float>) override { events.emplace_back(id); }
    void resourceEvent(engine::services::ResourceFlow, std::string_view, float, std::string_view,
                       std::string_view) override {}
};

class RecordingGameService : public engine::services::GameService {
public:
    std::vector<std::string> achievements;
    bool isSignedIn() const override { return true; }
    void signIn(std::function<void(bool)>) override {}
    void submitScore(std::string, std::int64_t, std::function<void(bool)>) override {}
    void unlockAchievement(std::string id, std::function<void(bool, const std::string&)>) override {
        achievements.push_back(std::move(id));
    }
    void showLeaderboards() override {}
    void update(float) override {}
};

// The state every test starts from: static game state reset, the process random seeded.
inline void resetStatics(std::uint64_t seed = 7) {
    QV::GameController::waves = 0;
    QV::GameController::_score = 0;
    QV::GameController::_gameState = QV::GAME_STATES::STARTED;
    QV::GameController::_MY_LOG = false;
    QV::GameController::_gameWithouthHighScore = 0;
    QV::GameController::_highScore = 0;
    engine::processRandom().setSeed(seed);
}

// The game's host with the two recording services in place of the local ones.
inline app::HostOptions recordingHost(RecordingAnalytics& analytics, RecordingGameService& gameService) {
    app::HostOptions o;
    o.prefsInMemory = true;
    o.replace.analytics = &analytics;
    o.replace.gameService = &gameService;
    return o;
}

struct Field {
    RecordingAnalytics analytics;
    RecordingGameService gameService;
    engine::Engine e;
    app::Host host{e, recordingHost(analytics, gameService)};
    engine::physics::PhysicsSystem& physics = host.physics();
    QV::GameController* gc = nullptr;
    engine::GameObject* cannon = nullptr;
    engine::GameObject* chest = nullptr;

    explicit Field(std::uint64_t seed = 7) {
        resetStatics(seed);
        cannon = e.create("CANNON");
        cannon->setPosition({-14.f, 1.25f, 0.f});
        auto* cc = cannon->addComponent<QV::CannonController>();
        cc->setEnabled(false);
        engine::GameObject* o = e.create("GameController");
        gc = o->addComponent<QV::GameController>();
        gc->setEnabled(false); // the tests drive the controller's operations themselves
        gc->_cannonController = cc;
        gc->services.analytics = &analytics;
        gc->services.gameService = &gameService;
        gc->_initialHP = 10.f;
        gc->_maxHP = 10.f;
        gc->InitializeIncomingDirectionsData();
        gc->_allWaves = std::make_shared<QV::WAVES>();
        for (int i = 0; i <= static_cast<int>(QV::MONSTER_TYPES::MONSTER_05_KING); ++i)
            gc->_monsterPrefabs.emplace_back(monsterTemplate("MONSTER_T" + std::to_string(i)));
        chest = e.createTemplate("CHEST");
        gc->_chestPrefab = chest;
    }

    // A monster template: a collider on the root and a controller with default settings.
    engine::GameObject* monsterTemplate(const std::string& name) {
        engine::GameObject* t = e.createTemplate(name);
        auto* col = t->addComponent<engine::physics::Collider>();
        col->shape = engine::physics::ShapeDesc::capsule(0.5f, 2.f);
        t->addComponent<QV::MonsterController>();
        return t;
    }

    // A live monster at `at` walking to `target`, with a record of its own.
    QV::MonsterController* monster(glm::vec3 at, glm::vec3 target, QV::INFO info) {
        engine::GameObject* o = e.instantiate(gc->_monsterPrefabs[0].get(), at, glm::quat(1, 0, 0, 0));
        auto* m = o->getComponent<QV::MonsterController>();
        m->_info = std::make_shared<QV::INFO>(info);
        m->Target(target, 0.f);
        return m;
    }

    void frames(int n, float dt = 1.f / 30.f) {
        for (int i = 0; i < n; ++i)
            e.runFrame(dt);
    }
};

struct Scene {
    RecordingAnalytics analytics;
    RecordingGameService gameService;
    engine::Engine e;
    app::Host host;

    explicit Scene(std::uint64_t seed = 7) : host(e, recordingHost(analytics, gameService)) {
        resetStatics(seed);
        QV::GameController::_gameState = QV::GAME_STATES::INTRO;
        host.prefs().set("FIRST_RUN", 1);
        host.loadGame();
        e.runFrame(1.f / 30.f);
    }
    QV::GameController* gc() {
        engine::GameObject* o = e.find("GameController");
        return o ? o->getComponent<QV::GameController>() : nullptr;
    }
    void frames(int n, float dt = 1.f / 30.f) {
        for (int i = 0; i < n; ++i)
            e.runFrame(dt);
    }
};

} // namespace waves_test
