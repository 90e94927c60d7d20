// The view switch: the main camera cycles through fixed placements, each with its far clipping distance.
#include "engine/core/Math.h"
#include "engine/render/Components.h"
#include "game/flow/GameController.h"

namespace COM::HALVORIN::QV {

// The default branch serves view 3 and also every index beyond it.
float GameController::FarClipForView(int view) {
    switch (view) {
    case 0:
        return 110.f;
    case 1:
        return 92.f;
    case 2:
        return 66.f;
    default:
        return 98.f;
    }
}

// Steps to the next view and tweens the camera there. Targeting ends first, and its marker is
// hidden.
void GameController::ChangeCamera() {
    if (_waitingForGuideTap) return;
    _uiAction = true;
    if (_isTargeting) {
        _isTargeting = false;
        if (engine::GameObject* marker = _targetObject.get(); marker && marker->activeSelf())
            marker->setActive(false);
    }
    ++_currentCameraIndex;
    // With four views the index runs 0, 1, 2, 3, 0; an empty list also ends at 0.
    if (_currentCameraIndex >= static_cast<int>(_allCameras.size())) _currentCameraIndex = 0;
    glm::vec3 pos = _changeCamOriginalPosition;
    glm::quat rot = _changeCamOriginalRotation;
    // View 0 has no placement object of its own here: it uses the pose start() stored. The same
    // pose is the fallback when a view's object is gone.
    if (_currentCameraIndex != 0) {
        if (engine::GameObject* view = _allCameras[static_cast<std::size_t>(_currentCameraIndex)].get()) {
            pos = view->position();
            rot = view->rotation();
        }
    }
    engine::GameObject* cam = mainCamera();
    if (!cam) return;
    engine::Ref<GameController> self(this);
    engine().tweenMove(
        cam, pos, _changeCameraDuration,
        [self] {
            if (GameController* c = self.get()) c->changeCamComplete();
        },
        this);
    engine().tweenRotate(cam, engine::math::toEuler(rot), _changeCameraDuration);
}

// Runs when the move tween ends, so the far plane changes on arrival and not during the flight.
void GameController::changeCamComplete() {
    if (auto* cam = mainCameraComponent()) cam->farClip = FarClipForView(_currentCameraIndex);
}

} // namespace COM::HALVORIN::QV
