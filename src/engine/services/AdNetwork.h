#pragma once
// The advertising network as the game sees it: initialise, banner views, interstitials and the single
// rewarded-video object. Every callback is delivered from update(), on the main thread, never inside the call
// that caused it, and never after the ad object it belongs to has been destroyed (or, for the rewarded video,
// after its Subscription has gone). The local stand-in is LocalAdNetwork.h; a real provider queues its SDK's
// events and drains them in update() the same way.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace engine::services {

enum class AdKind { Banner, Interstitial, RewardedVideo };

// Built by the caller for every load; the test device identifier comes from the game's settings.
struct AdRequest {
    std::string testDeviceId;
};

struct Reward {
    std::string type;
    double amount = 0;
};

enum class AdSize { Standard }; // the network's standard banner, 320 x 50 units
enum class AdPosition { Top, Bottom };

struct BannerHandlers {
    std::function<void()> loaded;
    std::function<void(const std::string& message)> failedToLoad;
};

// Shown by the network as soon as it has loaded, unless hidden; destroying the object removes it.
class BannerView {
public:
    virtual ~BannerView() = default;
    virtual void setHandlers(BannerHandlers handlers) = 0;
    virtual void load(const AdRequest& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
};

struct InterstitialHandlers {
    std::function<void()> loaded;
    std::function<void(const std::string& message)> failedToLoad;
    std::function<void()> opening;
    std::function<void()> closed;
    std::function<void()> leftApplication;
};

// Each load ends in exactly one loaded or failedToLoad; a shown interstitial ends in closed.
class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void setHandlers(InterstitialHandlers handlers) = 0;
    virtual void load(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
    // Takes it off the screen and drops every pending callback; the object stays valid but inert.
    virtual void destroy() = 0;
};

struct RewardedVideoHandlers {
    std::function<void()> loaded;
    std::function<void(const std::string& message)> failedToLoad;
    std::function<void()> opening;
    std::function<void()> started;
    std::function<void(const Reward& reward)> rewarded;
    std::function<void()> closed;
    std::function<void()> leftApplication;
};

// Unsubscribes when destroyed or reset; keep it in the object whose handlers it carries.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::exchange(o.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset() {
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }
    explicit operator bool() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// The network's one rewarded-video object. Handlers are multicast in subscription order.
// A load while one is already loading joins it (one loaded/failedToLoad answers both); a load while a video
// is loaded and not yet shown answers loaded again on the next update; a load while one is showing is
// ignored. A shown video ends in rewarded then closed when watched to the end, or in closed alone when
// skipped.
class RewardedVideoAd {
public:
    virtual ~RewardedVideoAd() = default;
    [[nodiscard]] virtual Subscription subscribe(RewardedVideoHandlers handlers) = 0;
    virtual void load(const AdRequest& request, const std::string& adUnitId) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    // Once; later calls are no-ops. Loads before it fail (failedToLoad on the next update).
    virtual void initialise(const std::string& appId) = 0;
    virtual bool isInitialised() const = 0;
    virtual std::unique_ptr<BannerView> createBanner(const std::string& adUnitId, AdSize size,
                                                     AdPosition position) = 0;
    virtual std::unique_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) = 0;
    virtual RewardedVideoAd& rewardedVideo() = 0;
    // Advances loads and countdowns and delivers due callbacks. Call once per frame with unscaled frame time
    // (ads keep running while the game is paused).
    virtual void update(float dt) = 0;
};

// What the game draws for a network that has no screen of its own, in screen pixels, origin top-left, y down.
struct AdRect {
    float x = 0, y = 0, width = 0, height = 0;
};

struct AdOverlay {
    bool bannerVisible = false;
    AdRect banner;
    bool interstitialShowing = false;
    bool rewardedShowing = false;
    float rewardedSecondsLeft = 0; // counts down to 0 while the video plays
};

// Drawing state and input of an on-screen stand-in. A real provider draws its own ads and has none.
class AdSurface {
public:
    virtual ~AdSurface() = default;
    // scale converts banner units to pixels (e.g. the screen density).
    virtual AdOverlay overlay(float screenWidth, float screenHeight, float scale = 1.f) const = 0;
    virtual void closeInterstitial() = 0;  // the interstitial's close control
    virtual void closeRewardedVideo() = 0; // skip: closes without the reward if the countdown has not ended
    virtual void clickAd() = 0;            // a tap on the showing full-screen ad: leftApplication
};

} // namespace engine::services
