#pragma once
// One shot: a physical body launched from the muzzle on the ballistic arc that lands on its target, which
// explodes on its first contact with a monster, the terrain or a chest and reports it to the controller.
#include "engine/audio/Clip.h"
#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "game/records/Records.h"

#include <glm/vec3.hpp>

#include <memory>
#include <optional>
#include <string_view>

namespace engine::audio {
class AudioSource;
}

namespace COM::HALVORIN::QV {

class Projectile : public engine::Cloneable<Projectile, engine::Behaviour> {
public:
    glm::vec3 target{0.f};
    int initialAngle = 45;
    PROJECTILE_INFO _info;
    engine::Ref<engine::GameObject> _explosionPrefab;
    std::shared_ptr<const engine::audio::Clip> _fireStartSFX;
    engine::Event<glm::vec3, PROJECTILE_INFO, engine::Ref<engine::GameObject>, glm::vec3> ExplodeAt;
    engine::Event<engine::Ref<engine::GameObject>> HitChest;
    static int projectileIDCount;
    engine::Ref<engine::audio::AudioSource> _audioSource;
    // Shown where a shot without a blast (radius 0) lands on the ground.
    engine::Ref<engine::GameObject> _dustPrefab;
    // The child of the explosion effect drawn on the ground at the blast's reach; its mesh's outer edge lies
    // one unit from its centre at scale 1.
    static constexpr std::string_view kBlastRingName = "EXPLOSION_RING";

    // Below this height a projectile has left the world (it flew off the terrain's edge): it is removed so
    // that nothing accumulates.
    static constexpr float kKillHeight = -40.f;
    // The steepest launch angle tried when the drawn one cannot reach the target.
    static constexpr int kMaxLaunchAngle = 89;

    void Fire();
    void Remove();

    // The launch velocity in world space for a body at p that must pass through t under gravity g, launched
    // at `angleDegrees` above the horizontal; none when no real, finite speed exists for that angle
    // (d tan(angle) + h <= 0: the target is too high for it).
    static std::optional<glm::vec3> LaunchVelocity(glm::vec3 p, glm::vec3 t, int angleDegrees, float g);
    // The drawn angle when it can reach the target; otherwise the next steeper whole angle that can, up to
    // kMaxLaunchAngle; none when no angle can (a target straight above the muzzle, or non-finite input).
    static std::optional<int> ReachableAngle(glm::vec3 p, glm::vec3 t, int angleDegrees, float g);
    // Growth of the explosion effect on each axis for a blast radius: nothing up to 5, then 5/3 per unit.
    static float EffectGrowth(float radius);
    // Sizes the effect's ground ring so that it reaches exactly `radius` units from the impact, whatever the
    // effect's own growth (the blast damages everything within that horizontal distance).
    static void FitBlastRing(engine::GameObject& effect, float radius);

    void start() override;
    void update() override;
    void onContact(const engine::Contact& c) override;
    void remap(const engine::Remap& r) override {
        r(_explosionPrefab);
        r(_audioSource);
        r(_dustPrefab);
    }
};

} // namespace COM::HALVORIN::QV
