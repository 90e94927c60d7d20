#include "game/flow/GameController.h"

namespace COM::HALVORIN::QV {

void GameController::LoadUpgrades() { _gameUpgrades = std::make_shared<GAME_UPGRADE>(); }
void GameController::UpdateUpgradeUI() {}
void GameController::CanUpgrade() {}
void GameController::UpgradeDamage() {}
void GameController::UpgradeFireRate() {}
void GameController::UpgradeRadius() {}

} // namespace COM::HALVORIN::QV
