#include "game/flow/GameController.h"

namespace COM::HALVORIN::QV {

void GameController::CheckSavedGame() { _canContinue = false; }
void GameController::Save() {}
engine::Routine GameController::PreparingToStartFromSavedGame() { co_return; }
void GameController::InstantiateMonsterFromSavedData(Shared<SAVED_MONSTER>) {}
std::string GameController::SavedGamePath() const {
    const std::string& folder = services.dataFolder;
    return !folder.empty() && folder.back() == '/' ? folder + "game.saved" : folder + "/game.saved";
}

} // namespace COM::HALVORIN::QV
