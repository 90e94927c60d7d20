// The game under the built-in player, and the explosion handler with a crowd (headless, real scene).
#include "../tests/game/combat/GameHarness.h"

#include "app/Autoplay.h"
#include "game/waves/MonsterController.h"

#include <benchmark/benchmark.h>

namespace {

using harness::GameHarness;
namespace QV = COM::HALVORIN::QV;

// One frame step of a real game (seed 1, tutorial done) from wave 6 on, the player included.
void BM_AutoplayFrame(benchmark::State& state) {
    GameHarness h(1, true);
    app::AutoplaySettings settings;
    app::Autoplay player(h.engine, h.input, h.ui, settings);
    h.onInput = [&] { player.step(); };
    h.runUntil([] { return QV::GameController::waves >= 6; }, 30 * 60 * 10);
    for (auto _ : state)
        h.engine.runFrame(GameHarness::kDt);
    state.SetLabel("wave " + std::to_string(QV::GameController::waves) + ", " +
                   std::to_string(h.game()._allMonsters.size()) + " monsters, " +
                   std::to_string(h.engine.objectCount()) + " objects");
}
BENCHMARK(BM_AutoplayFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

// A blast among 300 standing monsters (none dies): the search over the list, the damage calls, the
// indicators.
void BM_ExplosionAmongACrowd(benchmark::State& state) {
    GameHarness h(1, true);
    h.run(3);
    QV::GameController& c = h.game();
    c._allMonsters.clear();
    engine::GameObject* tmpl = c._monsterPrefabs.front().get();
    for (int i = 0; i < 300; ++i) {
        const glm::vec3 at{static_cast<float>(i % 20) * 2.f, 0.f, static_cast<float>(i / 20) * 2.f - 15.f};
        engine::GameObject* m = h.engine.instantiate(tmpl, at, glm::quat(1, 0, 0, 0));
        auto* mc = m->getComponent<QV::MonsterController>();
        mc->_info = std::make_shared<QV::INFO>();
        mc->_info->HP = 1e9f;
        mc->PauseForGuide();
        c._allMonsters.emplace_back(m);
    }
    QV::PROJECTILE_INFO shot;
    shot.damage = 1.f;
    shot.explosionRadius = static_cast<float>(state.range(0));
    int id = 1000000;
    for (auto _ : state) {
        shot.projectileID = ++id;
        c._projectileScript_ExplodeAt({20.f, 0.f, 0.f}, shot, nullptr, glm::vec3(0.f));
        state.PauseTiming();
        for (auto& ind : c._hitIndicatorsPool)
            ind->setActive(false);
        state.ResumeTiming();
    }
    state.SetLabel("300 monsters, radius " + std::to_string(state.range(0)));
}
BENCHMARK(BM_ExplosionAmongACrowd)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

} // namespace
