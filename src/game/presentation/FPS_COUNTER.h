#pragma once
// Debug aid: the smoothed frame time and frame rate, drawn at the bottom of the screen.
#include "engine/core/Engine.h"

#include <glm/vec4.hpp>

#include <string>

namespace COM::HALVORIN::QV {

class FPS_COUNTER : public engine::Cloneable<FPS_COUNTER, engine::Behaviour> {
public:
    // The text style of an immediate-mode label.
    struct Style {
        float fontSize = 14.f;
        glm::vec4 textColor{0.f, 0.f, 0.f, 1.f};
    };
    float deltaTime = 0.f;
    Style style;

    void start() override;
    void update() override;
    void onGui() override;
    // The label's text for a smoothed frame time in seconds.
    static std::string Label(float deltaTime);
};

} // namespace COM::HALVORIN::QV
