#pragma once
// Keeps the playing field in frame on every screen shape. At the reference aspect (16:9) and wider the camera
// keeps its vertical angle; on narrower screens the view first widens (holding the horizontal angle of the
// reference) up to a limit, then the eye pulls back along the view axis until every field point is in frame.
// It runs after the tweens of each frame, so every view of the view switch and every moment of a view change
// is fitted from the placement the camera has right then.
#include "engine/core/Engine.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <span>
#include <vector>

namespace COM::HALVORIN::QV {

struct CameraFitSettings {
    float referenceAspect = 16.f / 9.f;
    float fieldOfView = 55.f;    // vertical angle at the reference aspect
    float maxFieldOfView = 75.f; // widening stops here; beyond it the eye pulls back
    // Parts of the half-frame the points may use: sideways, above the middle and below it (HUD bands).
    float marginX = 0.95f;
    float marginTop = 0.8f;
    float marginBottom = 0.9f;
    // On a portrait screen the eye also looks further down, by this many degrees per unit of height beyond
    // the width (9:16 about 0.78 units), up to the limit: the field fills the tall screen instead of the sky.
    float portraitTilt = 0.f;
    float maxTilt = 20.f;
    // When set (> 0), the fog begins no nearer than this and never before the farthest field point, so every
    // view (the low one too) shows the monsters clear; it thickens over `fogSpan`.
    float fogStart = 0.f;
    float fogSpan = 75.f;
};

// The extra downward look for a screen of `aspect` (width / height): none in landscape.
float TiltFor(float aspect, const CameraFitSettings& settings);

struct CameraFitResult {
    float fieldOfView = 55.f;
    float pullBack = 0.f;
    float tilt = 0.f; // degrees, as Camera::tilt
};

// The vertical angle, tilt and pull-back distance for a camera at `position` turned by `rotation` on a screen
// of `aspect` (width / height), so that every point lies inside the margins.
CameraFitResult FitCamera(glm::vec3 position, glm::quat rotation, float aspect,
                          const CameraFitSettings& settings, std::span<const glm::vec3> points);

class CameraFit : public engine::Cloneable<CameraFit, engine::Behaviour> {
public:
    CameraFitSettings settings;
    std::vector<glm::vec3> fieldPoints; // world points that must stay on screen

    void start() override { apply(); }
    void lateUpdate() override { apply(); }
    void apply();
};

} // namespace COM::HALVORIN::QV
