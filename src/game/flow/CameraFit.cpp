/*
 * Fits a camera to the screen's shape. The field of view and tilt follow from the aspect alone;
 * the pull-back is then worked out from the points as seen through that widened, tilted view, so
 * the order of these steps matters. The component reruns the fit in each late update, writes it to
 * the camera and may move the fog.
 */
#include "game/flow/CameraFit.h"

#include "engine/render/Components.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace COM::HALVORIN::QV {

// At 9:16 the excess is 16/9 - 1 = 0.78, so a portraitTilt of 20 gives 15.6 degrees, under a
// maxTilt of 20.
float TiltFor(float aspect, const CameraFitSettings& s) {
    if (!(aspect > 0.f && aspect < 1.f) || !(s.portraitTilt > 0.f)) return 0.f;
    return std::min(s.portraitTilt * (1.f / aspect - 1.f), std::max(s.maxTilt, 0.f));
}

CameraFitResult FitCamera(glm::vec3 position, glm::quat rotation, float aspect, const CameraFitSettings& s,
                          std::span<const glm::vec3> points) {
    CameraFitResult r;
    r.fieldOfView = s.fieldOfView;
    // The negated test also catches NaN; the result then keeps the set angle with no tilt or
    // pull-back.
    if (!(aspect > 0.f) || !std::isfinite(aspect)) return r;
    if (aspect < s.referenceAspect) {
        // Hold the reference's horizontal angle as long as the vertical one stays below the limit.
        const float halfRef = glm::radians(s.fieldOfView) * 0.5f;
        // With 55 degrees and a 16:9 reference, 4:3 gives about 69.5 degrees; a square screen
        // wants 85.6 and is cut to 75.
        const float wanted = 2.f * glm::degrees(std::atan(std::tan(halfRef) * s.referenceAspect / aspect));
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        r.fieldOfView = std::clamp(wanted, s.fieldOfView, std::max(s.maxFieldOfView, s.fieldOfView));
    }
    r.tilt = TiltFor(aspect, s);
    glm::quat q = glm::normalize(rotation);
    if (r.tilt != 0.f) q = glm::normalize(q * glm::angleAxis(glm::radians(r.tilt), glm::vec3(1.f, 0.f, 0.f)));
    const glm::vec3 right = q * glm::vec3(1.f, 0.f, 0.f), up = q * glm::vec3(0.f, 1.f, 0.f),
                    forward = q * glm::vec3(0.f, 0.f, 1.f);
    const float ty = std::tan(glm::radians(r.fieldOfView) * 0.5f);
    const float tx = ty * aspect;
    // A point at depth d and sideways offset x is in frame when |x| <= tx * margin * (d + pullBack).
    float back = 0.f;
    for (const glm::vec3& p : points) {
        const glm::vec3 v = p - position;
        const float d = glm::dot(v, forward), x = std::abs(glm::dot(v, right)), y = glm::dot(v, up);
        const float my = y > 0.f ? s.marginTop : s.marginBottom;
        // The inequality above solved for pullBack: x = 10, tx * marginX = 0.5 and d = 12 need 20
        // - 12 = 8. Starting from 0, the eye never moves forward.
        back = std::max(back, x / (tx * s.marginX) - d);
        back = std::max(back, std::abs(y) / (ty * my) - d);
    }
    r.pullBack = std::isfinite(back) ? back : 0.f;
    return r;
}

void CameraFit::apply() {
    auto* cam = gameObject()->getComponent<engine::render::Camera>();
    auto* rs = engine().service<engine::render::RenderSystem>();
    if (!cam || !rs) return;
    const glm::vec2 vp(rs->viewport());
    if (!(vp.x > 0.f && vp.y > 0.f)) return;
    const CameraFitResult fit =
        FitCamera(gameObject()->position(), gameObject()->rotation(), vp.x / vp.y, settings, fieldPoints);
    cam->fieldOfView = fit.fieldOfView;
    cam->pullBack = fit.pullBack;
    cam->tilt = fit.tilt;
    if (settings.fogStart > 0.f) {
        // Measured from the placement, as the renderer measures fog (it adds the pull-back itself).
        float farthest = 0.f;
        for (const glm::vec3& p : fieldPoints)
            farthest = std::max(farthest, glm::length(p - gameObject()->position()));
        auto& fog = rs->settings().fog;
        // With fogStart 40 and the farthest point at 60, fog runs from 65 to 140 for a span of 75.
        fog.start = std::max(settings.fogStart, farthest + 5.f);
        fog.end = fog.start + settings.fogSpan;
    }
}

} // namespace COM::HALVORIN::QV
