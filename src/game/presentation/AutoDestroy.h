#pragma once
// Removes (or, for pooled objects, hides) its object a while after each activation.
#include "engine/core/Engine.h"

namespace COM::HALVORIN::QV {

class AutoDestroy : public engine::Cloneable<AutoDestroy, engine::Behaviour> {
public:
    float _destroyAfter = 0.5f;
    bool _hideOnly = false;
    bool _fadeOut = false;
    float _fadeOutDuration = 1.5f;

    void onEnable() override;

private:
    engine::Routine Countdown();
};

} // namespace COM::HALVORIN::QV
