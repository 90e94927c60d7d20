/*
 * Runs a sampling loop from the per-frame update: it smooths the frame time, counts down to the
 * next sample and judges the average once ten are in. A slow average leads to SwitchOffNextEffect,
 * which uses the isTurnedOff flags as its memory of how far the escalation has gone. Their start
 * values therefore decide which effects can still be switched off. Focus changes touch only the
 * countdown, not the samples already summed.
 */
#include "game/presentation/LOW_FPS_INDICATOR.h"

#include "engine/render/Components.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"

namespace COM::HALVORIN::QV {

void LOW_FPS_INDICATOR::SetLabelEnabled(engine::ui::Text& label, bool enabled) {
    label.enabled = enabled;
}

void LOW_FPS_INDICATOR::start() {
    // Ambient occlusion, bloom and colour grading count as already off: the escalation starts with the
    // target line.
    isTurnedOffAO = true;
    isTurnedOffBloom = true;
    isTurnedOffGlow = false;
    isTurnedOffExplode = false;
    isTurnedOffColorCorrection = true;
    isTurnedOffShadows = false;
    totalFPS = 0.f;
    timeToTakeSample = timeStepToTakeSample;
    focusResume = false;
    textIndicator = gameObject()->getComponent<engine::ui::Text>();
}

void LOW_FPS_INDICATOR::update() {
    if (GameController::_gameState != GAME_STATES::STARTED) return;
    const engine::Time& t = engine().time();
    // Moves a tenth of the way to the newest frame time, so one slow frame barely shows: from 0.02
    // s, a 0.12 s frame gives 0.03 s.
    deltaTime += (t.unscaledDeltaTime - deltaTime) * 0.1f;
    if (timeToTakeSample > 0.f) {
        timeToTakeSample -= t.deltaTime;
        return;
    }
    timeToTakeSample = timeStepToTakeSample;
    totalFPS += 1.f / deltaTime;
    counter += 1;
    if (counter < 10) return;
    const float average = totalFPS / static_cast<float>(counter);
    totalFPS = 0.f;
    counter = 0;
    // Ten samples at a smoothed 0.0625 s sum to 160 and average 16, which escalates; exactly 20
    // does not. The negated test also returns on NaN.
    if (!(average < 20.f)) return;
    if (engine::ui::Text* label = textIndicator.get()) SetLabelEnabled(*label, true);
    SwitchOffNextEffect();
}

// The else-if chain spends exactly one step per call, and a step counts as done even when its
// volume, camera or component is absent. Otherwise the chain would stay stuck there and never
// reach the shadows.
void LOW_FPS_INDICATOR::SwitchOffNextEffect() {
    engine::render::PostVolume* volume = _ppvol.get();
    auto* rs = engine().service<engine::render::RenderSystem>();
    if (!isTurnedOffAO) {
        isTurnedOffAO = true;
        if (volume && volume->ambientOcclusion.present) volume->ambientOcclusion.enabled = false;
    } else if (!isTurnedOffBloom) {
        isTurnedOffBloom = true;
        if (volume && volume->bloom.present) volume->bloom.enabled = false;
    } else if (!isTurnedOffTargetLine) {
        isTurnedOffTargetLine = true;
    } else if (!isTurnedOffGlow) {
        isTurnedOffGlow = true;
        if (engine::render::Camera* cam = rs ? rs->mainCamera() : nullptr)
            if (auto* glow = cam->gameObject()->getComponent<engine::render::GlowEffect>())
                engine().destroy(glow);
    } else if (!isTurnedOffExplode) {
        isTurnedOffExplode = true;
    } else if (!isTurnedOffColorCorrection) {
        isTurnedOffColorCorrection = true;
        if (volume && volume->colorGrading.present) volume->colorGrading.enabled = false;
    } else if (!isTurnedOffShadows) {
        isTurnedOffShadows = true;
        if (rs) rs->settings().shadowQuality = engine::render::ShadowQuality::Off;
    }
}

// The delay applies only after a real loss of focus, so a first focus event at launch leaves the
// countdown alone.
void LOW_FPS_INDICATOR::onApplicationFocus(bool focused) {
    if (!focused) {
        focusResume = true;
    } else if (focusResume) {
        focusResume = false;
        // Give the game time to settle after coming back before sampling again.
        timeToTakeSample = 5.f;
    }
}

} // namespace COM::HALVORIN::QV
