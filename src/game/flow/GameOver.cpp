#include "engine/core/Log.h"
#include "game/flow/GAME_OVER_UI_CONTROLLER.h"
#include "game/flow/GameController.h"

namespace COM::HALVORIN::QV {

engine::Routine GameController::Defeated() { co_return; }
void GameController::Leaderboards() {}
void GameController::GameServiceLoginComplete(bool) {}
void GameController::GameServiceSubmitScoreComplete(bool _success, std::string _leaderboardName) {
    engine::log::info("Submit score for {} result {}", _leaderboardName, _success ? "True" : "False");
}
void GameController::SubmitAchievementComplete(bool, std::string) {}
void GameController::ShowOurGames() {}

void GAME_OVER_UI_CONTROLLER::Setup(int, int, int, int, int, int) {}
void GAME_OVER_UI_CONTROLLER::GameOverReload() {}
engine::Routine GAME_OVER_UI_CONTROLLER::GoHome() { co_return; }
void GAME_OVER_UI_CONTROLLER::_adsController_interstitialAdClosedOrFailed() {}

} // namespace COM::HALVORIN::QV
