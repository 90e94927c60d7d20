#include "../game/combat/GameHarness.h"
#include "app/Autoplay.h"
#include "game/presentation/LOGS.h"
#include "game/waves/MonsterController.h"
#include <gtest/gtest.h>
#include <map>
using harness::GameHarness;
using harness::QV::GameController;
TEST(Probe, Misses) {
    GameHarness h(1, false);
    app::AutoplaySettings s; s.maxWaves = 40;
    app::Autoplay player(h.engine, h.input, h.ui, s);
    h.onInput = [&] { player.step(); };
    GameController::_MY_LOG = true;
    int direct = 0, ground = 0, lastWave = 0;
    float lastHp = 10;
    for (int f = 0; f < 200000 && !player.finished(); ++f) {
        h.engine.runFrame(GameHarness::kDt);
        for (auto& l : harness::QV::LOGS::lines()) {
            if (l.rfind("ExplodeAt", 0) == 0) { if (l.find("monster: NO") != std::string::npos) ++ground; else ++direct; }
        }
        harness::QV::LOGS::Clear();
        auto& c = h.game();
        if (GameController::waves != lastWave || c._initialHP != lastHp) {
            std::printf("f%d wave %d hp %.1f monsters %zu direct %d ground %d gold %d dmg %.0f rate %.2f radius %.1f\n", f, GameController::waves, c._initialHP, c._allMonsters.size(), direct, ground, c._initialGold, c._currentDamage, c._firingRate, c._currentExplosionRadius);
            lastWave = GameController::waves; lastHp = c._initialHP;
        }
    }
}
