/*
 * Runs a timer back and forth between _phaseDuration and 0 and writes it as opacity to the widget
 * that start() looked up. The whole colour is written on each update, so a tint set elsewhere
 * after start() is overwritten.
 */
#include "game/presentation/AutoBlinkingColorText.h"

#include "engine/ui/Widgets.h"

#include <algorithm>

namespace COM::HALVORIN::QV {

void AutoBlinkingColorText::start() {
    _currentPhaseDuration = _phaseDuration;
    if (_isImageNotText) {
        _image = gameObject()->getComponent<engine::ui::Image>();
        if (auto* i = _image.get()) _color = i->color;
    } else {
        _text = gameObject()->getComponent<engine::ui::Text>();
        if (auto* t = _text.get()) _color = t->color;
    }
    _fadeOut = true;
}

void AutoBlinkingColorText::update() {
    const float dt = engine().time().deltaTime;
    const float c = _currentPhaseDuration + (_fadeOut ? -dt : dt);
    _currentPhaseDuration = c;
    // The cap cuts the ramp and does not rescale it: with a maximum of 0.5, a timer at 80% still
    // gives 0.5.
    _color.a = std::min(_maxAlpha, _phaseDuration > 0.f ? c / _phaseDuration : 0.f);
    if (_isImageNotText) {
        if (auto* i = _image.get()) i->color = _color;
    } else if (auto* t = _text.get()) {
        t->color = _color;
    }
    // Pinning the timer to the end it passed keeps a long frame's overshoot out of the next phase.
    if (c <= 0.f) {
        _currentPhaseDuration = 0.f;
        _fadeOut = !_fadeOut;
    } else if (c >= _phaseDuration) {
        _currentPhaseDuration = _phaseDuration;
        _fadeOut = !_fadeOut;
    }
}

} // namespace COM::HALVORIN::QV
