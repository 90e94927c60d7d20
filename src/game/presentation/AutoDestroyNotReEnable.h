#pragma once
// Removes (or hides) its object once, a while after it first becomes enabled; later activations start
// nothing.
#include "engine/core/Engine.h"

namespace COM::HALVORIN::QV {

class AutoDestroyNotReEnable : public engine::Cloneable<AutoDestroyNotReEnable, engine::Behaviour> {
public:
    float _destroyAfter = 0.5f;
    bool _hideOnly = false;

    void start() override;

private:
    engine::Routine Countdown();
};

} // namespace COM::HALVORIN::QV
