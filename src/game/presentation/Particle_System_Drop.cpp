/*
 * Reacts only to the first touch of a non-trigger contact; the copy takes this object's position
 * but the template's own rotation.
 */
#include "game/presentation/Particle_System_Drop.h"

namespace COM::HALVORIN::QV {

void Particle_System_Drop::onContact(const engine::Contact& c) {
    if (c.phase != engine::Contact::Phase::Enter || c.trigger) return;
    engine::GameObject* drop = Drop.get();
    if (!drop) return;
    engine().instantiate(drop, gameObject()->position(), drop->rotation());
}

} // namespace COM::HALVORIN::QV
