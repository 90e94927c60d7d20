#pragma once
// Sound generators: every clip the game plays is made here at start-up, so the game ships no audio files.
//
// Each generator returns a clip of round(duration * kSampleRate) samples, peak-normalised to its gain (at
// most 1), faded out over its last few milliseconds so it ends without a click. Noise comes from the
// generator's own seed, never from the game's random source: building the clips does not change the game's
// random draws, and the same parameters always give the same samples. Durations are clamped to [1 ms, 10 s];
// a non-finite parameter falls back to its default.
#include "engine/audio/Clip.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::audio::synth {

// Filtered white noise with a short attack and an exponential decay (debris, puffs, whooshes).
struct NoiseBurst {
    float duration = 0.3f;
    float attack = 0.005f; // seconds to full level
    float decay = 0.08f;   // seconds for the level to fall to 1/e
    float cutoffHz = 3000; // one-pole low-pass; lower is duller
    float gain = 0.8f;
    std::uint32_t seed = 1;
};
Clip noiseBurst(std::string name, const NoiseBurst& p);

// A low sine whose pitch glides down, with a burst of low-passed noise on top, softly saturated (cannon
// shots, explosions, heavy hits).
struct Thump {
    float duration = 0.5f;
    float startHz = 110;
    float endHz = 40;
    float glide = 0.08f; // seconds for the pitch glide to fall to 1/e of the way
    float decay = 0.18f; // body level 1/e time
    float noise = 0.3f;  // noise level relative to the body
    float noiseDecay = 0.04f;
    float noiseCutoffHz = 1500;
    float drive = 1.5f; // saturation; 0 leaves the sum as it is
    float gain = 0.9f;
    std::uint32_t seed = 2;
};
Clip thump(std::string name, const Thump& p);

// Up to two struck metallic notes with slightly inharmonic partials (coins, chests).
struct Chime {
    float duration = 0.45f;
    std::array<float, 2> notesHz{1318.5f, 1975.5f}; // a note of 0 Hz is left out
    float noteGap = 0.07f;                          // seconds between the notes
    float decay = 0.12f; // level 1/e time of the fundamental; higher partials fade faster
    float gain = 0.7f;
};
Clip chime(std::string name, const Chime& p);

// A short voiced sound: a buzzy source with falling pitch through one vowel-like resonance, with breath noise
// (monster grunts and hit cries).
struct Grunt {
    float duration = 0.22f;
    float pitchHz = 140;
    float pitchDrop = 0.35f; // fraction of the pitch lost by the end
    float formantHz = 700;
    float breath = 0.25f; // noise level relative to the voice
    float gain = 0.8f;
    std::uint32_t seed = 3;
};
Clip grunt(std::string name, const Grunt& p);
// `count` grunts named name_0 .. name_{count-1}, spread in pitch and vowel around `base`, each with its own
// seed.
std::vector<Clip> gruntVariants(std::string_view name, int count, const Grunt& base);

// A laugh-like warble: a train of voiced syllables stepping down in pitch, with vibrato.
struct Warble {
    float duration = 1.2f;
    float pitchHz = 260;
    int syllables = 6;
    float pitchFall = 0.3f; // fraction of the pitch lost from the first syllable to the last
    float vibratoHz = 7;
    float vibratoDepth = 0.04f;
    float formantHz = 850;
    float gain = 0.75f;
    std::uint32_t seed = 4;
};
Clip warble(std::string name, const Warble& p);

// A very short tick for interface controls.
struct Click {
    float duration = 0.03f;
    float toneHz = 2200;
    float decay = 0.006f;
    float noise = 0.3f;
    float gain = 0.5f;
    std::uint32_t seed = 5;
};
Clip click(std::string name, const Click& p);

// A slow loop of soft chords for music: each chord swells in and hands over to the next, and the last hands
// over to the first, so the clip repeats without a seam (every note is rounded to a whole number of cycles
// per loop; no fade-out at the end).
struct Pad {
    float duration = 9.6f; // the whole loop; each chord gets a quarter
    std::array<std::array<float, 3>, 4> chordsHz{{{220.0f, 261.6f, 329.6f},
                                                  {174.6f, 220.0f, 261.6f},
                                                  {261.6f, 329.6f, 392.0f},
                                                  {196.0f, 246.9f, 293.7f}}};
    float bass = 0.6f;    // a note an octave under each chord's first, relative to the chord
    float shimmer = 0.1f; // a faint octave above, relative to the chord
    float gain = 0.35f;
};
Clip pad(std::string name, const Pad& p);

} // namespace engine::audio::synth

namespace engine::audio {

// Clips by name, shared with whatever plays them. Built once at start-up and read-only afterwards; resolve
// names to clips when the scene is built, not while it runs.
class ClipLibrary {
public:
    // Replaces a clip of the same name.
    void add(Clip clip);
    // The clip, or null when there is none of that name.
    std::shared_ptr<const Clip> find(std::string_view name) const;
    std::size_t size() const { return clips_.size(); }
    const std::vector<std::shared_ptr<const Clip>>& clips() const { return clips_; }

private:
    std::vector<std::shared_ptr<const Clip>> clips_;
};

} // namespace engine::audio
