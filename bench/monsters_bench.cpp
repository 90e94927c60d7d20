// The frame step of "GameScene" with 500 monsters of the real templates: 250 walking across the field and 250
// attacking the base (headless: real physics, clip animation and skinning bones, a renderer that draws
// nothing).
#include "app/Host.h"
#include "engine/core/Engine.h"
#include "game/flow/GameController.h"
#include "game/waves/MonsterController.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

namespace QV = COM::HALVORIN::QV;

struct Game {
    engine::Engine e;
    app::Host host{e, options()};
    engine::physics::PhysicsSystem& physics = host.physics();
    QV::GameController* gc = nullptr;

    static app::HostOptions options() {
        app::HostOptions o;
        o.seed = 11;
        o.prefsInMemory = true;
        return o;
    }
    explicit Game(bool crowdContacts = true, int count = 500) {
        physics.setLayersCollide("FRAGMENTS", "MONSTERS", false);
        if (!crowdContacts) physics.setLayersCollide("MONSTERS", "MONSTERS", false);
        host.prefs().set("FIRST_RUN", 1);
        host.loadGame();
        e.runFrame(1.f / 30.f);
        gc = e.find("GameController")->getComponent<QV::GameController>();
        QV::GameController::waves = 5; // past the fixed start points of the first waves
        QV::GameController::_gameState = QV::GAME_STATES::STARTED;
        gc->_allWaves->waves.clear();
        gc->_initialHP = 1e9f; // the base holds for the whole measurement

        const QV::CLASSES classes[] = {QV::CLASSES::GRUNT, QV::CLASSES::WARRIROR, QV::CLASSES::ARCHER,
                                       QV::CLASSES::KING, QV::CLASSES::DRAGON};
        const glm::vec3 base(-14.f, 0.f, 0.f);
        for (int i = 0; i < count; ++i) {
            auto info = std::make_shared<QV::INFO>();
            info->type = classes[i % 5];
            info->HP = 5.f;
            info->damage = 1.f;
            info->attackRange = 10.f;
            if (i % 2 == 0) {
                // Walkers: a wide block beyond the line, on a walk long enough to last the run.
                info->speed = 1e6f;
                const int k = i / 2;
                gc->InstantiateMonster(QV::DIRECTION::UP, info, k / 25, k % 25, 26.f, -40.f,
                                       QV::FORMATION_TYPES::SQUARE);
            } else {
                // Attackers: spawned like the others, then put on a ring around the base within their range.
                info->speed = 30.f;
                gc->InstantiateMonster(QV::DIRECTION::UP, info, 0, 0, 26.f, 0.f, QV::FORMATION_TYPES::SQUARE);
                engine::GameObject* o = gc->_allMonsters.back().get();
                auto* m = o->getComponent<QV::MonsterController>();
                const float a = static_cast<float>(i) * 0.0126f;
                const float r = 6.f + static_cast<float>(i % 4);
                o->setPosition({base.x + std::cos(a) * r, o->position().y + 1.2f,
                                std::sin(a) * r}); // as high as after a walk
                m->Target(m->_target, 0.f);
            }
        }
        gc->_currentWaveTotalMonsters = count;
        // Past the first contacts and the first strikes.
        for (int i = 0; i < 60; ++i)
            e.runFrame(1.f / 30.f);
    }
};

void BM_MonstersFrame(benchmark::State& state) {
    Game g;
    int attacks = 0;
    for (auto _ : state)
        g.e.runFrame(1.f / 30.f);
    for (auto& o : g.gc->_allMonsters)
        if (auto* m = o->getComponent<QV::MonsterController>()) attacks += m->_reachedTarget ? 1 : 0;
    state.counters["monsters"] = static_cast<double>(g.gc->_allMonsters.size());
    state.counters["attacking"] = attacks;
    state.SetLabel("500 monsters (250 walking, 250 attacking), dt 1/30");
}
BENCHMARK(BM_MonstersFrame)->Unit(benchmark::kMillisecond);

// The cost per monster should not grow with the crowd: half walking, half attacking, at four sizes.
void BM_MonstersFrameScaling(benchmark::State& state) {
    Game g(true, static_cast<int>(state.range(0)));
    for (auto _ : state)
        g.e.runFrame(1.f / 30.f);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MonstersFrameScaling)->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same, with the scene submitted to the (null) renderer each frame: culling-free traversal and bone
// matrices for every skinned body.
void BM_MonstersFrameAndDraw(benchmark::State& state) {
    Game g;
    for (auto _ : state) {
        g.e.runFrame(1.f / 30.f);
        g.host.renderSystem().drawScene();
        g.host.renderer().endFrame();
    }
    state.counters["skinned_draws"] = static_cast<double>(g.host.renderer().stats().skinned);
    state.SetLabel("500 monsters, frame step + scene submission");
}
BENCHMARK(BM_MonstersFrameAndDraw)->Unit(benchmark::kMillisecond);

// Monsters do not need to touch each other (their raise comes from the ground): without monster-to-monster
// pairs the crowd at the base costs far less.
void BM_MonstersFrameWithoutCrowdContacts(benchmark::State& state) {
    Game g(false);
    for (auto _ : state)
        g.e.runFrame(1.f / 30.f);
    state.SetLabel("500 monsters, MONSTERS-MONSTERS contacts off");
}
BENCHMARK(BM_MonstersFrameWithoutCrowdContacts)->Unit(benchmark::kMillisecond);

} // namespace
