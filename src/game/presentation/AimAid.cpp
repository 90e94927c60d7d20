/*
 * Turns the controller's aiming state into dot, ring and pin placement, frame by frame. update()
 * reads the marker, cannon, angle and blast radius from GameController, has ArcPoints() fill a
 * reused buffer and moves the dots onto it; when a needed object is missing or aiming has stopped
 * it calls hide() instead. ArcPoints() gets both angle and velocity from Projectile, so the drawn
 * path follows that class's ballistics.
 */
#include "game/presentation/AimAid.h"

#include "engine/physics/Components.h"
#include "engine/platform/Settings.h"
#include "game/combat/CannonController.h"
#include "game/combat/Projectile.h"
#include "game/flow/GameController.h"

#include <glm/geometric.hpp>

namespace COM::HALVORIN::QV {

bool AimAid::enabled = true;

std::vector<glm::vec3> AimAid::ArcPoints(glm::vec3 muzzle, glm::vec3 target, int angleDegrees, float gravity,
                                         int count) {
    std::vector<glm::vec3> points;
    ArcPoints(muzzle, target, angleDegrees, gravity, count, points);
    return points;
}

void AimAid::ArcPoints(glm::vec3 muzzle, glm::vec3 target, int angleDegrees, float gravity, int count,
                       std::vector<glm::vec3>& points) {
    points.clear();
    const auto angle = Projectile::ReachableAngle(muzzle, target, angleDegrees, gravity);
    // The list is already cleared, so each early return leaves it empty and the caller shows no
    // dots.
    if (!angle || count <= 0) return;
    const auto v = Projectile::LaunchVelocity(muzzle, target, *angle, gravity);
    if (!v) return;
    const float across = glm::length(glm::vec2(v->x, v->z));
    const float d = glm::length(glm::vec2(target.x - muzzle.x, target.z - muzzle.z));
    // A vertical shot has no horizontal speed to divide by; written this way round, the test also
    // rejects NaN.
    if (!(across > 0.f)) return;
    // Gravity acts only on y, so horizontal speed is constant and distance over speed gives the
    // flight time.
    const float flight = d / across;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        // Dividing by count + 1 leaves out both ends: four dots stand at 1/5, 2/5, 3/5 and 4/5 of
        // the flight.
        const float t = flight * static_cast<float>(i) / static_cast<float>(count + 1);
        points.push_back(muzzle + *v * t + glm::vec3(0.f, -0.5f * gravity * t * t, 0.f));
    }
}

void AimAid::start() {
    // The switch is static, so this sets it for all instances.
    if (GameController* c = controller.get())
        if (c->services.settings) enabled = c->services.settings->flag(kSettingKey, true);
    hide();
}

void AimAid::hide() {
    for (auto& d : dots)
        if (auto* o = d.get()) o->setActive(false);
    if (auto* o = ring.get()) o->setActive(false);
    if (auto* o = pin.get()) o->setActive(false);
}

void AimAid::update() {
    GameController* c = controller.get();
    engine::GameObject* marker = c ? c->_targetObject.get() : nullptr;
    CannonController* cannon = c ? c->_cannonController.get() : nullptr;
    if (!enabled || !c || !marker || !cannon || !c->_isTargeting || !marker->activeInHierarchy() ||
        GameController::_gameState != GAME_STATES::STARTED) {
        hide();
        return;
    }
    const glm::vec3 target = marker->position();
    auto* physics = engine().service<engine::physics::PhysicsSystem>();
    // ArcPoints() subtracts gravity along y, so it needs the positive magnitude and not the
    // vector.
    const float g = physics ? glm::length(physics->world().gravity()) : 9.81f;
    ArcPoints(cannon->GetStartProjectilePosition(), target, c->_currentRandomProjectileAngle, g,
              static_cast<int>(dots.size()), points_);
    const auto& points = points_;
    for (std::size_t i = 0; i < dots.size(); ++i)
        if (auto* o = dots[i].get()) {
            // Dots without a point are switched off. For an unreachable target that is all of
            // them, while the ring or pin still marks the spot.
            o->setActive(i < points.size());
            if (i < points.size()) o->setPosition(points[i]);
        }
    const float radius = c->_currentExplosionRadius;
    if (auto* o = ring.get()) {
        o->setActive(radius > 0.f);
        o->setPosition(target + glm::vec3(0.f, 0.05f, 0.f));
        // The mesh reaches one unit at scale 1, so a radius of 3 scales it by 3; y stays 1 to keep
        // it flat.
        o->setLocalScale(glm::vec3(radius, 1.f, radius));
    }
    if (auto* o = pin.get()) {
        o->setActive(radius <= 0.f);
        o->setPosition(target);
    }
}

void AimAid::remap(const engine::Remap& r) {
    r(controller);
    for (auto& d : dots)
        r(d);
    r(ring);
    r(pin);
}

} // namespace COM::HALVORIN::QV
