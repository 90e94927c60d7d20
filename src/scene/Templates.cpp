// Templates the game copies at run time: projectile, explosion effect, gold coin, floating indicators and the
// target marker.
#include "engine/audio/AudioSource.h"
#include "engine/physics/Components.h"
#include "game/combat/Projectile.h"
#include "game/flow/GameController.h"
#include "game/presentation/AutoDestroy.h"
#include "game/presentation/AutoFaceMainCamera.h"
#include "game/presentation/AutoRandomFlip.h"
#include "game/presentation/AutoScale.h"
#include "game/presentation/AutoUpOverhead.h"
#include "game/presentation/GOLD_COIN_COUNTER.h"
#include "scene/GameClips.h"
#include "scene/ReadableText.h"
#include "scene/SceneBuild.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace scene {

using namespace engine;
using namespace COM::HALVORIN::QV;

namespace {

std::shared_ptr<render::Texture> tex(render::Image img) {
    return std::make_shared<render::Texture>(std::move(img));
}

std::shared_ptr<const audio::Clip> clip(Engine& e, std::string_view name) {
    auto* library = e.service<audio::ClipLibrary>();
    return library ? library->find(name) : nullptr;
}

// The marker: a bold ring round a faint disc, with a dot in the middle and four short ticks, so the landing
// point reads at a glance even far out on the field.
render::Image markerImage(const glm::vec4& colour) {
    constexpr int size = 128;
    render::Image img(size, size);
    const float c = (size - 1) * 0.5f;
    const glm::vec4 faint(glm::vec3(colour), colour.a * 0.22f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) - c) / c, dy = (static_cast<float>(y) - c) / c;
            const float r = std::sqrt(dx * dx + dy * dy);
            const bool ring = r > 0.7f && r < 0.96f;
            const bool dot = r < 0.17f;
            const bool tick = (std::abs(dx) < 0.06f || std::abs(dy) < 0.06f) && r > 0.34f && r < 0.56f;
            if (ring || dot || tick)
                img.setPixel(x, y, colour);
            else if (r <= 0.7f)
                img.setPixel(x, y, faint);
        }
    return img;
}

// A floating number: 3D text that rises, turns to the camera and goes away by itself (hidden, when pooled).
// A kill shows its hit and its gold from nearly the same point: the hit number ends there and the gold starts
// there, so the two never print over each other whichever way the camera looks.
GameObject* indicator(SceneBuild& b, const std::string& name, const glm::vec4& colour, bool pooled,
                      render::HAlign side) {
    GameObject* t = b.engine.createTemplate(name);
    auto* tm = t->addComponent<render::TextMesh>();
    tm->color = colour;
    tm->characterSize = 4.f; // digits at least 12 pixels tall on a 480-pixel screen at the far spawn corners
    tm->align = render::TextAlign{side, render::VAlign::Middle};
    auto* up = t->addComponent<AutoUpOverhead>();
    up->_duration = 0.6f;
    up->_additionalRandomDuration = 0.4f;
    t->addComponent<AutoFaceMainCamera>();
    t->addComponent<FanOut>(); // a blast's numbers each get a place of their own
    auto* gone = t->addComponent<AutoDestroy>();
    gone->_destroyAfter = 0.9f;
    gone->_hideOnly = pooled;
    return t;
}

GameObject* buildProjectile(SceneBuild& b, GameObject* explosion) {
    GameObject* projectile = b.engine.createTemplate("PROJECTILE");
    projectile->setLayer(b.projectileLayer);
    b.meshObject("PROJECTILE_BALL", projectile,
                 render::makeSphere(0.45f, 2, glm::vec4(0.16f, 0.17f, 0.2f, 1.f)),
                 b.material(glm::vec4(1.f)));
    // A faint hot shell keeps the ball visible against the dark field.
    GameObject* shell =
        b.meshObject("PROJECTILE_GLOW", projectile, render::makeSphere(0.6f, 2, glm::vec4(1.f)),
                     b.material(glm::vec4(1.f, 0.55f, 0.18f, 0.45f), render::Shading::AdditiveGlow));
    shell->getComponent<render::MeshRenderer>()->castShadows = false;
    auto* rb = projectile->addComponent<physics::Rigidbody>();
    rb->mass = 2.f;
    rb->continuous = true;
    rb->angularDrag = 0.f;
    // A trigger: the ball reports what it touches with its flight velocity intact instead of bouncing off.
    auto* col = projectile->addComponent<physics::Collider>();
    col->shape = physics::ShapeDesc::sphere(0.45f);
    col->isTrigger = true;
    auto* trail = projectile->addComponent<render::TrailRenderer>();
    trail->time = 0.45f;
    trail->startWidth = 0.55f;
    trail->endWidth = 0.f;
    trail->startColor = {1.f, 0.85f, 0.5f, 0.85f};
    trail->endColor = {0.9f, 0.4f, 0.15f, 0.f};
    trail->minVertexDistance = 0.25f;
    auto* source = projectile->addComponent<audio::AudioSource>();
    source->pitchJitter = 0.06f;
    auto* p = projectile->addComponent<Projectile>();
    p->_explosionPrefab = explosion;
    p->_fireStartSFX = clip(b.engine, clips::kCannonFire);
    return projectile;
}

GameObject* buildExplosion(SceneBuild& b) {
    Engine& e = b.engine;
    GameObject* explosion = e.createTemplate("EXPLOSION");
    // Sparks: hot, fast and short.
    auto* sparks = explosion->addComponent<render::ParticleBurst>();
    sparks->count = 46;
    sparks->lifetime = 0.7f;
    sparks->speedMin = 3.f;
    sparks->speedMax = 10.f;
    sparks->sizeStart = 0.9f;
    sparks->sizeEnd = 0.25f;
    sparks->colorStart = {1.f, 0.85f, 0.4f, 1.f};
    sparks->colorEnd = {0.95f, 0.3f, 0.08f, 0.f};
    sparks->gravity = -6.f;
    sparks->additive = true;
    auto* shrink = explosion->addComponent<AutoScale>();
    shrink->scaleUp = false;
    shrink->duration = 0.35f;
    explosion->addComponent<AutoDestroy>()->_destroyAfter = 1.4f;
    auto* boom = explosion->addComponent<audio::AudioSource>();
    boom->clip = clip(e, clips::kExplosion);
    boom->pitchJitter = 0.1f;

    // The fireball flash.
    GameObject* flash =
        b.meshObject("EXPLOSION_FLASH", explosion, render::makeSphere(1.8f, 2, glm::vec4(1.f)),
                     b.material(glm::vec4(1.f, 0.5f, 0.12f, 0.7f), render::Shading::AdditiveGlow));
    flash->getComponent<render::MeshRenderer>()->castShadows = false;
    flash->addComponent<AutoScale>()->duration = 0.12f;
    flash->addComponent<AutoDestroy>()->_destroyAfter = 0.22f;

    // The shock ring on the ground: its outer edge is the quad's edge, one unit out at scale 1, so the shot
    // can size it to the blast's real reach.
    auto ringMat = b.material(glm::vec4(1.f, 0.8f, 0.45f, 0.8f), render::Shading::TransparentUnlit);
    ringMat->mainTexture = tex(render::ringImage(128, 0.8f, 1.f, glm::vec4(1.f)));
    ringMat->cull = false;
    GameObject* ring = b.meshObject(std::string(Projectile::kBlastRingName), explosion,
                                    render::makePlane({2.f, 2.f}), ringMat, {0.f, 0.15f, 0.f});
    ring->getComponent<render::MeshRenderer>()->castShadows = false;
    ring->addComponent<AutoScale>()->duration = 0.3f;
    ring->addComponent<AutoDestroy>()->_destroyAfter = 0.4f;

    // Smoke: slow, dark, rising.
    GameObject* smoke = e.create("EXPLOSION_SMOKE", explosion);
    auto* puff = smoke->addComponent<render::ParticleBurst>();
    puff->count = 18;
    puff->lifetime = 1.3f;
    puff->speedMin = 1.f;
    puff->speedMax = 3.5f;
    puff->sizeStart = 1.4f;
    puff->sizeEnd = 3.2f;
    puff->colorStart = {0.3f, 0.27f, 0.25f, 0.8f};
    puff->colorEnd = {0.55f, 0.55f, 0.55f, 0.f};
    puff->gravity = 1.2f;
    return explosion;
}

// A shot without a blast still shows where it landed: a small puff of dust, no flash, no ring.
GameObject* buildDustPuff(SceneBuild& b) {
    GameObject* dust = b.engine.createTemplate("DUST_PUFF");
    auto* puff = dust->addComponent<render::ParticleBurst>();
    puff->count = 12;
    puff->lifetime = 0.7f;
    puff->speedMin = 0.6f;
    puff->speedMax = 2.2f;
    puff->sizeStart = 0.5f;
    puff->sizeEnd = 1.4f;
    puff->colorStart = {0.62f, 0.52f, 0.38f, 0.85f};
    puff->colorEnd = {0.70f, 0.64f, 0.55f, 0.f};
    puff->gravity = 0.6f;
    dust->addComponent<AutoDestroy>()->_destroyAfter = 0.8f;
    return dust;
}

GameObject* buildCoin(SceneBuild& b) {
    Engine& e = b.engine;
    // Coins fall on the ground and on the base but never block shots, monsters, fragments, a chest or each
    // other: they are only to look at, so where they bounce never changes the game.
    const int coins = e.layers().define("COINS");
    if (auto* physics = e.service<physics::PhysicsSystem>()) {
        for (const char* other : {"COINS", "MONSTERS", "PROJECTILES", "FRAGMENTS", "CHEST"})
            physics->setLayersCollide("COINS", other, false);
    }
    GameObject* coin = e.createTemplate("GOLD_COIN");
    coin->setLayer(coins);
    render::Mesh face = render::makeCylinder(0.5f, 0.5f, 0.1f, 12, palette::kGold);
    render::append(face, render::makeCylinder(0.36f, 0.36f, 0.12f, 12, glm::vec4(1.f, 0.9f, 0.5f, 1.f)));
    // Standing on its edge reads as a coin from the camera; the spin shows both faces. Unlit: gold stays gold
    // in the shadows.
    GameObject* mesh =
        b.meshObject("GOLD_COIN_MESH", coin, std::move(face),
                     b.material(glm::vec4(1.f), render::Shading::Unlit), glm::vec3(0.f), {90.f, 0.f, 0.f});
    mesh->getComponent<render::MeshRenderer>()->castShadows = false;
    auto* rb = coin->addComponent<physics::Rigidbody>();
    rb->mass = 1.f;
    rb->angularDrag = 0.2f;
    auto* col = coin->addComponent<physics::Collider>();
    col->shape = physics::ShapeDesc::box({0.5f, 0.5f, 0.06f});
    col->restitution = 0.3f;
    coin->addComponent<GOLD_COIN_COUNTER>();
    coin->addComponent<AutoRandomFlip>();
    auto* gone = coin->addComponent<AutoDestroy>();
    gone->_destroyAfter = 1.6f;
    gone->_hideOnly = true;
    return coin;
}

} // namespace

void buildTemplates(SceneBuild& b) {
    Engine& e = b.engine;
    GameController* c = b.controller;

    GameObject* explosion = buildExplosion(b);
    c->_explosionPrefab = explosion;
    c->_projectileObjectPrefab = buildProjectile(b, explosion);
    c->_projectileObjectPrefab->getComponent<Projectile>()->_dustPrefab = buildDustPuff(b);
    c->_goldCoinPrefab = buildCoin(b);

    c->_hitDamageIndicatorPrefab =
        indicator(b, "HIT_INDICATOR", glm::vec4(1.f, 0.32f, 0.26f, 1.f), true, render::HAlign::Right);
    c->_bonusGoldIndicatorPrefab = indicator(b, "GOLD_INDICATOR", palette::kGold, true, render::HAlign::Left);
    c->_bonusHPIndicatorPrefab =
        indicator(b, "BONUS_HP_INDICATOR", glm::vec4(0.45f, 1.f, 0.45f, 1.f), false, render::HAlign::Left);

    c->_canFireTargetTexture = tex(markerImage(glm::vec4(1.f, 0.93f, 0.35f, 1.f)));
    c->_noFireTargetTexture = tex(markerImage(glm::vec4(1.f, 0.28f, 0.22f, 1.f)));
    GameObject* marker = e.createTemplate("TARGET");
    auto mat = b.material(glm::vec4(1.f), render::Shading::TransparentUnlit);
    mat->mainTexture = c->_canFireTargetTexture;
    mat->cull = false;
    // The quad is drawn by the marker object itself: the reload's end gives the marker's own renderer the
    // can-fire look.
    marker->addComponent<render::MeshFilter>()->mesh =
        std::make_shared<render::Mesh>(render::makePlane({4.5f, 4.5f}, glm::vec4(1.f)));
    auto* quad = marker->addComponent<render::MeshRenderer>();
    quad->material = mat;
    quad->castShadows = false;
    c->_targetObjectPrefab = marker;
}

} // namespace scene
