// Which touches the on-screen ad stand-in takes, and what its close control does.
#include "app/AdOverlay.h"

#include "engine/render/NullRenderer.h"
#include "engine/services/LocalAdNetwork.h"

#include <gtest/gtest.h>

using namespace engine::services;
using engine::input::PointerEvent;
using engine::input::PointerPhase;

namespace {

constexpr float kW = 1280.f, kH = 720.f;

struct Overlay {
    LocalAdNetwork network;
    std::vector<std::string> events;
    std::unique_ptr<InterstitialAd> interstitial;
    Subscription rewardedSub;

    Overlay() : network(settings()) { network.initialise("app"); }
    static LocalAdSettings settings() {
        LocalAdSettings s;
        s.banner.loadDelay = s.interstitial.loadDelay = s.rewarded.loadDelay = 0.f;
        s.rewardedDuration = 5.f;
        return s;
    }
    void showInterstitial() {
        interstitial = network.createInterstitial("unit");
        interstitial->setHandlers({.closed = [this] { events.push_back("closed"); },
                                   .leftApplication = [this] { events.push_back("left"); }});
        interstitial->load({"dev"});
        network.update(0.1f);
        interstitial->show();
        network.update(0.1f);
    }
    void showRewarded() {
        RewardedVideoHandlers h;
        h.rewarded = [this](const Reward&) { events.push_back("rewarded"); };
        h.closed = [this] { events.push_back("closed"); };
        h.leftApplication = [this] { events.push_back("left"); };
        rewardedSub = network.rewardedVideo().subscribe(std::move(h));
        network.rewardedVideo().load({"dev"}, "unit");
        network.update(0.1f);
        network.rewardedVideo().show();
        network.update(0.1f);
    }
    bool touch(PointerPhase phase, glm::vec2 p) {
        return app::adOverlayTakesPointer(network, PointerEvent::finger(1, phase, p), kW, kH);
    }
};

glm::vec2 closeControl() {
    const auto r = app::adCloseControlRect(kW, kH);
    return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
}

} // namespace

TEST(AdOverlay, NothingOnScreenOrOnlyABannerTakesNoTouch) {
    Overlay o;
    EXPECT_FALSE(o.touch(PointerPhase::Down, {640.f, 360.f}));
    auto banner = o.network.createBanner("b", AdSize::Standard, AdPosition::Top);
    banner->load({"dev"});
    o.network.update(0.1f);
    ASSERT_TRUE(o.network.overlay(kW, kH).bannerVisible);
    EXPECT_FALSE(o.touch(PointerPhase::Down, {640.f, kH - 10.f}));
    EXPECT_FALSE(o.touch(PointerPhase::Up, {640.f, kH - 10.f}));
}

TEST(AdOverlay, InterstitialTakesEveryTouchAndClosesOnlyFromItsCloseControl) {
    Overlay o;
    o.showInterstitial();
    ASSERT_TRUE(o.network.overlay(kW, kH).interstitialShowing);
    EXPECT_TRUE(o.touch(PointerPhase::Down, {640.f, 360.f}));
    EXPECT_TRUE(o.touch(PointerPhase::Move, {650.f, 360.f}));
    EXPECT_TRUE(o.touch(PointerPhase::Up, {650.f, 360.f}));
    o.network.update(0.1f);
    EXPECT_EQ(o.events, std::vector<std::string>{"left"}) << "a tap on the ad itself";
    EXPECT_TRUE(o.network.overlay(kW, kH).interstitialShowing);

    EXPECT_TRUE(o.touch(PointerPhase::Down, closeControl()));
    EXPECT_TRUE(o.touch(PointerPhase::Up, closeControl()));
    o.network.update(0.1f);
    EXPECT_EQ(o.events, (std::vector<std::string>{"left", "closed"}));
    EXPECT_FALSE(o.network.overlay(kW, kH).interstitialShowing);
    EXPECT_FALSE(o.touch(PointerPhase::Down, {640.f, 360.f})) << "the game has its touches back";
}

TEST(AdOverlay, SkippingARewardedVideoClosesItWithoutTheReward) {
    Overlay o;
    o.showRewarded();
    ASSERT_TRUE(o.network.overlay(kW, kH).rewardedShowing);
    EXPECT_TRUE(o.touch(PointerPhase::Up, closeControl()));
    o.network.update(0.1f);
    EXPECT_EQ(o.events, std::vector<std::string>{"closed"});
}

TEST(AdOverlay, ScriptTapOnCloseAdClosesWhateverFullScreenAdIsShowing) {
    Overlay o;
    EXPECT_FALSE(app::adOverlayTapControl(o.network, app::kCloseAdOperation)) << "nothing to close";
    o.showInterstitial();
    EXPECT_FALSE(app::adOverlayTapControl(o.network, "NewGame"));
    EXPECT_TRUE(app::adOverlayTapControl(o.network, app::kCloseAdOperation));
    o.network.update(0.1f);
    EXPECT_EQ(o.events, std::vector<std::string>{"closed"});
}

TEST(AdOverlay, DrawsOnlyWhatIsOnScreen) {
    Overlay o;
    engine::render::NullRenderer r;
    const auto drawn = [&] {
        r.beginFrame({});
        app::drawAdOverlay(r, o.network, kW, kH);
        r.endFrame();
        return r.stats().rects + r.stats().texts;
    };
    EXPECT_EQ(drawn(), 0u);
    o.showRewarded();
    EXPECT_GT(drawn(), 0u);
}
