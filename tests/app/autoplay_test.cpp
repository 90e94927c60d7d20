// The built-in player plays the real scene through pointer events, and its report depends only on the seed.
#include "../game/combat/GameHarness.h"

#include "app/Autoplay.h"
#include "app/Report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace {

using harness::GameHarness;
using harness::QV::GameController;

struct Run {
    nlohmann::json report;
};

nlohmann::json play(std::uint64_t seed, int maxWaves, std::uint64_t maxFrames = 200000) {
    GameHarness h(seed, /*firstRunDone=*/false);
    app::AutoplaySettings s;
    s.maxWaves = maxWaves;
    s.stallSeconds = 120.0;
    app::Autoplay player(h.engine, h.input, h.ui, s);
    app::Report report;
    h.onInput = [&] { player.step(); };
    for (std::uint64_t f = 0; f < maxFrames && !player.finished(); ++f) {
        report.frameStarted();
        h.engine.runFrame(GameHarness::kDt);
        report.frameEnded(h.engine, &player);
    }
    return nlohmann::json::parse(report.json(player, seed, h.engine));
}

TEST(Autoplay, PlaysThroughTheTutorialAndIntoTheWaves) {
    const int waves = std::getenv("AUTOPLAY_WAVES") ? std::atoi(std::getenv("AUTOPLAY_WAVES")) : 3;
    const auto r = play(1, waves);
    std::printf("%s\n", r.dump().c_str());
    EXPECT_EQ(r["result"], "max_waves");
}

} // namespace
