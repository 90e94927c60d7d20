#pragma once
// The cannon: turns its turret towards the target, raises the barrel to the launch angle, pulses its glow.
#include "engine/core/Engine.h"
#include "engine/render/Material.h"

#include <glm/vec3.hpp>

#include <memory>

namespace COM::HALVORIN::QV {

class CannonController : public engine::Cloneable<CannonController, engine::Behaviour> {
public:
    engine::Ref<engine::GameObject> cannon;
    engine::Ref<engine::GameObject> cannonBarrel;
    engine::Ref<engine::GameObject> startProjectile;
    std::shared_ptr<engine::render::Material> glowMaterial;
    bool animateGlow = false;
    float currentGlowPower = 0.f;
    float animateGlowDuration = 5.f;
    float minGlowPower = 0.5f;
    float maxGlowPower = 1.5f;
    bool currentAnimatedDirection = false;
    float animatedGlowTimeDelayStep = 0.2f;

    void TargetTo(glm::vec3 _target, float _angle);
    glm::vec3 GetStartProjectilePosition() const;
    // Signed yaw in degrees from world forward to the horizontal direction p -> t (negative unless t lies at
    // larger X); shared with the projectile's launch.
    static float YawTowards(glm::vec3 p, glm::vec3 t);

    void start() override;
    void update() override;
    void remap(const engine::Remap& r) override {
        r(cannon);
        r(cannonBarrel);
        r(startProjectile);
    }
};

} // namespace COM::HALVORIN::QV
