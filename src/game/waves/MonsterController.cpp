// A monster's walk, attacks, hit reactions and death.
#include "game/waves/MonsterController.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Animation.h"
#include "engine/core/Math.h"
#include "engine/render/Components.h"
#include "game/destruction/MyExploderV2.h"
#include "game/flow/GameController.h"
#include "game/flow/GameFormat.h"
#include "game/presentation/LOW_FPS_INDICATOR.h"

#include <glm/geometric.hpp>

namespace COM::HALVORIN::QV {

namespace {
constexpr const char* kDragonPrefix = "dragon";
} // namespace

void MonsterController::Target(glm::vec3 _t, float _moveDurationWhenSaved) {
    engine::GameObject* self = gameObject();
    _moveDuration = 0.f;
    _target = _t;
    _startPosition = self->position();
    // The record's walk time becomes the time still to walk (a resumed monster keeps its arrival time).
    _info->speed -= _moveDurationWhenSaved;
    _reachedTarget = false;
    Play(_animationClipPrefix == kDragonPrefix ? "take_off" : "walk", true);
    _originalDistance = glm::distance(self->position(), _target);
}

void MonsterController::start() {
    _maxHP = _info->HP;
    if (_playIdleAtStart && !_useAnimationController) {
        const std::string& n = gameObject()->name();
        Play(n == "MONSTER_06" || n == "MONSTER_02" ? "idle" : "idle1", true);
    }
    UpdateHP();
}

void MonsterController::UpdateHP() {
    if (engine::render::TextMesh* t = _txtHP.get()) t->text = FormatN(_info->HP, 0);
}

void MonsterController::Play(std::string _animationName, bool _loop) {
    engine::GameObject* self = gameObject();
    if (_useAnimationController) {
        if (auto* animator = self->getComponent<engine::Animator>()) animator->setTrigger(_animationName);
        return;
    }
    auto* clips = self->getComponent<engine::Animation>();
    if (!clips) return;
    const std::string clip = _animationClipPrefix + "_" + _animationName;
    clips->setWrapMode(clip, _loop ? engine::WrapMode::Loop : engine::WrapMode::Once);
    clips->play(clip);
}

void MonsterController::update() {
    engine::GameObject* self = gameObject();
    // A stopped monster never moves again: after one physics step at its last position (which may still
    // touch the base's trigger for the first time) nothing but a shot can reach it.
    if (_reachedTarget && _stoppedLayer >= 0 && self->layer() != _stoppedLayer &&
        engine().time().fixedStepCount > _reachedAtStep)
        self->setLayer(_stoppedLayer);
    if (GameController::_gameState != GAME_STATES::STARTED || _pauseForGuide) return;
    const float dt = engine().time().deltaTime;

    if (!_reachedTarget && _info->HP > 0.f) {
        _moveDuration += dt;
        // A walk time of zero or less (only from bad data) means the monster is already there.
        const float t = _info->speed > 0.f ? engine::math::clamp01(_moveDuration / _info->speed) : 1.f;
        self->setPosition(glm::mix(_startPosition, _target, t));
        if (glm::distance(self->position(), _target) <= _info->attackRange) ReachedTarget();
    }
    if (!_reachedTarget || !(_info->HP > 0.f)) return;

    _oneSecondAttack -= dt;
    if (_oneSecondAttack > 0.f) return;
    _oneSecondAttack = 1.f;
    if (engine::GameObject* fxTemplate = _rangeAttackFXPrefab.get()) {
        const glm::vec3 from = self->position() + glm::vec3(0.f, _fxYOffset, 0.f);
        engine::GameObject* fx =
            engine().instantiate(fxTemplate, from, engine::math::lookRotation(_target - from));
        engine().tweenMove(fx, _target, _rangeAttackSpeed);
        startRoutine(DestroyFX(fx, _rangeAttackSpeed), "DestroyFX");
        // The routine stops with this monster; a missile still in flight when it dies must not stay behind.
        engine().destroy(fx, _rangeAttackSpeed);
    }
    // The base loses its hit points when the missile leaves.
    if (!MonsterAttack.empty()) MonsterAttack.raise(_info->damage);
}

void MonsterController::ReachedTarget() {
    _reachedTarget = true;
    _reachedAtStep = engine().time().fixedStepCount;
    if (_attackAnimationNamesNoPrefix.empty()) {
        Play("attack", true);
    } else {
        const int i = engine().random().range(0, static_cast<int>(_attackAnimationNamesNoPrefix.size()));
        Play(_attackAnimationNamesNoPrefix[static_cast<std::size_t>(i)], true);
    }
    _oneSecondAttack = 1.f;
}

void MonsterController::lateUpdate() {
    const float dt = engine().time().deltaTime;
    if (_raiseUp && !_raiseUpDone) {
        _currentRaiseUp += dt;
        if (_raiseUpDuration > 0.f) _startPosition.y += _raiseUpOffset * dt / _raiseUpDuration;
        if (_currentRaiseUp >= _raiseUpDuration) _raiseUpDone = true;
    }
    if (!_reachedTarget && _info->HP > 0.f && _originalDistance > 0.f) {
        if (engine::render::TextMesh* t = _txtHP.get()) {
            const float d = glm::distance(gameObject()->position(), _target);
            const float s = _originalHPTextScale + (1.f - d / _originalDistance) *
                                                       (_hpTextScaleWhenReachedTarget - _originalHPTextScale);
            t->gameObject()->setLocalScale(glm::vec3(s));
        }
    }
}

void MonsterController::onContact(const engine::Contact& c) {
    if (c.phase != engine::Contact::Phase::Enter || _raiseUp) return;
    _raiseUpDuration = _info->speed * _raiseUpDuration / _raiseUpDurationIsForSpeed;
    _raiseUp = true;
    // Only the first contact raises a monster: from here on the ground is of no interest.
    if (_risingLayer >= 0 && gameObject()->layer() != _stoppedLayer) gameObject()->setLayer(_risingLayer);
}

void MonsterController::Hit() {
    if (_useAnimationController) {
        Play("hit", false);
        invoke(&MonsterController::Continue, 1.f);
        return;
    }
    if (_hitAnimationNamesNoPrefix.empty()) {
        Play("hit", false);
        return;
    }
    const int i = engine().random().range(0, static_cast<int>(_hitAnimationNamesNoPrefix.size()));
    Play(_hitAnimationNamesNoPrefix[static_cast<std::size_t>(i)], false);
    invoke(&MonsterController::Continue, 1.f);
}

void MonsterController::Continue() {
    // A monster killed within a second of an earlier hit keeps its death pose.
    if (!(_info->HP > 0.f)) return;
    if (_reachedTarget) {
        ReachedTarget();
        return;
    }
    if (!_useAnimationController) Play(_animationClipPrefix == kDragonPrefix ? "take_off" : "walk", true);
}

bool MonsterController::Damage(float _damage, glm::vec3 _force, bool _explodeWhenDead) {
    engine::GameObject* self = gameObject();
    if (auto* sound = self->getComponent<engine::audio::AudioSource>()) sound->Play();
    _info->HP -= _damage;
    UpdateHP();
    if (_info->HP > 0.f) {
        Hit();
        return false;
    }
    if (engine::render::TextMesh* t = _txtHP.get()) t->gameObject()->setActive(false);
    if (_useAnimationController) {
        Play("dead", false);
        startRoutine(DestroyFX(self, 2.f), "DestroyFX");
        return true;
    }
    if (_explodeWhenDead && !LOW_FPS_INDICATOR::isTurnedOffExplode) {
        startRoutine(MyExploderV2::Explode(self, _force, EXPLODE_TYPES::SLICE_USING_PLANE, 0.f, true),
                     "Explode");
        return true;
    }
    Play("die", false);
    startRoutine(DestroyFX(self, 2.f), "DestroyFX");
    return true;
}

engine::Routine MonsterController::DestroyFX(engine::Ref<engine::GameObject> _fx, float _delay) {
    co_await engine::Wait(_delay);
    if (engine::GameObject* fx = _fx.get()) engine().destroy(fx);
}

} // namespace COM::HALVORIN::QV
