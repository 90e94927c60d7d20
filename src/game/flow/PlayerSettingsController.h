#pragma once
// The settings screen and the player's settings behind it: opened from the home and the pause screen, every
// change stored at once and applied live (sound groups, picture, frame cap, interface scale, aiming helps).
// Also the home screen's difficulty choice and the in-game fast-forward control.
#include "engine/core/Engine.h"
#include "game/flow/PlayerSettings.h"

#include <array>
#include <vector>

namespace engine::platform {
class Settings;
}
namespace engine::ui {
class Text;
class Image;
} // namespace engine::ui

namespace COM::HALVORIN::QV {

class GameController;

class PlayerSettingsController : public engine::Cloneable<PlayerSettingsController, engine::Behaviour> {
public:
    using Object = engine::Ref<engine::GameObject>;
    template <class T> using Handle = engine::Ref<T>;

    // Scene settings.
    Handle<GameController> _controller;
    Object _settingsUI;
    Handle<engine::ui::Text> _musicValue, _effectsValue, _qualityValue, _frameCapValue, _scaleValue,
        _aimAidValue, _fingerOffsetValue;
    Object _panel;
    std::vector<Object> _rows; // in reading order
    Object _resetRow, _resetConfirmRow;
    Handle<engine::ui::Text> _resetDone;
    Handle<engine::ui::Text> _resetTitle; // "RECORDS", or the question while it asks
    // Scenery shown from this detail level up (index 0: from 1, index 1: from 2).
    std::array<std::vector<Object>, 2> _sceneryByDetail;
    // The home screen's difficulty buttons, in GAME_DIFFICULTY order.
    std::array<Handle<engine::ui::Image>, 3> _difficultyButtons;

    // State.
    PLAYER_SETTINGS settings;
    Object _openedFrom; // the screen the settings screen returns to

    void start() override;
    void update() override; // re-places the rows when the screen's shape changes while open

    // Two columns of rows on a landscape canvas, one on a portrait one (canvas units).
    void PlaceRows(glm::vec2 canvas);

    // Controls of the settings screen (bound by operation name).
    void Settings();
    void CloseSettings();
    void MusicVolumeDown() { changeVolume(settings.musicVolume, -PLAYER_SETTINGS::kVolumeStep); }
    void MusicVolumeUp() { changeVolume(settings.musicVolume, PLAYER_SETTINGS::kVolumeStep); }
    void EffectsVolumeDown() { changeVolume(settings.effectsVolume, -PLAYER_SETTINGS::kVolumeStep); }
    void EffectsVolumeUp() { changeVolume(settings.effectsVolume, PLAYER_SETTINGS::kVolumeStep); }
    void GraphicsQuality();
    void FrameCap();
    void InterfaceScaleDown();
    void InterfaceScaleUp();
    void AimAid();
    void FingerOffset();
    void ResetRecords();
    void ResetRecordsConfirm();
    void ResetRecordsCancel();
    // The home screen's difficulty buttons.
    void DifficultyRelaxed() { chooseDifficulty(GAME_DIFFICULTY::RELAXED); }
    void DifficultyNormal() { chooseDifficulty(GAME_DIFFICULTY::NORMAL); }
    void DifficultyHard() { chooseDifficulty(GAME_DIFFICULTY::HARD); }

    // Applies every setting to the running game (start-up, and after each change).
    void ApplyAll();
    // The aim aid as the in-memory settings flag `aim_aid`, for the behaviours that read it when they start.
    static void PublishAimAid(engine::platform::Settings* settings, bool on);
    // Zeroes every record of every difficulty, and the start-up copies of them.
    static void ClearRecords(engine::platform::KeyValueStore* prefs);

private:
    void changeVolume(int& volume, int delta);
    void changed(bool graphics = false); // store, apply, redraw
    void applyGraphics();
    void applyRest();
    void refreshLabels();
    void chooseDifficulty(GAME_DIFFICULTY d);
    float fingerOffsetStash_ = 0.f; // the finger offset while it is switched off
    glm::vec2 placedFor_{0.f};      // the canvas size the rows were last placed for
    PLAYER_SETTINGS stored_;        // the settings as last read or written
    std::uint64_t storeGeneration_ = 0;
    void reload();
};

// The in-game ×2 control: while on, the loops run two frame steps per presented frame. It is off outside a
// running game and during the tutorial, and switches itself off when the game pauses or ends.
class FastForwardControl : public engine::Cloneable<FastForwardControl, engine::Behaviour> {
public:
    engine::Ref<GameController> _controller;
    engine::Ref<engine::ui::Image> _buttonImage;
    bool _on = false;
    // Set by the command line (--fast-forward): on whenever the game allows it.
    static bool _alwaysOn;

    void update() override;
    // A scene going away takes the speed-up with it.
    void onDisable() override { engine().time().stepsPerFrame = 1; }
    void FastForward();
    // A running game outside the tutorial.
    bool Allowed() const;
};

} // namespace COM::HALVORIN::QV
