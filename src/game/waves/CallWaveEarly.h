#pragma once
// The in-game "next wave now" control. A tap starts the next wave at once (as the automatic advance would,
// minus its chance of a second wave) and pays gold for the time it saves: the seconds the monsters on the
// field would still walk before they stop to attack, at a quarter of a gold a second, times the chest's wave
// multiplier. The control shows that bonus ("NEXT +6") and is faint while a call would do nothing. Nobody
// calling changes nothing: the waves keep coming by the automatic rule.
#include "engine/core/Engine.h"

#include <string>

namespace engine::ui {
class Image;
class Text;
} // namespace engine::ui

namespace COM::HALVORIN::QV {

class GameController;

class CallWaveEarlyControl : public engine::Cloneable<CallWaveEarlyControl, engine::Behaviour> {
public:
    static constexpr float kGoldPerSecond = 0.25f;
    // Longer walks are not counted: a wave rarely holds the field that long once it is under fire.
    static constexpr float kMaxSeconds = 40.f;
    // A called wave has this long on the field before the next call, so one tap cannot pour out waves.
    static constexpr double kSecondsBetweenCalls = 3.0;

    engine::Ref<GameController> _controller;
    engine::Ref<engine::ui::Image> _buttonImage;
    engine::Ref<engine::ui::Text> _label;

    // Bound to the control (and to "tap CallNextWave" in a control script).
    void CallNextWave();
    // A running game outside the tutorial, with a monster on the field and a wave that has been out long
    // enough.
    bool Allowed() const;
    // The seconds saved: the longest walk left among the live monsters (0 once every one is attacking).
    static float SecondsSaved(const GameController& c);
    // The gold paid for calling `seconds` early at wave `wave` (the wave being played when the call comes).
    static int Bonus(float seconds, int wave);
    // The control's text for a bonus.
    static std::string Label(int bonus);

    void update() override;

private:
    int seenWave_ = -1;
    double waveStarted_ = 0.0;
};

} // namespace COM::HALVORIN::QV
