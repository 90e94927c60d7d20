/*
 * Plays the audio source on its own object, or does nothing without one.
 */
#include "game/presentation/BackgroundMusic.h"

#include "engine/audio/AudioSource.h"

namespace COM::HALVORIN::QV {

void BackgroundMusic::start() {
    if (auto* source = gameObject()->getComponent<engine::audio::AudioSource>()) source->Play();
}

} // namespace COM::HALVORIN::QV
