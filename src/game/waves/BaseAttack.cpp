// The base's side of a monster attack: hit points, the damage flash, and the fall of the base.
#include "game/flow/GameController.h"

#include "engine/ui/Widgets.h"
#include "game/combat/CannonController.h"
#include "game/destruction/MyExploderV2.h"
#include "game/flow/GameFormat.h"
#include "game/presentation/LOW_FPS_INDICATOR.h"
#include "game/records/Arithmetic.h"

#include <algorithm>
#include <limits>

namespace COM::HALVORIN::QV {

void GameController::_controller_MonsterAttack(float _damage) {
    if (_gameState == GAME_STATES::GAME_OVER) return;
    _initialHP = std::max(_initialHP - _damage, 0.f);
    if (auto* t = _hpText.get()) t->setText(FormatN(_initialHP, 2));
    if (auto* bar = _hpProgress.get()) bar->fillAmount = _initialHP / _maxHP;
    if (engine::GameObject* hud = _damageHUD.get()) hud->setActive(true);
    invoke(&GameController::HideDamageHUD, 1.f);

    engine::GameObject* cannon = _cannonController ? _cannonController->gameObject() : nullptr;
    HitIndicator(cannon ? cannon->position() : glm::vec3(0.f), TruncToInt(_damage));

    if (_initialHP > 0.f) return;
    _gameState = GAME_STATES::GAME_OVER;
    // A tutorial still open ends with the game: its panels would cover the game-over screen, and its hold
    // would keep the camera from circling.
    if (_waitingForGuideTap) {
        _waitingForGuideTap = false;
        if (engine::GameObject* root = _guideRoot.get()) root->setActive(false);
    }
    if (engine::GameObject* pause = _pauseButton.get()) pause->setActive(false);
    if (cannon && !LOW_FPS_INDICATOR::isTurnedOffExplode)
        startRoutine(
            MyExploderV2::Explode(cannon, glm::vec3(0.f), EXPLODE_TYPES::SLICE_USING_PLANE, 0.f, true),
            "Explode");
    startRoutine(Defeated(), "Defeated");
}

} // namespace COM::HALVORIN::QV
