#pragma once
// The player's own settings (volumes, picture, frame cap, interface scale, aiming helps, difficulty), kept as
// integers in the key-value store under the keys below; docs/settings.md lists them. Also the difficulty
// rules: the monster factors and the record keys of each difficulty.
#include "engine/render/Renderer.h"
#include "game/records/Records.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::platform {
class KeyValueStore;
}

namespace COM::HALVORIN::QV {

enum class GAME_DIFFICULTY : std::int32_t { RELAXED = 0, NORMAL = 1, HARD = 2 };
enum class GRAPHICS_QUALITY : std::int32_t { LOW = 0, MEDIUM = 1, HIGH = 2 };

namespace player_keys {
inline constexpr std::string_view kMusicVolume = "music_volume";     // percent, 0..100
inline constexpr std::string_view kEffectsVolume = "effects_volume"; // percent, 0..100
inline constexpr std::string_view kGraphicsQuality = "graphics_quality";
inline constexpr std::string_view kFrameCap = "frame_cap";               // 30, 60, or 0 for uncapped
inline constexpr std::string_view kInterfaceScale = "ui_scale";          // percent, 75..150
inline constexpr std::string_view kAimAid = "aim_aid";                   // 1 on, 0 off
inline constexpr std::string_view kFingerOffset = "finger_offset";       // 1 on, 0 off
inline constexpr std::string_view kDifficulty = "difficulty";            // the home screen's choice
inline constexpr std::string_view kSavedDifficulty = "saved_difficulty"; // the difficulty of game.saved
} // namespace player_keys

struct PLAYER_SETTINGS {
    static constexpr int kMinScale = 75, kMaxScale = 150, kScaleStep = 5, kVolumeStep = 10;

    int musicVolume = 100;
    int effectsVolume = 100;
    GRAPHICS_QUALITY quality = GRAPHICS_QUALITY::HIGH;
    int frameCap = 30;
    int interfaceScale = 100;
    bool aimAid = true;
    bool fingerOffset = true;
    GAME_DIFFICULTY difficulty = GAME_DIFFICULTY::NORMAL;

    // Keys never written keep their defaults; stored values out of range are brought into it.
    static PLAYER_SETTINGS Load(const engine::platform::KeyValueStore* store);
    // Writes every key that is missing (so readers that only know "0 when never written" see the defaults
    // too). Only where the key has no value: a file the store reads later keeps its settings.
    void StoreDefaults(engine::platform::KeyValueStore* store) const;
    // Writes the keys whose value differs from `before`: the player's choices of this run.
    void StoreChanges(engine::platform::KeyValueStore* store, const PLAYER_SETTINGS& before) const;
    // Every value into its range: volumes 0..100, scale 75..150, frame cap one of 30 / 60 / 0.
    void Clamp();
    bool operator==(const PLAYER_SETTINGS&) const = default;
};

// The frame cap's next step: 30 -> 60 -> uncapped -> 30.
int NextFrameCap(int cap);
// The engine's frame-rate target for a cap (-1: as fast as possible).
int TargetFrameRateFor(int cap);

// What each graphics quality turns on. High is the full picture; the scenery detail is the triangle budget
// (2: all the trees and rocks, 1: half of them, 0: none).
struct QUALITY_LEVEL {
    engine::render::ShadowQuality shadows;
    bool glow;
    bool blur;
    int sceneryDetail;
};
QUALITY_LEVEL QualityLevel(GRAPHICS_QUALITY q);

std::string_view DifficultyName(GAME_DIFFICULTY d); // "RELAXED", "NORMAL", "HARD"
// A stored number as a difficulty; anything unknown is Normal.
GAME_DIFFICULTY DifficultyFromNumber(std::int32_t n);
// Monster walk times (a larger walk time is a slower monster) and the damage of each attack on the base, on
// top of the normal numbers.
float DifficultyWalkTimeFactor(GAME_DIFFICULTY d);
float DifficultyDamageFactor(GAME_DIFFICULTY d);
// Monster hit points: a fifth more on hard and a fifth less on relaxed, in whole points rounded down, so 1 to
// 4 stay, 5 becomes 6 or 4, 10 becomes 12 or 8.
float DifficultyHp(float hp, GAME_DIFFICULTY d);
void ApplyDifficulty(INFO& info, GAME_DIFFICULTY d);
// The store key of a record for a difficulty: Normal keeps the plain names; the per-game records
// (high score, games without one, best kills, best waves) of the others get "_RELAXED" / "_HARD".
// Every other key is returned unchanged.
std::string RecordKey(PLAYER_PREFS_KEYS key, GAME_DIFFICULTY d);
// The day of the daily challenge being played ("2027-01-04", UTC), empty in other games: the day's game has
// records and leaderboards of its own (the per-difficulty records and boards, with the day appended).
std::string& DailyChallengeDate();
// "HighScore" for Normal, "HighScoreRelaxed" / "HighScoreHard" for the others.
std::string LeaderboardNameFor(LeaderboardNames board, GAME_DIFFICULTY d);

} // namespace COM::HALVORIN::QV
