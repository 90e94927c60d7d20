#pragma once
// The game's sound catalogue: which clips it plays, by name, and the generator settings that make each one.
// The engine's audio module only knows how to synthesise and play clips; what they are is the game's.
#include "engine/audio/Synth.h"

#include <string_view>

namespace scene {

// Names of the clips in buildGameClips().
namespace clips {
inline constexpr std::string_view kCannonFire = "cannon_fire";       // a projectile's launch
inline constexpr std::string_view kExplosion = "explosion";          // a projectile's impact
inline constexpr std::string_view kDebris = "debris";                // fragments of a sliced object
inline constexpr std::string_view kBaseHit = "base_hit";             // the base takes damage
inline constexpr std::string_view kCoin = "coin";                    // gold collected
inline constexpr std::string_view kChest = "chest";                  // a chest opens
inline constexpr std::string_view kLaugh = "laugh";                  // monsters laugh at game over
inline constexpr std::string_view kUiClick = "ui_click";             // an interface control
inline constexpr std::string_view kMusic = "music";                  // the background music loop
inline constexpr std::string_view kMonsterHitPrefix = "monster_hit"; // monster_hit_0 .. monster_hit_4
inline constexpr int kMonsterHitVariants = 5;
} // namespace clips

// Every clip the game uses, synthesised now (a few milliseconds).
engine::audio::ClipLibrary buildGameClips();

} // namespace scene
