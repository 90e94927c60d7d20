#include "game/waves/CannonBaseController.h"

#include "game/waves/MonsterController.h"

#include <string>

namespace COM::HALVORIN::QV {

void CannonBaseController::onContact(const engine::Contact& c) {
    // Only the moment of touching counts: a monster standing in the volume would otherwise restart its attack
    // every physics step and never strike.
    if (c.phase != engine::Contact::Phase::Enter || !c.other) return;
    if (c.other->name().find("MONSTER") == std::string::npos) return;
    if (auto* monster = c.other->getComponent<MonsterController>()) monster->ReachedTarget();
}

} // namespace COM::HALVORIN::QV
