// The host that builds every running game: what a caller asks and what the settings say together decide the
// stand-ins, a replaced service is the one the scene finds, and nothing of a host stays in the engine after
// it.
#include "app/Host.h"
#include "engine/core/Engine.h"
#include "engine/services/Analytics.h"

#include <gtest/gtest.h>

namespace {

class SilentAnalytics : public engine::services::Analytics {
public:
    void initialise() override {}
    bool isInitialised() const override { return true; }
    void designEvent(std::string_view, std::optional<float>) override {}
    void resourceEvent(engine::services::ResourceFlow, std::string_view, float, std::string_view,
                       std::string_view) override {}
};

} // namespace

TEST(Host, AFillOrASignInNeedsBothTheCallerAndTheSettingsToAllowIt) {
    struct Case {
        const char* label;
        bool caller, settings, expected;
    };
    const Case cases[] = {
        {"both allow", true, true, true},
        {"the caller says no", false, true, false},
        {"the settings say no", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        engine::Engine e;
        app::HostOptions o;
        o.prefsInMemory = true;
        o.ads.interstitial.fill = c.caller;
        o.gameService.signInSucceeds = c.caller;
        o.settingsJson = std::string(R"({"ads.interstitial.fill": )") + (c.settings ? "true" : "false") +
                         R"(, "gameservice.signin.fail": )" + (c.settings ? "false" : "true") + "}";
        app::Host host(e, std::move(o));
        EXPECT_EQ(host.ads().settings().interstitial.fill, c.expected);
        EXPECT_TRUE(host.ads().settings().banner.fill) << "the other kinds keep their own setting";
        std::optional<bool> signedIn;
        host.gameService().signIn([&](bool ok) { signedIn = ok; });
        e.runFrame(1.f / 30.f); // the host's input hook ticks the services
        EXPECT_EQ(signedIn, c.expected);
    }
}

TEST(Host, AReplacedServiceIsWhatTheSceneFindsAndNothingOutlivesTheHost) {
    engine::Engine e;
    SilentAnalytics mine;
    {
        app::HostOptions o;
        o.prefsInMemory = true;
        o.replace.analytics = &mine;
        app::Host host(e, std::move(o));
        EXPECT_EQ(e.service<engine::services::Analytics>(), &mine);
        EXPECT_EQ(host.localAnalytics(), nullptr);
        EXPECT_EQ(e.service<engine::services::GameService>(), host.localGameService());
        EXPECT_EQ(e.service<engine::physics::PhysicsSystem>(), &host.physics());
    }
    // A later host, or a stray lookup, must not find the services of one that is gone.
    EXPECT_EQ(e.service<engine::services::Analytics>(), nullptr);
    EXPECT_EQ(e.service<engine::services::AdSurface>(), nullptr);
    EXPECT_EQ(e.service<engine::platform::KeyValueStore>(), nullptr);
    EXPECT_EQ(e.service<engine::physics::PhysicsSystem>(), nullptr);
    e.runFrame(1.f / 30.f); // and its input hook is gone with it
}
