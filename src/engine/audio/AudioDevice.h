#pragma once
// Where sounds go: an SDL device mixing in its own thread, or a null device that only counts (headless runs,
// tests, machines without sound). Game code holds an AudioDevice& and never knows which.
//
//   auto device = engine::audio::openAudioDevice();          // SDL, or null after one log line
//   auto clips = engine::audio::buildGameClips();
//   auto boom = clips.find(engine::audio::clips::kExplosion); // resolve once, at scene build
//   device->play(boom, 0.8f, engine::processRandom().range(0.9f, 1.1f));
#include "engine/audio/Clip.h"
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine::audio {

// The player's two volume controls: every sound belongs to one group.
enum class SoundGroup { Effects, Music };

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // Starts a sound; see Mixer::play for the limits of volume and pitch. Null or empty clip: null handle.
    // The volume is scaled by the group's volume.
    VoiceHandle play(std::shared_ptr<const Clip> clip, float volume = 1.0f, float pitch = 1.0f,
                     SoundGroup group = SoundGroup::Effects) {
        return doPlay(std::move(clip), volume * groupVolume(group), pitch);
    }
    // 0..1 (clamped; non-finite values are ignored). Applies to sounds started afterwards.
    void setGroupVolume(SoundGroup group, float volume) {
        if (std::isfinite(volume)) groupVolumes_[static_cast<int>(group)] = std::clamp(volume, 0.f, 1.f);
    }
    float groupVolume(SoundGroup group) const { return groupVolumes_[static_cast<int>(group)]; }
    virtual void stop(VoiceHandle voice) = 0;
    virtual void stopAll() = 0;
    virtual bool isPlaying(VoiceHandle voice) const = 0;

    virtual void setMasterVolume(float volume) = 0;
    virtual float masterVolume() const = 0;

    // Holds every sound where it is (the application is paused); false carries on.
    virtual void setPaused(bool paused) = 0;
    virtual bool paused() const = 0;

    // "sdl" or "null".
    virtual std::string_view backend() const = 0;

protected:
    virtual VoiceHandle doPlay(std::shared_ptr<const Clip> clip, float volume, float pitch) = 0;

private:
    float groupVolumes_[2] = {1.f, 1.f};
};

// Accepts everything and plays nothing; counts the sounds it was asked to play. Its sounds are never
// "playing".
class NullAudioDevice final : public AudioDevice {
public:
    void stop(VoiceHandle) override {}
    void stopAll() override {}
    bool isPlaying(VoiceHandle) const override { return false; }
    void setMasterVolume(float volume) override;
    float masterVolume() const override { return master_; }
    void setPaused(bool paused) override { paused_ = paused; }
    bool paused() const override { return paused_; }
    std::string_view backend() const override { return "null"; }

    // Play calls that were given a playable clip, in all and by clip name.
    int playCount() const { return plays_; }
    int playCount(std::string_view clipName) const;
    // The volume the last playable sound was started with (after its group's volume).
    float lastVolume() const { return lastVolume_; }

protected:
    VoiceHandle doPlay(std::shared_ptr<const Clip> clip, float volume, float pitch) override;

private:
    int plays_ = 0;
    std::uint32_t nextSerial_ = 1;
    std::map<std::string, int, std::less<>> byName_;
    float master_ = 1.0f;
    float lastVolume_ = 0.0f;
    bool paused_ = false;
};

struct AudioSettings {
    int maxVoices = Mixer::kDefaultVoices;
    int bufferFrames = 512; // per callback: about 12 ms at 44.1 kHz
};

// Opens the default SDL output device (SDL picks the driver; SDL_AUDIODRIVER overrides it). When SDL's audio
// cannot start or no device opens, logs one warning and returns a NullAudioDevice instead, so callers never
// handle a failure.
std::unique_ptr<AudioDevice> openAudioDevice(const AudioSettings& settings = {});

} // namespace engine::audio
