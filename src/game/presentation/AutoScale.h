#pragma once
// Pops its object up from nothing to its size, or shrinks it in from 1.5 times its size, once.
#include "engine/core/Engine.h"

#include <glm/vec3.hpp>

namespace COM::HALVORIN::QV {

class AutoScale : public engine::Cloneable<AutoScale, engine::Behaviour> {
public:
    bool scaleUp = true;
    float duration = 0.5f;
    glm::vec3 localScale{1.f};
    float time = 0.f;
    bool done = false;
    glm::vec3 startScale{0.f};

    void start() override;
    void update() override;
};

} // namespace COM::HALVORIN::QV
