#pragma once
// The frame-rate watchdog: while a game runs it samples the frame rate twice a second, and whenever ten
// samples average below 20 fps it shows its label and switches off the next visual effect in a fixed order.
#include "engine/core/Engine.h"

namespace engine::render {
class PostVolume;
}
namespace engine::ui {
class Text;
}

namespace COM::HALVORIN::QV {

class LOW_FPS_INDICATOR : public engine::Cloneable<LOW_FPS_INDICATOR, engine::Behaviour> {
public:
    float deltaTime = 0.f;
    bool isTurnedOffAO = false;
    bool isTurnedOffBloom = false;
    bool isTurnedOffGlow = false;
    bool isTurnedOffColorCorrection = false;
    bool isTurnedOffShadows = false;
    // Process-wide: no other behaviour reads the target-line switch; slicing explosions stop while
    // isTurnedOffExplode is set (reset at every scene load by start-up).
    inline static bool isTurnedOffTargetLine = false;
    inline static bool isTurnedOffExplode = false;
    engine::Ref<engine::render::PostVolume> _ppvol;
    int counter = 0;
    static constexpr float timeStepToTakeSample = 0.5f;
    float totalFPS = 0.f;
    float timeToTakeSample = 0.f;
    bool focusResume = false;
    engine::Ref<engine::ui::Text> textIndicator;

    void start() override;
    void update() override;
    void onApplicationFocus(bool focused) override;
    void remap(const engine::Remap& r) override {
        r(_ppvol);
        r(textIndicator);
    }

    // Shows or hides the label; a disabled text is not drawn.
    static void SetLabelEnabled(engine::ui::Text& label, bool enabled);

private:
    void SwitchOffNextEffect();
};

} // namespace COM::HALVORIN::QV
