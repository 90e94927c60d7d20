#include "game/flow/GameController.h"

namespace COM::HALVORIN::QV {

void GameController::WatchRewardAds() {}
void GameController::_adsController_rewarded(std::string, double) {}

} // namespace COM::HALVORIN::QV
