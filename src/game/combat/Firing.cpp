#include "game/flow/GameController.h"

namespace COM::HALVORIN::QV {

void GameController::FireAt(glm::vec3) {}

} // namespace COM::HALVORIN::QV
