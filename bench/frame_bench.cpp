// The engine's frame step with 1,000 behaviours and 500 physics bodies (headless, real Bullet).
#include "app/Host.h"
#include "engine/core/Engine.h"
#include "engine/physics/Components.h"

#include <benchmark/benchmark.h>

namespace {

using namespace engine;

// Scripted transform writes and a grid of falling boxes are advanced by the same runFrame call, so
// the timing covers both together. One engine is filled, run for 30 untimed frames, then reused by
// the timed loop.
class Spinner : public Cloneable<Spinner, Behaviour> {
public:
    float angle = 0.f;
    void update() override {
        // At dt 1/30 this adds 3 to the angle per frame.
        angle += engine().time().deltaTime * 90.f;
        gameObject()->setLocalEuler({0.f, angle, 0.f});
    }
};

void BM_FrameStep(benchmark::State& state) {
    Engine e;
    app::Host host(e);
    GameObject* ground = e.create("ground");
    ground->addComponent<physics::Collider>()->shape = physics::ShapeDesc::box({100.f, 0.5f, 100.f});
    for (int i = 0; i < 1000; ++i)
        e.create("spinner")->addComponent<Spinner>();
    for (int i = 0; i < 500; ++i) {
        GameObject* o = e.create("box");
        // 25 columns by 20 rows, spaced wider than the boxes so none overlap at the start: i = 499
        // lands at x 18, y 23.8.
        o->setPosition(
            {static_cast<float>(i % 25) * 1.5f - 18.f, 1.f + static_cast<float>(i / 25) * 1.2f, 0.f});
        o->addComponent<physics::Rigidbody>()->mass = 1.f;
        o->addComponent<physics::Collider>()->shape = physics::ShapeDesc::box({0.5f, 0.5f, 0.5f});
    }
    // Bodies settle on the ground before the measured frames.
    for (int i = 0; i < 30; ++i)
        e.runFrame(1.f / 30.f);
    for (auto _ : state)
        e.runFrame(1.f / 30.f);
    state.SetLabel("1000 behaviours + 500 bodies, dt 1/30 (1-2 physics steps)");
}
BENCHMARK(BM_FrameStep)->Unit(benchmark::kMillisecond);

} // namespace
