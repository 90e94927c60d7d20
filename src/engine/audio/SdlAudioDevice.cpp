// The SDL backend: one output device whose callback mixes our voices; the main thread changes them under the
// device lock, which SDL also holds around every callback.
#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"

#include <SDL.h>

#include <algorithm>

namespace engine::audio {
namespace {

// Owns the mixer and the SDL device together. Public calls take the lock themselves; callback()
// must not, as it already runs under it.
class SdlAudioDevice final : public AudioDevice {
public:
    explicit SdlAudioDevice(int maxVoices) : mixer_(maxVoices) {}
    ~SdlAudioDevice() override {
        // Closing comes first because mixer_ is destroyed after this body, and no callback may
        // still be using it. The id is zero when open() failed, leaving only the subsystem to
        // quit.
        if (device_ != 0) SDL_CloseAudioDevice(device_); // waits for a callback in progress
        // Balances the SDL_InitSubSystem call made in openAudioDevice() before this object was
        // created.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // SDL holds a raw pointer to this object as callback data, so it must stay at one address.
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    // False (with SDL's error set) when no device opens; the subsystem is already started by the caller.
    bool open(int bufferFrames) {
        SDL_AudioSpec want{};
        want.freq = kSampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        // Clamping before the cast keeps the value within 16 bits: a request for 100000 becomes
        // 8192 and doesn't wrap.
        want.samples = static_cast<Uint16>(std::clamp(bufferFrames, 64, 8192));
        want.callback = &SdlAudioDevice::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No allowed changes: SDL converts to whatever the hardware wants, so the mixer always sees this
        // format.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) return false;
        // Stored while the device is still paused, as SDL opens it; the callback reads channels_
        // as soon as the next call starts playback.
        channels_ = have.channels;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void stop(VoiceHandle voice) override {
        Lock lock(device_);
        mixer_.stop(voice);
    }
    void stopAll() override {
        Lock lock(device_);
        mixer_.stopAll();
    }
    bool isPlaying(VoiceHandle voice) const override {
        Lock lock(device_);
        // The result is read before the lock's destructor runs, so the answer is consistent with
        // one moment between callbacks.
        return mixer_.isPlaying(voice);
    }
    void setMasterVolume(float volume) override {
        Lock lock(device_);
        mixer_.setMasterVolume(volume);
    }
    float masterVolume() const override {
        Lock lock(device_);
        return mixer_.masterVolume();
    }
    void setGroupVolume(SoundGroup group, float volume) override {
        Lock lock(device_);
        mixer_.setGroupVolume(group, volume);
    }
    float groupVolume(SoundGroup group) const override {
        Lock lock(device_);
        return mixer_.groupVolume(group);
    }
    void setPaused(bool paused) override {
        Lock lock(device_);
        mixer_.setPaused(paused);
    }
    bool paused() const override {
        Lock lock(device_);
        return mixer_.paused();
    }
    std::string_view backend() const override { return "sdl"; }

protected:
    VoiceHandle doPlay(std::shared_ptr<const Clip> clip, float volume, float pitch, SoundGroup group,
                       bool loop) override {
        // The whole voice is filled in under the lock, so a callback never mixes a half-written
        // slot.
        Lock lock(device_);
        return mixer_.play(std::move(clip), volume, pitch, group, loop);
    }

private:
    // Holds the device lock for a scope and releases it on every way out, early returns included.
    struct Lock {
        SDL_AudioDeviceID id;
        explicit Lock(SDL_AudioDeviceID device) : id(device) { SDL_LockAudioDevice(id); }
        ~Lock() { SDL_UnlockAudioDevice(id); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    };

    // Static because SDL takes a plain function pointer; the user pointer leads back to the
    // object.
    static void SDLCALL callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlAudioDevice*>(user);
        const int channels = std::max(1, self->channels_);
        // SDL counts bytes, the mixer counts frames: 4096 bytes of mono float are 1024 frames.
        const int frames = bytes / static_cast<int>(sizeof(float) * static_cast<std::size_t>(channels));
        self->mixer_.mix(reinterpret_cast<float*>(stream), frames, channels);
    }

    Mixer mixer_;
    SDL_AudioDeviceID device_ = 0;
    int channels_ = 1;
};

} // namespace

// Yields a usable device on every path: when SDL fails, the caller gets the silent one and a
// warning is logged.
std::unique_ptr<AudioDevice> openAudioDevice(const AudioSettings& settings) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::warn("audio: cannot start SDL audio ({}); continuing without sound", SDL_GetError());
        return std::make_unique<NullAudioDevice>();
    }
    // Created only after the subsystem has started, since its destructor quits that subsystem.
    auto device = std::make_unique<SdlAudioDevice>(settings.maxVoices);
    if (!device->open(settings.bufferFrames)) {
        log::warn("audio: cannot open an output device ({}); continuing without sound", SDL_GetError());
        return std::make_unique<NullAudioDevice>(); // the destructor above quits the subsystem again
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    log::debug("audio: SDL output on driver {}", driver ? driver : "?");
    return device;
}

} // namespace engine::audio
