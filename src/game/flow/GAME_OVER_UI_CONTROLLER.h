/*
 * Declares the screen that Setup fills with results and that GameOverReload leaves by starting the
 * GoHome routine. GoHome polls the scene load and the two ad flags, and the ad callback raises the
 * flag it waits for. The interface-action flag keeps a second reload from starting until Setup
 * clears it.
 */
#pragma once
// The game-over screen: shows this game's results beside the previous bests and reloads the game with an
// interstitial on the way.
#include "engine/core/Engine.h"

#include <memory>

namespace engine::ui {
class Text;
}

namespace COM::HALVORIN::QV {

class AdsController;

class GAME_OVER_UI_CONTROLLER : public engine::Cloneable<GAME_OVER_UI_CONTROLLER, engine::Behaviour> {
public:
    engine::Ref<engine::ui::Text> txtScoreTitle;
    engine::Ref<engine::ui::Text> txtScore;
    engine::Ref<engine::ui::Text> txtOldHighScore;
    engine::Ref<engine::ui::Text> txtKilled;
    engine::Ref<engine::ui::Text> txtBestKilled;
    engine::Ref<engine::ui::Text> txtWaves;
    engine::Ref<engine::ui::Text> txtBestWaves;
    engine::Ref<engine::ui::Text> txtInfo;
    engine::Ref<AdsController> _adsController;
    bool _uiAction = false;
    // Raised once the ad step has been taken, even without an ads controller, so one run of GoHome
    // requests at most one interstitial.
    bool _adsShowed = false;
    // GoHome activates the loaded scene only after this is true.
    bool _allowActivation = false;

    void Setup(int _score, int _oldHighScore, int _killed, int _bestKilled, int _waves, int _bestWaves);
    void GameOverReload();
    engine::Routine GoHome();
    void _adsController_interstitialAdClosedOrFailed();
    void remap(const engine::Remap& r) override {
        r(txtScoreTitle);
        r(txtScore);
        r(txtOldHighScore);
        r(txtKilled);
        r(txtBestKilled);
        r(txtWaves);
        r(txtBestWaves);
        r(txtInfo);
        r(_adsController);
    }
};

} // namespace COM::HALVORIN::QV
