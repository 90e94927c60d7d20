#include "game/services/AdsController.h"

#include "engine/core/Log.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/services/Analytics.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "game/records/EnumNames.h"

#include <limits>

namespace COM::HALVORIN::QV {

namespace {

bool isHomeOrGameOver(GAME_STATES s) {
    return s == GAME_STATES::INTRO || s == GAME_STATES::GAME_OVER;
}

} // namespace

// The network's callbacks arrive from its update() pump, possibly after this controller has been destroyed by
// a scene reload: every handler holds a weak handle and does nothing once the controller is gone.

void AdsController::awake() {
    // Awake runs for every object when the scene is built, before any start: the game controller's start-up
    // may ask for an interstitial before this controller's own start has run.
    ensureInitialised();
}

void AdsController::start() {
    // 1.
    ensureInitialised();
    // 2.
    analyticsAvailable = false;
    if (engagement) {
        engine::Ref<AdsController> self(this);
        engagement->checkReadiness([self](bool available) {
            AdsController* ads = self.get();
            if (!ads) return;
            ads->analyticsAvailable = available;
            if (available && ads->engagement) ads->engagement->sendLoginEvent();
        });
    }
    // 3.
    rewardAdOnProcessing = false;
}

void AdsController::onDestroy() {
    // Nothing of this scene may stay on screen or keep listening once it is gone.
    rewardSubscription_.reset();
    if (bannerAd) {
        bannerAd->hide();
        bannerAd.reset();
    }
    if (interstitialAd) {
        interstitialAd->destroy();
        interstitialAd.reset();
    }
}

void AdsController::ensureInitialised() {
    if (network && !network->isInitialised()) network->initialise(APP_ID);
}

void AdsController::countAdSeen() {
    if (!prefs) return;
    const std::string_view key = PrefsKey(PLAYER_PREFS_KEYS::ADS_COUNT);
    prefs->add(key, 1);
}

void AdsController::setMenuLabel(const char* text) {
    if (engine::ui::Text* t = txtAdsMenu.get()) t->setText(text);
}

// ---------------------------------------------------------------- rewarded video

void AdsController::RequestRewardAd() {
    if (rewardAdOnProcessing) return;
    if (!network) {
        engine::log::warn("RequestRewardAd: no advertising network");
        return;
    }
    rewardAdOnProcessing = true;
    engine::log::info("RequestRewardAd");
    ensureInitialised();
    rewardAd = &network->rewardedVideo();
    engine::Ref<AdsController> self(this);
    engine::services::RewardedVideoHandlers h;
    h.loaded = [self] {
        if (AdsController* a = self.get()) a->RewardAd_OnAdLoaded();
    };
    h.rewarded = [self](const engine::services::Reward& r) {
        if (AdsController* a = self.get()) a->RewardAd_OnAdRewarded(r.type, r.amount);
    };
    h.failedToLoad = [self](const std::string& message) {
        if (AdsController* a = self.get()) a->RewardAd_OnAdFailedToLoad(message);
    };
    h.closed = [self] {
        if (AdsController* a = self.get()) a->RewardAd_OnAdClosed();
    };
    rewardSubscription_ = std::make_shared<engine::services::Subscription>(rewardAd->subscribe(std::move(h)));
    rewardAdOk = false;
    rewardAd->load(engine::services::AdRequest{testDeviceId}, REWARDED_AD_ID);
}

void AdsController::releaseRewardAd() {
    rewardSubscription_.reset();
    rewardAdOnProcessing = false;
}

void AdsController::RewardAd_OnAdLoaded() {
    engine::log::info("RewardAd_OnAdLoaded");
    if (GameController::_gameState == GAME_STATES::INTRO) {
        if (rewardAd) rewardAd->show();
        return;
    }
    // The player has left the home screen: this video is never shown.
    releaseRewardAd();
    rewardAdOk = false;
    setMenuLabel("BONUS 100 GOLDS");
}

void AdsController::RewardAd_OnAdRewarded(std::string type, double amount) {
    engine::log::info("RewardAd_OnAdRewarded, type: {}", type);
    rewarded.raise(type, amount);
    releaseRewardAd();
    rewardAdOk = true;
    countAdSeen();
}

void AdsController::RewardAd_OnAdClosed() {
    if (rewardAdOk) return;
    releaseRewardAd();
    rewardAdOk = false;
    setMenuLabel("BONUS 100 GOLDS");
}

void AdsController::RewardAd_OnAdFailedToLoad(std::string message) {
    setMenuLabel("There is no reward left!");
    engine::log::info("RewardAd_OnAdFailedToLoad: {}", message);
    releaseRewardAd();
    rewardAdOk = false;
}

// ---------------------------------------------------------------- interstitial

void AdsController::RequestInterstitialAd() {
    engine::log::info("RequestInterstitialAd");
    if (!network) {
        // Whoever waits for the interstitial (the way home after a game over) must not wait for ever.
        InterstitialAd_OnAdFailedToLoad("no advertising network");
        return;
    }
    ensureInitialised();
    // A new one each time; one still held from an earlier request is dropped with its callbacks.
    interstitialAd =
        std::shared_ptr<engine::services::InterstitialAd>(network->createInterstitial(INTERSTITIAL_AD_ID));
    engine::Ref<AdsController> self(this);
    engine::services::InterstitialHandlers h;
    h.closed = [self] {
        if (AdsController* a = self.get()) a->InterstitialAd_OnAdClosed();
    };
    h.loaded = [self] {
        if (AdsController* a = self.get()) a->InterstitialAd_OnAdLoaded();
    };
    h.failedToLoad = [self](const std::string& message) {
        if (AdsController* a = self.get()) a->InterstitialAd_OnAdFailedToLoad(message);
    };
    interstitialAd->setHandlers(std::move(h));
    interstitialAd->load(engine::services::AdRequest{testDeviceId});
}

void AdsController::InterstitialAd_OnAdLoaded() {
    if (!interstitialAd) return;
    if (isHomeOrGameOver(GameController::_gameState))
        interstitialAd->show();
    else
        interstitialAd->destroy(); // loaded too late (a game has started): thrown away, nothing counted
}

void AdsController::InterstitialAd_OnAdFailedToLoad(std::string message) {
    engine::log::info("InterstitialAd_OnAdFailedToLoad: {}", message);
    if (interstitialAd) interstitialAd->destroy();
    interstitialAdClosedOrFailed.raise();
}

void AdsController::InterstitialAd_OnAdClosed() {
    if (interstitialAd) interstitialAd->destroy();
    countAdSeen();
    interstitialAdClosedOrFailed.raise();
}

// ---------------------------------------------------------------- banner

void AdsController::ShowHideBannerAds(bool show) {
    engine::log::info("ShowHideBannerAds:{}", show ? "True" : "False");
    hideBannerAds = !show;
    if (show) {
        RequestBannerAd();
    } else if (bannerAd) {
        bannerAd->hide();
        bannerAd.reset();
    }
}

void AdsController::RequestBannerAd() {
    engine::log::info("RequestBannerAd");
    if (!network) return;
    ensureInitialised();
    bannerAd = std::shared_ptr<engine::services::BannerView>(network->createBanner(
        BANNER_AD_ID, engine::services::AdSize::Standard, engine::services::AdPosition::Top));
    engine::Ref<AdsController> self(this);
    engine::services::BannerHandlers h;
    h.loaded = [self] {
        if (AdsController* a = self.get()) a->BannerAd_OnAdLoaded();
    };
    bannerAd->setHandlers(std::move(h));
    bannerAd->load(engine::services::AdRequest{testDeviceId});
}

void AdsController::BannerAd_OnAdLoaded() {
    if (GameController::_gameState == GAME_STATES::PAUSED && !hideBannerAds) return; // the network shows it
    // Loaded after the player left the pause screen: never seen.
    if (bannerAd) {
        bannerAd->hide();
        bannerAd.reset();
    }
}

} // namespace COM::HALVORIN::QV
