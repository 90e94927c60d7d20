#pragma once
// Where sounds go: an SDL device mixing in its own thread, or a null device that only counts (headless runs,
// tests, machines without sound). Game code holds an AudioDevice& and never knows which.
//
//   auto device = engine::audio::openAudioDevice();          // SDL, or null after one log line
//   auto clips = engine::audio::buildGameClips();
//   auto boom = clips.find(engine::audio::clips::kExplosion); // resolve once, at scene build
//   device->play(boom, 0.8f, engine::effectsRandom().range(0.9f, 1.1f));
#include "engine/audio/Clip.h"
#include "engine/audio/Mixer.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine::audio {

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // Starts a sound; see Mixer::play for the limits of volume and pitch. Null or empty clip: null handle.
    VoiceHandle play(std::shared_ptr<const Clip> clip, float volume = 1.0f, float pitch = 1.0f,
                     SoundGroup group = SoundGroup::Effects, bool loop = false) {
        return doPlay(std::move(clip), volume, pitch, group, loop);
    }
    virtual void stop(VoiceHandle voice) = 0;
    virtual void stopAll() = 0;
    virtual bool isPlaying(VoiceHandle voice) const = 0;

    virtual void setMasterVolume(float volume) = 0;
    virtual float masterVolume() const = 0;
    // Live: sounds of the group already playing follow at once.
    virtual void setGroupVolume(SoundGroup group, float volume) = 0;
    virtual float groupVolume(SoundGroup group) const = 0;

    // Holds every sound where it is (the application is paused); false carries on.
    virtual void setPaused(bool paused) = 0;
    virtual bool paused() const = 0;

    // "sdl" or "null".
    virtual std::string_view backend() const = 0;

protected:
    virtual VoiceHandle doPlay(std::shared_ptr<const Clip> clip, float volume, float pitch, SoundGroup group,
                               bool loop) = 0;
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
    void setGroupVolume(SoundGroup group, float volume) override;
    float groupVolume(SoundGroup group) const override { return groups_[static_cast<std::size_t>(group)]; }
    void setPaused(bool paused) override { paused_ = paused; }
    bool paused() const override { return paused_; }
    std::string_view backend() const override { return "null"; }

    // Play calls that were given a playable clip, in all and by clip name.
    int playCount() const { return plays_; }
    int playCount(std::string_view clipName) const;
    // The last playable sound: the volume it would be heard at (its own times its group's).
    float lastVolume() const { return lastVolume_; }

protected:
    VoiceHandle doPlay(std::shared_ptr<const Clip> clip, float volume, float pitch, SoundGroup group,
                       bool loop) override;

private:
    int plays_ = 0;
    std::uint32_t nextSerial_ = 1;
    std::map<std::string, int, std::less<>> byName_;
    float master_ = 1.0f;
    float groups_[kSoundGroups] = {1.0f, 1.0f};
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
