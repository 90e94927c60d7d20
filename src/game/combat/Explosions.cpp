#include "game/flow/GameController.h"

namespace COM::HALVORIN::QV {

void GameController::_projectileScript_ExplodeAt(glm::vec3, PROJECTILE_INFO, Object, glm::vec3) {}
void GameController::_projectileScript_HitChest(Object) {}
void GameController::HitIndicator(glm::vec3, int) {}
void GameController::GoldIndicator(glm::vec3, int) {}
void GameController::BonusHPIndicator(glm::vec3, int) {}
void GameController::GenerateGoldCoins(int, glm::vec3) {}

} // namespace COM::HALVORIN::QV
