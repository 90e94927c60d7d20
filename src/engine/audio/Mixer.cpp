/*
 * Mixes clips into float frames through a fixed array of voice slots. play() fills a slot and
 * stamps it with a fresh serial, and the returned handle pairs both, so stop() and isPlaying() can
 * tell a current sound from one whose slot was taken over. mix() walks the playing voices in
 * chunks, summing them into the mono scratch buffer, then applies the master volume and copies the
 * result to every channel.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::audio {
namespace {
// Bounds scratch_, which is sized once in the constructor; mix() splits longer requests, so 2500
// frames run as 1024, 1024 and 452.
constexpr int kChunkFrames = 1024;
}

// At least one voice must exist, because play() uses slot 0 without checking.
Mixer::Mixer(int maxVoices)
    : voices_(static_cast<std::size_t>(std::clamp(maxVoices, 1, 256))), scratch_(kChunkFrames) {}

VoiceHandle Mixer::play(std::shared_ptr<const Clip> clip, float volume, float pitch, SoundGroup group,
                        bool loop) {
    if (!clip || clip->samples.empty()) return {};
    volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    pitch = std::isfinite(pitch) ? std::clamp(pitch, kMinPitch, kMaxPitch) : 1.0f;

    // A free slot, else the sound that started first.
    std::size_t slot = 0;
    // While no free slot has turned up, slot tracks the lowest serial seen so far.
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        if (!voices_[i].playing) {
            slot = i;
            break;
        }
        if (voices_[i].serial < voices_[slot].serial) slot = i;
    }

    Voice& v = voices_[slot];
    v.clip = std::move(clip);
    v.position = 0.0;
    v.volume = volume;
    v.pitch = pitch;
    v.group = group;
    v.loop = loop;
    v.serial = nextSerial_++;
    if (nextSerial_ == 0) nextSerial_ = 1; // zero is the null handle
    v.playing = true;
    return VoiceHandle{static_cast<std::uint32_t>(slot), v.serial};
}

void Mixer::stop(VoiceHandle voice) {
    if (!voice || voice.slot >= voices_.size()) return;
    Voice& v = voices_[voice.slot];
    // A slot reused since then carries a newer serial, so an old handle can't cut off its
    // successor.
    if (v.serial != voice.serial) return;
    v.playing = false;
    v.clip.reset();
}

void Mixer::stopAll() {
    for (Voice& v : voices_) {
        v.playing = false;
        v.clip.reset();
    }
}

bool Mixer::isPlaying(VoiceHandle voice) const {
    if (!voice || voice.slot >= voices_.size()) return false;
    const Voice& v = voices_[voice.slot];
    // The serial alone isn't enough: a finished voice keeps it until the slot is reused.
    return v.playing && v.serial == voice.serial;
}

int Mixer::playingCount() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.playing; }));
}

void Mixer::setMasterVolume(float volume) {
    if (std::isfinite(volume)) master_ = std::clamp(volume, 0.0f, 1.0f);
}

void Mixer::setGroupVolume(SoundGroup group, float volume) {
    if (std::isfinite(volume)) groups_[static_cast<std::size_t>(group)] = std::clamp(volume, 0.0f, 1.0f);
}

void Mixer::mix(float* out, int frames, int channels) {
    if (!out || frames <= 0 || channels <= 0) return;
    // Cleared before the pause check, so a paused mixer still hands back silence and not old
    // buffer contents.
    std::memset(out, 0,
                sizeof(float) * static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    if (paused_) return;

    for (int done = 0; done < frames; done += kChunkFrames) {
        const int n = std::min(kChunkFrames, frames - done);
        std::fill_n(scratch_.begin(), n, 0.0f);
        for (Voice& v : voices_) {
            if (!v.playing) continue;
            const std::vector<float>& s = v.clip->samples;
            const std::size_t size = s.size();
            // The group volume is read here and not stored by play(), which lets a change reach
            // sounds already playing.
            const float gain = v.volume * groups_[static_cast<std::size_t>(v.group)];
            for (int i = 0; i < n; ++i) {
                // Wrapping keeps the fraction, so the loop stays in step: with 100 samples,
                // position 100.5 becomes 0.5. The size can't be zero, since play() refuses empty
                // clips.
                if (v.loop && v.position >= static_cast<double>(size))
                    v.position = std::fmod(v.position, static_cast<double>(size));
                const auto index = static_cast<std::size_t>(v.position);
                if (index >= size) {
                    v.playing = false;
                    break;
                }
                // Linear interpolation between neighbours; past the last sample the sound is silent.
                const float frac = static_cast<float>(v.position - static_cast<double>(index));
                const float a = s[index];
                const float b = index + 1 < size ? s[index + 1] : 0.0f;
                scratch_[static_cast<std::size_t>(i)] += (a + (b - a) * frac) * gain;
                v.position += v.pitch;
            }
            // Ends a sound that ran out exactly at the chunk's end, so it doesn't count as playing
            // until the next mix.
            if (!v.loop && static_cast<std::size_t>(v.position) >= size) v.playing = false;
        }
        float* dst = out + static_cast<std::size_t>(done) * static_cast<std::size_t>(channels);
        for (int i = 0; i < n; ++i) {
            // Clamped only after summing: voices at 0.8 and 0.7 add up to 1.5 and come out as 1.
            const float sample = std::clamp(scratch_[static_cast<std::size_t>(i)] * master_, -1.0f, 1.0f);
            for (int c = 0; c < channels; ++c)
                *dst++ = sample;
        }
    }
}

} // namespace engine::audio
