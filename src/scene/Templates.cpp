// Templates the game copies at run time: projectile, explosion effect, gold coin, floating indicators, target
// marker and chest.
#include "engine/audio/AudioSource.h"
#include "engine/physics/Components.h"
#include "game/flow/GameController.h"
#include "scene/SceneBuild.h"

namespace scene {

using namespace engine;
using namespace COM::HALVORIN::QV;

namespace {
std::shared_ptr<render::Texture> tex(render::Image img) { return std::make_shared<render::Texture>(std::move(img)); }

GameObject* indicator(SceneBuild& b, const std::string& name, const glm::vec4& colour) {
    GameObject* t = b.engine.createTemplate(name);
    auto* tm = t->addComponent<render::TextMesh>();
    tm->color = colour;
    tm->characterSize = 1.6f;
    return t;
}
} // namespace

void buildTemplates(SceneBuild& b) {
    Engine& e = b.engine;
    GameController* c = b.controller;

    GameObject* projectile = e.createTemplate("PROJECTILE");
    projectile->setLayer(b.projectileLayer);
    GameObject* ball = b.meshObject("PROJECTILE_BALL", projectile, render::makeSphere(0.45f, 1, palette::kMetal),
                                    b.material(glm::vec4(1.f)));
    (void)ball;
    auto* rb = projectile->addComponent<physics::Rigidbody>();
    rb->mass = 2.f;
    rb->continuous = true;
    auto* col = projectile->addComponent<physics::Collider>();
    col->shape = physics::ShapeDesc::sphere(0.45f);
    projectile->addComponent<render::TrailRenderer>();
    projectile->addComponent<audio::AudioSource>();
    c->_projectileObjectPrefab = projectile;

    GameObject* explosion = e.createTemplate("EXPLOSION");
    explosion->addComponent<render::ParticleBurst>();
    c->_explosionPrefab = explosion;

    GameObject* coin = e.createTemplate("GOLD_COIN");
    b.meshObject("GOLD_COIN_MESH", coin, render::makeCylinder(0.35f, 0.35f, 0.08f, 10, palette::kGold),
                 b.material(glm::vec4(1.f)));
    c->_goldCoinPrefab = coin;

    c->_hitDamageIndicatorPrefab = indicator(b, "HIT_INDICATOR", glm::vec4(1.f, 0.3f, 0.25f, 1.f));
    c->_bonusGoldIndicatorPrefab = indicator(b, "GOLD_INDICATOR", palette::kGold);
    c->_bonusHPIndicatorPrefab = indicator(b, "BONUS_HP_INDICATOR", glm::vec4(0.4f, 1.f, 0.4f, 1.f));

    c->_canFireTargetTexture = tex(render::ringImage(128, 0.55f, 0.95f, glm::vec4(0.35f, 1.f, 0.45f, 0.95f)));
    c->_noFireTargetTexture = tex(render::ringImage(128, 0.55f, 0.95f, glm::vec4(1.f, 0.3f, 0.25f, 0.95f)));
    GameObject* marker = e.createTemplate("TARGET");
    auto mat = b.material(glm::vec4(1.f), render::Shading::TransparentUnlit);
    mat->mainTexture = c->_canFireTargetTexture;
    mat->cull = false;
    b.meshObject("TARGET_QUAD", marker, render::makePlane({3.f, 3.f}, glm::vec4(1.f)), mat);
    c->_targetObjectPrefab = marker;

}

} // namespace scene
