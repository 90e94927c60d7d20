// The bonus chest dropped every fifteenth wave.
#include "engine/physics/Components.h"
#include "game/flow/GameController.h"
#include "scene/SceneBuild.h"

namespace scene {

using namespace engine;

void buildChest(SceneBuild& b) {
    GameObject* chest = b.engine.createTemplate("CHEST");
    b.meshObject("CHEST_BOX", chest, render::makeBox({2.f, 1.4f, 1.4f}, palette::kWood), b.material(glm::vec4(1.f)));
    auto* cc = chest->addComponent<physics::Collider>();
    cc->shape = physics::ShapeDesc::box({1.f, 0.7f, 0.7f});
    b.controller->_chestPrefab = chest;
}

} // namespace scene
