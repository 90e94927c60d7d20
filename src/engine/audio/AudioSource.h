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
    void Play();
    int plays() const { return plays_; }

private:
    int plays_ = 0;
};

} // namespace engine::audio
