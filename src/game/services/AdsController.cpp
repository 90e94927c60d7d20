#include "game/services/AdsController.h"

namespace COM::HALVORIN::QV {

void AdsController::awake() {}
void AdsController::start() {}
void AdsController::onDestroy() {}
void AdsController::RequestRewardAd() {}
void AdsController::RequestInterstitialAd() {}
void AdsController::ShowHideBannerAds(bool) {}
void AdsController::RequestBannerAd() {}
void AdsController::RewardAd_OnAdLoaded() {}
void AdsController::RewardAd_OnAdRewarded(std::string, double) {}
void AdsController::RewardAd_OnAdClosed() {}
void AdsController::RewardAd_OnAdFailedToLoad(std::string) {}
void AdsController::BannerAd_OnAdLoaded() {}
void AdsController::InterstitialAd_OnAdLoaded() {}
void AdsController::InterstitialAd_OnAdClosed() {}
void AdsController::InterstitialAd_OnAdFailedToLoad(std::string) {}
void AdsController::ensureInitialised() {}
void AdsController::releaseRewardAd() {}

} // namespace COM::HALVORIN::QV
