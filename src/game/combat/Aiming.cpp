#include "engine/input/TerrainGestures.h"
#include "game/flow/GameController.h"

namespace COM::HALVORIN::QV {

void GameController::_pressGestureOnTerrain_Pressed(const engine::input::GestureEvent&) {}
void GameController::_releaseGestureOnTerrain_Released(const engine::input::GestureEvent&) {}
void GameController::_transformGestureOnTerrain_StateChanged(const engine::input::GestureEvent&) {}
void GameController::StartTargeting() {}
void GameController::MovingTarget() {}
void GameController::EndTargeting() {}
void GameController::FireAt(glm::vec3) {}

} // namespace COM::HALVORIN::QV
