#include "game/flow/GameController.h"

namespace COM::HALVORIN::QV {

void GameController::_controller_MonsterAttack(float) {}

} // namespace COM::HALVORIN::QV
