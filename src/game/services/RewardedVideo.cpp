// The home screen's rewarded-video entry and the reward it pays into the next game.
#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "game/records/Arithmetic.h"
#include "game/services/AdsController.h"

namespace COM::HALVORIN::QV {

int GameController::RewardGold(double amount) {
    // The amount comes from the ad network: keep a nonsense value from turning into undefined behaviour.
    return TruncToInt(amount);
}

void GameController::WatchRewardAds() {
    selectMenuArrow(2);
    if (_maxAdsANewGame > 0)
        if (AdsController* ads = _adsController.get()) ads->RequestRewardAd();
    if (engine::ui::Text* t = _textAdsMenu.get()) t->setText("  ... Please wait ...  ");
}

void GameController::_adsController_rewarded(std::string type, double amount) {
    engine::log::info("_adsController_rewarded, type: {}", type);
    if (type != "Gold") return;
    _initialGold = SaturatingAdd(_initialGold, RewardGold(amount));
    if (engine::ui::Text* t = _goldText.get()) t->setText(std::to_string(_initialGold));
    if (engine::ui::Text* t = _textAdsMenu.get()) {
        t->setText("100 Gold Added to your new game");
        t->color = glm::vec4(137.f / 255.f, 98.f / 255.f, 98.f / 255.f, 1.f);
    }
    _maxAdsANewGame -= 1;
}

} // namespace COM::HALVORIN::QV
