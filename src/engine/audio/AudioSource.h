#pragma once
// An object's audio source: plays its clip on the engine's audio device (a service).
#include "engine/audio/AudioDevice.h"
#include "engine/core/GameObject.h"

#include <memory>

namespace engine::audio {

class AudioSource : public Cloneable<AudioSource, Behaviour> {
public:
    std::shared_ptr<const Clip> clip;
    float volume = 1.f;
    float pitch = 1.f;
    // Pitch drawn around `pitch` by up to this fraction at each play, so repeated sounds don't drone.
    float pitchJitter = 0.f;
    SoundGroup group = SoundGroup::Effects;
    // A looping source plays until stopped; it stops with its object.
    bool loop = false;
    void Play();
    void Stop();
    int plays() const { return plays_; }
    void onDestroy() override;

private:
    int plays_ = 0;
    VoiceHandle voice_;
};

} // namespace engine::audio
