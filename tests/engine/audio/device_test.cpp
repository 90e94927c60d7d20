/*
 * Checks the null device, which plays nothing but counts what it was asked to play, and the device
 * that openAudioDevice returns under different SDL drivers. A Driver has to exist before the
 * device is opened, and it is declared first so that the device closes before the variable is
 * removed. Tests that need a real SDL backend skip themselves when another one comes back. Mixing
 * happens in a callback, so they wait for a voice to finish instead of counting on a fixed time.
 */
#include "engine/audio/AudioDevice.h"
#include "engine/audio/Synth.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace engine::audio;

namespace {

// SDL reads the driver from the environment when its audio starts; each test opens and closes it afresh.
struct Driver {
    explicit Driver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }
    ~Driver() { unsetenv("SDL_AUDIODRIVER"); }
};

// Polls every 5 ms and gives up after 5 seconds with false, so a callback that never runs fails
// the test instead of hanging it. The steady clock keeps the limit right even if the system time
// is changed.
bool waitUntilSilent(AudioDevice& device, VoiceHandle voice) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (device.isPlaying(voice)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

TEST(NullAudioDevice, CountsPlaysByName) {
    NullAudioDevice device;
    auto a = std::make_shared<const Clip>(Clip{"a", {0.1f}});
    auto b = std::make_shared<const Clip>(Clip{"b", {0.1f}});
    const VoiceHandle h1 = device.play(a);
    const VoiceHandle h2 = device.play(a, 0.5f, 2.0f);
    device.play(b);
    // A null clip gets an empty handle and is not counted: the total below is 3, from two plays of
    // "a" and one of "b".
    EXPECT_FALSE(device.play(nullptr));
    EXPECT_TRUE(h1);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(device.playCount(), 3);
    EXPECT_EQ(device.playCount("a"), 2);
    EXPECT_EQ(device.playCount("b"), 1);
    EXPECT_EQ(device.playCount("c"), 0);
    // Nothing sounds on this device, so a voice is already over right after its play.
    EXPECT_FALSE(device.isPlaying(h1));
    device.setPaused(true);
    EXPECT_TRUE(device.paused());
    device.setMasterVolume(0.25f);
    EXPECT_FLOAT_EQ(device.masterVolume(), 0.25f);
    EXPECT_EQ(device.backend(), "null");
}

TEST(SdlAudioDevice, FailingToOpenFallsBackToNullWithOneLogLine) {
    Driver driver("no_such_driver");
    // Must be in place before the device is opened, since the fallback writes its line during that
    // call.
    engine::log::Capture capture;
    auto device = openAudioDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->backend(), "null");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.contains("audio:"));
    // Still usable.
    EXPECT_TRUE(device->play(std::make_shared<const Clip>(Clip{"a", {0.1f}})));
}

TEST(SdlAudioDevice, DummyDriverOpensAndPlays) {
    Driver driver("dummy");
    auto device = openAudioDevice(AudioSettings{8, 256});
    if (device->backend() != "sdl") GTEST_SKIP() << "no SDL dummy audio driver here";
    const auto tick = std::make_shared<const Clip>(synth::click("tick", synth::Click{}));
    const auto boom = std::make_shared<const Clip>(synth::thump("boom", synth::Thump{}));
    const VoiceHandle click = device->play(tick, 1.0f, 1.0f);
    ASSERT_TRUE(click);
    // With the click above, eleven plays compete for eight voices, so some arrive while the device
    // may be full; that must do no harm.
    for (int i = 0; i < 10; ++i)
        device->play(i % 2 ? tick : boom, 0.5f, 1.5f); // more than the 8 voices
    device->setMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(device->masterVolume(), 0.5f);
    device->setPaused(true);
    EXPECT_TRUE(device->paused());
    // Lifted before the last play, because the wait below needs the mix to move on.
    device->setPaused(false);
    const VoiceHandle last = device->play(tick, 1.0f, 1.0f);
    EXPECT_TRUE(waitUntilSilent(*device, last)) << "the callback mixes the voices away";
    device->stopAll();
}

TEST(SdlAudioDevice, DiskDriverRecordsTheMix) {
    // The process id keeps test runs going on at the same time from writing to the same file.
    const auto path =
        std::filesystem::temp_directory_path() / ("cannonhold_audio_" + std::to_string(getpid()) + ".raw");
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1); // write as fast as the callback runs
    {
        // The inner block ends the device's life before the file is read, so that what it recorded
        // is complete by then.
        Driver driver("disk");
        auto device = openAudioDevice(AudioSettings{4, 512});
        if (device->backend() != "sdl") {
            unsetenv("SDL_DISKAUDIOFILE");
            GTEST_SKIP() << "no SDL disk audio driver here";
        }
        auto tone = std::make_shared<const Clip>(Clip{"tone", std::vector<float>(2048, 0.5f)});
        // Full volume and unchanged pitch, so the clip's 0.5 samples should arrive as they are,
        // one for one.
        const VoiceHandle v = device->play(tone, 1.0f, 1.0f);
        ASSERT_TRUE(waitUntilSilent(*device, v));
    }
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    float s = 0.0f;
    // Reads the raw recording one float at a time; a tail shorter than a float ends the loop and
    // is not kept.
    while (in.read(reinterpret_cast<char*>(&s), sizeof s))
        samples.push_back(s);
    in.close();
    std::filesystem::remove(path);
    // Silence around the clip is not counted, so its length does not matter. A clip mixed in twice
    // one after the other would give 4096, and a lost stretch fewer than 2048.
    const auto loud =
        std::count_if(samples.begin(), samples.end(), [](float x) { return std::abs(x - 0.5f) < 1e-6f; });
    EXPECT_EQ(loud, 2048) << "every sample of the clip reached the device, once";
}
