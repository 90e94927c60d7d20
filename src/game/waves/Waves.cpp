#include "game/flow/GameController.h"

namespace COM::HALVORIN::QV {

void GameController::LoadWaves(int) {
    if (!_allWaves) _allWaves = std::make_shared<WAVES>();
}
void GameController::InitializeIncomingDirectionsData() {}
void GameController::WaveAdvance() {}
void GameController::NextWave(float) {}
void GameController::InstantiateMonster(DIRECTION, Shared<INFO>, int, int, float, float, FORMATION_TYPES) {}
glm::vec3 GameController::RotatePointAroundPivot(glm::vec3 p, glm::vec3, glm::vec3) { return p; }
void GameController::SpawnChest() {}

} // namespace COM::HALVORIN::QV
