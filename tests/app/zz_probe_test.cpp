/*
 * Lets an automatic player play the game for at most 200000 frames and prints figures about its
 * shots, hits and waves. There are no expectations in it, so the printed rows are the result.
 * After each frame it sorts the explosion lines of the game's log, empties the log, and looks
 * through the monsters for new hits. A row is printed whenever the wave or the HP differs from the
 * last row.
 */
#include "../game/combat/GameHarness.h"
#include "app/Autoplay.h"
#include "game/presentation/LOGS.h"
#include "game/waves/MonsterController.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include "engine/render/View.h"
#include "engine/render/Components.h"
using harness::GameHarness;
using harness::QV::GameController;
TEST(Probe, Misses) {
    GameHarness h(1, false);
    app::AutoplaySettings s; s.maxWaves = 40;
    app::Autoplay player(h.engine, h.input, h.ui, s);
    // The player is captured by reference and is destroyed before h, so no frame may run once it
    // is gone.
    h.onInput = [&] { player.step(); };
    GameController::_MY_LOG = true;
    int direct = 0, ground = 0, lastWave = 0, monsterHits = 0;
    std::map<unsigned, int> lastHit; std::set<int> hitIds;
    float lastHp = 10;
    for (int f = 0; f < 200000 && !player.finished(); ++f) {
        h.engine.runFrame(GameHarness::kDt);
        for (auto& l : harness::QV::LOGS::lines()) {
            // rfind from 0 keeps only lines that begin with "ExplodeAt"; those with "monster: NO"
            // count as ground, the rest as direct.
            if (l.rfind("ExplodeAt", 0) == 0) { if (l.find("monster: NO") != std::string::npos) ++ground; else ++direct; }
        }
        // Emptied every frame, or the next one would count the same lines again.
        harness::QV::LOGS::Clear();
        auto& c = h.game();
        // A monster keeps the id of its last projectile, so a hit counts only when that id
        // changes. One projectile that hits three monsters adds three to monsterHits but one entry
        // to hitIds.
        for (auto& m : c._allMonsters) if (m) { auto* mc = m->getComponent<harness::QV::MonsterController>(); if (mc->lastHitByProjectileID > 0) { auto& seen = lastHit[m->id().index]; if (seen != mc->lastHitByProjectileID) { seen = mc->lastHitByProjectileID; hitIds.insert(seen); ++monsterHits; } } }
        if (f % 900 == 0) std::printf("H f%d shots %d hitting projectiles %zu monster-hits %d killed %d\n", f, player.shots(), hitIds.size(), monsterHits, c._killed);
        if (false) std::printf("F%d canFire %d targeting %d ui %d reload %.2f shots %d wait %d\n", f, c._canFire, c._isTargeting, c._uiAction, c._currentFiringRate, player.shots(), c._waitingForGuideTap);
        // Two snapshots 100 frames apart show how far each monster moved. The screen point is
        // taken at height 0, under the monster.
        if (f == 5400 || f == 5500) {
            auto* cam = c.mainCameraComponent();
            for (auto& m : c._allMonsters) if (m) {
                auto p = m->position();
                auto sp = engine::render::worldToScreen(glm::vec3(p.x, 0.f, p.z), {1280,720}, cam->viewMatrix(), cam->projectionMatrix({1280,720}));
                auto* mc = m->getComponent<harness::QV::MonsterController>();
                std::printf("  %s (%.1f %.1f %.1f) screen (%.0f %.0f) hp %.1f reached %d range %.1f type %d\n", m->name().c_str(), p.x, p.y, p.z, sp.x, sp.y, mc->_info->HP, mc->_reachedTarget, mc->_info->attackRange, (int)mc->_info->type);
            }
        }
        if (GameController::waves != lastWave || c._initialHP != lastHp) {
            std::printf("f%d wave %d hp %.1f monsters %zu direct %d ground %d gold %d dmg %.0f rate %.2f radius %.1f\n", f, GameController::waves, c._initialHP, c._allMonsters.size(), direct, ground, c._initialGold, c._currentDamage, c._firingRate, c._currentExplosionRadius);
            lastWave = GameController::waves; lastHp = c._initialHP;
        }
    }
}
