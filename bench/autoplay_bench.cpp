// The game under the built-in player, and the explosion handler with a crowd (headless, real scene).
#include "app/Autoplay.h"
#include "app/Host.h"
#include "engine/core/Engine.h"
#include "game/flow/GameController.h"
#include "game/records/EnumNames.h"
#include "game/waves/MonsterController.h"

#include <benchmark/benchmark.h>

namespace {

namespace QV = COM::HALVORIN::QV;

constexpr float kDt = 1.f / 30.f;

// The game as it ships (seed 1, tutorial done), headless.
struct Game {
    engine::Engine engine;
    app::Host host{engine, options()};

    static app::HostOptions options() {
        app::HostOptions o;
        o.seed = 1;
        o.prefsInMemory = true;
        return o;
    }
    Game() {
        (void)host.prefs().set(QV::PrefsKey(QV::PLAYER_PREFS_KEYS::FIRST_RUN), 1);
        host.loadGame();
    }
    QV::GameController& game() { return *engine.find("GameController")->getComponent<QV::GameController>(); }
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.runFrame(kDt);
    }
};

// One frame step of a real game (seed 1, tutorial done) from wave 6 on, the player included.
void BM_AutoplayFrame(benchmark::State& state) {
    Game h;
    app::AutoplaySettings settings;
    app::Autoplay player(h.engine, h.host.input(), h.host.ui(), settings);
    h.host.onInput = [&](float) { player.step(); };
    for (int i = 0; i < 30 * 60 * 10 && QV::GameController::waves < 6; ++i)
        h.engine.runFrame(kDt);
    for (auto _ : state)
        h.engine.runFrame(kDt);
    state.SetLabel("wave " + std::to_string(QV::GameController::waves) + ", " +
                   std::to_string(h.game()._allMonsters.size()) + " monsters, " +
                   std::to_string(h.engine.objectCount()) + " objects");
}
BENCHMARK(BM_AutoplayFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

// A blast among 300 standing monsters (none dies): the search over the list, the damage calls, the
// indicators.
void BM_ExplosionAmongACrowd(benchmark::State& state) {
    Game h;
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
