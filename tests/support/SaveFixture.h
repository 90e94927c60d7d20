#pragma once
// A headless "GameScene" (real physics, null renderer, local services) in a fresh data folder, with helpers
// to put a game in a known state, save it, reload the scene and continue.
#include "game/combat/CannonController.h"
#include "game/flow/GameController.h"
#include "game/save/SaveGame.h"
#include "game/waves/MonsterController.h"
#include "scene/GameScene.h"
#include "support/GameFixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace savetest {

using namespace COM::HALVORIN::QV;

struct SaveFixture : testing_game::GameFixture {
    // `trailingSlash`: the data folder path as the game sees it, with or without a trailing '/'.
    explicit SaveFixture(bool trailingSlash = false) : GameFixture({}, {}, trailingSlash) {
        prefs.set("FIRST_RUN", 1); // past the tutorial
    }
    ~SaveFixture() { GameController::_savedGameUnreadable = false; }

    std::string savePath() const { return (folder / "game.saved").string(); }
    // The unreadable saves kept beside the save, oldest first.
    std::vector<std::filesystem::path> asideCopies() const {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().rfind("game.saved.unreadable-", 0) == 0) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Loads "GameScene" and runs its start-up frame.
    void load() {
        e.loadScene(scene::kGameSceneName);
        frames(1);
    }
    // Runs frames until the controller reaches `state` (or `limit` frames pass); true when it did.
    bool runUntil(GAME_STATES state, int limit = 300) {
        for (int i = 0; i < limit; ++i) {
            if (GameController::_gameState == state) return true;
            frames(1);
        }
        return GameController::_gameState == state;
    }

    engine::GameObject* prefab(const std::string& name) {
        for (auto& t : gc()->_monsterPrefabs)
            if (t && t->name() == name) return t.get();
        return nullptr;
    }
    glm::vec3 cannonPosition() { return gc()->_cannonController->gameObject()->position(); }

    // A live monster as spawning makes one: a copy of the template, its INFO, a walk begun, the attack
    // handler subscribed, listed in _allMonsters. `walked` seconds of its walk are taken as done.
    engine::GameObject* spawn(const std::string& templateName, glm::vec3 at, Shared<INFO> info,
                              float walked) {
        GameController* c = gc();
        engine::GameObject* copy = e.instantiate(prefab(templateName), at, glm::quat(1.f, 0.f, 0.f, 0.f));
        auto* mc = copy->getComponent<MonsterController>();
        glm::vec3 target = cannonPosition();
        target.y += mc->_additionalYOffset;
        copy->lookAt(target);
        mc->_info = std::move(info);
        mc->Target(target, 0.f);
        mc->_moveDuration = walked;
        mc->MonsterAttack.subscribe(c, &GameController::_controller_MonsterAttack);
        c->_allMonsters.emplace_back(copy);
        return copy;
    }

    // The controller's running totals as a game would have them.
    void setTotals(const SAVED_DATA& d) {
        GameController* c = gc();
        c->_initialHP = d.HP;
        c->_maxHP = d.MAX_HP;
        c->_initialGold = d.GOLD;
        GameController::waves = d.WAVES;
        c->_currentDamage = d.DAMAGE;
        c->_currentExplosionRadius = d.RADIUS;
        c->_firingRate = d.FIRE_RATE;
        GameController::_score = d.SCORE;
        c->_killed = d.KILLED;
    }
    // A finger tap on the visible control bound to `operation`, through the real input path (handled in the
    // next frame's input step).
    bool tap(const std::string& operation) {
        ui.layout();
        engine::ui::Button* b = ui.findButton(operation);
        if (!b) return false;
        const glm::vec2 p = b->gameObject()->getComponent<engine::ui::RectTransform>()->screenRect().centre();
        input.inject(engine::input::PointerEvent::finger(1, engine::input::PointerPhase::Down, p));
        input.inject(engine::input::PointerEvent::finger(1, engine::input::PointerPhase::Up, p));
        frames(1);
        return true;
    }
    // The game as it stands, paused and saved from the pause screen. The game is marked started without a
    // frame running in that state, so no wave starts on its own.
    void pauseAndSave() {
        GameController::_gameState = GAME_STATES::STARTED;
        gc()->_ingameUI->setActive(true);
        gc()->_homeUI->setActive(false);
        tap("Pause");
        tap("Save");
    }
    // Quits from the pause screen: the scene reloads and the home screen starts up.
    void quit() {
        const std::uint64_t loads = e.sceneLoads();
        tap("Quit");
        for (int i = 0; i < 60 && e.sceneLoads() == loads; ++i)
            frames(1);
        frames(1);
    }

    // Quits and continues the saved game; true when the game started.
    bool quitAndContinue(void (*beforeContinue)(GameController&) = nullptr) {
        quit();
        if (beforeContinue) beforeContinue(*gc());
        if (!gc()->_canContinue) return false;
        tap("Continue");
        return runUntil(GAME_STATES::STARTED);
    }
};

inline Shared<INFO> info(CLASSES type, float hp, float speed, float range, float damage = 1.f) {
    auto i = std::make_shared<INFO>();
    i->type = type;
    i->HP = hp;
    i->baseGold = 3;
    i->baseScore = 7;
    i->damage = damage;
    i->speed = speed;
    i->attackRange = range;
    return i;
}

} // namespace savetest
