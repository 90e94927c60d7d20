#include "game/waves/MonsterController.h"

namespace COM::HALVORIN::QV {

void MonsterController::Target(glm::vec3 _t, float) { _target = _t; }
void MonsterController::Play(std::string, bool) {}
void MonsterController::ReachedTarget() { _reachedTarget = true; }
bool MonsterController::Damage(float, glm::vec3, bool) { return false; }
void MonsterController::UpdateHP() {}
void MonsterController::Hit() {}
void MonsterController::Continue() {}
engine::Routine MonsterController::DestroyFX(engine::Ref<engine::GameObject>, float) { co_return; }
void MonsterController::start() {}
void MonsterController::update() {}
void MonsterController::lateUpdate() {}
void MonsterController::onContact(const engine::Contact&) {}
void CannonBaseController::onContact(const engine::Contact&) {}

} // namespace COM::HALVORIN::QV
