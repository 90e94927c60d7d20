/*
 * Drives the local ad network frame by frame and checks which callbacks arrive, in what order and
 * on which update. The Ads harness owns an initialised network and an event list: its recorders
 * turn handler calls into strings, pump advances simulated time, and overlay tells what is on
 * screen between updates. Loads, shows and closes leave their callbacks for a later update, so a
 * test has to pump before it looks at the events. Handlers hold references to the harness or to
 * locals, which must outlive the ads and subscriptions using them.
 */
#include "engine/services/LocalAdNetwork.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

using namespace engine::services;
using Events = std::vector<std::string>;

namespace {

const AdRequest kRequest{"TEST-DEVICE-1"};

// Gives the three formats the same outcome and load delay. With the default 0.5 s an answer is due
// on the fourth 0.125 s frame; a rewarded video runs for 3 s, or 24 frames.
LocalAdSettings settings(bool fill, float delay = 0.5f) {
    LocalAdSettings s;
    s.banner = s.interstitial = s.rewarded = {fill, delay};
    s.rewardedDuration = 3.f;
    return s;
}

// Holds the network and the log of its callbacks. The recorders capture this, so an instance must
// stay at one address and be declared before the ads and subscriptions that use it, since locals
// are destroyed in reverse order.
struct Ads {
    LocalAdNetwork network;
    Events events;
    explicit Ads(LocalAdSettings s) : network(std::move(s)) { network.initialise("app-1"); }
    // The default step of 1/8 s is exact in binary, so repeated sums land on 0.5 and 3 without
    // rounding and the tests can count frames exactly.
    void pump(int frames = 1, float dt = 0.125f) {
        for (int i = 0; i < frames; ++i)
            network.update(dt);
    }
    RewardedVideoHandlers recorder() {
        return {
            .loaded = [this] { events.push_back("loaded"); },
            .failedToLoad = [this](const std::string& m) { events.push_back("failed:" + m); },
            .opening = [this] { events.push_back("opening"); },
            .started = [this] { events.push_back("started"); },
            .rewarded =
                [this](const Reward& r) { events.push_back(fmt::format("reward:{}:{}", r.type, r.amount)); },
            .closed = [this] { events.push_back("closed"); },
            .leftApplication = [this] { events.push_back("left"); }};
    }
    // Reuses the rewarded recorder without started and rewarded. The values are positional, so
    // their order must match the fields of InterstitialHandlers.
    InterstitialHandlers interstitialRecorder() {
        auto r = recorder();
        return {r.loaded, r.failedToLoad, r.opening, r.closed, r.leftApplication};
    }
};

} // namespace

TEST(Ads, BannerFillsAtTheTopOrFailsAfterTheLoadDelay) {
    for (bool fill : {true, false}) {
        Ads ads(settings(fill));
        auto banner = ads.network.createBanner("banner-unit", AdSize::Standard, AdPosition::Top);
        banner->setHandlers({[&] { ads.events.push_back("loaded"); },
                             [&](const std::string& m) { ads.events.push_back("failed:" + m); }});
        banner->load(kRequest);
        ads.pump(3); // 0.375 s of a 0.5 s delay
        EXPECT_TRUE(ads.events.empty());
        // The fourth frame brings the total to exactly 0.5 s, which completes the load.
        ads.pump();
        EXPECT_EQ(ads.events, Events{fill ? "loaded" : "failed:No fill"});

        // At scale 2 the 640 by 100 banner stands for 320 by 50 units. Centring it in 1280 gives x
        // = (1280 - 640) / 2 = 320, and the top position gives y = 0.
        const auto o = ads.network.overlay(1280, 720, 2.f);
        EXPECT_EQ(o.bannerVisible, fill);
        if (fill) {
            EXPECT_FLOAT_EQ(o.banner.x, 320.f);
            EXPECT_FLOAT_EQ(o.banner.y, 0.f);
            EXPECT_FLOAT_EQ(o.banner.width, 640.f);
            EXPECT_FLOAT_EQ(o.banner.height, 100.f);
            banner->hide();
            EXPECT_FALSE(ads.network.overlay(1280, 720).bannerVisible);
            banner->show();
            EXPECT_TRUE(ads.network.overlay(1280, 720).bannerVisible);
            // Destroying the handle takes the banner off the screen, with no update needed.
            banner.reset();
            EXPECT_FALSE(ads.network.overlay(1280, 720).bannerVisible);
        }
    }
}

TEST(Ads, InterstitialSequencesForFillAndFailure) {
    {
        Ads ads(settings(true));
        auto ad = ads.network.createInterstitial("inter-unit");
        ad->setHandlers(ads.interstitialRecorder());
        ad->load(kRequest);
        ads.pump(4);
        ASSERT_EQ(ads.events, Events{"loaded"});
        ASSERT_TRUE(ad->isLoaded());
        // The overlay changes inside show, while the opening callback waits for the next pump.
        ad->show();
        EXPECT_EQ(ads.events.size(), 1u); // nothing inside the call
        EXPECT_TRUE(ads.network.overlay(800, 600).interstitialShowing);
        ads.pump();
        ads.network.clickAd();
        ads.pump(20); // stays until closed
        EXPECT_TRUE(ads.network.overlay(800, 600).interstitialShowing);
        // Closing clears the overlay at once, but the events stay at loaded, opening and left
        // until the following pump delivers closed.
        ads.network.closeInterstitial();
        EXPECT_FALSE(ads.network.overlay(800, 600).interstitialShowing);
        EXPECT_EQ(ads.events.size(), 3u);
        ads.pump();
        EXPECT_EQ(ads.events, (Events{"loaded", "opening", "left", "closed"}));
    }
    {
        Ads ads(settings(false));
        auto ad = ads.network.createInterstitial("inter-unit");
        ad->setHandlers(ads.interstitialRecorder());
        ad->load(kRequest);
        // Ten frames are well past the delay, so a single failure also shows that the load is not
        // retried by itself.
        ads.pump(10);
        EXPECT_EQ(ads.events, Events{"failed:No fill"});
        ad->show(); // nothing loaded: ignored
        ads.pump();
        EXPECT_FALSE(ads.network.overlay(800, 600).interstitialShowing);
        EXPECT_EQ(ads.events.size(), 1u);
    }
}

TEST(Ads, RewardedVideoPaysGoldAfterTheCountdownOrClosesWithoutRewardWhenSkipped) {
    struct Case {
        bool fill, skip;
        Events expected;
    } cases[] = {
        {true, false, {"loaded", "opening", "started", "reward:Gold:100", "closed"}},
        {true, true, {"loaded", "opening", "started", "closed"}},
        {false, false, {"failed:No fill"}},
    };
    // Timeline of a filled video that is not skipped: 4 frames load it, 1 frame after show leaves
    // 3 - 0.125 = 2.875 s, 22 more bring playback to 2.875 s, and the last one reaches 3 s.
    for (const auto& c : cases) {
        Ads ads(settings(c.fill));
        auto& video = ads.network.rewardedVideo();
        auto sub = video.subscribe(ads.recorder());
        video.load(kRequest, "reward-unit");
        ads.pump(4);
        if (video.isLoaded()) video.show();
        ads.pump();
        if (c.fill) {
            auto o = ads.network.overlay(800, 600);
            EXPECT_TRUE(o.rewardedShowing);
            EXPECT_FLOAT_EQ(o.rewardedSecondsLeft, 2.875f);
        }
        if (c.skip) ads.network.closeRewardedVideo();
        ads.pump(22);
        // Only the video watched to the end still lacks two events here, the reward and closed, so
        // 5 - 2 = 3 are expected. A skipped one has already delivered closed, and a failed load
        // has its single event.
        EXPECT_EQ(ads.events.size(), c.expected.size() - (c.fill && !c.skip ? 2 : 0))
            << "no reward before 3 s";
        ads.pump();
        EXPECT_EQ(ads.events, c.expected);
        EXPECT_FALSE(ads.network.overlay(800, 600).rewardedShowing);
    }
}

// The rewarded video asked for while an interstitial is up opens when that one closes, not never.
TEST(Ads, AFullScreenShowWaitsForTheAdOnScreen) {
    Ads ads(settings(true));
    auto interstitial = ads.network.createInterstitial("inter-unit");
    // No handlers are set on the interstitial, so the recorded events all belong to the video.
    interstitial->load(kRequest);
    auto& video = ads.network.rewardedVideo();
    auto sub = video.subscribe(ads.recorder());
    video.load(kRequest, "reward-unit");
    ads.pump(4);
    // The interstitial is shown first and takes the screen. The video's show is held back, so
    // neither its overlay nor its opening event appears during the next 8 frames.
    interstitial->show();
    video.show();
    ads.pump(8);
    EXPECT_TRUE(ads.network.overlay(800, 600).interstitialShowing);
    EXPECT_FALSE(ads.network.overlay(800, 600).rewardedShowing);
    EXPECT_EQ(ads.events, (Events{"loaded"}));
    ads.network.closeInterstitial();
    ads.pump();
    EXPECT_TRUE(ads.network.overlay(800, 600).rewardedShowing);
    ads.pump(30);
    EXPECT_EQ(ads.events, (Events{"loaded", "opening", "started", "reward:Gold:100", "closed"}));
}

TEST(Ads, SecondRewardedLoadJoinsTheOneInFlight) {
    Ads ads(settings(true));
    auto& video = ads.network.rewardedVideo();
    auto sub = video.subscribe(ads.recorder());
    video.load(kRequest, "reward-unit");
    ads.pump(2);
    video.load(kRequest, "reward-unit"); // joins: no second callback, no extra wait
    // Two frames before and two after the second load add up to the first load's 0.5 s. A
    // restarted delay would leave the list empty here.
    ads.pump(2);
    EXPECT_EQ(ads.events, Events{"loaded"});
    ads.pump(10);
    EXPECT_EQ(ads.events, Events{"loaded"});
    // Both calls are recorded as requests although they produced one answer.
    EXPECT_EQ(ads.network.requests().size(), 2u);

    video.load(kRequest, "reward-unit"); // already loaded: answered again
    ads.pump();
    EXPECT_EQ(ads.events, (Events{"loaded", "loaded"}));
    video.show();
    ads.pump();
    video.load(kRequest, "reward-unit"); // on screen: ignored
    ads.pump(40);
    EXPECT_EQ(ads.events, (Events{"loaded", "loaded", "opening", "started", "reward:Gold:100", "closed"}));
}

TEST(Ads, NoCallbackAfterTheAdOrItsSubscriptionIsGone) {
    // With no delay an update is enough to answer a load, so a callback that wrongly survived
    // would show up in the short pumps below.
    Ads ads(settings(true, 0.f));
    int calls = 0;

    // Destroyed (or destroy()ed) while its load is pending.
    auto a = ads.network.createInterstitial("i");
    auto b = ads.network.createInterstitial("i");
    a->setHandlers({.loaded = [&] { ++calls; }});
    b->setHandlers({.loaded = [&] { ++calls; }});
    a->load(kRequest);
    b->load(kRequest);
    a.reset();
    b->destroy();
    ads.pump(3);
    EXPECT_EQ(calls, 0);

    // A handler that destroys its own ad: the rest of that ad's queue is never delivered.
    auto c = ads.network.createInterstitial("i");
    // The loaded handler calls show from inside a callback, and the two pumps let both loaded and
    // opening be delivered.
    c->setHandlers({.loaded = [&] { c->show(); },
                    .opening = [&] { ++calls; },
                    .closed = [&] { c.reset(); },
                    .leftApplication = [&] { ++calls; }});
    c->load(kRequest);
    ads.pump(2);
    ads.network.closeInterstitial();
    ads.network.clickAd(); // not on screen any more: nothing
    ads.pump(3);
    EXPECT_FALSE(c);
    // Only opening was counted: the click after closing queued nothing, and the closed handler
    // released the ad while it was itself running.
    EXPECT_EQ(calls, 1);

    // Rewarded: the subscription ends delivery, also from inside a handler.
    calls = 0;
    auto& video = ads.network.rewardedVideo();
    // Declared before subscribing because the first handler refers to both. It runs first and
    // drops second, which then misses the very event being delivered: the count is 1, not 2.
    Subscription first, second;
    first = video.subscribe({.loaded =
                                 [&] {
                                     ++calls;
                                     first.reset(); // releasing itself, as the game does
                                     second.reset();
                                 },
                             .opening = [&] { ++calls; }});
    second = video.subscribe({.loaded = [&] { ++calls; }});
    video.load(kRequest, "r");
    ads.pump();
    EXPECT_EQ(calls, 1);
    video.show();
    ads.pump(40);
    EXPECT_EQ(calls, 1);

    // Ads that outlive the network stay inert.
    auto banner = std::make_unique<LocalAdNetwork>(settings(true))
                      ->createBanner("b", AdSize::Standard, AdPosition::Top);
    banner->load(kRequest);
    banner->hide();
}

TEST(Ads, EveryRequestCarriesItsTestDeviceAndUnit) {
    Ads ads(settings(true, 0.f));
    auto banner = ads.network.createBanner("banner-unit", AdSize::Standard, AdPosition::Top);
    auto inter = ads.network.createInterstitial("inter-unit");
    banner->load(kRequest);
    inter->load(kRequest);
    ads.network.rewardedVideo().load(kRequest, "reward-unit");
    ads.pump();
    // No update follows this load, yet it is the fourth entry: requests are recorded in the call
    // itself, in call order.
    banner->load(kRequest);

    const auto& r = ads.network.requests();
    ASSERT_EQ(r.size(), 4u);
    const std::pair<AdKind, std::string> expected[] = {{AdKind::Banner, "banner-unit"},
                                                       {AdKind::Interstitial, "inter-unit"},
                                                       {AdKind::RewardedVideo, "reward-unit"},
                                                       {AdKind::Banner, "banner-unit"}};
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].kind, expected[i].first) << i;
        EXPECT_EQ(r[i].adUnitId, expected[i].second) << i;
        EXPECT_EQ(r[i].testDeviceId, "TEST-DEVICE-1") << i;
    }
}

TEST(Ads, LoadBeforeInitialiseFailsOnTheNextUpdate) {
    engine::log::Capture capture;
    // Built directly, because the Ads harness would initialise it.
    LocalAdNetwork network(settings(true, 0.f));
    Events events;
    auto ad = network.createInterstitial("i");
    ad->setHandlers({.failedToLoad = [&](const std::string& m) { events.push_back(m); }});
    ad->load(kRequest);
    ad->load(kRequest);
    EXPECT_TRUE(events.empty());
    // A zero time step is enough to deliver the failures. Each load gets its own callback, while
    // the log gets one line for both.
    network.update(0.f);
    EXPECT_EQ(events, (Events{"network not initialised", "network not initialised"}));
    EXPECT_EQ(capture.lines().size(), 1u);
}

// A long run asks for thousands of ads: the record keeps the latest, the count keeps them all.
TEST(Ads, TheRequestRecordStaysBounded) {
    Ads ads(settings(true, 0.f));
    auto interstitial = ads.network.createInterstitial("inter-unit");
    for (int i = 0; i < 5000; ++i) {
        interstitial->load(AdRequest{"device-" + std::to_string(i)});
        // Pumping each time lets one load finish before the next is requested.
        ads.pump();
    }
    EXPECT_EQ(ads.network.requestCount(), 5000u);
    // Old entries make way for new ones, so the newest, device-4999, is still last while the count
    // reaches 5000.
    EXPECT_LE(ads.network.requests().size(), LocalAdNetwork::kRecordedRequests);
    EXPECT_EQ(ads.network.requests().back().testDeviceId, "device-4999");
}
