#pragma once
// Turns its object to look the way the main camera looks, a few times a second (floating texts stay
// readable).
#include "engine/core/Engine.h"

namespace COM::HALVORIN::QV {

class AutoFaceMainCamera : public engine::Cloneable<AutoFaceMainCamera, engine::Behaviour> {
public:
    float _updateStep = 0.25f;
    float _currentStep = 0.f;
    engine::Ref<engine::GameObject> _thisTransform;
    engine::Ref<engine::GameObject> _cameraTransform;

    void start() override;
    void lateUpdate() override;
    void remap(const engine::Remap& r) override {
        r(_thisTransform);
        r(_cameraTransform);
    }
};

} // namespace COM::HALVORIN::QV
