// The game-over screen: this game's results beside the previous bests, and the way home through an
// interstitial.
#include "game/flow/GAME_OVER_UI_CONTROLLER.h"

#include "engine/services/Analytics.h"
#include "engine/ui/Widgets.h"
#include "game/services/AdsController.h"

#include <memory>
#include <string>

namespace COM::HALVORIN::QV {

namespace {

void setLabel(const engine::Ref<engine::ui::Text>& label, std::string text) {
    if (engine::ui::Text* t = label.get()) t->setText(std::move(text));
}

} // namespace

void GAME_OVER_UI_CONTROLLER::Setup(int _score, int _oldHighScore, int _killed, int _bestKilled, int _waves,
                                    int _bestWaves) {
    setLabel(txtScoreTitle, _oldHighScore < _score ? "NEW HIGH SCORE" : "SCORE");
    setLabel(txtScore, std::to_string(_score));
    setLabel(txtOldHighScore, std::to_string(_oldHighScore));
    setLabel(txtKilled, std::to_string(_killed));
    setLabel(txtBestKilled, std::to_string(_bestKilled));
    setLabel(txtWaves, std::to_string(_waves));
    setLabel(txtBestWaves, std::to_string(_bestWaves));
    _uiAction = false;
}

void GAME_OVER_UI_CONTROLLER::GameOverReload() {
    if (_uiAction) return;
    _uiAction = true;
    setLabel(txtInfo, "Reload ...");
    startRoutine(GoHome(), "GoHome");
}

engine::Routine GAME_OVER_UI_CONTROLLER::GoHome() {
    // 1. The new scene loads behind this one and waits at 0.9 until the interstitial is over.
    std::shared_ptr<engine::SceneLoad> load = engine().loadSceneAsync("GameScene");
    load->allowActivation = false;
    _adsShowed = false;
    _allowActivation = false;
    // 2. At 0.9 the interstitial shows; the new scene comes in once it has closed (or failed).
    for (;;) {
        if (load->isDone()) co_return;
        if (load->progress() >= 0.9f && !_adsShowed) {
            _adsShowed = true;
            if (AdsController* ads = _adsController.get()) {
                ads->interstitialAdClosedOrFailed.subscribe(
                    this, &GAME_OVER_UI_CONTROLLER::_adsController_interstitialAdClosedOrFailed);
                ads->RequestInterstitialAd();
            } else {
                _allowActivation = true; // no advertising controller: nothing to wait for
            }
        } else if (load->progress() >= 0.9f && _allowActivation) {
            load->allowActivation = true;
            if (auto* analytics = engine().service<engine::services::Analytics>())
                analytics->designEvent("PlayAgain");
        }
        co_await engine::Wait(0.1f);
    }
}

void GAME_OVER_UI_CONTROLLER::_adsController_interstitialAdClosedOrFailed() {
    if (AdsController* ads = _adsController.get())
        ads->interstitialAdClosedOrFailed.unsubscribe(
            this, &GAME_OVER_UI_CONTROLLER::_adsController_interstitialAdClosedOrFailed);
    _allowActivation = true;
}

} // namespace COM::HALVORIN::QV
