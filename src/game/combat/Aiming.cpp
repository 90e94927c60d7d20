// Aiming: the terrain gestures turn a touch into a point on the terrain, the marker follows it, the cannon
// turns towards it, and the release fires when the cannon is loaded.
#include "engine/core/Math.h"

#include <algorithm>

#include "engine/input/TerrainGestures.h"
#include "engine/physics/Components.h"
#include "engine/render/Components.h"
#include "engine/ui/Widgets.h"
#include "game/combat/CannonController.h"
#include "game/combat/TerrainPick.h"
#include "game/flow/GameController.h"
#include <glm/gtx/quaternion.hpp>

namespace COM::HALVORIN::QV {

// The input layer gives a touch that goes down on a control to the control alone: only its press arrives
// here, marked, and neither its drag nor its release. So the interface-action flag has no stray aim to
// swallow any more; it is still lowered by the next press (a control's or the field's), which keeps its guard
// against a second activation and lets Quit follow Pause. A press on the field always aims, also the first
// one after a control and the first one of the tutorial's kill step.
void GameController::_pressGestureOnTerrain_Pressed(const engine::input::GestureEvent& e) {
    _pressPosition = e.screenPosition;
    _pressIsTouch = e.touch;
    if (_uiAction) _uiAction = false;
    if (e.control) return;
    if (_waitingForGuideTap) {
        if (_guideStep != 4) return;
        _canFire = true; // the tutorial's shot is always loaded
    }
    StartTargeting();
}

void GameController::_releaseGestureOnTerrain_Released(const engine::input::GestureEvent& e) {
    _releasePosition = e.screenPosition;
    _releaseIsTouch = e.touch;
    if (_uiAction) {
        // A control acted while this touch was down (the pause key): the aim is not fired.
        _uiAction = false;
        return;
    }
    EndTargeting();
}

void GameController::_transformGestureOnTerrain_StateChanged(const engine::input::GestureEvent& e) {
    _dragPosition = e.screenPosition;
    _dragIsTouch = e.touch;
    if (_uiAction) {
        _uiAction = false;
        return;
    }
    if (e.state == engine::input::DragState::Changed) MovingTarget();
}

std::optional<TerrainPickResult> GameController::PickTerrain(glm::vec2 screen, bool touch) {
    engine::render::Camera* cam = mainCameraComponent();
    auto* physics = engine().service<engine::physics::PhysicsSystem>();
    auto* rs = engine().service<engine::render::RenderSystem>();
    if (!cam || !physics) return std::nullopt;
    // A finger hides what it touches, so a touch aims a little above it; the mouse pointer aims where it
    // points.
    const glm::vec2 aim = touch ? screen + glm::vec2(0.f, _offsetFingerTarget) : screen;
    const glm::vec2 viewport = rs ? glm::vec2(rs->viewport()) : glm::vec2(1280.f, 720.f);
    const engine::render::Ray ray = cam->screenPointToRay(aim, viewport);
    const int terrain = engine().layers().index("TERRAIN");
    if (terrain < 0) return std::nullopt;
    // The ray's length counts from the camera's placement, not from an eye pulled back for a narrow screen.
    physics->raycastAll(ray.origin, ray.direction, _maxDistance + std::max(cam->pullBack, 0.f), 1u << terrain,
                        pickHits_);
    return ChooseTerrainHit(pickHits_, terrain, _yTargetingOffset);
}

void GameController::StartTargeting() {
    if (_gameState != GAME_STATES::STARTED) return;
    _isTargeting = true;
    const auto pick = PickTerrain(_pressPosition, _pressIsTouch);
    if (!pick) return;
    if (_targetObjectPrefab && !_targetObject)
        _targetObject = engine().instantiate(_targetObjectPrefab.get());
    engine::GameObject* marker = _targetObject.get();
    if (marker) {
        marker->setPosition(pick->point);
        marker->setRotation(glm::rotation(glm::vec3(0.f, 1.f, 0.f), glm::normalize(pick->normal)));
        marker->setActive(true);
    }
    _currentRandomProjectileAngle =
        engine().random().range(_initialProjectileAngleMin, _initialProjectileAngleMax);
    if (CannonController* c = _cannonController.get())
        c->TargetTo(pick->point, -static_cast<float>(_currentRandomProjectileAngle));
    if (marker) SetMarkerTexture(_canFire);
}

void GameController::SetMarkerTexture(bool loaded) {
    engine::GameObject* marker = _targetObject.get();
    if (!marker) return;
    std::vector<engine::render::MeshRenderer*> renderers;
    marker->getComponentsInChildren(renderers, true);
    for (auto* r : renderers)
        if (engine::render::Material* m = r->instanceMaterial())
            m->mainTexture = loaded ? _canFireTargetTexture : _noFireTargetTexture;
}

void GameController::MovingTarget() {
    if (_gameState != GAME_STATES::STARTED || !_isTargeting || !_targetObject) return;
    const auto pick = PickTerrain(_dragPosition, _dragIsTouch);
    if (!pick) return;
    engine::GameObject* marker = _targetObject.get();
    marker->setPosition(pick->point);
    marker->setRotation(glm::rotation(glm::vec3(0.f, 1.f, 0.f), glm::normalize(pick->normal)));
    if (CannonController* c = _cannonController.get())
        c->TargetTo(pick->point, -static_cast<float>(_currentRandomProjectileAngle));
}

void GameController::EndTargeting() {
    if (_gameState != GAME_STATES::STARTED || !_isTargeting) return;
    _isTargeting = false;
    engine::GameObject* marker = _targetObject.get();
    if (!marker) return;
    // A finger lifted over the sky fires nothing: the marker may still stand where an earlier aim left it.
    const auto pick = PickTerrain(_releasePosition, _releaseIsTouch);
    if (!pick) {
        marker->setActive(false);
        return;
    }
    marker->setPosition(pick->point);
    if (_canFire) {
        FireAt(marker->position());
        _canFire = false;
        _currentFiringRate = 0.f;
    } else {
        if (auto* info = _reloadInfo.get()) {
            info->setText("Reloading ...");
            info->gameObject()->setActive(true);
        }
        invoke(&GameController::HideReloadInfo, 1.f);
    }
    marker->setActive(false);
}

} // namespace COM::HALVORIN::QV
