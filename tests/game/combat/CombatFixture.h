#pragma once
// The game scene with hand-placed test monsters, projectiles and chests, for the combat rules.
#include "support/GameHarness.h"

#include "engine/core/Animation.h"
#include "engine/render/View.h"
#include "game/combat/CannonController.h"
#include "game/combat/Projectile.h"
#include "game/presentation/GOLD_COIN_COUNTER.h"
#include "game/presentation/LOW_FPS_INDICATOR.h"
#include "game/waves/MonsterController.h"

#include <gtest/gtest.h>

#include <vector>

namespace harness {

// A monster whose death shows which way it went: the ordinary death plays "t_die"; a slicing one does not.
inline engine::GameObject* makeMonster(engine::Engine& e, QV::GameController& c, glm::vec3 at, float hp,
                                       int baseScore = 10, int baseGold = 2, const char* name = "MONSTER_T") {
    engine::GameObject* m = e.create(name);
    m->setLayer(e.layers().index("MONSTERS"));
    m->setPosition(at);
    auto* anim = m->addComponent<engine::Animation>();
    for (const char* clip : {"t_die", "t_hit", "t_hit2", "t_walk"}) {
        auto k = std::make_shared<engine::AnimationClip>();
        k->name = clip;
        anim->addClip(k);
    }
    auto* col = m->addComponent<engine::physics::Collider>();
    col->shape = engine::physics::ShapeDesc::capsule(0.6f, 2.f).at({0.f, 1.f, 0.f});
    // The body was built when the collider was added: off and on again takes up the shape.
    col->setEnabled(false);
    col->setEnabled(true);
    auto* mc = m->addComponent<QV::MonsterController>();
    mc->_animationClipPrefix = "t";
    mc->_hitAnimationNamesNoPrefix = {"hit"};
    mc->_info->HP = hp;
    mc->_info->baseScore = baseScore;
    mc->_info->baseGold = baseGold;
    mc->PauseForGuide(); // stands still: the tests place it
    c._allMonsters.emplace_back(m);
    return m;
}

inline QV::MonsterController* controllerOf(engine::GameObject* m) {
    return m->getComponent<QV::MonsterController>();
}

inline bool diedOrdinarily(engine::GameObject* m) {
    auto* a = m->getComponent<engine::Animation>();
    return a && a->currentClip() == "t_die";
}

inline std::vector<engine::GameObject*> activeChildren(engine::GameObject* root) {
    std::vector<engine::GameObject*> out;
    if (root)
        for (auto* ch : root->children())
            if (ch->activeSelf()) out.push_back(ch);
    return out;
}

inline int countNamed(engine::Engine& e, std::string_view name) {
    int n = 0;
    e.forEachObject([&](const engine::GameObject& o) {
        n += !o.isTemplate() && !o.isPendingDestroy() && o.name() == name;
    });
    return n;
}

inline engine::GameObject* findNamed(engine::Engine& e, std::string_view name) {
    engine::GameObject* found = nullptr;
    e.forEachObject([&](const engine::GameObject& o) {
        if (!found && !o.isTemplate() && !o.isPendingDestroy() && o.name() == name)
            found = const_cast<engine::GameObject*>(&o);
    });
    return found;
}

// The scene on its home screen with no monsters; the combat operations are called directly.
class CombatTest : public testing::Test {
protected:
    void SetUp() override {
        h.run(3);
        c = &h.game();
        c->_allMonsters.clear();
        QV::LOW_FPS_INDICATOR::isTurnedOffExplode = false;
        QV::GameController::_MY_LOG = false;
    }
    void TearDown() override {
        QV::LOW_FPS_INDICATOR::isTurnedOffExplode = false;
        QV::GameController::_MY_LOG = false;
    }
    glm::vec3 cannon() const { return c->_cannonController->gameObject()->position(); }
    QV::PROJECTILE_INFO shot(float damage, float radius, int id) const {
        QV::PROJECTILE_INFO p;
        p.damage = damage;
        p.explosionRadius = radius;
        p.projectileID = id;
        return p;
    }
    // The screen point (mouse pixels) of a world point for the main camera.
    glm::vec2 screenOf(glm::vec3 world) {
        auto* cam = c->mainCameraComponent();
        const glm::vec3 s = engine::render::worldToScreen(world, {1280.f, 720.f}, cam->viewMatrix(),
                                                          cam->projectionMatrix({1280.f, 720.f}));
        return {s.x, s.y};
    }

    GameHarness h;
    QV::GameController* c = nullptr;
};

} // namespace harness
