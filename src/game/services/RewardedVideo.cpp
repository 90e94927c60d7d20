// The home screen's rewarded-video entry and the reward it pays into the next game.
#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "game/services/AdsController.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace COM::HALVORIN::QV {

int GameController::RewardGold(double amount) {
    // The amount comes from the ad network: keep a nonsense value from turning into undefined behaviour.
    if (std::isnan(amount)) return 0;
    const double whole = std::trunc(amount);
    if (whole >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (whole <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(whole);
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
    const long long gold = static_cast<long long>(_initialGold) + RewardGold(amount);
    _initialGold = static_cast<int>(
        std::clamp<long long>(gold, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    if (engine::ui::Text* t = _goldText.get()) t->setText(std::to_string(_initialGold));
    if (engine::ui::Text* t = _textAdsMenu.get()) {
        t->setText("100 Gold Added to your new game");
        t->color = glm::vec4(137.f / 255.f, 98.f / 255.f, 98.f / 255.f, 1.f);
    }
    _maxAdsANewGame -= 1;
}

} // namespace COM::HALVORIN::QV
