// Physics step and query costs at the loads the game reaches.
#include "engine/physics/World.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace engine::physics;

namespace {

constexpr float kDt = 0.02f;

void addGround(World& w) {
    BodyDesc g;
    g.position = {0, -0.5f, 0};
    g.shapes.push_back(ShapeDesc::box({100, 0.5f, 100}));
    w.createBody(g);
}

// A hilly grid of n x n quads, `size` units across, at height `lift`.
ShapeDesc terrain(int n, float size, float lift) {
    std::vector<glm::vec3> v;
    std::vector<std::uint32_t> idx;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            const float px = (static_cast<float>(x) / n - 0.5f) * size,
                        pz = (static_cast<float>(z) / n - 0.5f) * size;
            v.push_back({px, lift + 2.f * std::sin(px * 0.1f) * std::cos(pz * 0.13f), pz});
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const auto i = static_cast<std::uint32_t>(z * (n + 1) + x), r = static_cast<std::uint32_t>(n + 1);
            idx.insert(idx.end(), {i, i + r, i + 1, i + 1, i + r, i + r + 1});
        }
    return ShapeDesc::mesh(std::move(v), std::move(idx));
}

} // namespace

// 500 boxes in a 10 x 10 x 5 pile on the ground, settled, one step. Arg 0: kept awake; 1: allowed to sleep.
static void BM_StepPile500(benchmark::State& state) {
    World w;
    addGround(w);
    for (int i = 0; i < 500; ++i) {
        BodyDesc d;
        d.motion = MotionType::Dynamic;
        d.canSleep = state.range(0) != 0;
        d.position = {static_cast<float>(i % 10) * 1.02f, 0.5f + static_cast<float>(i / 100),
                      static_cast<float>((i / 10) % 10) * 1.02f};
        d.shapes.push_back(ShapeDesc::box({0.5f, 0.5f, 0.5f}));
        w.createBody(d);
    }
    for (int i = 0; i < 300; ++i)
        w.step(kDt);
    std::size_t contacts = 0;
    for (auto _ : state) {
        w.step(kDt);
        contacts = w.contacts().size();
    }
    state.counters["contacts"] = static_cast<double>(contacts);
}
BENCHMARK(BM_StepPile500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 300 kinematic monsters in formations walking from three sides over two terrain surfaces towards a base
// trigger, moved every step. Arg 0: monsters touch the terrain and each other; 1: monsters only touch the
// base trigger (their layer is switched off against the terrain and itself).
static void BM_StepWalkingMonsters300(benchmark::State& state) {
    constexpr int kTerrain = 1, kMonsters = 2;
    World w;
    BodyDesc t;
    t.layer = kTerrain;
    t.shapes.push_back(terrain(64, 200, 0));
    w.createBody(t);
    t.shapes = {terrain(32, 120, 0.3f)};
    w.createBody(t);
    BodyDesc base;
    base.trigger = true;
    base.shapes.push_back(ShapeDesc::box({6, 3, 6}));
    w.createBody(base);
    if (state.range(0) != 0) {
        w.setLayersCollide(kMonsters, kTerrain, false);
        w.setLayersCollide(kMonsters, kMonsters, false);
    }
    std::vector<BodyId> monsters;
    for (int i = 0; i < 300; ++i) {
        BodyDesc m;
        m.motion = MotionType::Kinematic;
        m.layer = kMonsters;
        m.shapes.push_back(ShapeDesc::capsule(0.5f, 2.f));
        monsters.push_back(w.createBody(m));
    }
    int frame = 0;
    for (auto _ : state) {
        const float walked = static_cast<float>(frame++ % 1500) / 1500.f;
        for (int i = 0; i < 300; ++i) {
            const float side = static_cast<float>(i / 100) * 2.0944f; // three sides
            const float lateral = static_cast<float>(i % 10 - 5) * 2.f;
            const float radial = 5.f + static_cast<float>((i % 100) / 10) * 2.f + 70.f * (1.f - walked);
            const glm::vec3 p{std::cos(side) * radial - std::sin(side) * lateral, 1.2f,
                              std::sin(side) * radial + std::cos(side) * lateral};
            w.setPose(monsters[static_cast<std::size_t>(i)], {p, glm::quat(1, 0, 0, 0)});
        }
        w.step(kDt);
        benchmark::DoNotOptimize(w.contacts().size());
    }
}
BENCHMARK(BM_StepWalkingMonsters300)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The terrain pick: an all-hits ray through two overlapping terrain surfaces.
static void BM_RaycastAllTerrain(benchmark::State& state) {
    World w;
    BodyDesc t;
    t.layer = 8;
    t.shapes.push_back(terrain(64, 200, 0));
    w.createBody(t);
    t.shapes = {terrain(32, 120, 0.3f)};
    w.createBody(t);
    std::vector<RayHit> hits;
    int i = 0;
    for (auto _ : state) {
        const float x = static_cast<float>(i++ % 100) - 50.f;
        w.raycastAll({0, 30, -60}, glm::vec3(x, -30, 60 + x * 0.3f), 140.f, layerBit(8), hits);
        benchmark::DoNotOptimize(hits.size());
    }
}
BENCHMARK(BM_RaycastAllTerrain)->Unit(benchmark::kMicrosecond);

// A fragment's collider: a dynamic body with the convex hull of a 2,000-vertex sliced mesh.
static void BM_FragmentHull2000(benchmark::State& state) {
    World w;
    std::vector<glm::vec3> points;
    for (int i = 0; i < 2000; ++i) {
        const float a = static_cast<float>(i) * 0.618f, b = static_cast<float>(i) * 0.0031f;
        glm::vec3 p{std::cos(a) * std::sin(b * 3.1f), std::cos(b * 3.1f), std::sin(a) * std::sin(b * 3.1f)};
        if (p.x > 0.2f) p.x = 0.2f; // the flattened cut
        points.push_back(p);
    }
    for (auto _ : state) {
        BodyDesc d;
        d.motion = MotionType::Dynamic;
        d.layer = 3;
        d.shapes.push_back(ShapeDesc::convexHull(points));
        const BodyId id = w.createBody(std::move(d));
        w.destroyBody(id);
    }
}
BENCHMARK(BM_FragmentHull2000)->Unit(benchmark::kMicrosecond);
