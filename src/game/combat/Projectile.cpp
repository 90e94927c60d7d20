/*
 * Launches a shot on a ballistic arc, ends it at its first relevant contact and tells its
 * subscribers what it touched. The owner fills in the target, angle and blast data and then calls
 * Fire, which either gives the body its velocity or destroys the shot when no angle works. Physics
 * moves it from there: update removes it once it has fallen too low, while onContact switches off
 * the colliders, shows the effect, arranges the disposal and raises the events. IDs come from a
 * counter shared by all projectiles and are handed out in start.
 */
#include "game/combat/Projectile.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/physics/Components.h"
#include "engine/render/Components.h"
#include "game/combat/CannonController.h"
#include "game/destruction/MyExploderV2.h"
#include "game/flow/GameController.h"
#include "game/presentation/LOW_FPS_INDICATOR.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>
#include <numbers>
#include <vector>

namespace COM::HALVORIN::QV {

int Projectile::projectileIDCount = 0;

namespace {
bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}
bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

// Solves d tan(angle) + h = g d^2 / (2 v^2 cos^2(angle)) for the speed v, where h is the height of
// p above t. For a target 10 away at equal height, 45 degrees and g = 10, the denominator is 10,
// the root of 50 is 7.07 and v comes to 10: 7.07 upwards and 7.07 forwards.
std::optional<glm::vec3> Projectile::LaunchVelocity(glm::vec3 p, glm::vec3 t, int angleDegrees, float g) {
    const float d = glm::length(glm::vec3(t.x, 0.f, t.z) - glm::vec3(p.x, 0.f, p.z));
    const float h = p.y - t.y;
    const float theta = static_cast<float>(angleDegrees) * std::numbers::pi_v<float> / 180.f;
    const float denominator = d * std::tan(theta) + h;
    // Written as a negation so that a NaN, which compares false with everything, is refused as
    // well.
    if (!(denominator > 0.f)) return std::nullopt;
    const float v = (1.f / std::cos(theta)) * std::sqrt((0.5f * g * d * d) / denominator);
    if (!std::isfinite(v)) return std::nullopt;
    // The arc is first laid out with z as forward and no sideways part, then turned about the
    // vertical axis towards the target.
    const glm::vec3 local(0.f, v * std::sin(theta), v * std::cos(theta));
    const float yaw = CannonController::YawTowards(p, t);
    const glm::vec3 world = engine::math::angleAxis(yaw, {0.f, 1.f, 0.f}) * local;
    if (!finite(world)) return std::nullopt;
    return world;
}

// Tries whole degrees upwards from the given angle, so the flattest one that works wins. With a
// target 10 away and 15 higher the tangent must exceed 1.5: a start at 45 ends at 57, since tan 56
// is 1.48 and tan 57 is 1.54. A start above kMaxLaunchAngle finds nothing.
std::optional<int> Projectile::ReachableAngle(glm::vec3 p, glm::vec3 t, int angleDegrees, float g) {
    if (!finite(p) || !finite(t) || !std::isfinite(g)) return std::nullopt;
    for (int a = angleDegrees; a <= kMaxLaunchAngle; ++a)
        if (LaunchVelocity(p, t, a, g)) return a;
    return std::nullopt;
}

// A radius of 8 gives (8 - 5) * 5 / 3 = 5, which the caller adds to the prefab's scale rather than
// multiplying by it.
float Projectile::EffectGrowth(float radius) {
    return radius > 5.f ? (radius - 5.f) * 5.f / 3.f : 0.f;
}

// The ring inherits its parent's scale, so that is divided out; the effect must therefore have its
// final scale before this runs. At radius 8 an effect grown from 1 to 6 gets a ring scale of 8 / 6
// = 1.33. Only the parent's x is read, so x and z are taken to be equal.
void Projectile::FitBlastRing(engine::GameObject& effect, float radius) {
    for (engine::GameObject* child : effect.children())
        if (child->name() == kBlastRingName) {
            const float parentScale = effect.localScale().x;
            const float s = parentScale > 0.f ? radius / parentScale : 0.f;
            child->setLocalScale(glm::vec3(s, 1.f, s));
        }
}

void Projectile::start() {
    engine::GameObject* o = gameObject();
    if (contains(o->name(), "PROJECTILE"))
        if (auto* trail = o->getComponent<engine::render::TrailRenderer>()) trail->Clear();
    // Incremented before use: the first projectile gets ID 1, and 0 is never handed out by the
    // first step.
    ++projectileIDCount;
    _info.projectileID = projectileIDCount;
}

void Projectile::Fire() {
    engine::GameObject* o = gameObject();
    auto* physics = engine().service<engine::physics::PhysicsSystem>();
    // Only the length of gravity is used; the arc assumes that it pulls straight down.
    const float g = physics ? glm::length(physics->world().gravity()) : 9.81f;
    const glm::vec3 p = o->position();
    // An angle too shallow for a target above the muzzle has no real speed (the root of a negative number):
    // the shot goes up steeper instead. When no angle reaches, nothing is launched and the shot is dropped.
    const std::optional<int> angle = ReachableAngle(p, target, initialAngle, g);
    if (!angle) {
        engine::log::warn("projectile: no launch reaches ({}, {}, {}); the shot is dropped", target.x,
                          target.y, target.z);
        engine().destroy(o);
        return;
    }
    initialAngle = *angle;
    // ReachableAngle accepted this angle with the same arguments, so a value is certain to be
    // there.
    const glm::vec3 velocity = *LaunchVelocity(p, target, initialAngle, g);
    if (auto* rb = o->getComponent<engine::physics::Rigidbody>()) {
        rb->setKinematic(false);
        rb->setVelocity(velocity);
        engine::Random& r = engine().random();
        // Three separate statements fix the order of the draws; as constructor arguments their
        // order would be left to the compiler, and the same seed could give another spin.
        const int a = r.range(45, 75);
        const int b = r.range(45, 75);
        const int c = r.range(45, 75);
        rb->setAngularVelocity(
            glm::vec3(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)) / 100.f);
    }
    if (!_audioSource) _audioSource = o->getComponent<engine::audio::AudioSource>();
    if (auto* source = _audioSource.get()) {
        source->clip = _fireStartSFX;
        source->Play();
    }
}

void Projectile::Remove() {
    engine().destroy(gameObject());
}

void Projectile::update() {
    engine::GameObject* o = gameObject();
    // The pending check keeps a shot already on its way out from being destroyed again on later
    // frames.
    if (o->position().y < kKillHeight && !o->isPendingDestroy()) engine().destroy(o);
}

void Projectile::onContact(const engine::Contact& c) {
    if (c.phase != engine::Contact::Phase::Enter || !c.other) return;
    // 1. only while a game runs
    if (GameController::_gameState != GAME_STATES::STARTED) return;
    // 2. only monsters, the terrain and chests count
    const std::string& other = c.other->name();
    const bool monster = contains(other, "MONSTER");
    const bool terrain = contains(other, "TERRAIN");
    const bool chest = contains(other, "CHEST");
    if (!monster && !terrain && !chest) return;
    engine::GameObject* self = gameObject();
    // 3. the impact velocity
    auto* rb = self->getComponent<engine::physics::Rigidbody>();
    // Read before the colliders go and the disposal begins, because both the break-up and the
    // listeners need the speed at impact.
    const glm::vec3 velocity = rb ? rb->velocity() : glm::vec3(0.f);
    // 4.
    if (!contains(self->name(), "PROJECTILE")) return;
    // 5. no further contacts: switched off now (destruction itself waits for the end of the frame)
    std::vector<engine::physics::Collider*> colliders;
    self->getComponents(colliders);
    for (auto* col : colliders) {
        col->setEnabled(false);
        engine().destroy(col);
    }
    // 6. the explosion effect, larger for blasts beyond 5
    const float radius = _info.explosionRadius;
    if (radius > 0.f)
        if (engine::GameObject* prefab = _explosionPrefab.get()) {
            // The effect keeps the prefab's own rotation, since the projectile is tumbling when it
            // lands.
            engine::GameObject* fx = engine().instantiate(prefab, self->position(), prefab->rotation());
            const float k = EffectGrowth(radius);
            fx->setLocalScale(prefab->localScale() + glm::vec3(k));
            FitBlastRing(*fx, radius);
            // The effect carries its own bang.
            if (auto* bang = fx->getComponent<engine::audio::AudioSource>()) bang->Play();
        }
    // A shot without a blast marks its landing with a little dust.
    if (radius == 0.f && terrain)
        if (engine::GameObject* dust = _dustPrefab.get())
            engine().instantiate(dust, self->position(), dust->rotation());
    // 7. disposal: shots that land on the ground (or carry no blast) break apart, others simply vanish
    if (terrain || radius == 0.f) {
        // With the break-up turned off the shot just lies there for half a second and is then
        // removed.
        if (LOW_FPS_INDICATOR::isTurnedOffExplode)
            invoke(&Projectile::Remove, 0.5f);
        else
            startRoutine(MyExploderV2::Explode(engine::Ref<engine::GameObject>(self), velocity,
                                               EXPLODE_TYPES::SLICE_USING_PLANE, 0.f, true),
                         "Explode");
    } else if (radius > 0.f) {
        // The short delay also keeps the object alive for the report below, which still reads its
        // position.
        invoke(&Projectile::Remove, 0.15f);
    }
    // 8.
    if (ExplodeAt.empty()) return;
    // 9. report
    const engine::Ref<engine::GameObject> touched(c.other);
    // A monster is passed along as the object touched, whereas terrain is reported with an empty
    // reference. A chest raises HitChest alone, and only if ExplodeAt has a subscriber too,
    // because of the return above.
    if (monster) {
        ExplodeAt.raise(self->position(), _info, touched, velocity);
    } else if (chest) {
        if (!HitChest.empty()) HitChest.raise(touched);
    } else {
        ExplodeAt.raise(self->position(), _info, engine::Ref<engine::GameObject>(), velocity);
    }
}

} // namespace COM::HALVORIN::QV
