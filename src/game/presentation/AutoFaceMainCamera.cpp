/*
 * Finds a camera once in start() and then, each time the step timer runs out, copies its view
 * direction to the object in lateUpdate(). A later change of main camera is not picked up.
 */
#include "game/presentation/AutoFaceMainCamera.h"

#include "engine/core/Math.h"
#include "engine/render/Components.h"

namespace COM::HALVORIN::QV {

namespace {
engine::GameObject* findMainCamera(engine::Engine& e) {
    if (auto* rs = e.service<engine::render::RenderSystem>())
        if (engine::render::Camera* c = rs->mainCamera()) return c->gameObject();
    engine::GameObject* found = nullptr;
    e.forEachObject([&](const engine::GameObject& o) {
        // Fallback without a render system camera: the first active, enabled camera wins, and
        // templates do not count.
        if (found || o.isTemplate() || !o.activeInHierarchy()) return;
        if (auto* c = o.getComponent<engine::render::Camera>(); c && c->isActiveAndEnabled())
            found = const_cast<engine::GameObject*>(&o);
    });
    return found;
}
} // namespace

void AutoFaceMainCamera::start() {
    _thisTransform = gameObject();
    _cameraTransform = findMainCamera(engine());
    _currentStep = _updateStep;
}

void AutoFaceMainCamera::lateUpdate() {
    if (_currentStep > 0.f) {
        _currentStep -= engine().time().deltaTime;
        return;
    }
    _currentStep = _updateStep;
    engine::GameObject* self = _thisTransform.get();
    engine::GameObject* cam = _cameraTransform.get();
    if (!self || !cam) return;
    // Uses the camera's forward direction, not the line to the camera, so all such objects stand
    // parallel.
    self->setRotation(engine::math::lookRotation(cam->forward()));
}

} // namespace COM::HALVORIN::QV
