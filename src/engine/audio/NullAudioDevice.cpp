/*
 * Stands in for real output by counting playable clips, in total and by name, and by keeping
 * clamped volume settings.
 */
#include "engine/audio/AudioDevice.h"

#include <algorithm>
#include <cmath>

namespace engine::audio {

VoiceHandle NullAudioDevice::doPlay(std::shared_ptr<const Clip> clip, float volume, float, SoundGroup group,
                                    bool) {
    if (!clip || clip->samples.empty()) return {};
    ++plays_;
    // Fixed at the time of the call; the master volume is not included.
    lastVolume_ = volume * groups_[static_cast<std::size_t>(group)];
    // Only the first play of a name allocates.
    auto it = byName_.find(clip->name);
    if (it == byName_.end()) it = byName_.emplace(clip->name, 0).first;
    ++it->second;
    const VoiceHandle handle{0, nextSerial_++};
    // Serial 0 means a null handle, so the counter skips it after wrapping.
    if (nextSerial_ == 0) nextSerial_ = 1;
    return handle;
}

int NullAudioDevice::playCount(std::string_view clipName) const {
    const auto it = byName_.find(clipName);
    return it == byName_.end() ? 0 : it->second;
}

void NullAudioDevice::setGroupVolume(SoundGroup group, float volume) {
    // Clamping would let NaN through, so non-finite values leave the setting unchanged.
    if (std::isfinite(volume)) groups_[static_cast<std::size_t>(group)] = std::clamp(volume, 0.0f, 1.0f);
}

void NullAudioDevice::setMasterVolume(float volume) {
    if (std::isfinite(volume)) master_ = std::clamp(volume, 0.0f, 1.0f);
}

} // namespace engine::audio
