#pragma once
// A replay: everything that drives one run of the game (the seed, the screen, the settings and records it
// started from, a saved game it continued, and each frame step's time and input), so that playing it back
// gives the same game on any build of the same version. Files are compact (a frame step with the time of
// the one before and no input is one byte) and end with a digest, so a damaged one is told apart from one
// of another version. Reading never trusts the file: every count and length is checked against what is left.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace app {

struct ReplayEvent {
    enum class Kind : std::uint8_t {
        Pointer = 1, // reached the input system (a finger, the mouse, the built-in player)
        AdPointer,   // taken by the advertisement on screen
        BackOut,     // Escape / the back action
        Background,  // the application left
        Foreground,  // ... and came back
        Resize,      // the drawable size changed: `x`, `y`
        Leave,       // the window was closed or a stop signal came: the game saves and the run ends
        AdControl,   // a control of the advertisement (CloseAd): `text`
        Cancel,      // the input system dropped the touch in progress
    };
    Kind kind = Kind::Pointer;
    std::int64_t pointerId = 0;
    std::uint8_t phase = 0; // engine::input::PointerPhase
    bool touch = false;
    float x = 0.f, y = 0.f; // pointer position, or the new size
    std::string text;
};

struct ReplayStep {
    float dt = 0.f;
    std::uint32_t firstEvent = 0, eventCount = 0;
};

struct Replay {
    std::string version; // the build that recorded it (see replayVersion())
    std::uint64_t seed = 1;
    int width = 1280, height = 720;
    bool fastForward = false;
    // A game of the built-in player: its choices are in the input; these only let the playback report it.
    bool autoplay = false;
    std::optional<int> maxWaves;
    float autoplaySkill = 1.f;
    std::string dailyDate;    // the day a daily challenge of the run plays
    std::string settingsJson; // the data folder's settings.json when there was one
    std::vector<std::pair<std::string, std::int32_t>> prefs;
    std::optional<std::string> savedGame; // the save file the run could continue
    // How it went (for keeping the best): the board (difficulty, or the daily challenge's day) of its best
    // game, that game's score and waves.
    std::string board;
    std::int32_t difficulty = 0;
    std::int64_t score = 0;
    std::int32_t waves = 0;
    std::vector<ReplayStep> steps;
    std::vector<ReplayEvent> events;

    std::string encode() const;
    // The replay, or why the bytes are not one this build can play ("made by ... , this is ...").
    static std::variant<Replay, std::string> decode(std::string_view bytes, std::string_view thisVersion);
};

} // namespace app
