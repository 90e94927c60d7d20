#include "game/presentation/AutoScale.h"

#include <glm/common.hpp>

namespace COM::HALVORIN::QV {

void AutoScale::start() {
    localScale = gameObject()->localScale();
    startScale = scaleUp ? glm::vec3(0.f) : localScale * 1.5f;
    gameObject()->setLocalScale(startScale);
    time = 0.f;
    done = false;
}

void AutoScale::update() {
    if (done) return;
    time += engine().time().deltaTime;
    // A zero duration finishes at once instead of dividing by zero.
    float t = duration > 0.f ? time / duration : 1.f;
    if (t >= 1.f) {
        done = true;
        t = 1.f;
    }
    gameObject()->setLocalScale(glm::mix(startScale, localScale, t));
}

} // namespace COM::HALVORIN::QV
