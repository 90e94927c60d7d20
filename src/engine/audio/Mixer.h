#pragma once
// A fixed set of voices mixed into float frames: the heart of every audio backend, testable without a device.
//
// Not thread-safe by itself: the SDL backend calls mix() from its audio thread and everything else from the
// main thread, all under the device lock. mix() never releases a clip reference (so no memory is freed on the
// audio thread); a finished voice keeps its clip until its slot is reused or stopped.
#include "engine/audio/Clip.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine::audio {

// A playing sound. The zero value is null; a handle goes stale when its sound ends, is stopped or is
// replaced.
struct VoiceHandle {
    std::uint32_t slot = 0;
    std::uint32_t serial = 0;
    explicit operator bool() const { return serial != 0; }
    friend bool operator==(const VoiceHandle&, const VoiceHandle&) = default;
};

// The player's two volume controls: every sound belongs to one group.
enum class SoundGroup : std::uint8_t { Effects, Music };
inline constexpr int kSoundGroups = 2;

class Mixer {
public:
    static constexpr int kDefaultVoices = 32;
    static constexpr float kMinPitch = 0.125f;
    static constexpr float kMaxPitch = 8.0f;

    explicit Mixer(int maxVoices = kDefaultVoices);

    // Starts the clip; volume is clamped to [0, 1] (non-finite: 0), pitch (playback rate) to [1/8, 8]
    // (non-finite: 1). With every voice busy the oldest sound is cut off. A null or empty clip plays nothing
    // and returns a null handle.
    // A looping sound starts again at its beginning until stopped.
    VoiceHandle play(std::shared_ptr<const Clip> clip, float volume = 1.0f, float pitch = 1.0f,
                     SoundGroup group = SoundGroup::Effects, bool loop = false);
    void stop(VoiceHandle voice);
    void stopAll();
    bool isPlaying(VoiceHandle voice) const;
    int playingCount() const;
    int maxVoices() const { return static_cast<int>(voices_.size()); }

    // Scales the whole mix; clamped to [0, 1], non-finite values are ignored.
    void setMasterVolume(float volume);
    float masterVolume() const { return master_; }
    // Scales every sound of the group, those already playing included; same limits as the master volume.
    void setGroupVolume(SoundGroup group, float volume);
    float groupVolume(SoundGroup group) const { return groups_[static_cast<std::size_t>(group)]; }

    // While paused, mix() writes silence and no sound advances.
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }

    // Overwrites out[0 .. frames * channels) with the mix of every playing voice, interleaved, the same mono
    // signal on every channel, each sample clamped to [-1, 1]. Allocates nothing.
    void mix(float* out, int frames, int channels);

private:
    struct Voice {
        std::shared_ptr<const Clip> clip;
        double position = 0.0; // in clip samples
        float volume = 1.0f;
        float pitch = 1.0f;
        std::uint32_t serial = 0;
        SoundGroup group = SoundGroup::Effects;
        bool loop = false;
        bool playing = false;
    };

    std::vector<Voice> voices_;
    std::vector<float> scratch_;
    std::uint32_t nextSerial_ = 1;
    float master_ = 1.0f;
    float groups_[kSoundGroups] = {1.0f, 1.0f};
    bool paused_ = false;
};

} // namespace engine::audio
