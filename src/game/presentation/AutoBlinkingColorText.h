#pragma once
// Blinks an interface text or image: fades its opacity from the maximum to 0 and back, for ever.
#include "engine/core/Engine.h"

#include <glm/vec4.hpp>

namespace engine::ui {
class Text;
class Image;
} // namespace engine::ui

namespace COM::HALVORIN::QV {

class AutoBlinkingColorText : public engine::Cloneable<AutoBlinkingColorText, engine::Behaviour> {
public:
    float _phaseDuration = 0.5f;
    bool _isImageNotText = false;
    float _maxAlpha = 1.f;
    float _currentPhaseDuration = 0.f;
    engine::Ref<engine::ui::Text> _text;
    glm::vec4 _color{1.f};
    bool _fadeOut = false;
    engine::Ref<engine::ui::Image> _image;

    void start() override;
    void update() override;
    void remap(const engine::Remap& r) override {
        r(_text);
        r(_image);
    }
};

} // namespace COM::HALVORIN::QV
