#pragma once
// Starts its object's looping audio source once the scene runs; the music then plays on through every screen
// until the scene is replaced (the source stops with its object).
#include "engine/core/Engine.h"

namespace COM::HALVORIN::QV {

class BackgroundMusic : public engine::Cloneable<BackgroundMusic, engine::Behaviour> {
public:
    void start() override;
};

} // namespace COM::HALVORIN::QV
