// The advertising controller on the local network: rewarded video, interstitials, banner and ADS_COUNT.
#include "support/GameSceneFixture.h"

#include "engine/core/Log.h"

using namespace gametest;
using engine::services::AdKind;
using QV::GameController;

namespace {

// Asks for the controller anew on each call, so after a scene reload it reads the label of the new
// scene and not of the old one.
std::string adsLabel(GameScene& g) {
    return g.controller()->_textAdsMenu->text;
}

// Home screen, tutorial already done so a new game starts at once.
void loadHome(GameScene& g) {
    // Preferences have to be set before the scene loads. Tests likewise set their options and
    // counters before calling this, since the start-up decisions fall within these first frames.
    g.setPref(PLAYER_PREFS_KEYS::FIRST_RUN, 1);
    g.load();
    g.frames(2);
}

void startGame(GameScene& g) {
    // A failed check here leaves only this helper, not the test that called it.
    ASSERT_TRUE(g.tap("NewGame"));
    ASSERT_TRUE(g.runUntil([] { return GameController::_gameState == GAME_STATES::STARTED; }, 4.f));
}

} // namespace

TEST(RewardedVideo, WatchedToTheEndPaysOneHundredGoldOncePerSceneLoad) {
    GameScene g;
    loadHome(g);
    ASSERT_TRUE(g.tap("WatchRewardAds"));
    EXPECT_EQ(adsLabel(g), "  ... Please wait ...  ");
    EXPECT_TRUE(g.controller()->_menuArrows[2]->activeInHierarchy());
    EXPECT_FALSE(g.controller()->_menuArrows[0]->activeInHierarchy());
    EXPECT_TRUE(g.adsController()->rewardAdOnProcessing);

    // Waiting for the video first lets the next check prove that being shown is not enough to be
    // paid.
    ASSERT_TRUE(g.runUntil([&] { return g.ads->overlay(1280, 720).rewardedShowing; }, 2.f));
    EXPECT_EQ(g.controller()->_initialGold, 0) << "nothing before the video has been watched";
    ASSERT_TRUE(g.runUntil([&] { return g.controller()->_initialGold != 0; }, 4.f));
    // Fetched once for the checks that follow, all within the same scene.
    GameController* c = g.controller();
    EXPECT_EQ(c->_initialGold, 100);
    EXPECT_EQ(c->_goldText->text, "100");
    EXPECT_EQ(adsLabel(g), "100 Gold Added to your new game");
    EXPECT_EQ(c->_textAdsMenu->color, glm::vec4(137.f / 255.f, 98.f / 255.f, 98.f / 255.f, 1.f));
    // The allowance for this scene load is used up, which is what blocks the second choice further
    // down.
    EXPECT_EQ(c->_maxAdsANewGame, 0);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::ADS_COUNT), 1);
    g.frames(3); // the close that follows the reward changes nothing
    EXPECT_EQ(adsLabel(g), "100 Gold Added to your new game");
    EXPECT_FALSE(g.adsController()->rewardAdOnProcessing);
    EXPECT_TRUE(g.adsController()->rewardAdOk);

    // A second choice in the same load asks for nothing.
    const auto requests = g.requestsOf(AdKind::RewardedVideo);
    ASSERT_TRUE(g.tap("WatchRewardAds"));
    g.run(2.f);
    EXPECT_EQ(g.requestsOf(AdKind::RewardedVideo), requests);
    // With no request there is no answer to replace the text, so it is still there two seconds
    // later.
    EXPECT_EQ(adsLabel(g), "  ... Please wait ...  ");
    EXPECT_EQ(g.controller()->_initialGold, 100);

    // The gold goes into the next new game.
    startGame(g);
    EXPECT_EQ(g.controller()->_initialGold, 100);
    EXPECT_EQ(g.controller()->_goldText->text, "100");
}

TEST(RewardedVideo, FailedLoadSaysSoAndTheEntryCanBeChosenAgain) {
    GameScene g;
    // Makes the network answer without a video. It is set before loading, as the scene is built
    // from these options.
    g.options.ads.rewarded.fill = false;
    loadHome(g);
    ASSERT_TRUE(g.tap("WatchRewardAds"));
    ASSERT_TRUE(g.runUntil([&] { return adsLabel(g) == "There is no reward left!"; }, 2.f));
    EXPECT_FALSE(g.adsController()->rewardAdOnProcessing);
    // A failed load doesn't use up the allowance, so the next tap sends a second request.
    EXPECT_EQ(g.controller()->_maxAdsANewGame, 1);
    ASSERT_TRUE(g.tap("WatchRewardAds"));
    EXPECT_EQ(g.requestsOf(AdKind::RewardedVideo), 2u);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::ADS_COUNT), 0);
}

TEST(RewardedVideo, SkippedBeforeTheEndPaysNothing) {
    GameScene g;
    loadHome(g);
    ASSERT_TRUE(g.tap("WatchRewardAds"));
    ASSERT_TRUE(g.runUntil([&] { return g.ads->overlay(1280, 720).rewardedShowing; }, 2.f));
    // Closed as soon as it shows, before the reward is due. The label returns to the offer, and
    // neither gold nor the advertisement count changes.
    g.ads->closeRewardedVideo();
    g.frames(2);
    EXPECT_EQ(adsLabel(g), "BONUS 100 GOLDS");
    EXPECT_EQ(g.controller()->_initialGold, 0);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::ADS_COUNT), 0);
    EXPECT_FALSE(g.adsController()->rewardAdOnProcessing);
    EXPECT_EQ(g.controller()->_maxAdsANewGame, 1) << "still allowed: no reward was paid";
}

TEST(RewardedVideo, ANewGameWhileTheVideoLoadsDiscardsIt) {
    GameScene g;
    loadHome(g);
    ASSERT_TRUE(g.tap("WatchRewardAds"));
    // Tapped in the same load while the video is still on its way: the answer arrives when the
    // home screen is no longer the current state and has to be dropped.
    ASSERT_TRUE(g.tap("NewGame"));
    EXPECT_EQ(GameController::_gameState, GAME_STATES::STARTING);
    ASSERT_TRUE(g.runUntil([&] { return adsLabel(g) == "BONUS 100 GOLDS"; }, 2.f));
    // Long enough for a late video to open and pay, so the checks below would notice one.
    g.run(4.f);
    EXPECT_FALSE(g.ads->overlay(1280, 720).rewardedShowing);
    EXPECT_FALSE(g.adsController()->rewardAdOnProcessing);
    EXPECT_FALSE(g.adsController()->rewardAdOk);
    EXPECT_EQ(g.controller()->_initialGold, 0);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::ADS_COUNT), 0);
}

TEST(RewardedVideo, RewardAmountsBecomeWholeGoldAndOnlyGoldPays) {
    // Fractions are cut towards zero, so 100.9 gives 100 and -2.7 gives -2. Converting NaN or a
    // number outside the int range is undefined in C++, so those need results of their own: 0 and
    // the nearest limit.
    const std::pair<double, int> amounts[] = {{100.9, 100},
                                              {100.0, 100},
                                              {-2.7, -2},
                                              {std::nan(""), 0},
                                              {1e300, std::numeric_limits<int>::max()},
                                              {-1e300, std::numeric_limits<int>::min()}};
    for (const auto& [amount, gold] : amounts)
        EXPECT_EQ(GameController::RewardGold(amount), gold) << amount;

    struct Case {
        engine::services::Reward reward;
        int gold;
    };
    // The type is compared with its letter case: "gold" pays nothing, just like "Silver". An
    // unpaid reward also leaves the allowance at 1.
    for (const Case& c : {Case{{"Gold", 100.9}, 100}, Case{{"gold", 100.0}, 0}, Case{{"Silver", 50.0}, 0}}) {
        SCOPED_TRACE(c.reward.type);
        GameScene g;
        g.options.ads.reward = c.reward;
        loadHome(g);
        ASSERT_TRUE(g.tap("WatchRewardAds"));
        // Covers loading and watching to the end, without waiting for gold that two of the cases
        // never get.
        g.run(5.f);
        EXPECT_EQ(g.controller()->_initialGold, c.gold);
        EXPECT_EQ(g.controller()->_maxAdsANewGame, c.gold ? 0 : 1);
        EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::ADS_COUNT), 1) << "watched to the end either way";
    }
}

// The start-up rule: more than two games and at most 0.3 advertisements per game.
TEST(StartupInterstitial, AskedForByTheGamesAndAdsCounted) {
    struct Case {
        int games, ads;
        bool requested;
    };
    // Both edges of the rule: 2 games are not more than two and 3 are; 3 / 10 = 0.3 is still
    // allowed and 4 / 10 = 0.4 is not.
    for (const Case& c : {Case{2, 0, false}, Case{3, 0, true}, Case{10, 3, true}, Case{10, 4, false}}) {
        SCOPED_TRACE(testing::Message() << c.games << " games, " << c.ads << " ads");
        GameScene g;
        g.setPref(PLAYER_PREFS_KEYS::GAMES_COUNT, c.games);
        g.setPref(PLAYER_PREFS_KEYS::ADS_COUNT, c.ads);
        loadHome(g);
        EXPECT_EQ(g.requestsOf(AdKind::Interstitial), c.requested ? 1u : 0u);
        if (!c.requested) continue;
        // Asked before the controller's own start could run: the network was initialised in time, so it loads
        // and is shown on the home screen; closing it counts.
        ASSERT_TRUE(g.runUntil([&] { return g.ads->overlay(1280, 720).interstitialShowing; }, 2.f));
        EXPECT_EQ(g.ads->appId(), "app-7");
        g.ads->closeInterstitial();
        g.frames(2);
        // Counted when it is closed, on top of what was stored: 0 becomes 1 and 3 becomes 4.
        EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::ADS_COUNT), c.ads + 1);
    }
}

TEST(StartupInterstitial, LoadingAfterTheGameStartedIsThrownAwayUncounted) {
    GameScene g;
    // Slow enough that the game has started before the answer comes. With three games and no
    // advertisement counted, the request itself is still made.
    g.options.ads.interstitial.loadDelay = 3.f;
    g.setPref(PLAYER_PREFS_KEYS::GAMES_COUNT, 3);
    loadHome(g);
    ASSERT_EQ(g.requestsOf(AdKind::Interstitial), 1u);
    // Counts the closed-or-failed event, which a discarded interstitial must not raise; a listener
    // would take it for an advertisement that had been shown.
    int events = 0;
    g.adsController()->interstitialAdClosedOrFailed.subscribe([&] { ++events; });
    startGame(g);
    g.run(3.f);
    EXPECT_FALSE(g.ads->overlay(1280, 720).interstitialShowing);
    EXPECT_FALSE(g.adsController()->interstitialAd->isLoaded());
    g.run(2.f);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::ADS_COUNT), 0);
    EXPECT_EQ(events, 0) << "a thrown-away interstitial raises nothing";
}

TEST(Banner, ShownWhilePausedGoneOnResumeAndNeverSeenWhenItLoadsLate) {
    GameScene g;
    loadHome(g);
    startGame(g);
    ASSERT_TRUE(g.tap("Pause"));
    ASSERT_TRUE(g.runUntil([&] { return g.ads->overlay(1280, 720).bannerVisible; }, 2.f));
    const auto banner = g.ads->overlay(1280, 720).banner;
    EXPECT_EQ(banner.y, 0.f) << "at the top of the screen";
    EXPECT_FALSE(g.adsController()->hideBannerAds);
    ASSERT_TRUE(g.tap("Resume"));
    EXPECT_FALSE(g.ads->overlay(1280, 720).bannerVisible);
    EXPECT_TRUE(g.adsController()->hideBannerAds);
    // Resuming drops the banner object itself and doesn't just hide it, so the next pause has to
    // request a new one.
    EXPECT_EQ(g.adsController()->bannerAd, nullptr);

    // Paused and resumed before the banner has loaded: it is dropped and never drawn.
    ASSERT_TRUE(g.tap("Pause"));
    // Three frames are too short for the banner to load, so the resume comes while the request is
    // still open.
    g.frames(3);
    ASSERT_TRUE(g.tap("Resume"));
    g.run(2.f);
    EXPECT_FALSE(g.ads->overlay(1280, 720).bannerVisible);
    // One request for each pause, including the one whose banner was never drawn.
    EXPECT_EQ(g.requestsOf(AdKind::Banner), 2u);
}

// Chosen while the start-up interstitial is up, the video follows it instead of leaving "Please wait" for
// ever.
TEST(RewardedVideo, AskedForUnderAnInterstitialItPlaysOnceThatCloses) {
    GameScene g;
    g.setPref(PLAYER_PREFS_KEYS::GAMES_COUNT, 5);
    loadHome(g);
    ASSERT_TRUE(g.tap("WatchRewardAds"));
    // Time enough for both to load. The interstitial stays until it is closed, so the finished
    // video has to wait behind it, with the label still asking for patience.
    g.run(5.f);
    ASSERT_TRUE(g.ads->overlay(1280, 720).interstitialShowing);
    EXPECT_FALSE(g.ads->overlay(1280, 720).rewardedShowing);
    EXPECT_EQ(adsLabel(g), "  ... Please wait ...  ");
    g.ads->closeInterstitial();
    ASSERT_TRUE(g.runUntil([&] { return g.ads->overlay(1280, 720).rewardedShowing; }, 1.f));
    // The video starts only now, so its full length has to fit into this wait.
    ASSERT_TRUE(g.runUntil([&] { return g.controller()->_initialGold != 0; }, 7.f));
    EXPECT_EQ(g.controller()->_initialGold, 100);
    EXPECT_EQ(adsLabel(g), "100 Gold Added to your new game");
}

TEST(Ads, EveryRequestCarriesTheTestDeviceAndItsUnit) {
    GameScene g;
    g.setPref(PLAYER_PREFS_KEYS::GAMES_COUNT, 5);
    loadHome(g);
    ASSERT_TRUE(g.tap("WatchRewardAds"));
    g.run(5.f);
    // A fifth game's start-up interstitial covers the home screen and takes every touch: close it first.
    ASSERT_TRUE(g.ads->overlay(1280, 720).interstitialShowing);
    g.ads->closeInterstitial();
    // The video asked for meanwhile opens next; skip it as well.
    g.frames(2);
    ASSERT_TRUE(g.ads->overlay(1280, 720).rewardedShowing);
    g.ads->closeRewardedVideo();
    g.frames(2);
    startGame(g);
    ASSERT_TRUE(g.tap("Pause"));
    g.frames(2);
    const std::pair<AdKind, const char*> units[] = {{AdKind::Interstitial, "interstitial-unit"},
                                                    {AdKind::RewardedVideo, "rewarded-unit"},
                                                    {AdKind::Banner, "banner-unit"}};
    // Exactly one request of each kind, so the loop below surely meets all three units.
    ASSERT_EQ(g.ads->requests().size(), 3u);
    for (const auto& r : g.ads->requests()) {
        EXPECT_EQ(r.testDeviceId, kTestDevice);
        for (const auto& [kind, unit] : units) {
            if (r.kind == kind) {
                EXPECT_EQ(r.adUnitId, unit);
            }
        }
    }
}

TEST(Ads, AReloadWhileAdsAreLoadingDropsTheirAnswers) {
    GameScene g;
    g.setPref(PLAYER_PREFS_KEYS::GAMES_COUNT, 5);
    loadHome(g);
    ASSERT_TRUE(g.tap("WatchRewardAds"));
    g.frames(2);
    // Replaces the scene while both the interstitial and the video are still loading, so two
    // answers are due for a controller that is gone.
    g.engine.loadScene("GameScene");
    g.frames(2);
    // The new scene's controller asked again for the start-up interstitial; the old one's answers go nowhere.
    g.run(1.5f);
    EXPECT_EQ(adsLabel(g), "BONUS 100 GOLDS");
    EXPECT_FALSE(g.ads->overlay(1280, 720).rewardedShowing) << "the old scene's video is never shown";
    EXPECT_TRUE(g.ads->overlay(1280, 720).interstitialShowing);
    // One from each scene. Only the second was shown and closed, which is why the stored count
    // ends at 1 and not 2.
    EXPECT_EQ(g.requestsOf(AdKind::Interstitial), 2u);
    g.ads->closeInterstitial();
    g.frames(2);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::ADS_COUNT), 1);
}

TEST(EngagementAnalytics, LoginEventOnlyWhenTheServiceIsReady) {
    for (bool available : {true, false}) {
        GameScene g;
        g.options.engagement.available = available;
        loadHome(g);
        g.frames(2);
        EXPECT_EQ(g.adsController()->analyticsAvailable, available);
        // If nothing was logged the file may not exist; the text then stays empty and counts as
        // "no login event".
        std::ifstream f(g.dir.path / "analytics.jsonl");
        std::stringstream ss;
        ss << f.rdbuf();
        // Compared with the flag itself, so one line demands the event when the service is ready
        // and forbids it when it is not.
        EXPECT_EQ(ss.str().find("\"login\"") != std::string::npos, available);
    }
}
