/*
 * Simulates an ad network in memory: loads finish after a configured delay, one full-screen ad at
 * a time holds the screen, and events are queued on each ad. The network keeps a list of live ads
 * by serial number, and the serial in showing_ says who has the screen, 0 meaning nobody. Calls
 * from the game only change state or queue events; update() then advances timers and runs the
 * handlers. Handlers may destroy ads, so the network looks an ad up by serial again before
 * touching it.
 */
#include "engine/services/LocalAdNetwork.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <deque>

namespace engine::services {

namespace detail {

enum class AdEvent { Loaded, FailedToLoad, Opening, Started, Rewarded, Closed, LeftApplication };

// State shared by every local ad: the load timer, the show state and the queue of callbacks that the
// network's update() delivers.
class LocalAd {
public:
    enum class State { Idle, Loading, Loaded, Showing };

    // Enlisting hands out the serial that identifies this ad from now on. An address would not do,
    // since a new ad can be allocated where a destroyed one was.
    LocalAd(LocalAdNetwork* network, AdKind kind, std::string adUnitId)
        : adUnitId_(std::move(adUnitId)), network_(network), kind_(kind) {
        serial_ = network_->enlist(this);
    }
    // An ad that outlived its network was detached and has nothing to undo. Otherwise the screen
    // must be released here, or showing_ would keep naming a dead ad and block every later
    // full-screen show.
    virtual ~LocalAd() {
        if (!network_) return;
        leaveScreen();
        network_->withdraw(serial_);
    }
    LocalAd(const LocalAd&) = delete;
    LocalAd& operator=(const LocalAd&) = delete;

    AdKind kind() const { return kind_; }
    State state() const { return state_; }
    std::uint64_t serial() const { return serial_; }
    std::size_t pendingCount() const { return pending_.size(); }
    void detach() { network_ = nullptr; }

    // The request is recorded before any check on the ad's state, so ignored, joined and failing
    // loads count too. Only a detached ad records nothing.
    void requestLoad(const AdRequest& request, const std::string& adUnitId) {
        if (!network_) return;
        network_->record({kind_, adUnitId, request.testDeviceId});
        if (destroyed_) return;
        if (!network_->initialised_) {
            if (!network_->warnedUninitialised_) {
                network_->warnedUninitialised_ = true;
                log::warn("ads: load before the network was initialised");
            }
            // The state stays Idle, so a load made after initialisation starts normally.
            queue(AdEvent::FailedToLoad, "network not initialised");
            return;
        }
        switch (state_) {
        case State::Idle:
            // The unit id is taken over only when a load really starts; a call that joins a
            // running load leaves the first id in place.
            adUnitId_ = adUnitId;
            state_ = State::Loading;
            timer_ = settings().loadDelay;
            return;
        case State::Loading:
            return; // joins the load in flight
        case State::Loaded:
            queue(AdEvent::Loaded);
            return;
        case State::Showing:
            log::info("ads: load ignored while the ad is on screen");
            return;
        }
    }

    // Needs a loaded ad and a free screen. When another ad holds the screen, this one stays Loaded
    // with showQueued_ set, and update() calls here again once showing_ is 0.
    void showFullScreen() {
        if (!network_ || destroyed_) return;
        if (state_ != State::Loaded) {
            log::info("ads: show ignored, nothing loaded");
            return;
        }
        if (network_->showing_ != 0) {
            // Two full-screen ads never share the screen, but the asker must not wait for ever: the show
            // follows once the ad on screen has closed.
            if (network_->showing_ != serial_ && !showQueued_) {
                log::info("ads: show queued until the ad on screen closes");
                showQueued_ = true;
            }
            return;
        }
        showQueued_ = false;
        state_ = State::Showing;
        network_->showing_ = serial_;
        queue(AdEvent::Opening);
        if (kind_ == AdKind::RewardedVideo) {
            queue(AdEvent::Started);
            countdown_ = network_->settings_.rewardedDuration;
        }
    }

    void close() {
        if (state_ != State::Showing) return;
        // Leaving the screen first puts the state back to Idle, so a closed handler can load the
        // next ad straight away.
        leaveScreen();
        queue(AdEvent::Closed);
    }

    void click() {
        if (state_ == State::Showing) queue(AdEvent::LeftApplication);
    }

    // Makes the ad inert for good: later loads, shows and timer steps return early on destroyed_.
    // The changed epoch tells a deliver() that is running one of this ad's handlers to stop.
    void destroy() {
        destroyed_ = true;
        showQueued_ = false;
        leaveScreen();
        pending_.clear();
        ++epoch_;
    }

    // Moves the load timer or the video countdown by dt. With a load delay of 1 and steps of 0.4
    // the timer goes 0.6, 0.2, -0.2, so the load ends on the third update; the overshoot is
    // dropped. A delay of 0 still waits for the next update.
    void advance(float dt) {
        if (destroyed_) return;
        if (state_ == State::Loading) {
            timer_ -= dt;
            if (timer_ > 0) return;
            if (settings().fill) {
                state_ = State::Loaded;
                queue(AdEvent::Loaded);
            } else {
                // Back to Idle, so the game can try again after a failed fill.
                state_ = State::Idle;
                queue(AdEvent::FailedToLoad, network_->settings_.noFillMessage);
            }
        } else if (state_ == State::Showing && kind_ == AdKind::RewardedVideo) {
            countdown_ -= dt;
            if (countdown_ > 0) return;
            countdown_ = 0;
            leaveScreen();
            // The reward is queued ahead of the close, so subscribers know it was earned by the
            // time closed runs. This is the one place that queues Rewarded; close() does not.
            queue(AdEvent::Rewarded);
            queue(AdEvent::Closed);
        }
    }

    // Delivers at most `count` queued callbacks; stops as soon as a handler destroys this ad (the object may
    // already be gone then, so nothing of it is touched after the check).
    void deliver(std::size_t count) {
        // Copied to locals because the check after each handler must work even when this object
        // has been deleted.
        LocalAdNetwork* network = network_;
        const std::uint64_t serial = serial_;
        for (; count > 0 && !pending_.empty(); --count) {
            // Taken off the queue before the handler runs, since the handler may add events to the
            // queue or clear it.
            Pending p = std::move(pending_.front());
            pending_.pop_front();
            const std::uint32_t epoch = epoch_;
            dispatch(p.event, p.message);
            // The lookup must come first: epoch_ may be read only once the ad is known to be
            // alive.
            if (network->find(serial) != this || epoch != epoch_) return;
        }
    }

    float secondsLeft() const { return countdown_; }
    bool showQueued() const { return showQueued_; }

protected:
    virtual void dispatch(AdEvent event, const std::string& message) = 0;
    const Reward& reward() const { return network_->settings_.reward; }
    bool destroyed_ = false;
    std::string adUnitId_;

private:
    struct Pending {
        AdEvent event;
        std::string message;
    };
    // The reference points into the network's own settings, so it must not be used after detach().
    const AdKindSettings& settings() const {
        const auto& s = network_->settings_;
        return kind_ == AdKind::Banner         ? s.banner
               : kind_ == AdKind::Interstitial ? s.interstitial
                                               : s.rewarded;
    }
    void queue(AdEvent e, std::string message = {}) { pending_.push_back({e, std::move(message)}); }
    // Can be called in any state: a Loaded or Loading ad keeps its state, and the screen is
    // released only if this ad holds it.
    void leaveScreen() {
        if (state_ == State::Showing) state_ = State::Idle;
        if (network_ && network_->showing_ == serial_) network_->showing_ = 0;
    }

    // Null once the network has been destroyed before the ad.
    LocalAdNetwork* network_;
    AdKind kind_;
    std::uint64_t serial_ = 0;
    State state_ = State::Idle;
    float timer_ = 0;
    float countdown_ = 0;
    std::uint32_t epoch_ = 0;
    bool showQueued_ = false;
    std::deque<Pending> pending_;

    friend class services::LocalAdNetwork;
};

// Handlers are copied before the call: a handler that destroys its own ad must not free the code it runs in.
template <class F, class... A> void call(const F& f, A&&... a) {
    // Handlers the game left unset are skipped, as calling an empty std::function would throw.
    if (!f) return;
    F copy = f;
    copy(std::forward<A>(a)...);
}

// A banner never takes the full-screen slot. It counts as on screen while Loaded and not hidden,
// and overlay() reads that directly; hiding it stops neither a load nor its callbacks.
class LocalBanner final : public LocalAd, public BannerView {
public:
    LocalBanner(LocalAdNetwork* n, std::string unit, AdPosition position)
        : LocalAd(n, AdKind::Banner, std::move(unit)), position_(position) {}
    void setHandlers(BannerHandlers h) override { handlers_ = std::move(h); }
    void load(const AdRequest& request) override { requestLoad(request, adUnitId_); }
    void show() override { hidden_ = false; }
    void hide() override { hidden_ = true; }
    bool visible() const { return !destroyed_ && !hidden_ && state() == State::Loaded; }
    AdPosition position() const { return position_; }

private:
    void dispatch(AdEvent e, const std::string& message) override {
        if (e == AdEvent::Loaded) call(handlers_.loaded);
        if (e == AdEvent::FailedToLoad) call(handlers_.failedToLoad, message);
    }
    BannerHandlers handlers_;
    AdPosition position_;
    bool hidden_ = false;
};

class LocalInterstitial final : public LocalAd, public InterstitialAd {
public:
    LocalInterstitial(LocalAdNetwork* n, std::string unit)
        : LocalAd(n, AdKind::Interstitial, std::move(unit)) {}
    void setHandlers(InterstitialHandlers h) override { handlers_ = std::move(h); }
    void load(const AdRequest& request) override { requestLoad(request, adUnitId_); }
    // destroy() can leave the state at Loaded, so the flag has to be checked as well.
    bool isLoaded() const override { return !destroyed_ && state() == State::Loaded; }
    void show() override { showFullScreen(); }
    // The qualified name is needed: a plain destroy() would call this override again without end.
    void destroy() override { LocalAd::destroy(); }

private:
    void dispatch(AdEvent e, const std::string& message) override {
        switch (e) {
        case AdEvent::Loaded:
            call(handlers_.loaded);
            break;
        case AdEvent::FailedToLoad:
            call(handlers_.failedToLoad, message);
            break;
        case AdEvent::Opening:
            call(handlers_.opening);
            break;
        case AdEvent::Closed:
            call(handlers_.closed);
            break;
        case AdEvent::LeftApplication:
            call(handlers_.leftApplication);
            break;
        // These two are queued for rewarded videos only.
        case AdEvent::Started:
        case AdEvent::Rewarded:
            break;
        }
    }
    InterstitialHandlers handlers_;
};

// The one rewarded video, owned by the network and shared by all subscribers. It starts without a
// unit id because each load brings its own.
class LocalRewardedVideo final : public LocalAd, public RewardedVideoAd {
public:
    explicit LocalRewardedVideo(LocalAdNetwork* n)
        : LocalAd(n, AdKind::RewardedVideo, {}), subscribers_(std::make_shared<Subscribers>()) {}

    Subscription subscribe(RewardedVideoHandlers handlers) override {
        const std::uint64_t id = subscribers_->next++;
        subscribers_->list.emplace_back(id,
                                        std::make_shared<const RewardedVideoHandlers>(std::move(handlers)));
        // The weak pointer lets a Subscription outlive the network: once the list is gone,
        // cancelling does nothing. Ids are not reused, so a cancel cannot remove a later
        // subscriber.
        return Subscription([weak = std::weak_ptr<Subscribers>(subscribers_), id] {
            if (auto s = weak.lock())
                std::erase_if(s->list, [id](const auto& entry) { return entry.first == id; });
        });
    }
    void load(const AdRequest& request, const std::string& adUnitId) override {
        requestLoad(request, adUnitId);
    }
    bool isLoaded() const override { return state() == State::Loaded; }
    void show() override { showFullScreen(); }

private:
    struct Subscribers {
        std::uint64_t next = 1;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<const RewardedVideoHandlers>>> list;
    };

    void dispatch(AdEvent e, const std::string& message) override {
        // A handler may subscribe or unsubscribe: walk a copy, and skip anyone removed meanwhile.
        const auto snapshot = subscribers_->list;
        // Someone who subscribes from a handler is not in the copy and first hears the next event.
        // The copy shares ownership of the handler sets, so one that is unsubscribed while running
        // stays alive until the walk ends.
        for (const auto& [id, handlers] : snapshot) {
            const bool still = std::any_of(subscribers_->list.begin(), subscribers_->list.end(),
                                           [id = id](const auto& entry) { return entry.first == id; });
            if (!still) continue;
            const RewardedVideoHandlers& h = *handlers;
            switch (e) {
            case AdEvent::Loaded:
                call(h.loaded);
                break;
            case AdEvent::FailedToLoad:
                call(h.failedToLoad, message);
                break;
            case AdEvent::Opening:
                call(h.opening);
                break;
            case AdEvent::Started:
                call(h.started);
                break;
            case AdEvent::Rewarded:
                call(h.rewarded, reward());
                break;
            case AdEvent::Closed:
                call(h.closed);
                break;
            case AdEvent::LeftApplication:
                call(h.leftApplication);
                break;
            }
        }
    }
    std::shared_ptr<Subscribers> subscribers_;
};

} // namespace detail

using detail::LocalAd;

LocalAdSettings::LocalAdSettings() = default;

// Building the rewarded video calls back into enlist(), so live_ and nextSerial_ must already be
// constructed at that point; keep that in mind when reordering members.
LocalAdNetwork::LocalAdNetwork(LocalAdSettings settings)
    : settings_(std::move(settings)), rewarded_(std::make_unique<detail::LocalRewardedVideo>(this)) {}

LocalAdNetwork::~LocalAdNetwork() {
    // Must go while live_ is still intact, because its destructor withdraws from that list.
    rewarded_.reset();
    // Ads the game still holds outlive us inert.
    for (auto& [serial, ad] : live_)
        ad->detach();
}

// Keeps a bounded history while requestCount_ goes on counting everything. At the limit the older
// half is dropped in one go: with a limit of 8, the ninth request removes 4 and leaves 5.
void LocalAdNetwork::record(AdRequestRecord r) {
    ++requestCount_;
    if (requests_.size() >= kRecordedRequests)
        requests_.erase(requests_.begin(),
                        requests_.begin() + static_cast<std::ptrdiff_t>(kRecordedRequests / 2));
    requests_.push_back(std::move(r));
}

// Serials rise and are not reused, and the list stays in creation order, which update() and
// overlay() rely on. No ad may get serial 0, as showing_ uses it for a free screen.
std::uint64_t LocalAdNetwork::enlist(LocalAd* ad) {
    const std::uint64_t serial = nextSerial_++;
    live_.emplace_back(serial, ad);
    return serial;
}

void LocalAdNetwork::withdraw(std::uint64_t serial) {
    std::erase_if(live_, [serial](const auto& e) { return e.first == serial; });
}

// Doubles as the test of whether an ad still exists: null means it has been withdrawn.
LocalAd* LocalAdNetwork::find(std::uint64_t serial) const {
    for (const auto& [s, ad] : live_)
        if (s == serial) return ad;
    return nullptr;
}

LocalAd* LocalAdNetwork::showingAd(AdKind kind) const {
    LocalAd* ad = showing_ ? find(showing_) : nullptr;
    return ad && ad->kind() == kind ? ad : nullptr;
}

// The first app id wins. Loads that failed earlier are not retried, so the game has to ask again.
void LocalAdNetwork::initialise(const std::string& appId) {
    if (initialised_) return;
    initialised_ = true;
    appId_ = appId;
    log::info("ads: local network initialised for app '{}'", appId);
}

// The size is ignored; overlay() uses fixed dimensions.
std::unique_ptr<BannerView> LocalAdNetwork::createBanner(const std::string& adUnitId, AdSize,
                                                         AdPosition position) {
    return std::make_unique<detail::LocalBanner>(this, adUnitId, position);
}

std::unique_ptr<InterstitialAd> LocalAdNetwork::createInterstitial(const std::string& adUnitId) {
    return std::make_unique<detail::LocalInterstitial>(this, adUnitId);
}

RewardedVideoAd& LocalAdNetwork::rewardedVideo() {
    return *rewarded_;
}

void LocalAdNetwork::update(float dt) {
    // Timers first, then the callbacks that were queued before delivery began: whatever a handler asks for
    // is answered on a later update.
    pass_.clear();
    // Works from a copy of the serials because handlers can create or destroy ads and so change
    // live_. An ad created in a handler joins on the next update.
    for (const auto& [serial, ad] : live_)
        pass_.emplace_back(serial, 0);
    // A show that waited for the screen goes first, oldest first.
    for (auto& [serial, count] : pass_)
        if (LocalAd* ad = find(serial); ad && showing_ == 0 && ad->showQueued()) ad->showFullScreen();
    // A video started by the loop above already loses dt here. One that ends here frees the screen
    // too late for that loop, so a waiting show starts on the next update.
    for (auto& [serial, count] : pass_)
        if (LocalAd* ad = find(serial)) ad->advance(dt);
    // All counts are taken before any handler runs. If one ad's handler reloads a second ad that
    // had 1 event pending and now has 2, only the first is delivered in this pass.
    for (auto& [serial, count] : pass_)
        if (LocalAd* ad = find(serial)) count = ad->pendingCount();
    for (std::size_t i = 0; i < pass_.size(); ++i) {
        const auto [serial, count] = pass_[i];
        // Looked up again, since a handler of an earlier ad may have destroyed this one.
        if (LocalAd* ad = find(serial)) ad->deliver(count);
    }
}

AdOverlay LocalAdNetwork::overlay(float screenWidth, float screenHeight, float scale) const {
    AdOverlay o;
    // The newest visible banner is the one on top.
    for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
        if (it->second->kind() != AdKind::Banner) continue;
        // The cast is valid because LocalBanner alone passes the Banner kind.
        const auto* banner = static_cast<const detail::LocalBanner*>(it->second);
        if (!banner->visible()) continue;
        o.bannerVisible = true;
        // At scale 2 on a 1080 x 1920 screen a bottom banner is 640 x 100 at x 220, y 1820. On a
        // screen 500 wide the width is cut to 500 and x becomes 0, while the height stays 100.
        o.banner.width = std::min(320.f * scale, screenWidth);
        o.banner.height = 50.f * scale;
        o.banner.x = (screenWidth - o.banner.width) * 0.5f;
        o.banner.y = banner->position() == AdPosition::Top ? 0.f : screenHeight - o.banner.height;
        break;
    }
    o.interstitialShowing = showingAd(AdKind::Interstitial) != nullptr;
    if (const LocalAd* r = showingAd(AdKind::RewardedVideo)) {
        o.rewardedShowing = true;
        o.rewardedSecondsLeft = std::max(0.f, r->secondsLeft());
    }
    return o;
}

void LocalAdNetwork::closeInterstitial() {
    if (LocalAd* ad = showingAd(AdKind::Interstitial)) ad->close();
}

// Closing before the countdown ends gives no reward, because only advance() grants one. Without a
// showing video this does nothing.
void LocalAdNetwork::closeRewardedVideo() {
    if (LocalAd* ad = showingAd(AdKind::RewardedVideo)) ad->close();
}

// Reaches whichever full-screen ad holds the screen and leaves it open; banners do not react.
void LocalAdNetwork::clickAd() {
    if (LocalAd* ad = showing_ ? find(showing_) : nullptr) ad->click();
}

} // namespace engine::services
