/*
 * Runs the settings screen and carries its values from the key-value store to the running engine,
 * and also drives the in-game speed-up. Start-up and any later change of the store's generation go
 * through reload(), which fills `settings` and its stored copy and applies everything. The setting
 * controls edit `settings` and end in changed(), which clamps, stores the difference, applies it
 * and redraws the labels; difficulty goes through the GameController instead. The screen opens
 * only over an active home or pause screen, remembers which one, and brings it back on closing.
 * FastForwardControl is separate: each update it derives the steps per frame from the game state
 * and its switch.
 */
#include "game/flow/PlayerSettingsController.h"
#include "game/presentation/AimAid.h"

#include "engine/audio/AudioDevice.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/platform/Settings.h"
#include "engine/render/Components.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "game/presentation/AimAid.h"
#include "game/records/EnumNames.h"

#include <algorithm>
#include <string>

namespace COM::HALVORIN::QV {

namespace {

// A deep amber: light labels keep their contrast on it, over the field as over a panel.
const glm::vec4 kChosen{0.52f, 0.36f, 0.05f, 0.92f};
const glm::vec4 kNotChosen{0.08f, 0.10f, 0.14f, 0.72f};
// A control that cannot act now (fast-forward during the tutorial) is drawn faint, so a tap that does nothing
// is no surprise.
const glm::vec4 kUnavailable{0.08f, 0.10f, 0.14f, 0.30f};

std::string onOff(bool on) {
    return on ? "ON" : "OFF";
}

std::string qualityText(GRAPHICS_QUALITY q) {
    switch (q) {
    case GRAPHICS_QUALITY::LOW:
        return "LOW";
    case GRAPHICS_QUALITY::MEDIUM:
        return "MEDIUM";
    case GRAPHICS_QUALITY::HIGH:
        break;
    }
    // HIGH leaves the switch and lands here, as would a number outside the enum, so each path
    // returns a label.
    return "HIGH";
}

// A cap of 60 gives "60 FPS"; 0 gives "UNCAPPED".
std::string frameCapText(int cap) {
    return cap > 0 ? std::to_string(cap) + " FPS" : "UNCAPPED";
}

engine::platform::KeyValueStore* storeOf(engine::Engine& e) {
    return e.service<engine::platform::KeyValueStore>();
}

void setText(engine::Ref<engine::ui::Text>& t, const std::string& s) {
    if (auto* text = t.get()) text->setText(s);
}

} // namespace

bool FastForwardControl::_alwaysOn = false;

void PlayerSettingsController::start() {
    reload();
}

// Replaces `settings` wholesale, so a choice survives a reload only through the store; changed()
// writes each one at once for that reason. Without a store the generation is kept as 0, and
// update() compares it only once a store exists.
void PlayerSettingsController::reload() {
    engine::platform::KeyValueStore* store = storeOf(engine());
    settings = PLAYER_SETTINGS::Load(store);
    stored_ = settings;
    storeGeneration_ = store ? store->generation() : 0;
    // Write the defaults out, so every reader of the store sees the same values.
    settings.StoreDefaults(store);
    ApplyAll();
    refreshLabels();
}

void PlayerSettingsController::update() {
    // A store that could only be read after start-up (a lock, a full disk): its settings count, together
    // with what the player chose since.
    if (engine::platform::KeyValueStore* store = storeOf(engine());
        store && store->generation() != storeGeneration_)
        reload();
    // The reload check above runs even while the screen is closed; from here on the work is
    // layout, needed only while it is open.
    engine::GameObject* screen = _settingsUI.get();
    auto* ui = engine().service<engine::ui::UiSystem>();
    if (!screen || !screen->activeSelf() || !ui) return;
    const auto* canvas = screen->getComponent<engine::ui::Canvas>();
    const float scale = canvas ? canvas->scaleFor(ui->screenSize()) : 1.f;
    // Pixels become canvas units: a 2000 x 1000 screen at scale 2 is laid out as 1000 x 500. A
    // scale of zero or less counts as 1, which keeps the division valid.
    const glm::vec2 size = ui->screenSize() / (scale > 0.f ? scale : 1.f);
    // placedFor_ starts at zero, so the first update with the screen open places the rows; after
    // that only a new size does.
    if (size != placedFor_) PlaceRows(size);
}

// Rows hang from the panel's top centre, with y growing more negative downwards. Calling it again
// with the same size gives the same layout, and handles that are empty or lack a RectTransform are
// skipped.
void PlayerSettingsController::PlaceRows(glm::vec2 canvas) {
    placedFor_ = canvas;
    auto place = [](const Object& o, glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
        if (engine::GameObject* g = o.get())
            if (auto* rt = g->getComponent<engine::ui::RectTransform>()) rt->place(anchor, position, size);
    };
    const glm::vec2 top{0.5f, 1.f};
    const std::size_t n = _rows.size();
    if (canvas.x >= canvas.y) {
        // Landscape: two columns, read down the left one first; wider rows where the screen has room.
        const std::size_t perColumn = (n + 1) / 2;
        // The panel is 2 * 470 + 32 = 972 units wide in the wide case, which still fits a canvas
        // of 1000; the narrow case takes 880.
        const float rowWidth = canvas.x >= 1000.f ? 470.f : 424.f;
        // A little low on the screen: the paused game's advertising banner takes a strip at the top.
        place(_panel, {0.5f, 0.5f}, {0.f, -28.f},
              {2.f * rowWidth + 32.f, 120.f + 104.f * static_cast<float>(perColumn) + 120.f});
        for (std::size_t i = 0; i < n; ++i) {
            // The integer division must happen before the cast: with 4 per column, row 5 is column
            // 1, row 1. Column 0 or 1 then becomes -1 or +1 below, so rows 470 wide centre at -241
            // and +241 with 12 units between them.
            const float col = static_cast<float>(i / perColumn), row = static_cast<float>(i % perColumn);
            place(_rows[i], top, {(rowWidth / 2.f + 6.f) * (2.f * col - 1.f), -130.f - 104.f * row},
                  {rowWidth, 96.f});
        }
    } else {
        // Portrait: one column, rows closer together on a short screen.
        const float height = std::min(canvas.y - 120.f, 120.f + 104.f * static_cast<float>(n) + 130.f);
        // The 250 is the 120 above and 130 below the rows. For 7 rows on a canvas 800 high the
        // panel is 680, so the step is 430 / 7, about 61, and the row height shrinks to the same
        // value so that neighbours don't overlap. The max() avoids dividing by zero when there are
        // no rows.
        const float step =
            std::min(104.f, (height - 250.f) / static_cast<float>(std::max<std::size_t>(n, 1)));
        place(_panel, {0.5f, 0.5f}, {0.f, -28.f}, {680.f, height});
        for (std::size_t i = 0; i < n; ++i)
            place(_rows[i], top, {0.f, -130.f - step * static_cast<float>(i)}, {620.f, std::min(96.f, step)});
    }
}

void PlayerSettingsController::ApplyAll() {
    applyGraphics();
    applyRest();
}

// Only at start-up and when the quality itself changes: the frame-rate watchdog may have turned effects off
// since, and another setting's change must not turn them back on.
void PlayerSettingsController::applyGraphics() {
    const QUALITY_LEVEL q = QualityLevel(settings.quality);
    if (auto* rs = engine().service<engine::render::RenderSystem>()) {
        rs->settings().shadowQuality = q.shadows;
        rs->settings().glow = q.glow;
        rs->settings().blur = q.blur;
    }
    // Detail 2 shows both lists, detail 1 shows list 0 and hides list 1, and detail 0 hides both.
    for (int level = 0; level < 2; ++level)
        for (auto& o : _sceneryByDetail[static_cast<std::size_t>(level)])
            if (engine::GameObject* g = o.get()) g->setActive(q.sceneryDetail > level);
}

// Safe to repeat after any change, since it sets absolute values from `settings`; a service that
// is absent is skipped.
void PlayerSettingsController::applyRest() {
    engine::Engine& e = engine();
    if (auto* audio = e.service<engine::audio::AudioDevice>()) {
        audio->setGroupVolume(engine::audio::SoundGroup::Music,
                              static_cast<float>(settings.musicVolume) / 100.f);
        audio->setGroupVolume(engine::audio::SoundGroup::Effects,
                              static_cast<float>(settings.effectsVolume) / 100.f);
    }
    e.time().targetFrameRate = TargetFrameRateFor(settings.frameCap);
    if (auto* ui = e.service<engine::ui::UiSystem>())
        ui->setInterfaceScale(static_cast<float>(settings.interfaceScale) / 100.f);
    PublishAimAid(e.service<engine::platform::Settings>(), settings.aimAid);
    // The class is meant here, although this controller has a method of the same name: lookup
    // before `::` ignores functions.
    AimAid::SetEnabled(settings.aimAid);
    if (GameController* c = _controller.get()) {
        // The offset is saved only while it is non-zero. This runs after each setting change, and
        // a second pass with the option off would otherwise overwrite the saved value with 0. With
        // a target of 40, switching off saves 40 and sets 0; switching on puts 40 back.
        if (!settings.fingerOffset && c->_offsetFingerTarget != 0.f) {
            fingerOffsetStash_ = c->_offsetFingerTarget;
            c->_offsetFingerTarget = 0.f;
        } else if (settings.fingerOffset && c->_offsetFingerTarget == 0.f && fingerOffsetStash_ != 0.f) {
            c->_offsetFingerTarget = fingerOffsetStash_;
        }
    }
}

void PlayerSettingsController::PublishAimAid(engine::platform::Settings* s, bool on) {
    AimAid::SetEnabled(on); // the running aid follows at once
    if (!s) return;
    s->set(std::string(player_keys::kAimAid),
           engine::platform::Settings::Value{engine::platform::Settings::Kind::Flag, on ? "true" : "false"});
}

// Does nothing if the screen is already open, or if the screen it would return to isn't showing.
// The reset question and its "done" message are put back to rest and the labels refreshed before
// the screen appears.
void PlayerSettingsController::Settings() {
    GameController* c = _controller.get();
    engine::GameObject* screen = _settingsUI.get();
    if (!c || !screen || screen->activeSelf()) return;
    // Reached from the home screen and from the pause screen only.
    engine::GameObject* from = nullptr;
    if (GameController::_gameState == GAME_STATES::INTRO)
        from = c->_homeUI.get();
    else if (GameController::_gameState == GAME_STATES::PAUSED)
        from = c->_pauseUI.get();
    if (!from || !from->activeSelf()) return;
    _openedFrom = from;
    from->setActive(false);
    if (GameController::_gameState == GAME_STATES::INTRO) {
        if (auto* logo = c->_logo.get()) logo->setActive(false);
        if (auto* help = c->_helpIcon.get()) help->setActive(false);
    }
    ResetRecordsCancel();
    if (auto* done = _resetDone.get()) done->gameObject()->setActive(false);
    refreshLabels();
    screen->setActive(true);
}

// Goes by the remembered screen, not the game state, to decide whether the logo and help icon come
// back, so _openedFrom is cleared last.
void PlayerSettingsController::CloseSettings() {
    engine::GameObject* screen = _settingsUI.get();
    if (!screen || !screen->activeSelf()) return;
    screen->setActive(false);
    if (engine::GameObject* from = _openedFrom.get()) from->setActive(true);
    if (GameController* c = _controller.get(); c && _openedFrom.get() == c->_homeUI.get()) {
        if (auto* logo = c->_logo.get()) logo->setActive(true);
        if (auto* help = c->_helpIcon.get()) help->setActive(true);
    }
    _openedFrom = {};
}

// `volume` must be a field of `settings`, because changed() stores and applies that object. The
// sum may leave the range for a moment: 100 + 10 is 110 until Clamp brings it back to 100.
void PlayerSettingsController::changeVolume(int& volume, int delta) {
    volume += delta;
    changed();
}

// Steps LOW, MEDIUM, HIGH and round to LOW. This is the one control that passes true, so that the
// picture settings are applied again.
void PlayerSettingsController::GraphicsQuality() {
    settings.quality = settings.quality == GRAPHICS_QUALITY::HIGH
                           ? GRAPHICS_QUALITY::LOW
                           : static_cast<GRAPHICS_QUALITY>(static_cast<int>(settings.quality) + 1);
    changed(true);
}

void PlayerSettingsController::FrameCap() {
    settings.frameCap = NextFrameCap(settings.frameCap);
    changed();
}

void PlayerSettingsController::InterfaceScaleDown() {
    settings.interfaceScale -= PLAYER_SETTINGS::kScaleStep;
    changed();
}

void PlayerSettingsController::InterfaceScaleUp() {
    settings.interfaceScale += PLAYER_SETTINGS::kScaleStep;
    changed();
}

void PlayerSettingsController::AimAid() {
    settings.aimAid = !settings.aimAid;
    changed();
}

void PlayerSettingsController::FingerOffset() {
    settings.fingerOffset = !settings.fingerOffset;
    changed();
}

// Only asks: it swaps the button row for the confirm row, and nothing is erased until
// ResetRecordsConfirm.
void PlayerSettingsController::ResetRecords() {
    setText(_resetTitle, "ERASE ALL?");
    if (auto* row = _resetRow.get()) row->setActive(false);
    if (auto* row = _resetConfirmRow.get()) row->setActive(true);
}

// Also the way back to the resting state after a confirmed reset and on each opening of the
// screen.
void PlayerSettingsController::ResetRecordsCancel() {
    setText(_resetTitle, "RECORDS");
    if (auto* row = _resetConfirmRow.get()) row->setActive(false);
    if (auto* row = _resetRow.get()) row->setActive(true);
}

void PlayerSettingsController::ResetRecordsConfirm() {
    engine::GameObject* confirm = _resetConfirmRow.get();
    // The question has to be visible, so calling this operation by itself erases nothing.
    if (!confirm || !confirm->activeInHierarchy()) return;
    ClearRecords(storeOf(engine()));
    ResetRecordsCancel();
    if (auto* done = _resetDone.get()) done->gameObject()->setActive(true);
}

void PlayerSettingsController::ClearRecords(engine::platform::KeyValueStore* prefs) {
    if (prefs) {
        const PLAYER_PREFS_KEYS records[] = {PLAYER_PREFS_KEYS::HI_SCORE,
                                             PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE,
                                             PLAYER_PREFS_KEYS::BEST_KILLED, PLAYER_PREFS_KEYS::BEST_WAVES};
        // Three difficulties times four records make 12 keys; the total kill count has a single
        // key for all difficulties and is written once after the loop.
        for (GAME_DIFFICULTY d : {GAME_DIFFICULTY::RELAXED, GAME_DIFFICULTY::NORMAL, GAME_DIFFICULTY::HARD})
            for (PLAYER_PREFS_KEYS k : records)
                prefs->set(RecordKey(k, d), 0);
        prefs->set(PrefsKey(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT), 0);
    }
    // Outside the store check, so the values in memory are zeroed even when there is no store.
    GameController::_highScore = 0;
    GameController::_gameWithouthHighScore = 0;
}

// Accepted on the home screen only. Both `settings` and stored_ take the new value, so a later
// changed() sees no difference in difficulty and leaves that key alone. The controller is called
// before the redraw because the buttons are coloured from GameController::_difficulty.
void PlayerSettingsController::chooseDifficulty(GAME_DIFFICULTY d) {
    GameController* c = _controller.get();
    if (!c || GameController::_gameState != GAME_STATES::INTRO) return;
    c->ChooseDifficulty(d);
    settings.difficulty = d;
    stored_.difficulty = d;
    refreshLabels();
}

// The order matters: clamping first keeps out-of-range numbers from being stored or applied, and
// stored_ must hold the old values until StoreChanges has compared them. Pressing "up" at full
// volume therefore clamps back to 100 and writes nothing.
void PlayerSettingsController::changed(bool graphics) {
    settings.Clamp();
    settings.StoreChanges(storeOf(engine()), stored_);
    stored_ = settings;
    if (graphics) applyGraphics();
    applyRest();
    refreshLabels();
}

void PlayerSettingsController::refreshLabels() {
    setText(_musicValue, std::to_string(settings.musicVolume) + " %");
    setText(_effectsValue, std::to_string(settings.effectsVolume) + " %");
    setText(_qualityValue, qualityText(settings.quality));
    setText(_frameCapValue, frameCapText(settings.frameCap));
    setText(_scaleValue, std::to_string(settings.interfaceScale) + " %");
    setText(_aimAidValue, onOff(settings.aimAid));
    setText(_fingerOffsetValue, onOff(settings.fingerOffset));
    // The button index is compared with the enum's number, so the array must stay in the order
    // relaxed 0, normal 1, hard 2.
    for (std::size_t i = 0; i < _difficultyButtons.size(); ++i)
        if (auto* img = _difficultyButtons[i].get())
            img->color =
                static_cast<int>(i) == static_cast<int>(GameController::_difficulty) ? kChosen : kNotChosen;
}

// ---------------------------------------------------------------- fast-forward

bool FastForwardControl::Allowed() const {
    const GameController* c = _controller.get();
    if (!c || GameController::_gameState != GAME_STATES::STARTED) return false;
    // Of the guide's steps only step 0 blocks the control; later ones do so only while a tap is
    // awaited.
    const bool tutorial = c->_waitingForGuideTap || (c->_showingGuide && c->_guideStep == 0);
    return !tutorial;
}

void FastForwardControl::FastForward() {
    if (!Allowed()) return;
    _on = !_on;
}

void FastForwardControl::update() {
    const bool allowed = Allowed();
    // Leaving the running game (pause, game over) switches it off: a resumed game starts at normal speed.
    if (!allowed) _on = false;
    // _alwaysOn is not cleared when the game stops, unlike _on, so a forced speed-up returns as
    // soon as the game runs again.
    const bool fast = allowed && (_on || _alwaysOn);
    engine().time().stepsPerFrame = fast ? 2 : 1;
    if (auto* img = _buttonImage.get()) img->color = fast ? kChosen : allowed ? kNotChosen : kUnavailable;
}

} // namespace COM::HALVORIN::QV
