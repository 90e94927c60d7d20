// The replay file: what is written reads back the same, and anything else is refused with a reason that
// says what is wrong (another version names both versions).
#include "app/ReplayFile.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

using app::Replay;
using app::ReplayEvent;

namespace {

// Fills the fields with values unlike one another, so that a field that is lost, cut short or
// swapped with its neighbour shows up after a round trip.
Replay sample() {
    Replay r;
    r.version = "1.2.3 (commit abc)";
    // All eight bytes differ and the top bit is set, so a wrong byte order, a cut to 32 bits or a
    // signed conversion cannot go unnoticed.
    r.seed = 0xfedcba9876543210ull;
    r.width = 720;
    r.height = 1280;
    r.autoplay = true;
    r.maxWaves = 40;
    r.autoplaySkill = 0.5f;
    r.settingsJson = R"({"aim_aid": false})";
    r.prefs = {{"HI_SCORE", 1234}, {"TUTORIAL", -1}};
    // The length is given because the text starts with a zero byte: three control bytes and five
    // letters make 8. Without it the string would end at that zero and be empty.
    r.savedGame = std::string("\0\1\2saved", 8);
    r.difficulty = 2;
    r.score = 6132;
    r.waves = 50;
    // Three steps: the same time twice (one byte each), then a pointer, a resize and an ad control.
    r.steps = {{1.f / 30.f, 0, 0}, {1.f / 30.f, 0, 0}, {0.0171f, 0, 3}};
    r.events = {{.kind = ReplayEvent::Kind::Pointer,
                 .pointerId = -1,
                 .phase = 2,
                 .touch = true,
                 .x = 10.5f,
                 .y = 700.25f},
                {.kind = ReplayEvent::Kind::Resize, .x = 1024.f, .y = 768.f},
                {.kind = ReplayEvent::Kind::AdControl, .text = "CloseAd"}};
    return r;
}

// Returns the reason decode gives for refusing the bytes, or an empty string when it accepts them.
// A refusal without a reason therefore counts as an acceptance, and the tests below fail on
// either.
std::string refusal(const std::string& bytes, std::string_view version = "1.2.3 (commit abc)") {
    auto r = Replay::decode(bytes, version);
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
}

} // namespace

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
    const Replay r = sample();
    const std::string bytes = r.encode();
    auto decoded = Replay::decode(bytes, r.version);
    // The message is built only when the assertion fails, which is when the variant holds the
    // reason; on success std::get<std::string> would throw.
    ASSERT_TRUE(std::holds_alternative<Replay>(decoded)) << std::get<std::string>(decoded);
    const Replay& d = std::get<Replay>(decoded);
    EXPECT_EQ(d.seed, r.seed);
    EXPECT_EQ(d.width, 720);
    EXPECT_EQ(d.height, 1280);
    EXPECT_TRUE(d.autoplay);
    EXPECT_EQ(d.maxWaves, 40);
    EXPECT_EQ(d.settingsJson, r.settingsJson);
    EXPECT_EQ(d.prefs, r.prefs);
    EXPECT_EQ(d.savedGame, r.savedGame);
    EXPECT_EQ(d.score, 6132);
    ASSERT_EQ(d.steps.size(), 3u);
    // Compared exactly, with no tolerance: a time step has to come back as the same float.
    EXPECT_EQ(d.steps[1].dt, 1.f / 30.f);
    EXPECT_EQ(d.steps[2].dt, 0.0171f);
    ASSERT_EQ(d.events.size(), 3u);
    EXPECT_EQ(d.events[0].pointerId, -1);
    EXPECT_TRUE(d.events[0].touch);
    EXPECT_EQ(d.events[0].phase, 2);
    EXPECT_EQ(d.events[0].y, 700.25f);
    EXPECT_EQ(d.events[1].x, 1024.f);
    EXPECT_EQ(d.events[2].text, "CloseAd");
    // Encoding the decoded replay again covers the fields not compared above, such as difficulty,
    // waves and autoplaySkill: if decode dropped one, the bytes would differ.
    EXPECT_EQ(d.encode(), bytes);
}

TEST(ReplayFile, AReplayOfAnotherVersionIsRefusedNamingBoth) {
    // The bytes are intact here, so the version is the one thing left to object to.
    const std::string why = refusal(sample().encode(), "1.3.0 (commit def)");
    EXPECT_NE(why.find("1.2.3 (commit abc)"), std::string::npos) << why;
    EXPECT_NE(why.find("1.3.0 (commit def)"), std::string::npos) << why;
}

TEST(ReplayFile, DamagedFilesAreRefused) {
    const std::string good = sample().encode();
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    // Flips a single bit and keeps the length, so the size alone cannot give the damage away.
    flipped[good.size() / 2] ^= 0x10;
    // The extra byte goes in before the last eight, so the file still ends in the same eight bytes
    // as the good one.
    std::string longer = good.substr(0, good.size() - 8);
    longer.push_back('x');
    longer.append(good, good.size() - 8, 8);
    const Case cases[] = {{"empty", ""},
                          {"not a replay", "hello, world, this is text"},
                          {"a byte changed", flipped},
                          {"cut short", good.substr(0, good.size() - 20)},
                          {"a byte more", longer}};
    for (const Case& c : cases)
        EXPECT_FALSE(refusal(c.bytes).empty()) << c.what;
}
