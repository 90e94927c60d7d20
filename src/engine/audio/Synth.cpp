/*
 * Synthesises sounds as mono clips from parameter structs and keeps finished clips by name in
 * ClipLibrary. The generators replace non-finite parameters with fallbacks, fill a buffer from
 * oscillators, filtered noise and decaying envelopes, and hand it to finish, which scales the peak
 * to the requested gain. Noise comes from a seeded sequence, so on one build the same parameters
 * give the same clip. The pad alone skips the closing fade, because it is shaped to loop.
 */
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine::audio::synth {
namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kRate = static_cast<float>(kSampleRate);
// At 44100 Hz this is 176 samples, the fraction being dropped.
constexpr float kFadeOutSeconds = 0.004f;

float finiteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

std::size_t frameCount(float duration, float fallback) {
    // The limits turn into 44 and 441000 samples. The buffer is therefore never empty, which the
    // generators rely on when they divide by its length, and a huge duration cannot demand
    // unbounded memory.
    const float d = std::clamp(finiteOr(duration, fallback), 0.001f, 10.0f);
    return static_cast<std::size_t>(std::lround(d * kRate));
}

// Decay with a time constant; a non-positive constant means "gone at once".
float decayed(float t, float tau) {
    // At t equal to tau the level is about 0.37. The test also avoids a division by zero.
    return tau > 0.0f ? std::exp(-t / tau) : 0.0f;
}

// xorshift32: small, deterministic, independent of the game's random source.
struct Noise {
    std::uint32_t state;
    // A zero state would stay zero through every shift and xor, so a zero seed is swapped for a
    // fixed non-zero one.
    explicit Noise(std::uint32_t seed) : state(seed != 0 ? seed : 0x9E3779B9u) {}
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits fit a float exactly. They map to [-1, 1): 0 gives -1 and 8388608 gives
        // 0.
        return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
};

struct LowPass {
    float a;
    float z = 0.0f;
    // Limiting the cutoff to between 10 Hz and 0.45 of the sample rate keeps `a` strictly between
    // 0 and 1, so the filter cannot overshoot or blow up.
    explicit LowPass(float cutoffHz)
        : a(1.0f - std::exp(-kTwoPi * std::clamp(cutoffHz, 10.0f, kRate * 0.45f) / kRate)) {}
    float operator()(float x) { return z += a * (x - z); }
};

// Band-pass biquad with 0 dB peak gain: a vowel-like resonance.
struct Resonator {
    float b0, b2, a1, a2;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    Resonator(float hz, float q) {
        const float w0 = kTwoPi * std::clamp(hz, 20.0f, kRate * 0.45f) / kRate;
        // A larger q narrows the band; the floor of 0.1 rules out dividing by zero.
        const float alpha = std::sin(w0) / (2.0f * std::max(q, 0.1f));
        const float a0 = 1.0f + alpha;
        // Everything is divided by a0 here, so the per-sample step needs no division.
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0f * std::cos(w0) / a0;
        a2 = (1.0f - alpha) / a0;
    }
    float operator()(float x) {
        // This band-pass has no weight for the previous input, so x1 only waits to become x2. The
        // shifts below must run oldest first, or a value would be overwritten before it is passed
        // on.
        const float y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Band-limited buzz: the harmonics of the phase up to 5 kHz, 1/k each, by the sine recurrence.
float buzz(float phase, float f0) {
    // 250 Hz gets 20 harmonics; 110 Hz would get 45 and is held to 40. At least one remains
    // however high f0 is.
    const int harmonics = std::clamp(static_cast<int>(5000.0f / std::max(f0, 20.0f)), 1, 40);
    const float s1 = std::sin(phase);
    const float twoCos = 2.0f * std::cos(phase);
    float prev = 0.0f, cur = s1, sum = 0.0f;
    for (int k = 1; k <= harmonics; ++k) {
        sum += cur / static_cast<float>(k);
        // Uses sin((k+1)p) = 2 cos(p) sin(kp) - sin((k-1)p), so a single sine and cosine call
        // serve all the harmonics.
        const float next = twoCos * cur - prev;
        prev = cur;
        cur = next;
    }
    return sum * 0.6f;
}

Clip finish(std::string name, std::vector<float> samples, float gain, bool fadeOut = true) {
    const std::size_t fade =
        fadeOut ? std::min(samples.size(), static_cast<std::size_t>(kFadeOutSeconds * kRate)) : 0;
    // Counts back from the end: i = 0 is the last sample and is multiplied by 0, so the clip ends
    // in exact silence and does not click.
    for (std::size_t i = 0; i < fade; ++i) {
        samples[samples.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    }
    float peak = 0.0f;
    for (float& s : samples) {
        // Done before the peak is taken, because one infinite sample would scale the whole clip to
        // nothing.
        if (!std::isfinite(s)) s = 0.0f;
        peak = std::max(peak, std::abs(s));
    }
    const float target = std::clamp(finiteOr(gain, 0.8f), 0.0f, 1.0f);
    // A peak of 0.5 with a gain of 0.8 gives a factor of 1.6. An all-silent buffer gets 0 instead
    // of a division by zero.
    const float scale = peak > 0.0f ? target / peak : 0.0f;
    for (float& s : samples)
        s = std::clamp(s * scale, -1.0f, 1.0f);
    return Clip{std::move(name), std::move(samples)};
}

} // namespace

Clip noiseBurst(std::string name, const NoiseBurst& p) {
    // A default-constructed set supplies the fallback for each parameter that is not finite.
    const NoiseBurst d;
    std::vector<float> out(frameCount(p.duration, d.duration));
    const float attack = std::max(finiteOr(p.attack, d.attack), 0.0f);
    const float decay = finiteOr(p.decay, d.decay);
    Noise noise(p.seed);
    LowPass lp(finiteOr(p.cutoffHz, d.cutoffHz));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // With an attack of 0 the first branch is never taken, so t / attack cannot divide by
        // zero.
        const float env = t < attack ? t / attack : decayed(t - attack, decay);
        out[i] = lp(noise.next()) * env;
    }
    return finish(std::move(name), std::move(out), p.gain);
}

Clip thump(std::string name, const Thump& p) {
    const Thump d;
    std::vector<float> out(frameCount(p.duration, d.duration));
    const float startHz = finiteOr(p.startHz, d.startHz);
    const float endHz = finiteOr(p.endHz, d.endHz);
    const float glide = finiteOr(p.glide, d.glide);
    const float decay = finiteOr(p.decay, d.decay);
    const float noiseLevel = finiteOr(p.noise, d.noise);
    const float noiseDecay = finiteOr(p.noiseDecay, d.noiseDecay);
    const float drive = std::max(finiteOr(p.drive, d.drive), 0.0f);
    Noise noise(p.seed);
    LowPass lp(finiteOr(p.noiseCutoffHz, d.noiseCutoffHz));
    float phase = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float hz = endHz + (startHz - endHz) * decayed(t, glide);
        // The phase is accumulated from the current frequency, so the glide bends the wave without
        // jumps. Wrapping it at one turn keeps float precision over long clips.
        phase = std::fmod(phase + kTwoPi * hz / kRate, kTwoPi);
        const float attack = std::min(t / 0.002f, 1.0f); // no click at the onset
        const float body = std::sin(phase) * decayed(t, decay);
        const float rumble = noiseLevel * lp(noise.next()) * decayed(t, noiseDecay) * 3.0f;
        const float x = (body + rumble) * attack;
        // tanh rounds off the peaks, more so with a higher drive. A drive of 0 must bypass it, as
        // tanh(0) would silence the clip.
        out[i] = drive > 0.0f ? std::tanh(drive * x) : x;
    }
    return finish(std::move(name), std::move(out), p.gain);
}

Clip chime(std::string name, const Chime& p) {
    const Chime d;
    std::vector<float> out(frameCount(p.duration, d.duration));
    // Slightly stretched partials sound struck and metallic rather than tuned.
    constexpr std::array<float, 5> ratio{1.0f, 2.01f, 3.03f, 4.18f, 5.43f};
    constexpr std::array<float, 5> level{1.0f, 0.6f, 0.35f, 0.2f, 0.12f};
    constexpr std::array<float, 5> life{1.0f, 0.7f, 0.5f, 0.35f, 0.25f};
    const float gap = std::max(finiteOr(p.noteGap, d.noteGap), 0.0f);
    const float decay = finiteOr(p.decay, d.decay);
    for (std::size_t note = 0; note < p.notesHz.size(); ++note) {
        const float hz = finiteOr(p.notesHz[note], 0.0f);
        // A zero, negative or non-finite frequency acts as a rest: it is silent, but the following
        // notes keep their places.
        if (hz <= 0.0f) continue;
        const float onset = gap * static_cast<float>(note);
        const std::size_t first = static_cast<std::size_t>(onset * kRate);
        // Adds to the buffer, so earlier notes ring on under later ones. A note whose onset lies
        // past the end adds nothing.
        for (std::size_t i = first; i < out.size(); ++i) {
            const float t = static_cast<float>(i - first) / kRate;
            const float attack = std::min(t / 0.001f, 1.0f);
            float s = 0.0f;
            for (std::size_t m = 0; m < ratio.size(); ++m) {
                const float f = hz * ratio[m];
                // Partials near half the sample rate would alias. The ratios ascend, so once one
                // is too high the rest are as well.
                if (f >= kRate * 0.45f) break;
                s += level[m] * std::sin(kTwoPi * f * t) * decayed(t, decay * life[m]);
            }
            out[i] += s * attack;
        }
    }
    return finish(std::move(name), std::move(out), p.gain);
}

Clip grunt(std::string name, const Grunt& p) {
    const Grunt d;
    std::vector<float> out(frameCount(p.duration, d.duration));
    const float pitch = std::max(finiteOr(p.pitchHz, d.pitchHz), 20.0f);
    const float drop = std::clamp(finiteOr(p.pitchDrop, d.pitchDrop), 0.0f, 0.9f);
    const float breath = std::max(finiteOr(p.breath, d.breath), 0.0f);
    const float length = static_cast<float>(out.size()) / kRate;
    Noise noise(p.seed);
    Resonator vowel(finiteOr(p.formantHz, d.formantHz), 4.0f);
    Resonator hiss(finiteOr(p.formantHz, d.formantHz) * 2.5f, 1.5f);
    LowPass body(900.0f);
    LowPass wobble(30.0f); // slow random pitch jitter makes it less synthetic
    float phase = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float u = t / length;
        // The drop is at most 0.9 and the wobble shifts pitch by no more than 30 percent, so f0
        // stays positive. This draw and the one for the hiss share one noise sequence, so
        // reordering them changes the sound.
        const float f0 = pitch * (1.0f - drop * u) * (1.0f + 0.3f * wobble(noise.next()));
        phase = std::fmod(phase + kTwoPi * f0 / kRate, kTwoPi);
        const float src = buzz(phase, f0);
        const float voiced = vowel(src) * 2.0f + body(src) * 0.5f;
        // u stays below 1 because i stops before the buffer's size, which keeps the square root's
        // argument positive.
        const float env = std::min(t / 0.012f, 1.0f) * decayed(t, length * 0.4f) * std::sqrt(1.0f - u);
        out[i] = (voiced + breath * hiss(noise.next())) * env;
    }
    return finish(std::move(name), std::move(out), p.gain);
}

std::vector<Clip> gruntVariants(std::string_view name, int count, const Grunt& base) {
    // A negative count yields an empty list, and the upper limit bounds the reservation.
    count = std::clamp(count, 0, 64);
    std::vector<Clip> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        // Spreads the variants evenly: with three, the pitch factors are 0.75, 1.05 and 1.35. A
        // single variant takes the middle, 1.05, and avoids dividing by zero.
        const float t = count > 1 ? static_cast<float>(k) / static_cast<float>(count - 1) : 0.5f;
        Grunt g = base;
        g.pitchHz = base.pitchHz * (0.75f + 0.6f * t);
        g.formantHz = base.formantHz * (0.85f + 0.35f * t);
        g.duration = base.duration * (1.1f - 0.2f * t);
        // Gives each variant its own noise, so they differ in more than pitch and length.
        g.seed = base.seed + 101u * static_cast<std::uint32_t>(k + 1);
        out.push_back(grunt(std::string(name) + "_" + std::to_string(k), g));
    }
    return out;
}

Clip warble(std::string name, const Warble& p) {
    const Warble d;
    std::vector<float> out(frameCount(p.duration, d.duration));
    const int syllables = std::clamp(p.syllables, 1, 32);
    const float pitch = std::max(finiteOr(p.pitchHz, d.pitchHz), 20.0f);
    const float fall = std::clamp(finiteOr(p.pitchFall, d.pitchFall), 0.0f, 0.9f);
    const float vibratoHz = finiteOr(p.vibratoHz, d.vibratoHz);
    const float depth = std::clamp(finiteOr(p.vibratoDepth, d.vibratoDepth), 0.0f, 0.5f);
    const float length = static_cast<float>(out.size()) / kRate;
    const float syllable = length / static_cast<float>(syllables);
    Noise noise(p.seed);
    Resonator vowel(finiteOr(p.formantHz, d.formantHz), 3.0f);
    LowPass body(1200.0f);
    float phase = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Rounding could push the last samples into a syllable past the end, so the index is
        // capped.
        const int n = std::min(static_cast<int>(t / syllable), syllables - 1);
        const float ts = t - static_cast<float>(n) * syllable;
        // Runs from 0 at the first syllable to 1 at the last; a lone syllable stays at 0 instead
        // of dividing by zero.
        const float step = syllables > 1 ? static_cast<float>(n) / static_cast<float>(syllables - 1) : 0.0f;
        // Each "ha" slides down a little, and the train steps down as a whole.
        const float f0 = pitch * (1.0f - fall * step) * (1.0f + 0.08f * (1.0f - ts / syllable)) *
                         (1.0f + depth * std::sin(kTwoPi * vibratoHz * t));
        phase = std::fmod(phase + kTwoPi * f0 / kRate, kTwoPi);
        const float src = buzz(phase, f0);
        // Built on the time within the syllable, so the envelope restarts from silence at each
        // one.
        const float env = std::min(ts / 0.015f, 1.0f) * decayed(ts, syllable * 0.35f);
        const float h = 0.4f * noise.next() * decayed(ts, 0.03f); // the breathy onset of each syllable
        out[i] = (vowel(src) * 2.0f + body(src) * 0.4f) * env + h;
    }
    return finish(std::move(name), std::move(out), p.gain);
}

Clip click(std::string name, const Click& p) {
    const Click d;
    std::vector<float> out(frameCount(p.duration, d.duration));
    const float hz = finiteOr(p.toneHz, d.toneHz);
    const float decay = finiteOr(p.decay, d.decay);
    const float noiseLevel = finiteOr(p.noise, d.noise);
    Noise noise(p.seed);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The noise dies away twice as fast as the tone, so it colours mainly the onset.
        out[i] = std::sin(kTwoPi * hz * t) * decayed(t, decay) +
                 noiseLevel * noise.next() * decayed(t, decay * 0.5f);
    }
    return finish(std::move(name), std::move(out), p.gain);
}

Clip pad(std::string name, const Pad& p) {
    const Pad d;
    const std::size_t frames = frameCount(p.duration, d.duration);
    std::vector<float> out(frames);
    const double loop = static_cast<double>(frames) / kRate;
    // Whole cycles per loop, so every note is where it started when the loop comes round.
    auto cycles = [&](float hz) {
        // In an 8 second loop 220.3 Hz would make 1762.4 cycles; it is rounded to 1762, which
        // sounds at 220.25 Hz. The minimum of 1 keeps very low notes from becoming constant.
        return std::max(1.0, std::round(static_cast<double>(finiteOr(hz, 220.f)) * loop));
    };
    struct Voice {
        double cycles;
        float level;
    };
    std::array<std::array<Voice, 5>, 4> chords{};
    for (std::size_t c = 0; c < 4; ++c) {
        const auto& hz = p.chordsHz[c];
        // Three chord notes, the first again an octave lower as bass, and the third an octave
        // higher as shimmer.
        chords[c] = {Voice{cycles(hz[0]), 1.f}, Voice{cycles(hz[1]), 1.f}, Voice{cycles(hz[2]), 1.f},
                     Voice{cycles(hz[0] * 0.5f), finiteOr(p.bass, d.bass)},
                     Voice{cycles(hz[2] * 2.f), finiteOr(p.shimmer, d.shimmer)}};
    }
    auto chordAt = [&](std::size_t c, double phase) { // phase: 0..1 over the loop
        float s = 0.f;
        // The modulo makes the first chord follow the last, which closes the loop.
        for (const Voice& v : chords[c % 4]) {
            const double turns = v.cycles * phase;
            // Whole turns are removed while still in double; a large cycle count cast to float
            // first would lose the fine phase.
            s += v.level * std::sin(kTwoPi * static_cast<float>(turns - std::floor(turns)));
        }
        return s;
    };
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = static_cast<double>(i) / static_cast<double>(frames);
        const double segment = phase * 4.0;
        // phase stays below 1, so c is 0 to 3 and u is the position within that chord.
        const auto c = static_cast<std::size_t>(segment);
        const float u = static_cast<float>(segment - static_cast<double>(c));
        // The last third of each chord is a crossfade into the next.
        const float x = std::clamp((u - 2.f / 3.f) * 3.f, 0.f, 1.f);
        // The squares of this sine and cosine add up to 1, so the two chords' weights keep a
        // constant sum; halfway through the crossfade each has 0.5.
        const float next = std::sin(x * kTwoPi * 0.25f);
        const float here = std::cos(x * kTwoPi * 0.25f);
        out[i] = chordAt(c, phase) * here * here + (x > 0.f ? chordAt(c + 1, phase) * next * next : 0.f);
    }
    // No fade-out: it would leave an audible dip each time the loop comes round.
    return finish(std::move(name), std::move(out), p.gain, false);
}

} // namespace engine::audio::synth

namespace engine::audio {

void ClipLibrary::add(Clip clip) {
    auto shared = std::make_shared<const Clip>(std::move(clip));
    for (auto& existing : clips_) {
        if (existing->name == shared->name) {
            // A clip of the same name takes over the old one's slot. Holders of the earlier
            // pointer keep the old clip alive and do not see the new one.
            existing = std::move(shared);
            return;
        }
    }
    clips_.push_back(std::move(shared));
}

// A linear search by name that returns null on a miss, so look a clip up once and keep the
// pointer.
std::shared_ptr<const Clip> ClipLibrary::find(std::string_view name) const {
    for (const auto& clip : clips_) {
        if (clip->name == name) return clip;
    }
    return nullptr;
}

} // namespace engine::audio
