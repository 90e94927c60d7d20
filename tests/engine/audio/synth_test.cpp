/*
 * Checks the sounds the program generates for itself: each generator turns a struct of parameters
 * into a clip, and most of the clips go through expectPlayable, which holds them to one set of
 * rules on length, bounds, loudness and a quiet ending. Further tests cover repeatability,
 * parameters out of range, families of variants and the looping pad, which is judged by how its
 * end meets its start. The clip library is tested here too, for what it does with a name it
 * already has.
 */
#include "engine/audio/Synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace engine::audio;

namespace {

// Root mean square, a measure of overall loudness: samples 0.3 and 0.4 give sqrt(0.25 / 2), about
// 0.354. The sum is a double so that long clips do not lose small terms, and an empty clip gives 0
// instead of dividing by zero.
float rms(const Clip& c) {
    double sum = 0.0;
    for (float s : c.samples)
        sum += static_cast<double>(s) * s;
    return c.samples.empty() ? 0.0f
                             : static_cast<float>(std::sqrt(sum / static_cast<double>(c.samples.size())));
}

float peak(const Clip& c) {
    float p = 0.0f;
    for (float s : c.samples)
        p = std::max(p, std::abs(s));
    return p;
}

// Needs a clip with at least one sample, as it reads the last one, and a gain of at most 1, as no
// sample may go beyond that. A failed ASSERT leaves only this helper; the calling test goes on
// with its next clip.
void expectPlayable(const Clip& c, float seconds, float gain) {
    SCOPED_TRACE(c.name);
    // Rounded rather than cut off, so a tiny float error in the seconds cannot cost a frame.
    EXPECT_EQ(c.frames(), static_cast<std::size_t>(std::lround(seconds * kSampleRate)));
    for (float s : c.samples) {
        ASSERT_TRUE(std::isfinite(s));
        ASSERT_LE(std::abs(s), 1.0f);
    }
    EXPECT_NEAR(peak(c), gain, 1e-4f) << "peak-normalised to its gain";
    EXPECT_GT(rms(c), 0.01f) << "audible";
    EXPECT_LT(std::abs(c.samples.back()), 1e-3f) << "ends without a click";
}

} // namespace

TEST(Synth, EveryGeneratorMakesABoundedAudibleClipOfTheRightLength) {
    using namespace synth;
    struct Case {
        Clip clip;
        float seconds;
        float gain;
    };
    // Cases with default parameters take the expected length and gain from the same defaults, so
    // tuning a sound does not break them. The others set their own, and the expected numbers
    // repeat them by hand.
    const Case cases[] = {
        {noiseBurst("noise", NoiseBurst{}), NoiseBurst{}.duration, NoiseBurst{}.gain},
        {noiseBurst("noise_long", NoiseBurst{1.0f, 0.05f, 0.3f, 500, 1.0f, 9}), 1.0f, 1.0f},
        {thump("thump", Thump{}), Thump{}.duration, Thump{}.gain},
        {thump("thump_clean", Thump{0.25f, 200, 60, 0.02f, 0.05f, 0.0f, 0.01f, 800, 0.0f, 0.5f, 3}), 0.25f,
         0.5f},
        {chime("chime", Chime{}), Chime{}.duration, Chime{}.gain},
        {chime("chime_single", Chime{0.3f, {880.0f, 0.0f}, 0.0f, 0.1f, 0.6f}), 0.3f, 0.6f},
        {grunt("grunt", Grunt{}), Grunt{}.duration, Grunt{}.gain},
        {warble("warble", Warble{}), Warble{}.duration, Warble{}.gain},
        {click("click", Click{}), Click{}.duration, Click{}.gain},
    };
    for (const Case& c : cases)
        expectPlayable(c.clip, c.seconds, c.gain);
}

TEST(Synth, GeneratorsAreDeterministicAndSeeded) {
    using namespace synth;
    // The names differ and the samples do not: a name has no part in the sound.
    EXPECT_EQ(noiseBurst("a", NoiseBurst{}).samples, noiseBurst("b", NoiseBurst{}).samples);
    NoiseBurst other;
    other.seed = 77;
    EXPECT_NE(noiseBurst("a", NoiseBurst{}).samples, noiseBurst("a", other).samples);
    EXPECT_EQ(grunt("a", Grunt{}).samples, grunt("a", Grunt{}).samples);
}

TEST(Synth, OutOfRangeParametersStillGiveADefinedClip) {
    using namespace synth;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    NoiseBurst n;
    n.duration = nan;
    n.decay = inf;
    n.cutoffHz = -5;
    // A duration that is not a number falls back to the default one, while the valid gain is kept.
    expectPlayable(noiseBurst("nan", n), NoiseBurst{}.duration, n.gain);
    Thump t;
    t.duration = 1000.0f; // clamped to 10 s
    t.startHz = nan;
    t.drive = -1;
    EXPECT_EQ(thump("long", t).frames(), static_cast<std::size_t>(10 * kSampleRate));
    Grunt g;
    g.duration = 0.0f; // clamped to 1 ms
    g.pitchHz = -100;
    g.gain = 7;
    // Not held to expectPlayable: a gain of 7 can never be the peak, so only the length and the
    // bound of 1 are checked.
    const Clip tiny = grunt("tiny", g);
    EXPECT_EQ(tiny.frames(), static_cast<std::size_t>(std::lround(0.001f * kSampleRate)));
    EXPECT_LE(peak(tiny), 1.0f);
    Warble w;
    w.syllables = 0;
    // Zero syllables must still give a sound of full length and gain, not silence.
    expectPlayable(warble("one", w), w.duration, w.gain);
}

TEST(Synth, GruntVariantsDifferAndAreNamed) {
    const auto variants = synth::gruntVariants("hit", 4, synth::Grunt{});
    ASSERT_EQ(variants.size(), 4u);
    std::set<std::vector<float>> distinct;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        EXPECT_EQ(variants[i].name, "hit_" + std::to_string(i));
        // The expected length is the variant's own, so this checks loudness and ending but no
        // fixed duration.
        expectPlayable(variants[i], variants[i].seconds(), synth::Grunt{}.gain);
        distinct.insert(variants[i].samples);
    }
    // The set compares whole sample lists, so two identical variants would leave fewer than four.
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_TRUE(synth::gruntVariants("hit", -3, synth::Grunt{}).empty());
}

TEST(ClipLibrary, AddReplacesByName) {
    ClipLibrary lib;
    lib.add(Clip{"x", {0.1f}});
    lib.add(Clip{"y", {0.2f}});
    // Two frames instead of one, so the frame count tells which "x" was kept; the size stays at 2.
    lib.add(Clip{"x", {0.3f, 0.3f}});
    EXPECT_EQ(lib.size(), 2u);
    EXPECT_EQ(lib.find("x")->frames(), 2u);
}

// Music repeats without a seam: played twice in a row, the step across the join is no larger than the
// steps inside the clip.
TEST(Synth, ThePadLoopsWithoutASeam) {
    const Clip c = synth::pad("music", synth::Pad{});
    EXPECT_EQ(c.frames(), static_cast<std::size_t>(std::lround(9.6f * kSampleRate)));
    EXPECT_NEAR(peak(c), 0.35f, 1e-4f);
    EXPECT_GT(rms(c), 0.05f);
    float largest = 0.f;
    for (std::size_t i = 1; i < c.samples.size(); ++i)
        largest = std::max(largest, std::abs(c.samples[i] - c.samples[i - 1]));
    // If the largest step inside were 0.02 and the clip ended at 0.10, it would have to start
    // between 0.08 and 0.12.
    EXPECT_LE(std::abs(c.samples.front() - c.samples.back()), largest);
}
