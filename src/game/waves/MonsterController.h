#pragma once
// One monster: walks to its target in its walk time, rises on its first contact, attacks once a second within
// range, shows its hit points, reacts to hits and dies (death animation, or slicing).
#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "game/records/Records.h"

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace engine::render {
class TextMesh;
}

namespace COM::HALVORIN::QV {

class MonsterController : public engine::Cloneable<MonsterController, engine::Behaviour> {
public:
    bool _useAnimationController = false;
    std::string _animationClipPrefix;
    engine::Ref<engine::GameObject> _targetLinePrefab;
    glm::vec3 _target{0.f};
    std::vector<std::string> _attackAnimationNamesNoPrefix;
    std::vector<std::string> _hitAnimationNamesNoPrefix;
    float _additionalYOffset = 0.f;
    bool _reachedTarget = false;
    Shared<INFO> _info = std::make_shared<INFO>();
    float _maxHP = 0.f;
    engine::Ref<engine::render::TextMesh> _txtHP;
    float _oneSecondAttack = 0.f;
    engine::Event<float> MonsterAttack;
    engine::Ref<engine::GameObject> _rangeAttackFXPrefab;
    float _rangeAttackSpeed = 1.25f;
    float _fxYOffset = 3.f;
    int lastHitByProjectileID = -1;
    float _originalDistance = 0.f;
    float _hpTextScaleWhenReachedTarget = 0.15f;
    float _originalHPTextScale = 0.1f;
    bool _playIdleAtStart = false;
    float _raiseUpOffset = 1.75f;
    float _raiseUpDuration = 1.2f;
    float _raiseUpDurationIsForSpeed = 30.f;
    float _currentRaiseUp = 0.f;
    bool _raiseUp = false;
    bool _raiseUpDone = false;
    float _moveDuration = 0.f;
    glm::vec3 _startPosition{0.f};
    bool _pauseForGuide = false;
    // Physics layers for the later parts of a walk, set when the scene is built (-1: stay on the template's).
    // Once the raise has begun only the base and shots still matter; once stopped, only shots.
    int _risingLayer = -1;
    int _stoppedLayer = -1;
    std::uint64_t _reachedAtStep = 0;

    void Target(glm::vec3 _t, float _moveDurationWhenSaved);
    void Play(std::string _animationName, bool _loop);
    void ReachedTarget();
    bool Damage(float _damage, glm::vec3 _force, bool _explodeWhenDead);
    void UpdateHP();
    void Hit();
    void Continue();
    engine::Routine DestroyFX(engine::Ref<engine::GameObject> _fx, float _delay);
    void PauseForGuide() { _pauseForGuide = true; }
    float CurrentMoveDuration() const { return _moveDuration; }

    void start() override;
    void update() override;
    void lateUpdate() override;
    void onContact(const engine::Contact& c) override;
    void remap(const engine::Remap& r) override {
        r(_targetLinePrefab);
        r(_txtHP);
        r(_rangeAttackFXPrefab);
    }
};

} // namespace COM::HALVORIN::QV
