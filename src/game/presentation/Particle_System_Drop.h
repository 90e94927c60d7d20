#pragma once
// Spawns a copy of `Drop` where its object collides with something (a puff where debris lands).
#include "engine/core/Engine.h"

namespace COM::HALVORIN::QV {

class Particle_System_Drop : public engine::Cloneable<Particle_System_Drop, engine::Behaviour> {
public:
    engine::Ref<engine::GameObject> Drop;

    void onContact(const engine::Contact& c) override;
    void remap(const engine::Remap& r) override { r(Drop); }
};

} // namespace COM::HALVORIN::QV
