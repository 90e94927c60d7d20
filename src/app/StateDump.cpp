/*
 * Gathers the game's state from GameController's statics and its live component, the engine's
 * clock and the key-value store into one JSON text, and writes it to a file. writeStateDump first
 * has stateDumpTargetProblem judge the path, then stateDumpJson builds the text, calling
 * monstersJson for the monster list. Without a live controller its fields are still written, as
 * zero, false or an empty list. The objects are ordered_json, so keys appear in the order they are
 * assigned.
 */
#include "app/StateDump.h"
#include "app/Version.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Components.h"
#include "engine/platform/Files.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/render/Components.h"
#include "engine/render/View.h"
#include "game/flow/GameController.h"
#include "game/records/EnumNames.h"
#include "game/waves/MonsterController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace app {

using namespace COM::HALVORIN::QV;

namespace {

// The live monsters with where their feet are on screen (pixels, origin bottom-left, as control scripts
// use): the ground point under a monster is where a shot lands on it.
nlohmann::ordered_json monstersJson(engine::Engine& engine, GameController& c) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    auto* rs = engine.service<engine::render::RenderSystem>();
    auto* physics = engine.service<engine::physics::PhysicsSystem>();
    engine::render::Camera* cam = c.mainCameraComponent();
    const int terrain = engine.layers().index("TERRAIN");
    std::vector<engine::physics::Hit> hits;
    // Without a render system, screen positions are worked out for a 1280 by 720 view.
    const glm::vec2 viewport = rs ? glm::vec2(rs->viewport()) : glm::vec2(1280.f, 720.f);
    for (const auto& ref : c._allMonsters) {
        engine::GameObject* m = ref.get();
        if (!m) continue;
        const glm::vec3 p = m->position();
        glm::vec3 feet = p;
        // Without physics or a TERRAIN layer the feet stay at the monster's own position. The test
        // also keeps a negative index out of the shift below.
        if (physics && terrain >= 0) {
            // The ray starts 50 above the monster and runs 200 down: for p.y = 10 it covers
            // heights 60 to -140, so ground slightly above the monster's origin is found too.
            physics->raycastAll({p.x, p.y + 50.f, p.z}, {0.f, -1.f, 0.f}, 200.f, 1u << terrain, hits);
            bool found = false;
            // The highest hit wins. `found` lets the first hit replace the starting height even
            // when it is lower: from p.y = 5, hits at 2 and 3 give 2, then 3.
            for (const auto& h : hits)
                if (!found || h.point.y > feet.y) {
                    feet.y = h.point.y;
                    found = true;
                }
        }
        nlohmann::ordered_json o;
        auto* mc = m->getComponent<MonsterController>();
        // Empty when the monster has no MonsterController or no info.
        o["class"] = mc && mc->_info ? toString(mc->_info->type) : std::string();
        o["position"] = {p.x, p.y, p.z};
        bool onScreen = false;
        glm::vec2 screen(0.f);
        if (cam) {
            const glm::vec3 s = engine::render::worldToScreen(feet, viewport, cam->viewMatrix(),
                                                              cam->projectionMatrix(viewport));
            screen = {s.x, s.y};
            // Depth must be positive as well, and the viewport's edges count as on screen. With no
            // camera, the position stays 0, 0 and this stays false.
            onScreen = s.z > 0.f && s.x >= 0.f && s.y >= 0.f && s.x <= viewport.x && s.y <= viewport.y;
        }
        o["screen"] = {screen.x, screen.y};
        o["on_screen"] = onScreen;
        list.push_back(std::move(o));
    }
    return list;
}

} // namespace

std::string stateDumpJson(engine::Engine& engine) {
    nlohmann::ordered_json j;
    GameController* c = nullptr;
    // Stays null when the object or its component is missing; each use of `c` below tests for
    // that.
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
        for (auto& m : c->_allMonsters)
            live += m ? 1 : 0;
    j["live_monsters"] = live;
    j["monsters"] = c ? monstersJson(engine, *c) : nlohmann::ordered_json::array();
    // A finger aims this many pixels above where it touches (the mouse aims where it points).
    j["finger_offset"] = c ? c->_offsetFingerTarget : 0.f;
    // As the player sees it: fast-forward's extra frame steps count.
    j["time_scale"] = engine.time().timeScale * static_cast<float>(std::max(1, engine.time().stepsPerFrame));
    j["camera_view"] = c ? c->_currentCameraIndex : 0;
    j["can_fire"] = c ? c->_canFire : false;
    nlohmann::ordered_json prefs = nlohmann::ordered_json::object();
    auto* store = engine.service<engine::platform::KeyValueStore>();
    // Walks the enum by value from 0 to TOTAL_KILLED_COUNT inclusive, so a key numbered after that
    // one would not be dumped.
    for (int k = 0; k <= static_cast<int>(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT); ++k) {
        const std::string key(PrefsKey(static_cast<PLAYER_PREFS_KEYS>(k)));
        prefs[key] = store ? store->get(key) : 0;
    }
    // This key is not part of the enum, so it is added by itself.
    prefs[std::string(SEMI_UI_KEY)] = store ? store->get(SEMI_UI_KEY) : 0;
    j["prefs"] = prefs;
    j["difficulty"] = std::string(DifficultyName(GameController::_difficulty));
    // Settings come from the store, not from the objects using them.
    const PLAYER_SETTINGS s = PLAYER_SETTINGS::Load(store);
    nlohmann::ordered_json settings;
    settings[std::string(player_keys::kMusicVolume)] = s.musicVolume;
    settings[std::string(player_keys::kEffectsVolume)] = s.effectsVolume;
    settings[std::string(player_keys::kGraphicsQuality)] = static_cast<int>(s.quality);
    settings[std::string(player_keys::kFrameCap)] = s.frameCap;
    settings[std::string(player_keys::kInterfaceScale)] = s.interfaceScale;
    settings[std::string(player_keys::kAimAid)] = s.aimAid ? 1 : 0;
    settings[std::string(player_keys::kFingerOffset)] = s.fingerOffset ? 1 : 0;
    settings[std::string(player_keys::kDifficulty)] = static_cast<int>(s.difficulty);
    j["settings"] = settings;
    return j.dump(2);
}

std::string stateDumpTargetProblem(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links; plain status would report a link to a regular file as
    // regular and let it through.
    const auto st = std::filesystem::symlink_status(path, ec);
    if (ec || st.type() == std::filesystem::file_type::not_found ||
        st.type() == std::filesystem::file_type::regular)
        return {};
    return "'" + path + "' exists and is not a regular file; the state dump replaces only a regular file";
}

// Returns false after logging the reason; Runtime's finish() then sets exit code 1 unless another
// is already set.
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
