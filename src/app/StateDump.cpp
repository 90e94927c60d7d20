#include "app/StateDump.h"
#include "app/Version.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/KeyValueStore.h"
#include "game/flow/GameController.h"
#include "game/records/EnumNames.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace app {

using namespace COM::HALVORIN::QV;

std::string stateDumpJson(engine::Engine& engine) {
    nlohmann::ordered_json j;
    GameController* c = nullptr;
    if (engine::GameObject* o = engine.find("GameController")) c = o->getComponent<GameController>();
    j["version"] = std::string(projectVersion());
    j["commit"] = std::string(sourceCommit());
    j["state"] = std::string(toString(GameController::_gameState));
    j["waves"] = GameController::waves;
    j["score"] = GameController::_score;
    j["gold"] = c ? c->_initialGold : 0;
    j["hp"] = c ? c->_initialHP : 0.f;
    j["max_hp"] = c ? c->_maxHP : 0.f;
    j["killed"] = c ? c->_killed : 0;
    j["damage"] = c ? c->_currentDamage : 0.f;
    j["fire_rate"] = c ? c->_firingRate : 0.f;
    j["radius"] = c ? c->_currentExplosionRadius : 0.f;
    int live = 0;
    if (c)
        for (auto& m : c->_allMonsters) live += m ? 1 : 0;
    j["live_monsters"] = live;
    j["time_scale"] = engine.time().timeScale;
    j["camera_view"] = c ? c->_currentCameraIndex : 0;
    j["can_fire"] = c ? c->_canFire : false;
    nlohmann::ordered_json prefs = nlohmann::ordered_json::object();
    auto* store = engine.service<engine::platform::KeyValueStore>();
    for (int k = 0; k <= static_cast<int>(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT); ++k) {
        const std::string key(PrefsKey(static_cast<PLAYER_PREFS_KEYS>(k)));
        prefs[key] = store ? store->get(key) : 0;
    }
    prefs[std::string(SEMI_UI_KEY)] = store ? store->get(SEMI_UI_KEY) : 0;
    j["prefs"] = prefs;
    return j.dump(2);
}

std::string stateDumpTargetProblem(const std::string& path) {
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(path, ec);
    if (ec || st.type() == std::filesystem::file_type::not_found || st.type() == std::filesystem::file_type::regular)
        return {};
    return "'" + path + "' exists and is not a regular file; the state dump replaces only a regular file";
}

bool writeStateDump(engine::Engine& engine, const std::string& path) {
    if (const std::string problem = stateDumpTargetProblem(path); !problem.empty()) {
        engine::log::error("cannot write the state dump: {}", problem);
        return false;
    }
    const auto st = engine::platform::replaceFileAtomically(path, stateDumpJson(engine) + "\n");
    if (!st) engine::log::error("cannot write the state dump: {}", st.error());
    return st.ok();
}

} // namespace app
