// The interface: home screen, in-game HUD, pause screen, game-over screen, damage overlay, message line and the
// tutorial panels. Layout in canvas units of a 1280 x 720 reference screen, anchored to corners and edges so it
// holds on every aspect ratio.
#include "engine/render/Texture.h"
#include "game/flow/GAME_OVER_UI_CONTROLLER.h"
#include "game/flow/GameController.h"
#include "game/presentation/AutoBlinkingColorText.h"
#include "scene/SceneBuild.h"

namespace scene {

using namespace engine;
using namespace COM::HALVORIN::QV;
using ui::TextAnchor;

namespace {

constexpr glm::vec2 kTopLeft{0.f, 1.f}, kTop{0.5f, 1.f}, kTopRight{1.f, 1.f};
constexpr glm::vec2 kLeft{0.f, 0.5f}, kCentre{0.5f, 0.5f};
constexpr glm::vec2 kBottomLeft{0.f, 0.f}, kBottom{0.5f, 0.f}, kBottomRight{1.f, 0.f};

std::shared_ptr<render::Texture> tex(render::Image img) { return std::make_shared<render::Texture>(std::move(img)); }

// Binds a control to an operation of the controller by name (the name is what the control script taps).
template <class F> std::function<void()> op(GameController* c, F f) {
    Ref<GameController> ref(c);
    return [ref, f] {
        if (GameController* g = ref.get()) (g->*f)();
    };
}

void buildHome(SceneBuild& b, GameController* c) {
    GameObject* home = b.canvas("HOME_UI", 10);
    c->_homeUI = home;
    GameObject* menu = b.rect("MENU", home, kLeft, {250.f, -40.f}, {400.f, 330.f});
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
    float y = 115.f;
    int i = 0;
    for (const Entry& e : entries) {
        GameObject* row = b.button(std::string("MENU_") + e.name, menu, kTop, {20.f, -45.f - 80.f * static_cast<float>(i)},
                                   {330.f, 64.f}, "", e.operation, op(c, e.fn), 28.f, glm::vec4(1, 1, 1, 0.06f));
        GameObject* label = b.stretched(std::string("MENU_") + e.name + "_TEXT", row, {20.f, 0.f, 0.f, 0.f});
        auto* t = b.text(label, e.label, 28.f, palette::kUiText, TextAnchor::Left, true);
        if (i == 1) c->_textContinueMenu = t;
        if (i == 2) c->_textAdsMenu = t;
        GameObject* arrow = b.rect(std::string("MENU_ARROW_") + std::to_string(i), row, kLeft, {-6.f, 0.f}, {34.f, 50.f});
        b.text(arrow, ">", 34.f, palette::kUiAccent, TextAnchor::Center, true);
        auto* blink = arrow->addComponent<AutoBlinkingColorText>();
        blink->_phaseDuration = 0.45f;
        blink->setEnabled(false);
        arrow->setActive(i == 0);
        c->_menuArrows.emplace_back(arrow);
        ++i;
        y -= 80.f;
    }
    b.button("MORE_GAMES", home, kBottomRight, {-120.f, 40.f}, {200.f, 48.f}, "MORE GAMES", "ShowOurGames",
             op(c, &GameController::ShowOurGames), 20.f);

    GameObject* logo = b.canvas("LOGO", 11);
    GameObject* title = b.rect("LOGO_TITLE", logo, kTop, {0.f, -95.f}, {900.f, 120.f});
    b.text(title, "CANNONHOLD", 96.f, palette::kUiAccent, TextAnchor::Center, true);
    GameObject* sub = b.rect("LOGO_SUB", logo, kTop, {0.f, -165.f}, {900.f, 40.f});
    b.text(sub, "hold the base - aim - fire", 26.f, palette::kUiText);
    c->_logo = logo;

    GameObject* help = b.canvas("HELP", 11);
    b.button("HELP_BUTTON", help, kBottomLeft, {60.f, 60.f}, {72.f, 72.f}, "?", "HowToPlay",
             op(c, &GameController::HowToPlay), 40.f);
    c->_helpIcon = help;
}

void buildHud(SceneBuild& b, GameController* c) {
    GameObject* hud = b.canvas("INGAME_UI", 5);
    c->_ingameUI = hud;
    const auto white = glm::vec4(1.f);

    // Top left: hit points and gold.
    GameObject* stats = b.rect("STATS_PANEL", hud, kTopLeft, {190.f, -70.f}, {350.f, 110.f});
    b.image(stats, palette::kUiPanel)->cornerRadius = 14.f;
    c->_objectsToHideOnSwitch.emplace_back(stats);
    GameObject* hpIcon = b.rect("HP_ICON", hud, kTopLeft, {42.f, -45.f}, {34.f, 34.f});
    b.image(hpIcon, glm::vec4(0.9f, 0.2f, 0.2f, 1.f), tex(render::circleImage(64, white)));
    GameObject* hpBack = b.rect("HP_BAR_BACK", hud, kTopLeft, {175.f, -45.f}, {210.f, 22.f});
    b.image(hpBack, glm::vec4(0.f, 0.f, 0.f, 0.5f))->cornerRadius = 6.f;
    GameObject* hpBar = b.rect("HP_BAR", hud, kTopLeft, {175.f, -45.f}, {206.f, 18.f});
    auto* hpImg = b.image(hpBar, glm::vec4(0.35f, 0.85f, 0.35f, 1.f));
    hpImg->filled = true;
    hpImg->cornerRadius = 5.f;
    c->_hpProgress = hpImg;
    GameObject* hpText = b.rect("HP_TEXT", hud, kTopLeft, {350.f, -45.f}, {80.f, 30.f});
    c->_hpText = b.text(hpText, "10", 24.f, palette::kUiText, TextAnchor::Left, true);
    GameObject* goldIcon = b.rect("GOLD_ICON", hud, kTopLeft, {42.f, -95.f}, {34.f, 34.f});
    b.image(goldIcon, palette::kGold, tex(render::circleImage(64, white)));
    GameObject* goldText = b.rect("GOLD_TEXT", hud, kTopLeft, {175.f, -95.f}, {210.f, 34.f});
    c->_goldText = b.text(goldText, "0", 30.f, palette::kGold, TextAnchor::Left, true);

    // Top centre: the wave.
    GameObject* wavePanel = b.rect("WAVE_PANEL", hud, kTop, {0.f, -42.f}, {220.f, 64.f});
    b.image(wavePanel, palette::kUiPanel)->cornerRadius = 14.f;
    c->_objectsToHideOnSwitch.emplace_back(wavePanel);
    GameObject* waveLabel = b.rect("WAVE_LABEL", hud, kTop, {-40.f, -42.f}, {100.f, 40.f});
    b.text(waveLabel, "WAVE", 24.f, palette::kUiDim, TextAnchor::Center, true);
    GameObject* waveText = b.rect("WAVE_TEXT", hud, kTop, {45.f, -42.f}, {80.f, 40.f});
    c->_waveText = b.text(waveText, "0", 34.f, palette::kUiText, TextAnchor::Center, true);

    // Top right: score and kills, pause, camera and the interface-mode switch.
    GameObject* scorePanel = b.rect("SCORE_PANEL", hud, kTopRight, {-290.f, -70.f}, {300.f, 110.f});
    b.image(scorePanel, palette::kUiPanel)->cornerRadius = 14.f;
    c->_objectsToHideOnSwitch.emplace_back(scorePanel);
    GameObject* scoreLabel = b.rect("SCORE_LABEL", hud, kTopRight, {-380.f, -45.f}, {100.f, 30.f});
    b.text(scoreLabel, "SCORE", 20.f, palette::kUiDim, TextAnchor::Left, true);
    GameObject* scoreText = b.rect("SCORE_TEXT", hud, kTopRight, {-250.f, -45.f}, {180.f, 34.f});
    c->_scoreText = b.text(scoreText, "0", 30.f, palette::kUiText, TextAnchor::Right, true);
    GameObject* killLabel = b.rect("KILLS_LABEL", hud, kTopRight, {-380.f, -95.f}, {100.f, 30.f});
    b.text(killLabel, "KILLS", 20.f, palette::kUiDim, TextAnchor::Left, true);
    GameObject* killText = b.rect("KILLS_TEXT", hud, kTopRight, {-250.f, -95.f}, {180.f, 34.f});
    c->_killText = b.text(killText, "0", 30.f, palette::kUiText, TextAnchor::Right, true);

    c->_pauseButton = b.button("PAUSE_BUTTON", hud, kTopRight, {-60.f, -50.f}, {76.f, 76.f}, "II", "Pause", op(c, &GameController::Pause),
             34.f);
    b.button("CAMERA_BUTTON", hud, kTopRight, {-60.f, -140.f}, {76.f, 76.f}, "CAM", "ChangeCamera",
             op(c, &GameController::ChangeCamera), 20.f);
    GameObject* sw = b.button("UI_SWITCH", hud, kTopRight, {-60.f, -230.f}, {76.f, 76.f}, "", "SemiTransparentUI",
                              op(c, &GameController::SemiTransparentUI), 20.f);
    c->_onOffUISwitchSprites[0] = tex(render::ringImage(64, 0.55f, 0.95f, glm::vec4(0.8f, 0.8f, 0.8f, 1.f)));
    c->_onOffUISwitchSprites[1] = tex(render::circleImage(64, glm::vec4(0.98f, 0.78f, 0.2f, 1.f)));
    GameObject* swIcon = b.rect("UI_SWITCH_ICON", sw, kCentre, {0.f, 0.f}, {40.f, 40.f});
    c->_onOffUISwitch = b.image(swIcon, white, c->_onOffUISwitchSprites[0]);

    // Bottom centre: the reload bar.
    // Bottom left, clear of the upgrade buttons on every aspect ratio.
    GameObject* reloadBack = b.rect("RELOAD_BACK", hud, kBottomLeft, {190.f, 34.f}, {320.f, 18.f});
    b.image(reloadBack, glm::vec4(0.f, 0.f, 0.f, 0.5f))->cornerRadius = 6.f;
    GameObject* reload = b.rect("RELOAD_BAR", hud, kBottomLeft, {190.f, 34.f}, {316.f, 14.f});
    auto* reloadImg = b.image(reload, palette::kUiAccent);
    reloadImg->filled = true;
    reloadImg->cornerRadius = 5.f;
    c->_reloadProgress = reloadImg;

    // Bottom right: the three upgrades.
    struct Upgrade {
        const char* name;
        const char* title;
        const char* operation;
        void (GameController::*fn)();
        glm::vec4 colour;
    };
    const Upgrade ups[] = {
        {"DAMAGE", "DAMAGE", "UpgradeDamage", &GameController::UpgradeDamage, {0.95f, 0.35f, 0.25f, 1.f}},
        {"FIRERATE", "RELOAD", "UpgradeFireRate", &GameController::UpgradeFireRate, {0.35f, 0.7f, 0.95f, 1.f}},
        {"RADIUS", "RADIUS", "UpgradeRadius", &GameController::UpgradeRadius, {0.95f, 0.75f, 0.25f, 1.f}},
    };
    for (int i = 0; i < 3; ++i) {
        const Upgrade& u = ups[i];
        const float x = -95.f - 175.f * static_cast<float>(2 - i);
        GameObject* btn = b.button(std::string("UPGRADE_") + u.name, hud, kBottomRight, {x, 85.f}, {160.f, 140.f}, "",
                                   u.operation, op(c, u.fn));
        GameObject* icon = b.rect(std::string("UPGRADE_") + u.name + "_ICON", btn, kTop, {0.f, -40.f}, {54.f, 54.f});
        auto* iconImg = b.image(icon, white, tex(render::circleImage(64, u.colour)));
        GameObject* title = b.rect(std::string("UPGRADE_") + u.name + "_TITLE", btn, kBottom, {0.f, 62.f}, {150.f, 24.f});
        b.text(title, u.title, 18.f, palette::kUiDim, TextAnchor::Center, true);
        GameObject* value = b.rect(std::string("UPGRADE_") + u.name + "_VALUE", btn, kBottom, {0.f, 40.f}, {150.f, 26.f});
        auto* valueText = b.text(value, "", 24.f, palette::kUiText, TextAnchor::Center, true);
        GameObject* cost = b.rect(std::string("UPGRADE_") + u.name + "_COST", btn, kBottom, {0.f, 16.f}, {150.f, 24.f});
        auto* costText = b.text(cost, "", 20.f, palette::kGold, TextAnchor::Center, true);
        GameObject* marker = b.rect(std::string("UPGRADE_") + u.name + "_MARKER", btn, kTopRight, {-12.f, -12.f}, {30.f, 30.f});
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
    hud->setActive(false);
}

void buildPause(SceneBuild& b, GameController* c) {
    GameObject* pause = b.canvas("PAUSE_UI", 20);
    GameObject* panel = b.rect("PAUSE_PANEL", pause, kCentre, {0.f, 0.f}, {440.f, 420.f});
    b.image(panel, palette::kUiPanel)->cornerRadius = 20.f;
    GameObject* title = b.rect("PAUSE_TITLE", panel, kTop, {0.f, -55.f}, {400.f, 60.f});
    b.text(title, "PAUSED", 48.f, palette::kUiAccent, TextAnchor::Center, true);
    b.button("RESUME", panel, kTop, {0.f, -145.f}, {320.f, 70.f}, "RESUME", "Resume", op(c, &GameController::Resume), 32.f,
             glm::vec4(1, 1, 1, 0.08f));
    GameObject* save = b.button("SAVE", panel, kTop, {0.f, -235.f}, {320.f, 70.f}, "", "Save", op(c, &GameController::Save),
                                32.f, glm::vec4(1, 1, 1, 0.08f));
    GameObject* saveLabel = b.stretched("SAVE_TEXT", save);
    c->_saveGameText = b.text(saveLabel, "SAVE", 32.f, palette::kActiveRed, TextAnchor::Center, true);
    b.button("QUIT", panel, kTop, {0.f, -325.f}, {320.f, 70.f}, "QUIT", "Quit", op(c, &GameController::Quit), 32.f,
             glm::vec4(1, 1, 1, 0.08f));
    c->_pauseUI = pause;
    pause->setActive(false);
}

void buildGameOver(SceneBuild& b, GameController* c) {
    GameObject* go = b.canvas("GAME_OVER_UI", 30);
    auto* ctl = go->addComponent<GAME_OVER_UI_CONTROLLER>();
    ctl->_adsController = c->_adsController;
    GameObject* panel = b.rect("GAME_OVER_PANEL", go, kCentre, {0.f, 10.f}, {640.f, 520.f});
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
    GameObject* headBest = b.rect("GO_HEAD_BEST", panel, kTop, {220.f, -190.f}, {160.f, 30.f});
    b.text(headBest, "BEST", 20.f, palette::kUiDim, TextAnchor::Center, true);
    const Row rows[] = {{"HIGH SCORE", nullptr, &ctl->txtOldHighScore},
                        {"KILLS", &ctl->txtKilled, &ctl->txtBestKilled},
                        {"WAVES", &ctl->txtWaves, &ctl->txtBestWaves}};
    for (int i = 0; i < 3; ++i) {
        const float y = -235.f - 50.f * static_cast<float>(i);
        GameObject* l = b.rect(std::string("GO_ROW_") + std::to_string(i), panel, kTop, {-170.f, y}, {220.f, 40.f});
        b.text(l, rows[i].label, 26.f, palette::kUiText, TextAnchor::Left, true);
        if (rows[i].now) {
            GameObject* n = b.rect(std::string("GO_NOW_") + std::to_string(i), panel, kTop, {70.f, y}, {160.f, 40.f});
            *rows[i].now = b.text(n, "0", 30.f, palette::kUiText, TextAnchor::Center, true);
        }
        GameObject* bst = b.rect(std::string("GO_BEST_") + std::to_string(i), panel, kTop, {220.f, y}, {160.f, 40.f});
        *rows[i].best = b.text(bst, "0", 30.f, palette::kUiDim, TextAnchor::Center, true);
    }
    GameObject* info = b.rect("GO_INFO", panel, kBottom, {0.f, 115.f}, {600.f, 30.f});
    ctl->txtInfo = b.text(info, "", 22.f, palette::kUiDim);
    Ref<GAME_OVER_UI_CONTROLLER> ref(ctl);
    b.button("PLAY_AGAIN", panel, kBottom, {0.f, 55.f}, {320.f, 72.f}, "PLAY AGAIN", "GameOverReload",
             [ref] {
                 if (auto* g = ref.get()) g->GameOverReload();
             },
             32.f, glm::vec4(0.98f, 0.78f, 0.2f, 0.25f));
    c->_gameOverUI = go;
    go->setActive(false);
}

void buildOverlays(SceneBuild& b, GameController* c) {
    GameObject* dmg = b.canvas("DAMAGE_HUD", 4);
    GameObject* flash = b.stretched("DAMAGE_FLASH", dmg);
    auto* img = b.image(flash, glm::vec4(0.85f, 0.05f, 0.05f, 0.28f));
    img->raycastTarget = false;
    c->_damageHUD = dmg;
    dmg->setActive(false);

    // The message line is used on the home screen too ("Game Service Authentication failed"), so it lives on a
    // canvas of its own.
    GameObject* msg = b.canvas("MESSAGES", 40);
    GameObject* line = b.rect("MESSAGE_LINE", msg, kCentre, {0.f, 120.f}, {900.f, 50.f});
    auto* t = b.text(line, "Reloading ...", 34.f, palette::kUiText, TextAnchor::Center, true);
    c->_reloadInfo = t;
    line->setActive(false);
}

void buildGuides(SceneBuild& b, GameController* c) {
    GameObject* root = b.canvas("GUIDE_ROOT", 35);
    const char* texts[] = {
        "Monsters march on your base from three sides. Hold them off!",
        "Touch the field and drag: the marker shows where your shot lands.",
        "Lift your finger to fire. The cannon reloads between shots.",
        "Now aim at the monster in front of the base and lift to fire.",
        "Kills pay gold. Spend it on damage, reload time and blast radius.",
        "Every fifteenth wave drops a chest: shoot it for gold or repairs. Good luck!",
    };
    int i = 0;
    for (const char* s : texts) {
        GameObject* panel = b.rect("GUIDE_" + std::to_string(i), root, kTop, {-60.f, -200.f}, {760.f, 150.f});
        b.image(panel, palette::kUiPanel)->cornerRadius = 16.f;
        GameObject* t = b.rect("GUIDE_TEXT_" + std::to_string(i), panel, kCentre, {0.f, 18.f}, {720.f, 80.f});
        b.text(t, s, 25.f, palette::kUiText);
        if (i != 3) { // the kill step waits for the kill, not a tap
            b.button("GUIDE_NEXT_" + std::to_string(i), panel, kBottom, {0.f, 28.f}, {260.f, 44.f}, "TAP TO CONTINUE",
                     "GuideNextStep", op(c, &GameController::GuideNextStep), 20.f, glm::vec4(1, 1, 1, 0.1f));
        }
        panel->setActive(false);
        c->_allGuides.emplace_back(panel);
        ++i;
    }
    c->_guideRoot = root;
    root->setActive(false);
}

} // namespace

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
