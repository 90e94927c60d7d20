#pragma once
// Owns every call to the advertising network: banner while paused, interstitials on the home screen and after
// a game over, the rewarded video on the home screen; also starts the second analytics service.
#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/services/AdNetwork.h"

#include <memory>
#include <string>

namespace engine::ui {
class Text;
}
namespace engine::services {
class EngagementAnalytics;
}
namespace engine::platform {
class KeyValueStore;
}

namespace COM::HALVORIN::QV {

class AdsController : public engine::Cloneable<AdsController, engine::Behaviour> {
public:
    std::string APP_ID;
    std::string BANNER_AD_ID;
    std::string INTERSTITIAL_AD_ID;
    std::string REWARDED_AD_ID;
    engine::services::RewardedVideoAd* rewardAd = nullptr;
    std::shared_ptr<engine::services::BannerView> bannerAd;
    std::shared_ptr<engine::services::InterstitialAd> interstitialAd;
    engine::Event<std::string, double> rewarded;
    engine::Event<> interstitialAdClosedOrFailed;
    bool analyticsAvailable = false;
    bool hideBannerAds = false;
    bool rewardAdOnProcessing = false;
    bool rewardAdOk = false;
    engine::Ref<engine::ui::Text> txtAdsMenu;

    // Wiring the scene provides (not game settings).
    engine::services::AdNetwork* network = nullptr;
    engine::services::EngagementAnalytics* engagement = nullptr;
    engine::platform::KeyValueStore* prefs = nullptr;
    std::string testDeviceId;

    void awake() override;
    void start() override;
    void onDestroy() override;
    void remap(const engine::Remap& r) override { r(txtAdsMenu); }

    void RequestRewardAd();
    void RequestInterstitialAd();
    void ShowHideBannerAds(bool show);
    void RequestBannerAd();

    void RewardAd_OnAdLoaded();
    void RewardAd_OnAdRewarded(std::string type, double amount);
    void RewardAd_OnAdClosed();
    void RewardAd_OnAdFailedToLoad(std::string message);
    void BannerAd_OnAdLoaded();
    void InterstitialAd_OnAdLoaded();
    void InterstitialAd_OnAdClosed();
    void InterstitialAd_OnAdFailedToLoad(std::string message);

private:
    void ensureInitialised();
    void releaseRewardAd();
    void countAdSeen(); // ADS_COUNT + 1
    void setMenuLabel(const char* text);
    std::shared_ptr<engine::services::Subscription> rewardSubscription_;
};

} // namespace COM::HALVORIN::QV
