// The built-in player plays the real scene through pointer events, and its report depends only on the seed.
#include "support/GameHarness.h"

#include "app/Autoplay.h"
#include "app/Report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using harness::GameHarness;

// Plays a fresh game (tutorial first) as the runtime does: the player steps in the input phase and the
// report wraps every frame.
nlohmann::json play(std::uint64_t seed, int maxWaves) {
    GameHarness h(seed, /*firstRunDone=*/false);
    app::AutoplaySettings settings;
    settings.maxWaves = maxWaves;
    app::Autoplay player(h.engine, h.input, h.ui, settings);
    app::Report report;
    h.onInput = [&] { player.step(); };
    for (int frame = 0; frame < 60 * 30 * 10 && !player.finished(); ++frame) {
        report.frameStarted();
        h.engine.runFrame(GameHarness::kDt);
        report.frameEnded(h.engine, &player);
    }
    return nlohmann::json::parse(report.json(player, seed, h.engine));
}

} // namespace

TEST(AutoplayReport, NearestRankPercentiles) {
    std::vector<double> samples;
    for (int i = 100; i >= 1; --i)
        samples.push_back(i);
    const auto p = app::percentilesOf(samples);
    EXPECT_EQ(p.p50, 50);
    EXPECT_EQ(p.p95, 95);
    EXPECT_EQ(p.p99, 99);
    EXPECT_EQ(p.max, 100);
    const auto none = app::percentilesOf({});
    EXPECT_EQ(none.max, 0);
    EXPECT_EQ(app::percentilesOf({3.0}).p50, 3.0);
}

// The report's fixed buckets give what the exact nearest rank gives, to 1 %, for any run length.
TEST(AutoplayReport, FrameCostBucketsAgreeWithTheExactPercentiles) {
    struct Case {
        const char* what;
        double (*cost)(int i);
        int n;
    } cases[] = {
        {"rising", [](int i) { return 0.01 * (i + 1); }, 1000},
        {"mostly idle, a few heavy",
         [](int i) { return i % 97 == 0 ? 40.0 + i % 7 : 0.12 + 0.001 * (i % 13); }, 20000},
        {"sub-microsecond and zero", [](int i) { return i % 2 ? 0.0 : 0.0004; }, 10},
        {"one frame", [](int) { return 3.0; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app::FrameCostHistogram h;
        std::vector<double> all;
        for (int i = 0; i < c.n; ++i) {
            h.add(c.cost(i));
            all.push_back(c.cost(i));
        }
        const auto exact = app::percentilesOf(all);
        const auto got = h.percentiles();
        for (auto [a, b] : {std::pair{got.p50, exact.p50}, {got.p95, exact.p95}, {got.p99, exact.p99}}) {
            EXPECT_GE(a, b * 0.999);
            EXPECT_LE(a, std::max(b * 1.0101, 1e-3));
        }
        EXPECT_EQ(got.max, exact.max);
        EXPECT_EQ(h.count(), static_cast<std::uint64_t>(c.n));
    }
}

TEST(Autoplay, LeadingAimsWhereAWalkerWillBe) {
    // Standing still: no lead. Walking: ahead along its way, by the flight time of the shot.
    const glm::vec3 muzzle{-14.f, 2.f, 0.f}, at{20.f, 0.f, 10.f};
    EXPECT_EQ(app::Autoplay::Lead(muzzle, at, glm::vec3(0.f), 55, 9.81f), at);
    const glm::vec3 led = app::Autoplay::Lead(muzzle, at, {-1.f, 0.f, 0.f}, 55, 9.81f);
    EXPECT_LT(led.x, at.x - 1.f);
    EXPECT_GT(led.x, at.x - 6.f);
    EXPECT_EQ(led.z, at.z);
}

// Same seed, same game: the report matches on everything but the wall clock and the frame costs.
TEST(Autoplay, TheSameSeedPlaysTheSameGame) {
    const auto a = play(7, 4);
    const auto b = play(7, 4);
    EXPECT_EQ(a["result"], "max_waves");
    EXPECT_EQ(a["waves"], 4);
    EXPECT_GT(a["shots"].get<int>(), 0);
    EXPECT_GT(a["killed"].get<int>(), 0);
    EXPECT_GT(a["frames"].get<int>(), 0);
    EXPECT_GT(a["peak_live_monsters"].get<int>(), 0);
    for (const char* key :
         {"seed", "result", "waves", "score", "killed", "gold", "shots", "upgrades_bought", "frames",
          "sim_seconds", "wall_seconds", "frame_ms", "peak_live_monsters", "peak_objects"})
        EXPECT_TRUE(a.contains(key)) << key;
    for (const char* key : {"p50", "p95", "p99", "max"})
        EXPECT_TRUE(a["frame_ms"].contains(key)) << key;
    auto strip = [](nlohmann::json j) {
        j.erase("wall_seconds");
        j.erase("frame_ms");
        return j;
    };
    EXPECT_EQ(strip(a), strip(b)) << a.dump() << "\n" << b.dump();
}
