// The interface: home screen, in-game HUD, pause screen, game-over screen, damage overlay, message line and
// the tutorial panels. Canvas units scale by the screen's short side (720 units); rectangles whose place
// depends on the screen's shape (Layout.h: wide, medium, tall) are handed to the canvas's adaptive layout.
#include "engine/render/Texture.h"
#include "game/flow/GAME_OVER_UI_CONTROLLER.h"
#include "game/flow/GameController.h"
#include "game/presentation/AutoBlinkingColorText.h"
#include "scene/Layout.h"
#include "scene/SceneBuild.h"

namespace scene {

using namespace engine;
using namespace COM::HALVORIN::QV;
using ui::TextAnchor;

namespace {

using layout::adapt;
using layout::kBottomLeft, layout::kBottom, layout::kBottomRight, layout::kTouchMin;
using layout::kTopLeft, layout::kTop, layout::kTopRight, layout::kLeft, layout::kCentre, layout::kRight;
using layout::Placement;
using layout::Placements;
using layout::same;

// The image is taken by value and moved on, so a freshly drawn picture passes straight into a
// texture with shared ownership.
std::shared_ptr<render::Texture> tex(render::Image img) {
    return std::make_shared<render::Texture>(std::move(img));
}

// Binds a control to an operation of the controller by name (the name is what the control script taps).
template <class F> std::function<void()> op(GameController* c, F f) {
    // The callback holds a Ref instead of the raw pointer and looks the controller up again at
    // each tap. If the reference has come up empty by then, the tap does nothing.
    Ref<GameController> ref(c);
    return [ref, f] {
        if (GameController* g = ref.get()) (g->*f)();
    };
}

// A rectangle placed by form: made at its wide placement, then handed to the canvas's adaptive layout.
GameObject* placed(SceneBuild& b, const std::string& name, GameObject* canvas, GameObject* parent,
                   const Placements& p) {
    // The wide placement is only a starting value: adapt registers the rectangle and at once moves
    // it to the placement of the current form.
    GameObject* o = b.rect(name, parent, p.wide.anchor, p.wide.position, p.wide.size);
    adapt(canvas, o, p);
    return o;
}

// A text that breaks into lines to fit its rectangle (panels whose width changes with the screen).
ui::Text* wrapped(SceneBuild& b, GameObject* o, const std::string& s, float size, const glm::vec4& colour) {
    ui::Text* t = b.text(o, s, size, colour);
    t->wrap = true;
    return t;
}

// The colour of an entry that cannot be used now (CONTINUE without a saved game).
constexpr glm::vec4 kDisabledText{0.55f, 0.57f, 0.60f, 0.55f};

void buildHome(SceneBuild& b, GameController* c) {
    GameObject* home = b.canvas("HOME_UI", 10);
    c->_homeUI = home;
    GameObject* menu = placed(b, "MENU", home, home, layout::menuPanel());
    b.image(menu, palette::kUiPanel)->cornerRadius = 16.f;

    struct Entry {
        const char* name;
        const char* label;
        const char* operation;
        void (GameController::*fn)();
    };
    const Entry entries[] = {
        {"NEW_GAME", "NEW GAME", "NewGame", &GameController::NewGame},
        {"CONTINUE", "CONTINUE", "Continue", &GameController::Continue},
        {"REWARDED", "BONUS 100 GOLDS", "WatchRewardAds", &GameController::WatchRewardAds},
        {"LEADERBOARDS", "LEADERBOARDS", "Leaderboards", &GameController::Leaderboards},
    };
    int i = 0;
    for (const Entry& e : entries) {
        const Placement at = layout::menuEntry(i);
        GameObject* row = b.button(std::string("MENU_") + e.name, menu, at.anchor, at.position, at.size, "",
                                   e.operation, op(c, e.fn), 30.f, glm::vec4(1, 1, 1, 0.06f));
        GameObject* label = b.stretched(std::string("MENU_") + e.name + "_TEXT", row, {44.f, 0.f, 12.f, 0.f});
        auto* t = b.text(label, e.label, 30.f, palette::kUiText, TextAnchor::Left, true);
        if (i == 1) {
            // Looks disabled until the saved-game check finds a game to continue (it turns the text red).
            t->color = kDisabledText;
            c->_textContinueMenu = t;
        }
        if (i == 2) c->_textAdsMenu = t;
        GameObject* arrow =
            b.rect(std::string("MENU_ARROW_") + std::to_string(i), row, kLeft, {24.f, 0.f}, {34.f, 50.f});
        b.text(arrow, ">", 34.f, palette::kUiAccent, TextAnchor::Center, true);
        auto* blink = arrow->addComponent<AutoBlinkingColorText>();
        blink->_phaseDuration = 0.45f;
        blink->setEnabled(false);
        arrow->setActive(i == 0);
        c->_menuArrows.emplace_back(arrow);
        ++i;
    }
    b.button("MORE_GAMES", home, kBottomRight, {-130.f, 58.f}, {220.f, kTouchMin}, "MORE GAMES",
             "ShowOurGames", op(c, &GameController::ShowOurGames), 24.f);
    // The day's challenge, above MORE GAMES.
    b.button("DAILY", home, kBottomRight, {-130.f, 58.f + kTouchMin + 16.f}, {220.f, kTouchMin}, "DAILY",
             "Daily", op(c, &GameController::Daily), 24.f);

    GameObject* logo = b.canvas("LOGO", 11);
    GameObject* title = placed(b, "LOGO_TITLE", logo, logo,
                               {{kTopRight, {-400.f, -100.f}, {700.f, 120.f}},
                                {kTopRight, {-225.f, -100.f}, {420.f, 110.f}},
                                {kTop, {0.f, -110.f}, {680.f, 120.f}}});
    b.text(title, "CANNONHOLD", 80.f, palette::kUiAccent, TextAnchor::Center, true);
    GameObject* sub = placed(b, "LOGO_SUB", logo, logo,
                             {{kTopRight, {-400.f, -175.f}, {700.f, 40.f}},
                              {kTopRight, {-225.f, -170.f}, {420.f, 36.f}},
                              {kTop, {0.f, -185.f}, {680.f, 40.f}}});
    b.text(sub, "hold the base - aim - fire", 26.f, palette::kUiText);
    c->_logo = logo;

    GameObject* help = b.canvas("HELP", 11);
    b.button("HELP_BUTTON", help, kBottomRight, {-306.f, 58.f}, {kTouchMin, kTouchMin}, "?", "HowToPlay",
             op(c, &GameController::HowToPlay), 44.f);
    c->_helpIcon = help;
}

// Collapses the upgrade buttons to small markers while the semi-transparent mode is on.
// The game-over screen as a first game shows it: a best that is still 0 is no record yet, so it is not shown
// (nor the BEST heading while none is); the difficulty played is named under the score.
class GameOverRecords : public Cloneable<GameOverRecords, Behaviour> {
public:
    std::vector<Ref<GameObject>> bests;
    Ref<GameObject> heading;
    Ref<ui::Text> difficulty;
    void remap(const Remap& r) override {
        for (auto& o : bests)
            r(o);
        r(heading);
        r(difficulty);
    }
    void update() override {
        bool any = false;
        for (auto& ref : bests)
            if (GameObject* o = ref.get()) {
                auto* t = o->getComponent<ui::Text>();
                const bool record = t && !t->text.empty() && t->text != "0";
                if (o->activeSelf() != record) o->setActive(record);
                any = any || record;
            }
        if (GameObject* h = heading.get(); h && h->activeSelf() != any) h->setActive(any);
        if (ui::Text* t = difficulty.get()) {
            const std::string_view name = DifficultyName(GameController::_difficulty);
            if (t->text != name) t->setText(std::string(name));
        }
    }
};

// What this game came to, for the game-over screen's summary: shots (each time the cannon went from ready
// to reloading), hits (shots whose blast struck a monster: a hit number appeared), gold earned and spent (the
// gold count's rises and falls) and minutes played. It only watches; nothing of the game reads it.
class GameStats : public Cloneable<GameStats, Behaviour> {
public:
    Ref<GameController> controller;
    Ref<GameObject> screen;
    Ref<ui::Text> summary;
    void remap(const Remap& r) override {
        r(controller);
        r(screen);
        r(summary);
    }
    void update() override {
        GameController* c = controller.get();
        if (!c) return;
        if (GameController::_gameState == GAME_STATES::STARTED) {
            if (started_) {
                if (wasReady_ && !c->_canFire) ++shots_;
                const int gold = c->_initialGold;
                if (gold > gold_) earned_ += gold - gold_;
                if (gold < gold_) spent_ += gold_ - gold;
                seconds_ += engine().time().deltaTime;
            }
            started_ = true;
            wasReady_ = c->_canFire;
            gold_ = c->_initialGold;
            bool fresh = false;
            const auto& pool = c->_hitIndicatorsPool;
            if (shown_.size() < pool.size()) shown_.resize(pool.size(), false);
            for (std::size_t i = 0; i < pool.size(); ++i) {
                const GameObject* o = pool[i].get();
                const bool on = o && o->activeSelf();
                fresh = fresh || (on && !shown_[i]);
                shown_[i] = on;
            }
            if (fresh) ++hits_;
        }
        GameObject* s = screen.get();
        ui::Text* t = summary.get();
        if (!s || !t || !s->activeInHierarchy() || written_) return;
        written_ = true;
        const int accuracy =
            shots_ > 0 ? static_cast<int>(100.0 * std::min(hits_, shots_) / shots_ + 0.5) : 0;
        const int minutes = static_cast<int>(seconds_ / 60.f);
        const int rest = static_cast<int>(seconds_) % 60;
        t->setText(std::to_string(shots_) + " SHOTS, " + std::to_string(hits_) + " HITS (" +
                   std::to_string(accuracy) + " %)  -  GOLD EARNED " + std::to_string(earned_) + ", SPENT " +
                   std::to_string(spent_) + "  -  " + std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") +
                   std::to_string(rest) + " PLAYED");
    }

private:
    bool started_ = false, wasReady_ = true, written_ = false;
    int shots_ = 0, hits_ = 0, gold_ = 0;
    long long earned_ = 0, spent_ = 0;
    float seconds_ = 0.f;
    std::vector<bool> shown_;
};

// Collapses the upgrade buttons to small markers while the semi-transparent mode is on.
class SemiTransparentWatch : public Cloneable<SemiTransparentWatch, Behaviour> {
public:
    Ref<GameController> controller;
    Ref<layout::AdaptiveLayout> hudLayout;
    std::vector<Ref<GameObject>> upgradeButtons;
    // Both lists run parallel to upgradeButtons: index i in all three is the same button, so they
    // must be filled together.
    std::vector<Placements> full, collapsed;
    // The mode last applied, 0 or 1. The start value -1 equals neither, so the first call that
    // finds both references set does its work even without force.
    int shown = -1;
    // Every Ref in this class has to pass through here, including those inside the vector; a new
    // Ref member needs a line of its own. The placements are plain values and need none.
    void remap(const Remap& r) override {
        r(controller);
        r(hudLayout);
        for (auto& o : upgradeButtons)
            r(o);
    }
    void onEnable() override { apply(true); }
    void update() override { apply(false); }
    // Compares the controller's flag with the mode last applied, so the call from update costs
    // almost nothing while the mode stands still. Enabling forces a pass, whatever was applied
    // before.
    void apply(bool force) {
        GameController* c = controller.get();
        layout::AdaptiveLayout* al = hudLayout.get();
        if (!c || !al) return;
        const int on = c->_semiTransparentUI ? 1 : 0;
        if (!force && on == shown) return;
        shown = on;
        // Buttons are found by object, not by position, because the layout's entries also hold the
        // panels, the controls and the reload bar. Only the stored placements change here; nothing
        // moves yet.
        for (auto& e : al->entries)
            for (std::size_t i = 0; i < upgradeButtons.size(); ++i)
                if (e.object == upgradeButtons[i]) e.placements = on ? collapsed[i] : full[i];
        // Force is needed: the screen size and the wanted scale are unchanged, so an unforced call
        // would return before placing anything. The pass also works out the interface scale anew,
        // as smaller buttons may leave room for a larger one.
        al->apply(true);
    }
};

void buildHud(SceneBuild& b, GameController* c) {
    GameObject* hud = b.canvas("INGAME_UI", 5);
    c->_ingameUI = hud;
    const auto white = glm::vec4(1.f);
    // Each group is a bare rectangle placed by form; its backdrop is a child that the semi-transparent mode
    // hides, its numbers stay.
    auto group = [&](const std::string& name, const Placements& p) {
        GameObject* g = placed(b, name, hud, hud, p);
        GameObject* back = b.stretched(name + "_BACK", g);
        b.image(back, palette::kUiPanel)->cornerRadius = 14.f;
        c->_objectsToHideOnSwitch.emplace_back(back);
        return g;
    };

    // Hit points and gold: bottom left above the controls in landscape, above the controls in portrait.
    const Placement statsLow{kBottomLeft, {190.f, 189.f}, {350.f, 110.f}};
    GameObject* stats =
        group("STATS_PANEL", {statsLow, statsLow, {kBottomLeft, {190.f, 376.f}, {350.f, 110.f}}});
    GameObject* hpIcon = b.rect("HP_ICON", stats, kTopLeft, {30.f, -30.f}, {34.f, 34.f});
    b.image(hpIcon, glm::vec4(0.9f, 0.2f, 0.2f, 1.f), tex(render::circleImage(64, white)));
    GameObject* hpBack = b.rect("HP_BAR_BACK", stats, kTopLeft, {160.f, -30.f}, {200.f, 22.f});
    b.image(hpBack, glm::vec4(0.f, 0.f, 0.f, 0.5f))->cornerRadius = 6.f;
    GameObject* hpBar = b.rect("HP_BAR", stats, kTopLeft, {160.f, -30.f}, {196.f, 18.f});
    auto* hpImg = b.image(hpBar, glm::vec4(0.35f, 0.85f, 0.35f, 1.f));
    hpImg->filled = true;
    hpImg->cornerRadius = 5.f;
    c->_hpProgress = hpImg;
    GameObject* hpText = b.rect("HP_TEXT", stats, kTopLeft, {305.f, -30.f}, {70.f, 30.f});
    c->_hpText = b.text(hpText, "10", 24.f, palette::kUiText, TextAnchor::Left, true);
    GameObject* goldIcon = b.rect("GOLD_ICON", stats, kTopLeft, {30.f, -80.f}, {34.f, 34.f});
    b.image(goldIcon, palette::kGold, tex(render::circleImage(64, white)));
    GameObject* goldText = b.rect("GOLD_TEXT", stats, kTopLeft, {160.f, -80.f}, {200.f, 34.f});
    c->_goldText = b.text(goldText, "0", 30.f, palette::kGold, TextAnchor::Left, true);

    // The wave: above hit points and gold.
    const Placement waveLow{kBottomLeft, {125.f, 284.f}, {220.f, 64.f}};
    GameObject* wave = group("WAVE_PANEL", {waveLow, waveLow, {kBottomLeft, {125.f, 481.f}, {220.f, 64.f}}});
    GameObject* waveLabel = b.rect("WAVE_LABEL", wave, kCentre, {-40.f, 7.f}, {100.f, 36.f});
    b.text(waveLabel, "WAVE", 24.f, palette::kUiDim, TextAnchor::Center, true);
    // The difficulty being played, under the word (filled by the HUD's feedback).
    GameObject* level = b.rect("WAVE_DIFFICULTY", wave, kCentre, {-40.f, -18.f}, {100.f, 18.f});
    b.text(level, "", 15.f, palette::kUiDim, TextAnchor::Center, true);
    GameObject* waveText = b.rect("WAVE_TEXT", wave, kCentre, {45.f, 0.f}, {80.f, 40.f});
    c->_waveText = b.text(waveText, "0", 34.f, palette::kUiText, TextAnchor::Center, true);

    // Score and kills: above the upgrades in landscape, beside hit points and gold in portrait.
    const Placement scoreLow{kBottomRight, {-165.f, 233.f}, {300.f, 110.f}};
    GameObject* score =
        group("SCORE_PANEL", {scoreLow, scoreLow, {kBottomRight, {-165.f, 376.f}, {300.f, 110.f}}});
    GameObject* scoreLabel = b.rect("SCORE_LABEL", score, kTopLeft, {60.f, -30.f}, {100.f, 30.f});
    b.text(scoreLabel, "SCORE", 20.f, palette::kUiDim, TextAnchor::Left, true);
    GameObject* scoreText = b.rect("SCORE_TEXT", score, kTopLeft, {190.f, -30.f}, {180.f, 34.f});
    c->_scoreText = b.text(scoreText, "0", 30.f, palette::kUiText, TextAnchor::Right, true);
    GameObject* killLabel = b.rect("KILLS_LABEL", score, kTopLeft, {60.f, -80.f}, {100.f, 30.f});
    b.text(killLabel, "KILLS", 20.f, palette::kUiDim, TextAnchor::Left, true);
    GameObject* killText = b.rect("KILLS_TEXT", score, kTopLeft, {190.f, -80.f}, {180.f, 34.f});
    c->_killText = b.text(killText, "0", 30.f, palette::kUiText, TextAnchor::Right, true);

    // The controls: pause, camera view, interface mode (then the fast-forward slot).
    auto control = [&](const char* name, int slot, const char* label, const char* operation,
                       void (GameController::*fn)(), float font) {
        const Placements at = layout::controlSlot(slot);
        GameObject* o = b.button(name, hud, at.wide.anchor, at.wide.position, at.wide.size, label, operation,
                                 op(c, fn), font);
        adapt(hud, o, at);
        return o;
    };
    c->_pauseButton = control("PAUSE_BUTTON", 0, "II", "Pause", &GameController::Pause, 36.f);
    control("CAMERA_BUTTON", 1, "CAM", "ChangeCamera", &GameController::ChangeCamera, 24.f);
    GameObject* sw =
        control("UI_SWITCH", 2, "", "SemiTransparentUI", &GameController::SemiTransparentUI, 20.f);
    c->_onOffUISwitchSprites[0] = tex(render::ringImage(64, 0.55f, 0.95f, glm::vec4(0.8f, 0.8f, 0.8f, 1.f)));
    c->_onOffUISwitchSprites[1] = tex(render::circleImage(64, glm::vec4(0.98f, 0.78f, 0.2f, 1.f)));
    GameObject* swIcon = b.rect("UI_SWITCH_ICON", sw, kCentre, {0.f, 10.f}, {40.f, 40.f});
    c->_onOffUISwitch = b.image(swIcon, white, c->_onOffUISwitchSprites[0]);
    // What the ring does: it folds the big panels away.
    GameObject* swLabel = b.rect("UI_SWITCH_LABEL", sw, kBottom, {0.f, 16.f}, {88.f, 20.f});
    b.text(swLabel, "PANELS", 15.f, palette::kUiText, TextAnchor::Center, true);

    // The reload bar: over the controls in landscape (the thumb that fires is near it), above the upgrade
    // row in portrait.
    // Its label sits on the bar's dark backing, left of the bar itself.
    const Placement reloadLow{kBottomLeft, {14.f + 201.f, 120.f}, {402.f, 18.f}};
    GameObject* reloadGroup =
        placed(b, "RELOAD", hud, hud, {reloadLow, reloadLow, {kBottom, {0.f, 180.f}, {440.f, 18.f}}});
    GameObject* reloadBack = b.stretched("RELOAD_BACK", reloadGroup);
    b.image(reloadBack, glm::vec4(0.f, 0.f, 0.f, 0.6f))->cornerRadius = 6.f;
    GameObject* reloadLabel = b.rect("RELOAD_LABEL", reloadGroup, kLeft, {44.f, 0.f}, {80.f, 18.f});
    b.text(reloadLabel, "RELOAD", 15.f, palette::kUiText, TextAnchor::Center, true);
    GameObject* reload = b.stretched("RELOAD_BAR", reloadGroup, {88.f, 2.f, 2.f, 2.f});
    auto* reloadImg = b.image(reload, palette::kUiAccent);
    reloadImg->filled = true;
    reloadImg->cornerRadius = 5.f;
    c->_reloadProgress = reloadImg;

    // The three upgrades: bottom right when wide, a bottom row when stacked; small squares in the
    // semi-transparent mode.
    struct Upgrade {
        const char* name;
        const char* title;
        const char* operation;
        void (GameController::*fn)();
        glm::vec4 colour;
    };
    const Upgrade ups[] = {
        {"DAMAGE",
         "SHOT DAMAGE",
         "UpgradeDamage",
         &GameController::UpgradeDamage,
         {0.95f, 0.35f, 0.25f, 1.f}},
        {"FIRERATE",
         "RELOAD TIME",
         "UpgradeFireRate",
         &GameController::UpgradeFireRate,
         {0.35f, 0.7f, 0.95f, 1.f}},
        {"RADIUS",
         "BLAST RADIUS",
         "UpgradeRadius",
         &GameController::UpgradeRadius,
         {0.95f, 0.75f, 0.25f, 1.f}},
    };
    auto* watch = hud->addComponent<SemiTransparentWatch>();
    watch->controller = c;
    for (int i = 0; i < 3; ++i) {
        const Upgrade& u = ups[i];
        const float fi = static_cast<float>(i);
        const Placement stacked{kBottom, {-230.f + 230.f * fi, 85.f}, {210.f, 140.f}};
        const Placement corner{kBottomRight, {-89.f - 156.f * (2.f - fi), 85.f}, {150.f, 140.f}};
        const Placements full{corner, corner, stacked};
        const Placement small{kBottom, {-106.f + 106.f * fi, 58.f}, {kTouchMin, kTouchMin}};
        const Placement smallCorner{kBottomRight, {-62.f - 106.f * (2.f - fi), 58.f}, {kTouchMin, kTouchMin}};
        const Placements collapsed{smallCorner, smallCorner, small};
        GameObject* btn = b.button(std::string("UPGRADE_") + u.name, hud, full.wide.anchor,
                                   full.wide.position, full.wide.size, "", u.operation, op(c, u.fn));
        adapt(hud, btn, full);
        watch->upgradeButtons.emplace_back(btn);
        watch->full.push_back(full);
        watch->collapsed.push_back(collapsed);
        GameObject* icon =
            b.rect(std::string("UPGRADE_") + u.name + "_ICON", btn, kTop, {0.f, -40.f}, {54.f, 54.f});
        auto* iconImg = b.image(icon, white, tex(render::circleImage(64, u.colour)));
        GameObject* title =
            b.rect(std::string("UPGRADE_") + u.name + "_TITLE", btn, kBottom, {0.f, 62.f}, {140.f, 24.f});
        b.text(title, u.title, 18.f, palette::kUiDim, TextAnchor::Center, true);
        // The value now and, beside it, what the next step makes of it.
        GameObject* value =
            b.rect(std::string("UPGRADE_") + u.name + "_VALUE", btn, kBottom, {-35.f, 40.f}, {68.f, 26.f});
        auto* valueText = b.text(value, "", 24.f, palette::kUiText, TextAnchor::Right, true);
        GameObject* next =
            b.rect(std::string("UPGRADE_") + u.name + "_NEXT", btn, kBottom, {37.f, 40.f}, {70.f, 26.f});
        b.text(next, "", 20.f, palette::kUiAccent, TextAnchor::Left, true);
        c->_objectsToHideOnSwitch.emplace_back(next);
        GameObject* cost =
            b.rect(std::string("UPGRADE_") + u.name + "_COST", btn, kBottom, {0.f, 16.f}, {140.f, 24.f});
        auto* costText = b.text(cost, "", 20.f, palette::kGold, TextAnchor::Center, true);
        GameObject* marker = b.rect(std::string("UPGRADE_") + u.name + "_MARKER", btn, kTopRight,
                                    {-12.f, -12.f}, {30.f, 30.f});
        b.image(marker, palette::kUiAccent, tex(render::circleImage(64, white)));
        marker->setActive(false);
        c->_objectsToHideOnSwitch.emplace_back(title);
        c->_objectsToHideOnSwitch.emplace_back(value);
        c->_objectsToHideOnSwitch.emplace_back(cost);
        if (i == 0) {
            c->_damageUpgradeIcon = iconImg;
            c->_damageValue = valueText;
            c->_damageUpgradeCost = costText;
            c->_upgradeDamageHideUIMode = marker;
        } else if (i == 1) {
            c->_fireRateUpgradeIcon = iconImg;
            c->_fireRateValue = valueText;
            c->_fireRateUpgradeCost = costText;
            c->_upgradeFireRateHideUIMode = marker;
        } else {
            c->_explosionRadiusUpgradeIcon = iconImg;
            c->_explosionRadiusValue = valueText;
            c->_explosionRadiusUpgradeCost = costText;
            c->_upgradeRadiusHideUIMode = marker;
        }
    }
    watch->hudLayout = hud->getComponent<layout::AdaptiveLayout>();
    watch->hudLayout->keepFieldInSight = true;
    hud->setActive(false);
}

void buildPause(SceneBuild& b, GameController* c) {
    GameObject* pause = b.canvas("PAUSE_UI", 20);
    // The advertising banner shows at the top while the game is paused: the panel stays below it, and the
    // interface scale stops growing where it would reach it.
    GameObject* panel = placed(b, "PAUSE_PANEL", pause, pause, same({kCentre, {0.f, -28.f}, {460.f, 548.f}}));
    placed(b, "PAUSE_AD_SPACE", pause, pause, same({kTop, {0.f, -28.f}, {330.f, 56.f}}));
    b.image(panel, palette::kUiPanel)->cornerRadius = 20.f;
    GameObject* title = b.rect("PAUSE_TITLE", panel, kTop, {0.f, -60.f}, {400.f, 64.f});
    b.text(title, "PAUSED", 48.f, palette::kUiAccent, TextAnchor::Center, true);
    const glm::vec4 fill(1, 1, 1, 0.08f);
    auto entry = [&](const char* name, int row, const char* label, const char* operation,
                     void (GameController::*fn)()) {
        const Placement at = layout::pauseEntry(row);
        return b.button(name, panel, at.anchor, at.position, at.size, label, operation, op(c, fn), 32.f,
                        fill);
    };
    entry("RESUME", 0, "RESUME", "Resume", &GameController::Resume);
    GameObject* save = entry("SAVE", 1, "", "Save", &GameController::Save);
    GameObject* saveLabel = b.stretched("SAVE_TEXT", save);
    c->_saveGameText = b.text(saveLabel, "SAVE", 32.f, palette::kActiveRed, TextAnchor::Center, true);
    // Row 2 is kept for the settings entry.
    entry("QUIT", 3, "QUIT", "Quit", &GameController::Quit);
    c->_pauseUI = pause;
    pause->setActive(false);
}

void buildGameOver(SceneBuild& b, GameController* c) {
    GameObject* go = b.canvas("GAME_OVER_UI", 30);
    auto* ctl = go->addComponent<GAME_OVER_UI_CONTROLLER>();
    ctl->_adsController = c->_adsController;
    GameObject* panel = b.rect("GAME_OVER_PANEL", go, kCentre, {0.f, 0.f}, {640.f, 580.f});
    b.image(panel, palette::kUiPanel)->cornerRadius = 20.f;
    GameObject* title = b.rect("GO_TITLE", panel, kTop, {0.f, -55.f}, {600.f, 60.f});
    ctl->txtScoreTitle = b.text(title, "SCORE", 46.f, palette::kUiAccent, TextAnchor::Center, true);
    GameObject* score = b.rect("GO_SCORE", panel, kTop, {0.f, -125.f}, {600.f, 70.f});
    ctl->txtScore = b.text(score, "0", 64.f, palette::kUiText, TextAnchor::Center, true);
    struct Row {
        const char* label;
        engine::Ref<ui::Text>* now;
        engine::Ref<ui::Text>* best;
    };
    GameObject* headNow = b.rect("GO_HEAD_NOW", panel, kTop, {70.f, -190.f}, {160.f, 30.f});
    b.text(headNow, "THIS GAME", 20.f, palette::kUiDim, TextAnchor::Center, true);
    GameObject* headBest = b.rect("GO_HEAD_BEST", panel, kTop, {220.f, -190.f}, {140.f, 30.f});
    b.text(headBest, "BEST", 20.f, palette::kUiDim, TextAnchor::Center, true);
    auto* records = go->addComponent<GameOverRecords>();
    records->heading = headBest;
    GameObject* level = b.rect("GO_DIFFICULTY", panel, kTop, {-220.f, -190.f}, {160.f, 30.f});
    records->difficulty = b.text(level, "", 20.f, palette::kUiAccent, TextAnchor::Center, true);
    const Row rows[] = {{"HIGH SCORE", nullptr, &ctl->txtOldHighScore},
                        {"KILLS", &ctl->txtKilled, &ctl->txtBestKilled},
                        {"WAVES", &ctl->txtWaves, &ctl->txtBestWaves}};
    for (int i = 0; i < 3; ++i) {
        const float y = -235.f - 50.f * static_cast<float>(i);
        GameObject* l =
            b.rect(std::string("GO_ROW_") + std::to_string(i), panel, kTop, {-170.f, y}, {220.f, 40.f});
        b.text(l, rows[i].label, 26.f, palette::kUiText, TextAnchor::Left, true);
        if (rows[i].now) {
            GameObject* n =
                b.rect(std::string("GO_NOW_") + std::to_string(i), panel, kTop, {70.f, y}, {160.f, 40.f});
            *rows[i].now = b.text(n, "0", 30.f, palette::kUiText, TextAnchor::Center, true);
        }
        GameObject* bst =
            b.rect(std::string("GO_BEST_") + std::to_string(i), panel, kTop, {220.f, y}, {140.f, 40.f});
        *rows[i].best = b.text(bst, "0", 30.f, palette::kUiDim, TextAnchor::Center, true);
        records->bests.emplace_back(bst);
    }
    GameObject* summary = b.rect("GO_SUMMARY", panel, kBottom, {0.f, 188.f}, {600.f, 52.f});
    auto* stats = b.engine.create("GAME_STATS")->addComponent<GameStats>();
    stats->controller = c;
    stats->screen = go;
    stats->summary = wrapped(b, summary, "", 20.f, palette::kUiText);
    GameObject* info = b.rect("GO_INFO", panel, kBottom, {0.f, 140.f}, {600.f, 40.f});
    ctl->txtInfo = wrapped(b, info, "", 22.f, palette::kUiDim);
    Ref<GAME_OVER_UI_CONTROLLER> ref(ctl);
    b.button(
        "PLAY_AGAIN", panel, kBottom, {0.f, 66.f}, {340.f, kTouchMin}, "PLAY AGAIN", "GameOverReload",
        [ref] {
            if (auto* g = ref.get()) g->GameOverReload();
        },
        34.f, glm::vec4(0.98f, 0.78f, 0.2f, 0.25f));
    c->_gameOverUI = go;
    go->setActive(false);
}

void buildOverlays(SceneBuild& b, GameController* c) {
    GameObject* dmg = b.canvas("DAMAGE_HUD", 4);
    GameObject* flash = b.stretched("DAMAGE_FLASH", dmg);
    auto* img = b.image(flash, glm::vec4(0.85f, 0.05f, 0.05f, 0.28f));
    // The flash covers the whole canvas. As a raycast target it would catch the touches meant for
    // whatever lies under it.
    img->raycastTarget = false;
    c->_damageHUD = dmg;
    dmg->setActive(false);

    // The message line is used on the home screen too ("Game Service Authentication failed"), so it lives on
    // a canvas of its own.
    GameObject* msg = b.canvas("MESSAGES", 40);
    // At 660 units the line leaves 30 free on each side of a portrait canvas. Only the line's
    // object is switched off below; its canvas stays active.
    GameObject* line = placed(b, "MESSAGE_LINE", msg, msg,
                              {{kCentre, {0.f, 120.f}, {900.f, 50.f}},
                               {kCentre, {0.f, 120.f}, {660.f, 50.f}},
                               {kCentre, {0.f, 120.f}, {660.f, 50.f}}});
    auto* t = b.text(line, "Reloading ...", 34.f, palette::kUiText, TextAnchor::Center, true);
    c->_reloadInfo = t;
    line->setActive(false);
}

void buildGuides(SceneBuild& b, GameController* c) {
    GameObject* root = b.canvas("GUIDE_ROOT", 35);
    // Panel 3 is the kill step: it waits for the kill, not a tap, so it has no tap control (a touch on it
    // aims like one on the field).
    const char* texts[] = {
        "Monsters march on your base from three sides. Hold them off!",
        "Touch the field and drag: the marker shows where your shot will land.",
        "Lift your finger to fire. The cannon reloads between shots.",
        "A monster waits on the right of the field. Drag the marker onto it and lift to fire.",
        "Kills pay gold. Spend it on the DAMAGE, RELOAD and RADIUS buttons.",
        "Every fifteenth wave drops a chest: shoot it for gold or repairs. Good luck!",
    };
    // The top (the top left in landscape): clear of the HUD below, the base and the cannon's arc towards the
    // monster on the right.
    const Placements at{{kTopLeft, {20.f + 300.f, -88.f}, {600.f, 150.f}},
                        {kTopLeft, {20.f + 300.f, -95.f}, {600.f, 150.f}},
                        {kTop, {0.f, -100.f}, {660.f, 160.f}}};
    int i = 0;
    for (const char* s : texts) {
        const bool tap = i != 3;
        const std::string n = std::to_string(i);
        GameObject* panel = placed(b, "GUIDE_" + n, root, root, at);
        b.image(panel, palette::kUiPanel)->cornerRadius = 16.f;
        if (tap) {
            // The whole panel is the tap control: a big target, and no stray aim from a near miss.
            auto* btn = panel->addComponent<ui::Button>();
            btn->operation = "GuideNextStep";
            btn->onClick = op(c, &GameController::GuideNextStep);
        }
        GameObject* t = b.stretched("GUIDE_TEXT_" + n, panel, {20.f, tap ? 44.f : 14.f, 20.f, 12.f});
        wrapped(b, t, s, 28.f, palette::kUiText);
        if (tap) {
            GameObject* hint = b.rect("GUIDE_NEXT_" + n, panel, kBottom, {0.f, 24.f}, {300.f, 28.f});
            b.text(hint, "TAP TO CONTINUE", 20.f, palette::kUiAccent, TextAnchor::Center, true);
        }
        panel->setActive(false);
        c->_allGuides.emplace_back(panel);
        ++i;
    }
    c->_guideRoot = root;
    if (auto* al = root->getComponent<layout::AdaptiveLayout>()) al->oneAtATime = true;
    if (GameObject* hud = c->_ingameUI.get()) layout::layOver(hud, root);
    root->setActive(false);
}

} // namespace

// The order matters in one place: buildGuides reads _ingameUI, which buildHud sets. With the two
// swapped, the guides would not be tied to the HUD and would lay themselves out alone.
void buildInterface(SceneBuild& b) {
    GameController* c = b.controller;
    buildHome(b, c);
    buildHud(b, c);
    buildPause(b, c);
    buildGameOver(b, c);
    buildOverlays(b, c);
    buildGuides(b, c);
}

} // namespace scene
