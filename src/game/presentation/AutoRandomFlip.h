#pragma once
// Throws its physical object up and sideways with a spin at each activation (dropped coins scatter).
#include "engine/core/Engine.h"

namespace COM::HALVORIN::QV {

class AutoRandomFlip : public engine::Cloneable<AutoRandomFlip, engine::Behaviour> {
public:
    void onEnable() override;
};

} // namespace COM::HALVORIN::QV
