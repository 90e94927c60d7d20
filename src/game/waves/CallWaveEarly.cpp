#include "game/waves/CallWaveEarly.h"

#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "game/records/Arithmetic.h"
#include "game/waves/MonsterController.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace COM::HALVORIN::QV {

namespace {
const glm::vec4 kReady{0.98f, 0.78f, 0.20f, 0.55f};
const glm::vec4 kUnavailable{0.08f, 0.10f, 0.14f, 0.30f};
} // namespace

float CallWaveEarlyControl::SecondsSaved(const GameController& c) {
    float longest = 0.f;
    for (const auto& ref : c._allMonsters) {
        const engine::GameObject* m = ref.get();
        const MonsterController* mc = m ? m->getComponent<MonsterController>() : nullptr;
        if (!mc || mc->_reachedTarget || !mc->_info || !(mc->_info->HP > 0.f)) continue;
        // The walk is a straight line from the start to the target in `speed` seconds; it stops where the
        // target comes within the attack range.
        const float length = glm::distance(mc->_startPosition, mc->_target);
        if (!(length > 0.f) || !(mc->_info->speed > 0.f)) continue;
        const float stopAt = std::max(0.f, (length - mc->_info->attackRange) / length);
        longest = std::max(longest, mc->_info->speed * stopAt - mc->CurrentMoveDuration());
    }
    return std::clamp(longest, 0.f, kMaxSeconds);
}

int CallWaveEarlyControl::Bonus(float seconds, int wave) {
    if (!(seconds > 0.f)) return 0;
    // The chest's multiplier: one up to wave 19, then a step every ten waves.
    const int m = std::max(1, wave / 10);
    return static_cast<int>(std::min(seconds, kMaxSeconds) * kGoldPerSecond) * m;
}

std::string CallWaveEarlyControl::Label(int bonus) {
    return "NEXT +" + std::to_string(bonus);
}

bool CallWaveEarlyControl::Allowed() const {
    const GameController* c = _controller.get();
    if (!c || GameController::_gameState != GAME_STATES::STARTED) return false;
    // Not in the tutorial: its first wave's monster is the one it teaches with.
    const bool tutorial = c->_waitingForGuideTap || (c->_showingGuide && GameController::waves <= 1);
    if (tutorial || GameController::waves < 1 || c->_allMonsters.empty()) return false;
    return engine().time().time - waveStarted_ >= kSecondsBetweenCalls;
}

void CallWaveEarlyControl::CallNextWave() {
    GameController* c = _controller.get();
    if (!c || !Allowed()) return;
    c->_uiAction = true;
    const int bonus = Bonus(SecondsSaved(*c), GameController::waves);
    // What the automatic advance does, now: the new wave's monsters are the ones the next advance counts.
    c->_currentWaveTotalMonsters = 0;
    c->NextWave(1.f);
    if (bonus > 0) {
        c->_initialGold = SaturatingAdd(c->_initialGold, bonus);
        if (auto* t = c->_goldText.get()) t->setText(std::to_string(c->_initialGold));
        c->CanUpgrade();
    }
}

void CallWaveEarlyControl::update() {
    if (GameController::waves != seenWave_) {
        seenWave_ = GameController::waves;
        waveStarted_ = engine().time().time;
    }
    const GameController* c = _controller.get();
    const bool allowed = Allowed();
    const int bonus = c && allowed ? Bonus(SecondsSaved(*c), GameController::waves) : 0;
    if (auto* t = _label.get()) {
        std::string text = allowed ? Label(bonus) : "NEXT";
        if (t->text != text) t->setText(std::move(text));
    }
    if (auto* img = _buttonImage.get()) img->color = allowed ? kReady : kUnavailable;
}

} // namespace COM::HALVORIN::QV
