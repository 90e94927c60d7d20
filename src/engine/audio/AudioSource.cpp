#include "engine/audio/AudioSource.h"

#include "engine/core/Engine.h"

namespace engine::audio {

void AudioSource::Play() {
    ++plays_;
    AudioDevice* device = gameObject() ? engine().service<AudioDevice>() : nullptr;
    if (!device || !clip) return;
    float p = pitch;
    // The jitter draws from the sound's own sequence, never from the game's random source.
    if (pitchJitter > 0.f)
        p *= 1.f + pitchJitter * (static_cast<float>((plays_ * 2654435761u) % 1000u) / 500.f - 1.f);
    voice_ = device->play(clip, volume, p, group, loop);
}

void AudioSource::Stop() {
    AudioDevice* device = gameObject() ? engine().service<AudioDevice>() : nullptr;
    if (device && voice_) device->stop(voice_);
    voice_ = {};
}

void AudioSource::onDestroy() {
    if (loop) Stop();
}

} // namespace engine::audio
