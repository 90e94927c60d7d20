/*
 * Drives the in-game feedback by comparing the controller's state with what the previous frame
 * saw. WaveStarted is the one event it listens to: onWave writes the wave texts and arms the
 * banner timer, and update decides each frame what is visible. Gold changes and purchases are
 * found by polling the gold amount and the length of the upgrade tables. The first update with a
 * controller records the resting colours, font size and counts that later effects are measured
 * against.
 */
#include "game/presentation/HudFeedback.h"
#include "game/combat/UpgradeRules.h"
#include "game/flow/GameFormat.h"
#include "game/flow/PlayerSettings.h"

#include <utility>

#include "engine/audio/AudioSource.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>

namespace COM::HALVORIN::QV {

namespace {

const glm::vec4 kPulseColour{1.f, 0.93f, 0.45f, 1.f};
// A dark amber: the button lights up against the panels, and its light titles stay readable on it.
const glm::vec4 kFlashColour{0.34f, 0.24f, 0.03f, 0.95f};

const char* plural(CLASSES c, bool many) {
    switch (c) {
    case CLASSES::GRUNT:
        return many ? "GRUNTS" : "GRUNT";
    case CLASSES::WARRIROR:
        return many ? "WARRIORS" : "WARRIOR";
    case CLASSES::ARCHER:
        return many ? "ARCHERS" : "ARCHER";
    case CLASSES::KING:
        return many ? "KINGS" : "KING";
    case CLASSES::DRAGON:
        return many ? "DRAGONS" : "DRAGON";
    }
    return "?";
}

// The pointer is borrowed from the controller's records and may be null; an index other than 0 or
// 1 selects the radius table.
const UPGRADE_INFO* table(const GameController& c, int i) {
    if (!c._gameUpgrades) return nullptr;
    switch (i) {
    case 0:
        return c._gameUpgrades->upgrade_damage.get();
    case 1:
        return c._gameUpgrades->upgrade_firerate.get();
    default:
        return c._gameUpgrades->upgrade_radius.get();
    }
}

} // namespace

// An authored wave is counted by class, so four grunts and one king give "NEXT: 4 GRUNTS, 1 KING";
// a null front entry gives an empty text.
std::string HudFeedback::PreviewText(const GameController& c, int wave) {
    std::array<int, 5> counts{};
    if (c._allWaves && !c._allWaves->waves.empty()) {
        if (const WAVE_INFO* next = c._allWaves->waves.front().get())
            for (const auto& unit : next->units)
                if (unit)
                    for (const auto& g : unit->groups)
                        if (g && g->info) {
                            // A negative type becomes a huge unsigned number, so the one
                            // comparison below rejects values on both sides of the table.
                            const auto k = static_cast<std::size_t>(g->info->type);
                            if (k < counts.size()) ++counts[k];
                        }
        std::string s;
        for (std::size_t k = 0; k < counts.size(); ++k)
            if (counts[k] > 0)
                s += (s.empty() ? "" : ", ") + std::to_string(counts[k]) + " " +
                     plural(static_cast<CLASSES>(k), counts[k] > 1);
        return s.empty() ? s : "NEXT: " + s;
    }
    // A generated wave is drawn when it starts; its level bounds the strongest class it may hold.
    const int level = wave + 1;
    // Wave 9 gives level 10 and names grunts and warriors, wave 10 adds archers, and from wave 20
    // on all five classes are listed.
    const CLASSES strongest = level <= 10   ? CLASSES::WARRIROR
                              : level <= 20 ? CLASSES::ARCHER
                                            : CLASSES::DRAGON;
    std::string s;
    for (int k = 0; k <= static_cast<int>(strongest); ++k)
        s += (s.empty() ? "" : ", ") + std::string(plural(static_cast<CLASSES>(k), true));
    return "NEXT: " + s;
}

std::string HudFeedback::NextStepText(const GameController& c, int i) {
    const UPGRADE_INFO* t = table(c, i);
    if (!t || t->values.empty() || t->costs.empty()) return {};
    const float v = t->values.front();
    const std::string shown = i == 0 ? FormatN(v, 0) : i == 1 ? FireRateText(v) : FormatN(v, 1);
    return "\xC2\xBB " + shown; // a right-pointing double angle: "3.0 » 4.0"
}

// Packs the sides into the low three bits and the remaining kills above them, so update detects a
// change by comparing one number. RANDOM and DOWN set no bit.
std::int64_t HudFeedback::WhenKey(const GameController& c) {
    // The sides as the home view shows them: the game's LEFT spawn line is on the screen's right.
    std::int64_t sides = 0;
    if (c._allWaves && !c._allWaves->waves.empty())
        if (const WAVE_INFO* next = c._allWaves->waves.front().get())
            for (const auto& unit : next->units)
                if (unit && !unit->groups.empty()) {
                    if (unit->direction == DIRECTION::UP) sides |= 1;
                    if (unit->direction == DIRECTION::RIGHT) sides |= 2; // on the screen's left
                    if (unit->direction == DIRECTION::LEFT) sides |= 4;  // on the screen's right
                }
    // The next wave starts once the field is down to a share of the current one (all of a small one).
    const auto live = static_cast<std::int64_t>(c._allMonsters.size());
    const int total = c._currentWaveTotalMonsters;
    // With a total of 10, 3 monsters may remain while waves is at most 40, and 5 after that; with
    // 5 alive in the first case, 2 kills are left.
    const std::int64_t keep = total > 3 ? (GameController::waves <= 40 ? total / 3 : total / 2) : 0;
    // The lower bound keeps the key from being negative, so it cannot equal the initial whenShown_
    // of -1 and the first comparison writes the text; the upper bound leaves room for the shift.
    const std::int64_t more = std::clamp<std::int64_t>(live - keep, 0, (std::int64_t{1} << 40));
    return (more << 3) | sides;
}

// Decodes the key instead of reading the waves again, so text and key cannot disagree: key 18 is 2
// kills plus side bit 2, "FROM THE LEFT - IN 2 KILLS".
std::string HudFeedback::WhenText(const GameController& c) {
    const std::int64_t key = WhenKey(c);
    const std::int64_t more = key >> 3;
    std::string sides;
    for (const auto& [bit, name] :
         {std::pair{1, "AHEAD"}, std::pair{2, "THE LEFT"}, std::pair{4, "THE RIGHT"}})
        if (key & bit) sides += (sides.empty() ? "FROM " : " AND ") + std::string(name);
    const std::string when =
        more == 0 ? "ANY MOMENT" : "IN " + std::to_string(more) + (more == 1 ? " KILL" : " KILLS");
    return sides.empty() ? when : sides + " - " + when;
}

void HudFeedback::start() {
    GameController* c = controller.get();
    // The flag keeps a repeated start from subscribing twice. The callback captures a bare this,
    // so onDestroy has to drop the subscription.
    if (c && !subscribed_) {
        waveToken_ =
            c->WaveStarted.subscribe([this](int wave, const WAVE_INFO& info) { onWave(wave, info); });
        subscribed_ = true;
    }
    if (auto* t = banner.get()) t->enabled = false;
    if (auto* t = preview.get()) t->enabled = false;
    if (auto* t = previewWhen.get()) t->enabled = false;
    for (auto* p : {bannerPlate.get(), previewPlate.get()})
        if (p) p->enabled = false;
}

void HudFeedback::onDestroy() {
    if (GameController* c = controller.get(); c && subscribed_) c->WaveStarted.unsubscribe(waveToken_);
    subscribed_ = false;
}

// Prepares texts and timer but shows nothing itself. The preview stays as written here until the
// next wave, while update refreshes the kill count.
void HudFeedback::onWave(int wave, const WAVE_INFO&) {
    GameController* c = controller.get();
    if (!c) return;
    if (auto* t = banner.get()) t->setText("WAVE " + std::to_string(wave));
    if (auto* t = preview.get()) t->setText(PreviewText(*c, wave));
    bannerLeft_ = kBannerSeconds;
}

void HudFeedback::update() {
    GameController* c = controller.get();
    if (!c) return;
    // Unscaled time keeps the fades and pulses at normal speed when the game's time scale changes.
    const float dt = engine().time().unscaledDeltaTime;
    const bool playing = GameController::_gameState == GAME_STATES::STARTED;

    // Banner and preview: the banner fades out over its last half second; the preview stays for the wave.
    bannerLeft_ = std::max(0.f, bannerLeft_ - dt);
    // Neither shows over an open tutorial panel, whose text is what a newcomer should read.
    const bool shown = playing && !c->_semiTransparentUI && !c->_waitingForGuideTap;
    const float bannerAlpha = std::clamp(bannerLeft_ / 0.5f, 0.f, 1.f);
    if (auto* t = banner.get()) {
        t->enabled = shown && bannerLeft_ > 0.f;
        t->color.a = bannerAlpha;
        if (auto* p = bannerPlate.get()) {
            // The plate's own alpha is read once, before the first fade is multiplied in; a later
            // read would pick up an already faded value.
            if (!seen_) bannerPlateAlpha_ = p->color.a;
            p->enabled = t->enabled;
            p->color.a = bannerPlateAlpha_ * bannerAlpha;
        }
    }
    if (auto* t = preview.get()) {
        t->enabled = shown && !t->text.empty();
        if (auto* p = previewPlate.get()) p->enabled = t->enabled;
        if (auto* w = previewWhen.get()) {
            w->enabled = t->enabled;
            // Written again only when what it says changes: a steady frame allocates nothing.
            if (w->enabled)
                if (const std::int64_t key = WhenKey(*c); key != whenShown_) {
                    w->setText(WhenText(*c));
                    whenShown_ = key;
                }
        }
    }

    if (auto* t = difficulty.get()) {
        const std::string_view name = DifficultyName(GameController::_difficulty);
        if (t->text != name) t->setText(std::string(name));
    }

    // Gold pulse.
    engine::ui::Text* gold = c->_goldText.get();
    // Taking the current gold as the baseline keeps the starting amount from counting as a change.
    if (gold && !seen_) {
        goldFont_ = gold->fontSize;
        goldColour_ = gold->color;
        lastGold_ = c->_initialGold;
    }
    if (c->_initialGold != lastGold_) {
        lastGold_ = c->_initialGold;
        pulse_ = kPulseSeconds;
    }
    if (gold) {
        pulse_ = std::max(0.f, pulse_ - dt);
        const float k = pulse_ / kPulseSeconds; // 1 at the change, 0 at rest
        // Built from the stored resting size, so pulses do not accumulate: k = 1 gives 1.35 times
        // it, k = 0 exactly it.
        gold->fontSize = goldFont_ * (1.f + 0.35f * std::sin(k * 3.14159265f * 0.5f));
        gold->color = glm::mix(goldColour_, kPulseColour, k);
    }

    // A purchase: a step left its table.
    for (int i = 0; i < 3; ++i) {
        const UPGRADE_INFO* t = table(*c, i);
        const std::size_t steps = t ? t->costs.size() : 0;
        engine::ui::Image* button = upgradeButtons[static_cast<std::size_t>(i)].get();
        if (!seen_ && button) buttonColour_[static_cast<std::size_t>(i)] = button->color;
        // A shorter list than last frame counts as a purchase; a longer one only rewrites the
        // next-step text.
        if (seen_ && steps < steps_[static_cast<std::size_t>(i)]) {
            flash_[static_cast<std::size_t>(i)] = kFlashSeconds;
            if (auto* s = purchaseSound.get()) s->Play();
        }
        if (auto* n = upgradeNext[static_cast<std::size_t>(i)].get();
            n && (!seen_ || steps != steps_[static_cast<std::size_t>(i)]))
            n->setText(NextStepText(*c, i));
        steps_[static_cast<std::size_t>(i)] = steps;
        float& f = flash_[static_cast<std::size_t>(i)];
        // After the first pass the colour is written every frame, so a tint set elsewhere would be
        // overwritten here.
        if (button && (f > 0.f || seen_)) {
            f = std::max(0.f, f - dt);
            button->color =
                glm::mix(buttonColour_[static_cast<std::size_t>(i)], kFlashColour, f / kFlashSeconds);
        }
    }
    // Set last, because the resting values above are captured only while it is false.
    seen_ = true;
}

void HudFeedback::remap(const engine::Remap& r) {
    r(controller);
    r(banner);
    r(preview);
    r(previewWhen);
    r(difficulty);
    for (auto& n : upgradeNext)
        r(n);
    r(purchaseSound);
    for (auto& b : upgradeButtons)
        r(b);
}

} // namespace COM::HALVORIN::QV
