#pragma once
// On the base's trigger volume: a monster that touches it stops and attacks.
#include "engine/core/Engine.h"

namespace COM::HALVORIN::QV {

class CannonBaseController : public engine::Cloneable<CannonBaseController, engine::Behaviour> {
public:
    void onContact(const engine::Contact& c) override;
};

} // namespace COM::HALVORIN::QV
