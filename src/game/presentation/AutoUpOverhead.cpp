/*
 * Each enabling restarts the flight: onEnable records the start and a target five units along the
 * object's own up axis, and update moves between them by elapsed time.
 */
#include "game/presentation/AutoUpOverhead.h"

#include "engine/core/Math.h"

#include <glm/common.hpp>

namespace COM::HALVORIN::QV {

void AutoUpOverhead::onEnable() {
    engine::GameObject* o = gameObject();
    _start = o->position();
    _target = o->position() + 5.f * o->up();
    _currentTime = 0.f;
    if (_additionalRandomDuration > 0.f)
        _additionalRandomDuration = engine().effectsRandom().range(0.f, _additionalRandomDuration);
    _flyUp = true;
}

void AutoUpOverhead::update() {
    if (!_flyUp) return;
    _currentTime += engine().time().deltaTime;
    const float span = _duration + _additionalRandomDuration;
    // A span of zero puts the object at the target in one update, without dividing.
    const float t = span > 0.f ? engine::math::clamp01(_currentTime / span) : 1.f;
    gameObject()->setPosition(glm::mix(_start, _target, t));
    if (_currentTime >= _duration) _flyUp = false;
}

} // namespace COM::HALVORIN::QV
