#pragma once
// Debug aid: draws the in-memory log in the top-right corner of the screen.
#include "engine/core/Engine.h"

#include <glm/vec4.hpp>

namespace COM::HALVORIN::QV {

class LOGS_DISPLAY : public engine::Cloneable<LOGS_DISPLAY, engine::Behaviour> {
public:
    // The text style of an immediate-mode label.
    struct Style {
        float fontSize = 14.f;
        glm::vec4 textColor{0.f, 0.f, 0.f, 1.f};
    };
    float deltaTime = 0.f;
    Style style;

    void start() override;
    void onGui() override;
};

} // namespace COM::HALVORIN::QV
