// The settings screen, the SETTINGS entries of the home and pause screens, the home screen's difficulty
// buttons and the in-game fast-forward control.
#include "engine/platform/KeyValueStore.h"
#include "engine/platform/Settings.h"
#include "game/flow/GameController.h"
#include "game/flow/PlayerSettingsController.h"
#include "scene/Layout.h"
#include "scene/SceneBuild.h"

namespace scene {

using namespace engine;
using namespace COM::HALVORIN::QV;
using ui::TextAnchor;

namespace {

constexpr glm::vec2 kTop{0.5f, 1.f}, kLeft{0.f, 0.5f}, kCentre{0.5f, 0.5f}, kRight{1.f, 0.5f};
constexpr glm::vec2 kBottom{0.5f, 0.f};
const glm::vec4 kRowFill{1.f, 1.f, 1.f, 0.08f};
constexpr float kTouchMin = layout::kTouchMin;

template <class T, class F> std::function<void()> bind(T* target, F f) {
    Ref<T> ref(target);
    return [ref, f] {
        if (T* t = ref.get()) (t->*f)();
    };
}

using PSC = PlayerSettingsController;

// One row: its title on the left, and on the right either - value + or one button showing the value. Rows
// are touch-sized; the controller places them (two columns on a landscape screen, one on a portrait one).
struct RowBuilder {
    SceneBuild& b;
    PSC* s;
    GameObject* panel;
    static constexpr float kHeight = 96.f;

    GameObject* row(const std::string& name, const char* text) {
        GameObject* r = b.rect("SETTINGS_ROW_" + name, panel, kTop, {0.f, 0.f}, {424.f, kHeight});
        // The title takes what the controls on the right leave of the row's width.
        GameObject* t = b.stretched("SETTINGS_" + name + "_TITLE", r, {12.f, 0.f, 288.f, 0.f});
        b.text(t, text, 20.f, palette::kUiText, TextAnchor::Left, true);
        s->_rows.emplace_back(r);
        return r;
    }
    void stepper(const std::string& name, const char* text, const char* down, void (PSC::*downFn)(),
                 const char* up, void (PSC::*upFn)(), Ref<ui::Text>& value) {
        GameObject* r = row(name, text);
        b.button("SETTINGS_" + name + "_DOWN", r, kRight, {-228.f, 0.f}, {96.f, kHeight}, "-", down,
                 bind(s, downFn), 34.f, kRowFill);
        GameObject* v = b.rect("SETTINGS_" + name + "_VALUE", r, kRight, {-138.f, 0.f}, {84.f, kHeight});
        value = b.text(v, "", 22.f, palette::kUiAccent, TextAnchor::Center, true);
        b.button("SETTINGS_" + name + "_UP", r, kRight, {-48.f, 0.f}, {96.f, kHeight}, "+", up, bind(s, upFn),
                 34.f, kRowFill);
    }
    void choice(const std::string& name, const char* text, const char* op, void (PSC::*fn)(),
                Ref<ui::Text>& value) {
        GameObject* r = row(name, text);
        GameObject* btn = b.button("SETTINGS_" + name, r, kRight, {-138.f, 0.f}, {276.f, kHeight}, "", op,
                                   bind(s, fn), 22.f, kRowFill);
        GameObject* v = b.stretched("SETTINGS_" + name + "_VALUE", btn);
        value = b.text(v, "", 22.f, palette::kUiAccent, TextAnchor::Center, true);
    }
};

void buildSettingsScreen(SceneBuild& b, PSC* s) {
    GameObject* screen = b.canvas("SETTINGS_UI", 25);
    // The screen that sets the interface scale keeps its own size, so a choice too large to use can be
    // undone.
    screen->getComponent<ui::Canvas>()->followsInterfaceScale = false;
    s->_settingsUI = screen;
    GameObject* panel = b.rect("SETTINGS_PANEL", screen, kCentre, {0.f, 0.f}, {880.f, 660.f});
    b.image(panel, palette::kUiPanel)->cornerRadius = 20.f;
    s->_panel = panel;
    GameObject* title = b.rect("SETTINGS_TITLE", panel, kTop, {0.f, -46.f}, {600.f, 56.f});
    b.text(title, "SETTINGS", 44.f, palette::kUiAccent, TextAnchor::Center, true);

    RowBuilder r{b, s, panel};
    r.stepper("MUSIC", "MUSIC", "MusicVolumeDown", &PSC::MusicVolumeDown, "MusicVolumeUp",
              &PSC::MusicVolumeUp, s->_musicValue);
    r.stepper("EFFECTS", "EFFECTS", "EffectsVolumeDown", &PSC::EffectsVolumeDown, "EffectsVolumeUp",
              &PSC::EffectsVolumeUp, s->_effectsValue);
    r.choice("QUALITY", "GRAPHICS", "GraphicsQuality", &PSC::GraphicsQuality, s->_qualityValue);
    r.choice("FRAME_CAP", "FRAME CAP", "FrameCap", &PSC::FrameCap, s->_frameCapValue);
    r.stepper("SCALE", "INTERFACE SIZE", "InterfaceScaleDown", &PSC::InterfaceScaleDown, "InterfaceScaleUp",
              &PSC::InterfaceScaleUp, s->_scaleValue);
    r.choice("AIM_AID", "AIM AID", "AimAid", &PSC::AimAid, s->_aimAidValue);
    r.choice("FINGER_OFFSET", "FINGER OFFSET", "FingerOffset", &PSC::FingerOffset, s->_fingerOffsetValue);

    // Records: one tap asks, the second erases.
    GameObject* reset = r.row("RESET", "RECORDS");
    s->_resetTitle = b.engine.find("SETTINGS_RESET_TITLE")->getComponent<ui::Text>();
    GameObject* resetButton = b.stretched("SETTINGS_RESET_ROW", reset);
    b.button("SETTINGS_RESET", resetButton, kRight, {-138.f, 0.f}, {276.f, kTouchMin}, "RESET",
             "ResetRecords", bind(s, &PSC::ResetRecords), 22.f, glm::vec4(0.89f, 0.1f, 0.1f, 0.3f));
    s->_resetRow = resetButton;
    GameObject* confirm = b.stretched("SETTINGS_RESET_CONFIRM_ROW", reset);
    b.button("SETTINGS_RESET_YES", confirm, kRight, {-208.f, 0.f}, {136.f, kTouchMin}, "ERASE",
             "ResetRecordsConfirm", bind(s, &PSC::ResetRecordsConfirm), 22.f,
             glm::vec4(0.89f, 0.1f, 0.1f, 0.45f));
    b.button("SETTINGS_RESET_NO", confirm, kRight, {-68.f, 0.f}, {136.f, kTouchMin}, "KEEP",
             "ResetRecordsCancel", bind(s, &PSC::ResetRecordsCancel), 22.f, kRowFill);
    s->_resetConfirmRow = confirm;
    confirm->setActive(false);
    GameObject* done = b.rect("SETTINGS_RESET_DONE", panel, kBottom, {0.f, 122.f}, {600.f, 30.f});
    s->_resetDone = b.text(done, "Records erased", 20.f, palette::kUiDim);
    done->setActive(false);

    b.button("SETTINGS_BACK", panel, kBottom, {0.f, 60.f}, {300.f, kTouchMin}, "BACK", "CloseSettings",
             bind(s, &PSC::CloseSettings), 32.f, glm::vec4(0.98f, 0.78f, 0.2f, 0.25f));
    s->PlaceRows({1280.f, 720.f});
    screen->setActive(false);
}

void buildEntries(SceneBuild& b, GameController* c, PSC* s) {
    // Home: SETTINGS as the menu's fifth entry and the difficulty under the entries, in the room the menu
    // panel keeps for them.
    GameObject* home = c->_homeUI.get();
    if (GameObject* menu = home ? b.engine.find("MENU") : nullptr) {
        layout::adapt(home, menu, layout::menuPanel(layout::kMenuEntries, true));
        const layout::Placement at = layout::menuEntry(4);
        GameObject* row = b.button("MENU_SETTINGS", menu, at.anchor, at.position, at.size, "", "Settings",
                                   bind(s, &PSC::Settings), 30.f, glm::vec4(1, 1, 1, 0.06f));
        GameObject* label = b.stretched("MENU_SETTINGS_TEXT", row, {44.f, 0.f, 12.f, 0.f});
        b.text(label, "SETTINGS", 30.f, palette::kUiText, TextAnchor::Left, true);

        const layout::Placement slot = layout::difficultySelectorSlot();
        GameObject* selector = b.rect("DIFFICULTY", menu, slot.anchor, slot.position, slot.size);
        struct Choice {
            const char* label;
            const char* op;
            void (PSC::*fn)();
        };
        const Choice choices[] = {{"RELAXED", "DifficultyRelaxed", &PSC::DifficultyRelaxed},
                                  {"NORMAL", "DifficultyNormal", &PSC::DifficultyNormal},
                                  {"HARD", "DifficultyHard", &PSC::DifficultyHard}};
        const float w = (slot.size.x - 8.f) / 3.f;
        for (int i = 0; i < 3; ++i) {
            GameObject* btn = b.button(std::string("DIFFICULTY_") + choices[i].label, selector, kLeft,
                                       {w / 2.f + (w + 4.f) * static_cast<float>(i), 0.f}, {w, slot.size.y},
                                       choices[i].label, choices[i].op, bind(s, choices[i].fn), 20.f);
            s->_difficultyButtons[static_cast<std::size_t>(i)] = btn->getComponent<ui::Image>();
        }
    }
    // Pause: the row the panel keeps for it.
    if (GameObject* panel = c->_pauseUI.get() ? b.engine.find("PAUSE_PANEL") : nullptr) {
        const layout::Placement at = layout::pauseSettingsSlot();
        b.button("PAUSE_SETTINGS", panel, at.anchor, at.position, at.size, "SETTINGS", "Settings",
                 bind(s, &PSC::Settings), 32.f, glm::vec4(1, 1, 1, 0.08f));
    }
    // In game: x2 at the foot of the control column.
    if (GameObject* hud = c->_ingameUI.get()) {
        GameObject* ffObject = b.engine.create("FAST_FORWARD");
        auto* ff = ffObject->addComponent<FastForwardControl>();
        ff->_controller = c;
        const layout::Placements slot = layout::fastForwardSlot();
        GameObject* btn =
            b.button("FAST_FORWARD_BUTTON", hud, slot.wide.anchor, slot.wide.position, slot.wide.size, "x2",
                     "FastForward", bind(ff, &FastForwardControl::FastForward), 30.f);
        layout::adapt(hud, btn, slot);
        ff->_buttonImage = btn->getComponent<ui::Image>();
    }
}

} // namespace

void buildSettingsUi(SceneBuild& b) {
    GameController* c = b.controller;
    // Before any behaviour starts: those that read the aim aid once, at their start, see the stored choice.
    PSC::PublishAimAid(b.engine.service<platform::Settings>(),
                       PLAYER_SETTINGS::Load(b.engine.service<platform::KeyValueStore>()).aimAid);
    GameObject* o = b.engine.create("PLAYER_SETTINGS");
    auto* s = o->addComponent<PSC>();
    s->_controller = c;
    // The scenery's triangle budget: the detail pieces go first, the rest at the lowest quality.
    if (GameObject* g = b.engine.find("SCENERY_TREES")) s->_sceneryByDetail[0].emplace_back(g);
    if (GameObject* g = b.engine.find("SCENERY_ROCKS")) s->_sceneryByDetail[0].emplace_back(g);
    if (GameObject* g = b.engine.find("SCENERY_TREES_DETAIL")) s->_sceneryByDetail[1].emplace_back(g);
    if (GameObject* g = b.engine.find("SCENERY_ROCKS_DETAIL")) s->_sceneryByDetail[1].emplace_back(g);
    buildSettingsScreen(b, s);
    buildEntries(b, c, s);
}

} // namespace scene
