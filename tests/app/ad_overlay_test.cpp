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

// Fixture holding one local ad network and the names of the ad callbacks in the order they arrive.
// The handlers capture `this`, so an Overlay must stay where it was built. `network` and `events`
// are declared first and so destroyed last, after the interstitial and the subscription that refer
// to them.
struct Overlay {
    LocalAdNetwork network;
    std::vector<std::string> events;
    std::unique_ptr<InterstitialAd> interstitial;
    Subscription rewardedSub;

    // settings() has to be static because it runs in the initialiser list, before the other
    // members exist.
    Overlay() : network(settings()) { network.initialise("app"); }
    static LocalAdSettings settings() {
        LocalAdSettings s;
        // With no load delay, the single 0.1 s update between load() and show() is enough for an
        // ad to be ready.
        s.banner.loadDelay = s.interstitial.loadDelay = s.rewarded.loadDelay = 0.f;
        // Long enough that the skip test, which runs only 0.2 s after show(), is still far from
        // the end of the video.
        s.rewardedDuration = 5.f;
        return s;
    }
    // The order matters: handlers first so no callback is lost, then load, an update to finish
    // loading, show, and a second update so the ad is up when the test goes on.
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
        // Recorded even though no test expects it: a reward granted by mistake would then break
        // the exact comparison of `events`.
        h.rewarded = [this](const Reward&) { events.push_back("rewarded"); };
        h.closed = [this] { events.push_back("closed"); };
        h.leftApplication = [this] { events.push_back("left"); };
        // Kept in a member, not a local, so the subscription outlives this function and still
        // reports the close that comes later.
        rewardedSub = network.rewardedVideo().subscribe(std::move(h));
        network.rewardedVideo().load({"dev"}, "unit");
        network.update(0.1f);
        network.rewardedVideo().show();
        network.update(0.1f);
    }
    // Returns whether the overlay took the event. The size passed here must match the one
    // closeControl() uses, or the computed point would miss the control.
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
    // Asserted first, so that the refusals below can't pass merely because no banner was up.
    ASSERT_TRUE(o.network.overlay(kW, kH).bannerVisible);
    EXPECT_FALSE(o.touch(PointerPhase::Down, {640.f, kH - 10.f}));
    EXPECT_FALSE(o.touch(PointerPhase::Up, {640.f, kH - 10.f}));
}

TEST(AdOverlay, InterstitialTakesEveryTouchAndClosesOnlyFromItsCloseControl) {
    Overlay o;
    o.showInterstitial();
    ASSERT_TRUE(o.network.overlay(kW, kH).interstitialShowing);
    EXPECT_TRUE(o.touch(PointerPhase::Down, {640.f, 360.f}));
    // The finger drifts 10 units between down and up, and the whole gesture must still count as
    // one tap: `events` gets exactly one "left".
    EXPECT_TRUE(o.touch(PointerPhase::Move, {650.f, 360.f}));
    EXPECT_TRUE(o.touch(PointerPhase::Up, {650.f, 360.f}));
    // Callbacks are checked only after an update, here and in the tests below.
    o.network.update(0.1f);
    EXPECT_EQ(o.events, std::vector<std::string>{"left"}) << "a tap on the ad itself";
    EXPECT_TRUE(o.network.overlay(kW, kH).interstitialShowing);

    EXPECT_TRUE(o.touch(PointerPhase::Down, closeControl()));
    EXPECT_TRUE(o.touch(PointerPhase::Up, closeControl()));
    o.network.update(0.1f);
    // Compares the whole history: the close tap adds "closed" and no second "left", so it isn't
    // also taken as a tap on the ad.
    EXPECT_EQ(o.events, (std::vector<std::string>{"left", "closed"}));
    EXPECT_FALSE(o.network.overlay(kW, kH).interstitialShowing);
    EXPECT_FALSE(o.touch(PointerPhase::Down, {640.f, 360.f})) << "the game has its touches back";
}

TEST(AdOverlay, SkippingARewardedVideoClosesItWithoutTheReward) {
    Overlay o;
    o.showRewarded();
    ASSERT_TRUE(o.network.overlay(kW, kH).rewardedShowing);
    // A release alone, with no press before it, is enough to close.
    EXPECT_TRUE(o.touch(PointerPhase::Up, closeControl()));
    o.network.update(0.1f);
    // Exact equality also proves that "rewarded" was not sent.
    EXPECT_EQ(o.events, std::vector<std::string>{"closed"});
}

TEST(AdOverlay, ScriptTapOnCloseAdClosesWhateverFullScreenAdIsShowing) {
    Overlay o;
    EXPECT_FALSE(app::adOverlayTapControl(o.network, app::kCloseAdOperation)) << "nothing to close";
    o.showInterstitial();
    // An ad is up at this point, so the refusal depends on the operation's name alone.
    EXPECT_FALSE(app::adOverlayTapControl(o.network, "NewGame"));
    EXPECT_TRUE(app::adOverlayTapControl(o.network, app::kCloseAdOperation));
    o.network.update(0.1f);
    EXPECT_EQ(o.events, std::vector<std::string>{"closed"});
}

TEST(AdOverlay, DrawsOnlyWhatIsOnScreen) {
    Overlay o;
    engine::render::NullRenderer r;
    // Draws one frame with nothing but the overlay in it, so the count of rectangles and texts
    // belongs to the overlay alone.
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

namespace {

// Keeps every line and rectangle drawn, to check the card's layout with the shipped font's metrics.
class RecordingRenderer final : public engine::render::Renderer {
public:
    // Owns a copy of the text, since the string_view handed to doDrawText need not outlive the
    // call.
    struct Line {
        std::string text;
        glm::vec2 at;
        float px;
        engine::render::FontStyle style;
    };
    std::vector<Line> lines;
    // Kept in drawing order, which the card test relies on when it picks the card by index.
    std::vector<engine::render::Rect> rects;
    RecordingRenderer()
        : Renderer(std::make_shared<engine::render::FontAtlas>([] {
              auto c = engine::render::shippedFonts(std::string(CANNONHOLD_ASSET_DIR) + "/fonts");
              // Only text measurements are needed here, so the atlas itself is not baked.
              c.bakeAtlas = false;
              return c;
          }())) {}

protected:
    void doBeginFrame(const engine::render::FrameParams&) override {}
    void doDrawMesh(const engine::render::Mesh&, const engine::render::Material&, const glm::mat4&,
                    bool) override {}
    void doDrawSkinned(const engine::render::Mesh&, const engine::render::Material&,
                       std::span<const glm::mat4>, bool) override {}
    void doDrawText3D(std::string_view, const glm::mat4&, const glm::vec4&, float, engine::render::TextAlign,
                      engine::render::FontStyle) override {}
    void doDrawParticles(std::span<const engine::render::Particle>,
                         const engine::render::ParticleStyle&) override {}
    void doDrawTrail(std::span<const glm::vec3>, float, float, const glm::vec4&, const glm::vec4&) override {}
    void doDrawRect(const engine::render::Rect& r, const glm::vec4&, const engine::render::Texture*,
                    const engine::render::Fill&) override {
        rects.push_back(r);
    }
    // Alignment is not recorded. The card test takes `at` as the middle of the line in both
    // directions.
    void doDrawText(std::string_view t, const glm::vec2& at, float px, const glm::vec4&,
                    engine::render::TextAlign, engine::render::FontStyle style) override {
        lines.push_back({std::string(t), at, px, style});
    }
    void doEndFrame() override {}
};

} // namespace

// On every screen shape the card's lines stay inside the card and readable, and the close control is a full
// 48 dp touch target.
TEST(AdOverlay, CardsFitEveryScreenShape) {
    const glm::vec2 sizes[] = {{720, 1280}, {1024, 768}, {800, 480}, {1280, 720}, {2400, 1080}};
    for (bool rewarded : {false, true}) {
        for (const glm::vec2 sz : sizes) {
            SCOPED_TRACE(std::to_string(int(sz.x)) + "x" + std::to_string(int(sz.y)) +
                         (rewarded ? " rewarded" : " interstitial"));
            // A new network for each of the ten combinations, so no ad carries over from the one
            // before.
            Overlay o;
            if (rewarded)
                o.showRewarded();
            else
                o.showInterstitial();
            RecordingRenderer r;
            // The width checks below mean something only when real font metrics are loaded.
            ASSERT_TRUE(r.hasFont());
            r.beginFrame({});
            app::drawAdOverlay(r, o.network, sz.x, sz.y);
            r.endFrame();
            ASSERT_GE(r.rects.size(), 2u);
            // The card is the second rectangle drawn, hence the size check above. Drawing anything
            // more before it would make this test measure the wrong rectangle.
            const engine::render::Rect card = r.rects[1];
            // Scale relative to a 720-unit short side: 1 for 1280x720, 0.67 for 800x480 and 1.5
            // for 2400x1080.
            const float unit = std::min(sz.x, sz.y) / 720.f;
            const auto close = app::adCloseControlRect(sz.x, sz.y);
            // 96 * unit asks for 64 at 800x480 and 144 at 2400x1080. The half unit leaves room for
            // rounding.
            EXPECT_GE(std::min(close.width, close.height), 96.f * unit - 0.5f);
            EXPECT_LE(close.x + close.width, sz.x);
            EXPECT_LE(close.y + close.height, sz.y);
            ASSERT_GE(r.lines.size(), 3u);
            for (const auto& line : r.lines) {
                SCOPED_TRACE(line.text);
                const glm::vec2 box = r.measureText(line.text, line.px, line.style);
                EXPECT_GE(line.px, 14.f * unit);
                // A line anchored inside the close control is its label. It may lie outside the
                // card, so it only has to be no wider than the control.
                const bool onClose = close.contains(line.at.x, line.at.y);
                if (onClose) {
                    EXPECT_LE(box.x, close.width);
                    continue;
                }
                EXPECT_GE(line.at.x - box.x * 0.5f, card.position.x);
                EXPECT_LE(line.at.x + box.x * 0.5f, card.position.x + card.size.x);
                EXPECT_GE(line.at.y - box.y * 0.5f, card.position.y);
                EXPECT_LE(line.at.y + box.y * 0.5f, card.position.y + card.size.y);
            }
        }
    }
}
