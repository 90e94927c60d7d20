/*
 * Points the cannon at a target and pulses its glow. TargetTo splits the aim in two: yaw goes to
 * the turret, launch angle to the barrel. Separately, start reads the glow from the material and
 * update moves it between its limits in timed steps.
 */
#include "game/combat/CannonController.h"

#include "engine/core/Math.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace COM::HALVORIN::QV {

float CannonController::YawTowards(glm::vec3 p, glm::vec3 t) {
    const glm::vec3 d(t.x - p.x, 0.f, t.z - p.z);
    const float len = glm::length(d);
    // Directly above or below there is no horizontal direction, and dividing by len would give
    // NaN.
    if (len < 1e-6f) return 0.f;
    const float c = std::clamp(d.z / len, -1.f, 1.f);
    const float angle = glm::degrees(std::acos(c));
    // acos only yields 0 to 180 degrees, so the side comes from X: a target at +3 X, +3 Z gives
    // 45, one at -3 X, +3 Z gives -45.
    return t.x > p.x ? angle : -angle;
}

void CannonController::TargetTo(glm::vec3 _target, float _angle) {
    const float yaw = YawTowards(gameObject()->position(), _target);
    if (engine::GameObject* c = cannon.get())
        c->setLocalRotation(engine::math::angleAxis(yaw, {0.f, 1.f, 0.f}));
    if (engine::GameObject* barrel = cannonBarrel.get()) {
        barrel->setLocalRotation(engine::math::angleAxis(_angle, {1.f, 0.f, 0.f}));
        barrel->setLocalPosition({barrel->localPosition().x, 0.74f, 0.74f});
    }
}

glm::vec3 CannonController::GetStartProjectilePosition() const {
    const engine::GameObject* s = startProjectile.get();
    return s ? s->position() : gameObject()->position();
}

void CannonController::start() {
    if (animateGlow && glowMaterial) {
        currentGlowPower = glowMaterial->getFloat(engine::render::Material::kGlowPower);
        currentAnimatedDirection = false;
    }
}

void CannonController::update() {
    if (!animateGlow || !glowMaterial) return;
    const float dt = engine().time().deltaTime;
    if (animatedGlowTimeDelayStep > 0.f) {
        animatedGlowTimeDelayStep -= dt;
        return;
    }
    animatedGlowTimeDelayStep = 0.2f;
    // Counts the delay plus this frame as elapsed time: with the default limits and duration, a
    // 0.02 s frame gives 1 * 0.22 / 5 = 0.044.
    const float step = (maxGlowPower - minGlowPower) * (dt + 0.2f) / animateGlowDuration;
    if (!currentAnimatedDirection) {
        currentGlowPower += step;
        if (currentGlowPower >= maxGlowPower) currentAnimatedDirection = true;
    } else {
        currentGlowPower -= step;
        if (currentGlowPower <= minGlowPower) currentAnimatedDirection = false;
    }
    glowMaterial->setFloat(engine::render::Material::kGlowPower, currentGlowPower);
    glowMaterial->glowPower = currentGlowPower;
}

} // namespace COM::HALVORIN::QV
