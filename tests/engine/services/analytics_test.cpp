/*
 * Checks what the local analytics services leave on disk, by running them on a temporary folder
 * and parsing the log back one JSON object per line. LocalAnalytics takes events once it is
 * initialised, while LocalEngagementAnalytics must first finish a readiness check, driven by
 * update, before a login event is written. Both use the same log name. Where trouble is expected,
 * a log capture set up before the services counts the reports.
 */
#include "engine/services/LocalAnalytics.h"

#include "TempFolder.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace engine::services;
using nlohmann::json;

namespace {
// A missing or empty file gives an empty vector, which the login test needs when nothing may be
// written. A line that is not valid JSON makes parse throw, and the test fails.
std::vector<json> readLines(const std::filesystem::path& file) {
    std::vector<json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line));
    return lines;
}
} // namespace

TEST(Analytics, WritesOneJsonLinePerEventAfterASingleInitialise) {
    TempFolder dir;
    engine::log::Capture capture;
    LocalAnalytics analytics(dir.path);
    analytics.designEvent("Early"); // before initialise: dropped
    analytics.initialise();
    analytics.initialise();
    analytics.designEvent("ReachedLevel:10");
    analytics.designEvent("HPLeft:AtLevel20:HP7.5", 0.1f);
    analytics.resourceEvent(ResourceFlow::Sink, "Gold", 250.f, "Damage", "Damage_1,200");

    const auto lines = readLines(dir.path / kAnalyticsLogName);
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& l : lines) {
        // The line is const here, and operator[] on a const json with an absent key is undefined,
        // so presence is asserted first.
        ASSERT_TRUE(l.contains("time")) << l;
        EXPECT_EQ(l["time"].get<std::string>().size(), 24u) << l; // 2024-01-02T03:04:05.678Z
    }
    EXPECT_EQ(lines[0]["kind"], "initialise");
    EXPECT_EQ(lines[1]["kind"], "design");
    EXPECT_EQ(lines[1]["event"], "ReachedLevel:10");
    EXPECT_FALSE(lines[1].contains("value"));
    // Plain widening of 0.1f gives about 0.10000000149, which does not equal 0.1, so the log has
    // to hold the short decimal.
    EXPECT_EQ(lines[2]["value"], 0.1);
    // The time cannot be predicted, so it is copied from the line itself. Comparing whole objects
    // also fails on an extra key.
    EXPECT_EQ(lines[3], (json{{"time", lines[3]["time"]},
                              {"kind", "resource"},
                              {"flow", "sink"},
                              {"currency", "Gold"},
                              {"amount", 250.0},
                              {"itemType", "Damage"},
                              {"itemId", "Damage_1,200"}}));
    EXPECT_EQ(capture.lines().size(), 1u); // the early event, reported once
}

TEST(Analytics, UnwritableLogIsReportedOnceAndTheGameGoesOn) {
    TempFolder dir;
    // A path below an ordinary file cannot be created, not even by root, so the log fails to open
    // whoever runs the test.
    const auto notAFolder = dir.path / "file";
    std::ofstream(notAFolder) << "x";
    engine::log::Capture capture;
    LocalAnalytics analytics(notAFolder);
    analytics.initialise();
    for (int i = 0; i < 5; ++i)
        analytics.designEvent("PlayAgain");
    analytics.resourceEvent(ResourceFlow::Source, "Gold", 1.f, "Chest", "Chest");
    LocalEngagementAnalytics engagement(notAFolder);
    engagement.checkReadiness([](bool) {});
    engagement.update(0.f);
    engagement.sendLoginEvent();
    engagement.sendLoginEvent();

    ASSERT_EQ(capture.lines().size(), 1u); // one for the shared file, not one per service
    EXPECT_TRUE(capture.contains(notAFolder.string()));
}

TEST(EngagementAnalytics, ReadinessCompletesOnALaterUpdateAndGatesTheLoginEvent) {
    for (bool available : {true, false}) {
        TempFolder dir;
        LocalEngagementAnalytics service(dir.path, {.available = available, .readinessDelay = 0.5f});
        std::vector<bool> results;
        service.checkReadiness([&](bool ok) { results.push_back(ok); });
        EXPECT_TRUE(results.empty());
        service.update(0.3f);
        EXPECT_TRUE(results.empty());
        // With a delay of 0.5, the first 0.3 is too short and the second brings the sum to 0.6.
        // The later update shows that the completion runs once.
        service.update(0.3f);
        ASSERT_EQ(results, std::vector<bool>{available});
        service.update(1.f);
        EXPECT_EQ(results.size(), 1u);

        service.sendLoginEvent();
        const auto lines = readLines(dir.path / kAnalyticsLogName);
        ASSERT_EQ(lines.size(), available ? 1u : 0u);
        if (available) {
            EXPECT_EQ(lines[0]["kind"], "login");
        }
    }
}

// A FIFO where the log belongs (with or without a reader) neither holds the game nor takes events.
TEST(Analytics, AFifoInPlaceOfTheLogNeverHoldsTheGame) {
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "someone reads the FIFO" : "nobody reads the FIFO");
        TempFolder top;
        // A folder of its own per case: an outage is reported once per file.
        const auto folder = top.path / (reader ? "read" : "unread");
        std::filesystem::create_directories(folder);
        const auto fifo = folder / kAnalyticsLogName;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // A non-blocking open for reading returns at once even though the FIFO has no writer yet.
        const int readEnd = reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        engine::log::Capture capture;
        LocalAnalytics analytics(folder);
        analytics.initialise();
        analytics.designEvent("ReachedLevel:10");
        EXPECT_EQ(capture.lines().size(), 1u);
        EXPECT_TRUE(capture.contains(fifo.string()));
        if (readEnd >= 0) {
            char buf[64];
            // An empty FIFO reads as 0 without a writer and as -1 with one, so a positive count
            // would mean event bytes.
            EXPECT_LE(::read(readEnd, buf, sizeof buf), 0) << "nothing went into the FIFO";
            ::close(readEnd);
        }
    }
}
