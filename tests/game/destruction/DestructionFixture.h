#pragma once
// The game's host without its scene, for the destruction effects: explodable boxes, a runner behaviour that
// owns the routines, and a seeded random source so every cut is repeatable.
#include "app/Host.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Components.h"
#include "engine/render/Components.h"
#include "engine/render/MeshBuilders.h"
#include "game/destruction/MyExplodableV2.h"
#include "game/destruction/MyExploderV2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_destruction {

// Owns routines started by tests.
class Runner : public engine::Cloneable<Runner, engine::Behaviour> {};

struct DestructionFixture : ::testing::Test {
    engine::Engine e;
    app::Host host{e};
    engine::physics::PhysicsSystem& physics = host.physics();
    engine::render::RenderSystem& renderSystem = host.renderSystem();
    Runner* runner = nullptr;
    int fragmentsLayer = 0;

    DestructionFixture() {
        fragmentsLayer = e.layers().define("FRAGMENTS");
        engine::processRandom().setSeed(20240611);
        runner = e.create("RUNNER")->addComponent<Runner>();
    }
    ~DestructionFixture() override { e.unloadScene(); }

    // A box drawn by a mesh filter on the root, with a box collider and the given settings.
    engine::GameObject* box(const std::string& name, glm::vec3 size = glm::vec3(2.f),
                            glm::vec3 at = {0.f, 10.f, 0.f}) {
        engine::GameObject* o = e.create(name);
        o->setPosition(at);
        auto* f = o->addComponent<engine::render::MeshFilter>();
        f->mesh = std::make_shared<engine::render::Mesh>(engine::render::makeBox(size));
        o->addComponent<engine::render::MeshRenderer>()->material =
            std::make_shared<engine::render::Material>();
        o->addComponent<engine::physics::Collider>()->shape = engine::physics::ShapeDesc::box(size * 0.5f);
        auto* x = o->addComponent<COM::HALVORIN::QV::MyExplodableV2>();
        x->explodableMeshFilter = f;
        return o;
    }
    static COM::HALVORIN::QV::MyExplodableV2* settings(engine::GameObject* o) {
        return o->getComponent<COM::HALVORIN::QV::MyExplodableV2>();
    }

    void
    explode(engine::GameObject* o, float delay = 0.f, bool collider = true,
            COM::HALVORIN::QV::EXPLODE_TYPES type = COM::HALVORIN::QV::EXPLODE_TYPES::SLICE_USING_PLANE) {
        runner->startRoutine(
            COM::HALVORIN::QV::MyExploderV2::Explode(o, glm::vec3(0.f), type, delay, collider), "Explode");
    }
    void frames(int n, float dt = 1.f / 30.f) {
        for (int i = 0; i < n; ++i)
            e.runFrame(dt);
    }
    // Live objects whose name starts with `prefix`, in creation order.
    std::vector<engine::GameObject*> named(const std::string& prefix) const {
        std::vector<engine::GameObject*> out;
        e.forEachObject([&](const engine::GameObject& o) {
            if (!o.isPendingDestroy() && o.name().rfind(prefix, 0) == 0)
                out.push_back(const_cast<engine::GameObject*>(&o));
        });
        return out;
    }
    std::vector<std::string> names(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto* o : named(prefix))
            out.push_back(o->name());
        std::sort(out.begin(), out.end());
        return out;
    }
    static const engine::render::Mesh& meshOf(engine::GameObject* o) {
        return *o->getComponent<engine::render::MeshFilter>()->mesh;
    }
};

} // namespace testing_destruction
