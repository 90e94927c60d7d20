#pragma once
// In-game feedback around the numbers: the gold counter pulses when the gold changes, a purchase plays a
// sound and flashes its button, and each new wave shows a "WAVE 12" banner and a one-line preview of the
// classes the next wave brings, from where and how soon. Banner and preview stay hidden in the
// semi-transparent mode.
#include "engine/core/Engine.h"
#include "game/records/Records.h"

#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace engine::ui {
class Text;
class Image;
} // namespace engine::ui
namespace engine::audio {
class AudioSource;
}

namespace COM::HALVORIN::QV {

class GameController;

class HudFeedback : public engine::Cloneable<HudFeedback, engine::Behaviour> {
public:
    engine::Ref<GameController> controller;
    engine::Ref<engine::ui::Text> banner;      // "WAVE 12"
    engine::Ref<engine::ui::Text> preview;     // "NEXT: 4 GRUNTS, 2 ARCHERS"
    engine::Ref<engine::ui::Text> previewWhen; // "FROM THE LEFT - IN 3 KILLS" (optional)
    engine::Ref<engine::ui::Text> difficulty;  // "NORMAL" (optional)
    // The plates behind them (optional): shown with their texts, so each reads on grass as on sky.
    engine::Ref<engine::ui::Image> bannerPlate, previewPlate;
    engine::Ref<engine::audio::AudioSource> purchaseSound;
    // The upgrade buttons' backgrounds, in damage, fire rate, radius order.
    std::array<engine::Ref<engine::ui::Image>, 3> upgradeButtons;
    // Beside each button's value: what its next step makes of it ("» 4.0"; empty once complete).
    std::array<engine::Ref<engine::ui::Text>, 3> upgradeNext;

    // The next step's value of upgrade `i` (damage, fire rate, radius) as its button shows it, or "".
    static std::string NextStepText(const GameController& c, int i);

    static constexpr float kBannerSeconds = 2.2f;
    static constexpr float kPulseSeconds = 0.35f;
    static constexpr float kFlashSeconds = 0.35f;

    // The preview line for the wave after `wave`: the classes of the next authored wave with their counts,
    // or for a generated one the classes its level allows. Empty when nothing is known.
    static std::string PreviewText(const GameController& c, int wave);
    // Where and when the next wave comes: the sides the next authored wave names (as the home view shows
    // them; a side drawn at random is not known yet) and how many more monsters must fall before it starts.
    static std::string WhenText(const GameController& c);
    // What WhenText depends on, packed (it changes exactly when the text does).
    static std::int64_t WhenKey(const GameController& c);

    void start() override;
    void update() override;
    void onDestroy() override;
    void remap(const engine::Remap& r) override;

private:
    void onWave(int wave, const WAVE_INFO& info);
    int waveToken_ = 0;
    bool subscribed_ = false;
    int lastGold_ = 0;
    float pulse_ = 0.f; // seconds of gold pulse left
    float bannerLeft_ = 0.f;
    float bannerPlateAlpha_ = 1.f;
    std::int64_t whenShown_ = -1;
    float goldFont_ = 0.f;
    glm::vec4 goldColour_{1.f};
    std::array<std::size_t, 3> steps_{};
    std::array<float, 3> flash_{};
    std::array<glm::vec4, 3> buttonColour_{};
    bool seen_ = false;
};

} // namespace COM::HALVORIN::QV
