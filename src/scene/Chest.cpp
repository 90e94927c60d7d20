// The bonus chest dropped every fifteenth wave: a wooden chest with gold bands, lock and corners. It is
// dropped from above the field and falls onto it.
#include "engine/physics/Components.h"
#include "game/flow/GameController.h"
#include "scene/SceneBuild.h"

#include <glm/gtc/matrix_transform.hpp>

namespace scene {

using namespace engine;

namespace {
constexpr glm::vec4 kWoodDark{0.40f, 0.26f, 0.15f, 1.f};
glm::mat4 at(float x, float y, float z) {
    return glm::translate(glm::mat4(1.f), {x, y, z});
}
} // namespace

void buildChest(SceneBuild& b) {
    GameObject* chest = b.engine.createTemplate("CHEST");
    // A layer of its own: stopped monsters still block it, but no longer look at the base it shared before.
    chest->setLayer(b.engine.layers().define("CHEST"));
    // Centred on the object, 2.2 x 1.6 x 1.5: a box body and a rounded lid, drawn as one mesh.
    const glm::vec3 size{2.2f, 1.f, 1.5f};
    render::Mesh m = render::makeBox(size, palette::kWood);
    render::append(m, render::makeBox({2.24f, 0.08f, 1.54f}, kWoodDark), at(0, -0.46f, 0));
    // the lid: half of an eight-sided drum lying along X
    render::Mesh lid = render::makeCylinder(0.75f, 0.75f, 2.2f, 8, palette::kWood);
    render::append(m, lid,
                   glm::scale(glm::rotate(at(0, 0.5f, 0), glm::radians(90.f), {0, 0, 1}), {0.6f, 1.f, 1.f}));
    // gold bands over body and lid, the lock plate and the corner caps
    for (float x : {-0.75f, 0.f, 0.75f}) {
        render::append(m, render::makeBox({0.14f, 1.04f, 1.56f}, palette::kGold), at(x, 0, 0));
        render::Mesh band = render::makeCylinder(0.78f, 0.78f, 0.14f, 8, palette::kGold);
        render::append(
            m, band,
            glm::scale(glm::rotate(at(x, 0.5f, 0), glm::radians(90.f), {0, 0, 1}), {0.6f, 1.f, 1.f}));
    }
    render::append(m, render::makeBox({0.36f, 0.42f, 0.1f}, palette::kGold), at(0, 0.42f, 0.8f));
    render::append(m, render::makeBox({0.12f, 0.14f, 0.12f}, palette::kMetal), at(0, 0.36f, 0.86f));
    for (float x : {-1.08f, 1.08f})
        for (float z : {-0.73f, 0.73f})
            render::append(m, render::makeBox({0.14f, 1.04f, 0.14f}, palette::kGold), at(x, 0, z));
    // Lift the whole chest so its bottom sits at the object's origin.
    render::Mesh lifted;
    render::append(lifted, m, at(0, 0.5f, 0));
    b.meshObject("CHEST_BOX", chest, std::move(lifted), b.material(glm::vec4(1.f)));

    auto* cc = chest->addComponent<physics::Collider>();
    cc->shape = physics::ShapeDesc::box({1.12f, 0.72f, 0.78f}).at({0.f, 0.72f, 0.f});
    auto* rb = chest->addComponent<physics::Rigidbody>();
    rb->mass = 20.f;
    rb->angularDrag = 0.5f;
    b.controller->_chestPrefab = chest;
}

} // namespace scene
