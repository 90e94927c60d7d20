// The browser drives the run a frame at a time (start / step / end); it must be the run the desktop's loop
// makes, report for report.
#include "app/Runtime.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

app::Options autoplayOptions() {
    app::Options o;
    o.headless = true;
    o.autoplay = true;
    o.seed = 3;
    o.maxWaves = 1;
    return o;
}

// The report line, without what the clock decides.
nlohmann::json reportOf(const std::string& out) {
    nlohmann::json j = nlohmann::json::parse(out.substr(0, out.find('\n')));
    for (const char* k : {"wall_seconds", "frame_ms"})
        j.erase(k);
    return j;
}

} // namespace

TEST(Runtime, AFrameAtATimeIsTheSameRunAsTheLoop) {
    testing::internal::CaptureStdout();
    int loopCode = -1;
    {
        app::Runtime r(autoplayOptions());
        loopCode = r.run();
    }
    const nlohmann::json byLoop = reportOf(testing::internal::GetCapturedStdout());

    testing::internal::CaptureStdout();
    int stepCode = -1, steps = 0;
    std::string state;
    {
        app::Runtime r(autoplayOptions());
        ASSERT_TRUE(r.start());
        EXPECT_TRUE(r.headless());
        EXPECT_EQ(r.frameBudget(), 0.0); // a fixed time step goes flat out
        while (r.step())
            ++steps;
        stepCode = r.end();
        state = r.stateJson();
    }
    const nlohmann::json bySteps = reportOf(testing::internal::GetCapturedStdout());

    EXPECT_EQ(loopCode, 0);
    EXPECT_EQ(stepCode, 0);
    EXPECT_EQ(byLoop, bySteps);
    EXPECT_EQ(bySteps["presented_frames"].get<int>(), steps);
    EXPECT_EQ(nlohmann::json::parse(state)["waves"], bySteps["waves"]);
}
