// The eleven monster templates, in MONSTER_TYPES order.
#include "engine/physics/Components.h"
#include "game/flow/GameController.h"
#include "scene/SceneBuild.h"

namespace scene {

using namespace engine;

void buildMonsters(SceneBuild& b) {
    static const char* names[] = {"MONSTER_01",       "MONSTER_02",         "MONSTER_03",        "MONSTER_04",
                                  "MONSTER_05",       "MONSTER_06",         "MONSTER_01_GRUNT",  "MONSTER_02_WARRIOR",
                                  "MONSTER_03_ARCHER", "MONSTER_04_MAGE",   "MONSTER_05_KING"};
    for (const char* n : names) {
        GameObject* t = b.engine.createTemplate(n);
        t->setLayer(b.monsterLayer);
        b.meshObject(std::string(n) + "_BODY", t, render::makeCapsule(0.7f, 2.2f, 8, 2, glm::vec4(0.6f, 0.3f, 0.5f, 1)),
                     b.material(glm::vec4(1.f)), {0.f, 1.1f, 0.f});
        auto* col = t->addComponent<physics::Collider>();
        col->shape = physics::ShapeDesc::capsule(0.7f, 2.2f).at({0.f, 1.1f, 0.f});
        b.controller->_monsterPrefabs.emplace_back(t);
    }
}

} // namespace scene
