// One cut of the slicing explosion on a 2,000-vertex low-poly mesh: the plane, the two vertex copies and both
// halves made as scene objects with their meshes, convex colliders and bodies (goal: under 0.3 ms).
#include "app/Host.h"
#include "engine/core/Engine.h"
#include "engine/physics/Components.h"
#include "engine/render/Components.h"
#include "engine/render/MeshBuilders.h"
#include "game/destruction/MyExplodableV2.h"
#include "game/destruction/MyExploderV2.h"

#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using COM::HALVORIN::QV::MyExplodableV2;
using COM::HALVORIN::QV::MyExploderV2;
using engine::render::Mesh;

// 84 flat-shaded boxes of 24 vertices each (2,016 vertices), heaped like a blocky creature.
Mesh creature() {
    Mesh m;
    engine::Random r(3);
    for (int i = 0; i < 84; ++i) {
        const glm::vec3 at(r.range(-0.8f, 0.8f), r.range(0.f, 2.4f), r.range(-0.5f, 0.5f));
        const glm::vec3 size(r.range(0.15f, 0.6f), r.range(0.15f, 0.6f), r.range(0.15f, 0.6f));
        engine::render::append(m, engine::render::makeBox(size), glm::translate(glm::mat4(1.f), at));
    }
    m.recalculateBounds();
    return m;
}

struct Stage {
    engine::Engine e;
    app::Host host{e};
    engine::GameObject* o = nullptr;
    std::shared_ptr<Mesh> mesh;

    Stage() {
        e.layers().define("FRAGMENTS");
        o = e.create("MONSTER");
        o->setPosition({0.f, 1.f, 0.f});
        auto* f = o->addComponent<engine::render::MeshFilter>();
        mesh = std::make_shared<Mesh>(creature());
        f->mesh = mesh;
        o->addComponent<engine::render::MeshRenderer>()->material =
            std::make_shared<engine::render::Material>();
        o->addComponent<engine::physics::Collider>()->shape = engine::physics::ShapeDesc::capsule(0.7f, 2.6f);
        o->addComponent<MyExplodableV2>()->explodableMeshFilter = f;
    }
};

// Exactly what the routine does for one cut, minus the frame waits between the halves.
void BM_SliceOneCut(benchmark::State& state) {
    Stage s;
    engine::Random& random = s.e.random();
    random.setSeed(11);
    std::int64_t cuts = 0;
    for (auto _ : state) {
        const glm::vec3 p1 = random.insideUnitSphere();
        const glm::vec3 p2 = random.insideUnitSphere();
        const auto plane = MyExploderV2::PlaneFrom(p1, p2, s.o->forward(), s.mesh->bounds().center);
        auto a = MyExploderV2::HalfMesh(*s.mesh);
        auto b = MyExploderV2::HalfMesh(*s.mesh);
        const std::size_t positive =
            MyExploderV2::SplitVertices(s.mesh->positions(), plane, a->editPositions(), b->editPositions());
        benchmark::DoNotOptimize(positive);
        engine::GameObject* h1 = MyExploderV2::MakeHalf(s.o, std::move(a), 3, true);
        engine::GameObject* h2 = MyExploderV2::MakeHalf(s.o, std::move(b), 2, true);
        ++cuts;
        state.PauseTiming();
        s.e.destroy(h1);
        s.e.destroy(h2);
        state.ResumeTiming();
    }
    state.counters["vertices"] = static_cast<double>(s.mesh->vertexCount());
    state.SetItemsProcessed(cuts);
}
BENCHMARK(BM_SliceOneCut)->Unit(benchmark::kMicrosecond);

// The mesh work alone (two copies, the split, normals and bounds of both halves).
void BM_SliceMeshesOnly(benchmark::State& state) {
    const Mesh source = creature();
    engine::Random random(5);
    for (auto _ : state) {
        const auto plane = MyExploderV2::PlaneFrom(random.insideUnitSphere(), random.insideUnitSphere(),
                                                   glm::vec3(0.f, 0.f, 1.f), source.bounds().center);
        Mesh a(source), b(source);
        benchmark::DoNotOptimize(
            MyExploderV2::SplitVertices(source.positions(), plane, a.editPositions(), b.editPositions()));
        for (Mesh* m : {&a, &b}) {
            m->recalculateNormals();
            m->recalculateBounds();
        }
        benchmark::DoNotOptimize(a.bounds());
        benchmark::DoNotOptimize(b.bounds());
    }
}
BENCHMARK(BM_SliceMeshesOnly)->Unit(benchmark::kMicrosecond);

} // namespace
