#pragma once
// A short flight upwards at each activation (floating numbers rise from where they appear).
#include "engine/core/Engine.h"

#include <glm/vec3.hpp>

namespace COM::HALVORIN::QV {

class AutoUpOverhead : public engine::Cloneable<AutoUpOverhead, engine::Behaviour> {
public:
    float _duration = 0.5f;
    float _additionalRandomDuration = 0.5f;
    glm::vec3 _target{0.f};
    glm::vec3 _start{0.f};
    float _currentTime = 0.f;
    bool _flyUp = false;

    void onEnable() override;
    void update() override;
};

} // namespace COM::HALVORIN::QV
