/*
 * Looks up the rigidbody on its own object at each enabling and gives it one random impulse and
 * one fixed torque impulse; without a rigidbody it does nothing.
 */
#include "game/presentation/AutoRandomFlip.h"

#include "engine/physics/Components.h"

namespace COM::HALVORIN::QV {

void AutoRandomFlip::onEnable() {
    auto* rb = gameObject()->getComponent<engine::physics::Rigidbody>();
    if (!rb) return;
    engine::Random& r = engine().effectsRandom(); // coins touch nothing the game reads
    const int a = r.range(-7, 7);
    const int b = r.range(10, 15);
    const int c = r.range(-7, 7);
    rb->addImpulse(glm::vec3(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)));
    rb->addTorqueImpulse(glm::vec3(2.f, 1.f, 2.f));
}

} // namespace COM::HALVORIN::QV
