#pragma once
// Local advertising network: fills or fails each kind of ad after a load delay, as its settings say, and
// exposes what is on screen (AdSurface) for the game's interface to draw and close. A full-screen ad shown
// while another is on screen waits and opens once that one closes. Every load request is recorded with its
// ad unit and test device identifier.
#include "engine/services/AdNetwork.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine::services {

namespace detail {
class LocalAd;
class LocalRewardedVideo;
} // namespace detail

struct AdKindSettings {
    bool fill = true;      // false: every load fails with LocalAdSettings::noFillMessage
    float loadDelay = 1.f; // seconds of update() time from load to loaded/failed
};

struct LocalAdSettings {
    // Out of line: g++ 12 warns (falsely) that the strings may be uninitialised wherever a default-built
    // temporary of this is destroyed inline, as in `= {}` default arguments.
    LocalAdSettings();
    AdKindSettings banner;
    AdKindSettings interstitial;
    AdKindSettings rewarded;
    float rewardedDuration = 5.f; // the countdown of a shown rewarded video
    Reward reward{"Gold", 100.0};
    std::string noFillMessage = "No fill";
};

struct AdRequestRecord {
    AdKind kind;
    std::string adUnitId;
    std::string testDeviceId;
};

class LocalAdNetwork final : public AdNetwork, public AdSurface {
public:
    explicit LocalAdNetwork(LocalAdSettings settings = {});
    ~LocalAdNetwork() override;
    LocalAdNetwork(const LocalAdNetwork&) = delete;
    LocalAdNetwork& operator=(const LocalAdNetwork&) = delete;

    void initialise(const std::string& appId) override;
    bool isInitialised() const override { return initialised_; }
    std::unique_ptr<BannerView> createBanner(const std::string& adUnitId, AdSize size,
                                             AdPosition position) override;
    std::unique_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) override;
    RewardedVideoAd& rewardedVideo() override;
    void update(float dt) override;

    AdOverlay overlay(float screenWidth, float screenHeight, float scale = 1.f) const override;
    void closeInterstitial() override;
    void closeRewardedVideo() override;
    void clickAd() override;

    const std::string& appId() const { return appId_; }
    const LocalAdSettings& settings() const { return settings_; }
    // The latest loads asked of any ad, oldest first: at most kRecordedRequests, so a long run keeps the
    // same memory. requestCount() counts them all.
    static constexpr std::size_t kRecordedRequests = 256;
    const std::vector<AdRequestRecord>& requests() const { return requests_; }
    std::uint64_t requestCount() const { return requestCount_; }

private:
    friend class detail::LocalAd;
    std::uint64_t enlist(detail::LocalAd* ad);
    void withdraw(std::uint64_t serial);
    detail::LocalAd* find(std::uint64_t serial) const;
    detail::LocalAd* showingAd(AdKind kind) const;

    LocalAdSettings settings_;
    std::string appId_;
    bool initialised_ = false;
    bool warnedUninitialised_ = false;
    std::vector<AdRequestRecord> requests_;
    std::uint64_t requestCount_ = 0;
    void record(AdRequestRecord r);
    std::vector<std::pair<std::uint64_t, detail::LocalAd*>> live_;
    std::vector<std::pair<std::uint64_t, std::size_t>> pass_; // reused by update()
    std::uint64_t nextSerial_ = 1;
    std::uint64_t showing_ = 0; // the full-screen ad on screen, 0 when none
    std::unique_ptr<detail::LocalRewardedVideo> rewarded_;
};

} // namespace engine::services
