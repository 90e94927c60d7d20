/*
 * Tests the mixer on its own by playing short clips with known samples and comparing the blocks
 * that mix() writes. A voice's sample is scaled by its own volume, its group's and the master, and
 * the sum is clamped to -1..1. The clips are constants or ramps, so each expected value can be
 * worked out by hand. Only mixing moves a sound on, so the order of play, mix and isPlaying
 * matters in every test.
 */
#include "engine/audio/Mixer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace engine::audio;

namespace {

// Equal samples make the output independent of the position in the clip, until the clip ends.
std::shared_ptr<const Clip> constant(float value, std::size_t frames, const char* name = "c") {
    return std::make_shared<const Clip>(Clip{name, std::vector<float>(frames, value)});
}

// Returns one interleaved block of frames * channels samples and moves the playing sounds on by
// that many frames. Some tests call it just to move them.
std::vector<float> mixed(Mixer& m, int frames, int channels = 1) {
    std::vector<float> out(static_cast<std::size_t>(frames * channels), 123.0f); // garbage to be overwritten
    m.mix(out.data(), frames, channels);
    return out;
}

} // namespace

TEST(Mixer, SumsVoicesAndClamps) {
    struct Case {
        float a, b, volumeA, volumeB, master, expected;
    };
    // In the fifth row (0.8 + 0.8) * 0.5 gives 0.8; clamping the sum before the master would give
    // 0.5.
    const Case cases[] = {
        {0.25f, 0.5f, 1.0f, 1.0f, 1.0f, 0.75f},  // plain sum
        {0.6f, 0.7f, 1.0f, 1.0f, 1.0f, 1.0f},    // clamped high
        {-0.6f, -0.7f, 1.0f, 1.0f, 1.0f, -1.0f}, // clamped low
        {0.8f, 0.4f, 0.5f, 0.5f, 1.0f, 0.6f},    // voice volumes
        {0.8f, 0.8f, 1.0f, 1.0f, 0.5f, 0.8f},    // master after the sum, clamped after the master
        {0.5f, -0.5f, 1.0f, 1.0f, 1.0f, 0.0f},   // cancel out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
        Mixer m(4);
        m.setMasterVolume(c.master);
        // 64 frames outlast the 16 that are mixed, so neither sound ends early.
        m.play(constant(c.a, 64), c.volumeA, 1.0f);
        m.play(constant(c.b, 64), c.volumeB, 1.0f);
        const auto out = mixed(m, 16);
        for (float s : out)
            EXPECT_FLOAT_EQ(s, c.expected);
    }
}

TEST(Mixer, WritesTheSameSignalToEveryChannelAndSilenceAfterTheEnd) {
    Mixer m(2);
    const VoiceHandle v = m.play(constant(0.5f, 3), 1.0f, 1.0f);
    const auto out = mixed(m, 5, 2);
    // The last sample fades towards silence through the interpolation only at fractional positions.
    const std::vector<float> expected{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(m.isPlaying(v));
    EXPECT_EQ(m.playingCount(), 0);
}

TEST(Mixer, PitchChangesPlaybackRateWithInterpolation) {
    Mixer m(1);
    auto ramp = std::make_shared<const Clip>(Clip{"ramp", {0.0f, 0.2f, 0.4f, 0.6f, 0.8f}});
    // Half speed reads positions 0, 0.5, 1 and 1.5, so the second value is 0.1, halfway between
    // 0.0 and 0.2.
    m.play(ramp, 1.0f, 0.5f);
    EXPECT_EQ(mixed(m, 4), (std::vector<float>{0.0f, 0.1f, 0.2f, 0.3f}));
    m.stopAll();
    const VoiceHandle fast = m.play(ramp, 1.0f, 2.0f);
    // Double speed reads positions 0, 2 and 4; the next, 6, is past the end, so it is silent and
    // the voice is done.
    EXPECT_EQ(mixed(m, 4), (std::vector<float>{0.0f, 0.4f, 0.8f, 0.0f}));
    EXPECT_FALSE(m.isPlaying(fast));
}

TEST(Mixer, LongMixesSpanSeveralChunks) {
    Mixer m(1);
    const VoiceHandle v = m.play(constant(0.25f, 3000), 1.0f, 1.0f);
    const auto out = mixed(m, 2500);
    for (float s : out)
        ASSERT_FLOAT_EQ(s, 0.25f);
    EXPECT_TRUE(m.isPlaying(v));
    // 500 of the 3000 frames are left, so index 499 holds the last sample and 500 the first
    // silence.
    const auto rest = mixed(m, 1000);
    EXPECT_FLOAT_EQ(rest[499], 0.25f);
    EXPECT_FLOAT_EQ(rest[500], 0.0f);
    EXPECT_FALSE(m.isPlaying(v));
}

TEST(Mixer, FullMixerCutsOffTheOldestSound) {
    Mixer m(2);
    const VoiceHandle first = m.play(constant(0.1f, 100), 1.0f, 1.0f);
    const VoiceHandle second = m.play(constant(0.2f, 100), 1.0f, 1.0f);
    const VoiceHandle third = m.play(constant(0.4f, 100), 1.0f, 1.0f);
    EXPECT_FALSE(m.isPlaying(first));
    EXPECT_TRUE(m.isPlaying(second));
    EXPECT_TRUE(m.isPlaying(third));
    // Second and third together: 0.2 + 0.4.
    EXPECT_FLOAT_EQ(mixed(m, 1)[0], 0.6f);
    m.stop(first); // stale: must not stop the sound that took its slot
    EXPECT_TRUE(m.isPlaying(third));
    m.stop(third);
    EXPECT_FALSE(m.isPlaying(third));
    EXPECT_FLOAT_EQ(mixed(m, 1)[0], 0.2f);
}

TEST(Mixer, PauseHoldsEverySoundWhereItIs) {
    Mixer m(1);
    auto ramp = std::make_shared<const Clip>(Clip{"ramp", {0.1f, 0.2f, 0.3f, 0.4f}});
    m.play(ramp, 1.0f, 1.0f);
    // Moves the sound past 0.1, so after the pause it must go on with 0.2 and not start over.
    mixed(m, 1);
    m.setPaused(true);
    // A paused mixer still writes its block, as zeros, or the buffer would keep its old contents.
    EXPECT_EQ(mixed(m, 2), (std::vector<float>{0.0f, 0.0f}));
    m.setPaused(false);
    EXPECT_EQ(mixed(m, 2), (std::vector<float>{0.2f, 0.3f}));
}

TEST(Mixer, BadArgumentsHaveDefinedOutcomes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Mixer m(2);
    EXPECT_FALSE(m.play(nullptr, 1.0f, 1.0f));
    EXPECT_FALSE(m.play(std::make_shared<const Clip>(Clip{"empty", {}}), 1.0f, 1.0f));
    m.play(constant(0.5f, 8), nan, nan);   // silent, normal rate
    m.play(constant(0.5f, 8), 5.0f, 0.0f); // volume 1, slowest rate
    m.setMasterVolume(nan);
    EXPECT_FLOAT_EQ(m.masterVolume(), 1.0f);
    m.setMasterVolume(3.0f);
    EXPECT_FLOAT_EQ(m.masterVolume(), 1.0f);
    // The first sound is silent and the second plays at volume 1 instead of 5, which leaves 0.5.
    EXPECT_FLOAT_EQ(mixed(m, 1)[0], 0.5f);
    m.stop(VoiceHandle{});      // null handle
    m.stop(VoiceHandle{99, 1}); // slot out of range
    EXPECT_FALSE(m.isPlaying(VoiceHandle{99, 1}));
    // A null buffer must be ignored; getting to the next line is the check.
    m.mix(nullptr, 10, 1);
    EXPECT_EQ(Mixer(0).maxVoices(), 1);
}

// The player's volume controls act on sounds already playing, each on its own group only.
TEST(Mixer, GroupVolumesApplyAtOnceToPlayingSoundsOfThatGroup) {
    Mixer m(4);
    // 4096 frames outlast the three short mixes, so only the group volumes change the sum: 0.2 +
    // 0.4, then 0.2 + 0.2, then 0 + 0.2.
    m.play(constant(0.2f, 4096), 1.0f, 1.0f, SoundGroup::Effects);
    m.play(constant(0.4f, 4096), 1.0f, 1.0f, SoundGroup::Music);
    EXPECT_FLOAT_EQ(mixed(m, 8).back(), 0.6f);
    m.setGroupVolume(SoundGroup::Music, 0.5f);
    EXPECT_FLOAT_EQ(mixed(m, 8).back(), 0.4f);
    m.setGroupVolume(SoundGroup::Effects, 0.0f);
    EXPECT_FLOAT_EQ(mixed(m, 8).back(), 0.2f);
    // NaN is ignored: the group keeps the 0.5 set before and does not go back to full volume.
    m.setGroupVolume(SoundGroup::Music, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(m.groupVolume(SoundGroup::Music), 0.5f);
}

TEST(Mixer, ALoopingSoundStartsAgainUntilStopped) {
    Mixer m(2);
    auto ramp = std::make_shared<const Clip>(Clip{"ramp", {0.1f, 0.2f, 0.3f}});
    const VoiceHandle v = m.play(ramp, 1.0f, 1.0f, SoundGroup::Music, true);
    // Seven frames of a three-sample clip are two full rounds and the first sample of a third.
    const auto out = mixed(m, 7);
    const float expected[] = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
    EXPECT_TRUE(m.isPlaying(v));
    m.stop(v);
    EXPECT_FLOAT_EQ(mixed(m, 2).front(), 0.0f);
}
