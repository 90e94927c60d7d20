#pragma once
// A sound: mono float samples at the engine's one sample rate, and a name for logs and look-ups at build
// time.
#include <cstddef>
#include <string>
#include <vector>

namespace engine::audio {

inline constexpr int kSampleRate = 44100;

struct Clip {
    std::string name;
    std::vector<float> samples; // mono, nominally within [-1, 1]

    std::size_t frames() const { return samples.size(); }
    float seconds() const { return static_cast<float>(samples.size()) / static_cast<float>(kSampleRate); }
};

} // namespace engine::audio
