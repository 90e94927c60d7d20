// Firing: a projectile from the template at the muzzle, with the current damage and blast radius, launched
// towards the target; the controller hears where it explodes.
#include "game/combat/CannonController.h"
#include "game/combat/Projectile.h"
#include "game/flow/GameController.h"

namespace COM::HALVORIN::QV {

void GameController::FireAt(glm::vec3 _target) {
    engine::GameObject* prefab = _projectileObjectPrefab.get();
    if (!prefab) return;
    engine::GameObject* shot = engine().instantiate(prefab);
    if (CannonController* cannon = _cannonController.get())
        shot->setPosition(cannon->GetStartProjectilePosition());
    Projectile* projectile = shot->getComponent<Projectile>();
    if (!projectile) return;
    projectile->target = _target;
    projectile->initialAngle = _currentRandomProjectileAngle;
    projectile->_info.damage = _currentDamage;
    projectile->_info.explosionRadius = _currentExplosionRadius;
    projectile->ExplodeAt.subscribe(this, &GameController::_projectileScript_ExplodeAt);
    projectile->HitChest.subscribe(this, &GameController::_projectileScript_HitChest);
    projectile->Fire();
}

} // namespace COM::HALVORIN::QV
