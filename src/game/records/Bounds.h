#pragma once
// The ranges a monster's stats record may take when it comes from outside the program (a save file or a wave
// table). Each bound sits far beyond anything the game produces itself (base stats of 1 to 5 gold and score,
// walk times of 15 to 70 s, attack ranges of 2.5 to 20, hit points and damage growing with the wave), yet
// keeps every sum, coin count and timer a record feeds within reach.
#include "game/records/Records.h"

#include <string>

namespace COM::HALVORIN::QV {

struct InfoBounds {
    static constexpr float kMaxHP = 1e7f;
    static constexpr std::int32_t kMaxBaseGold = 1000;
    static constexpr std::int32_t kMaxBaseScore = 1000;
    static constexpr float kMaxDamage = 1e6f;
    static constexpr float kMaxSpeed = 3600.f; // walk time in seconds; 0 means the walk is over
    static constexpr float kMaxAttackRange = 200.f;
};

// Clamps every field of `info` into its range (a NaN becomes the lower bound). Returns a description of the
// first field changed, e.g. "damage -5 -> 0", or an empty text when the record was already in range.
std::string ClampInfo(INFO& info);

// `v` within [lo, hi]; NaN gives lo. Appends "name v -> result" to `changed` when the value moved and
// `changed` is still empty.
float ClampField(float v, float lo, float hi, const char* name, std::string& changed);
std::int32_t ClampField(std::int32_t v, std::int32_t lo, std::int32_t hi, const char* name,
                        std::string& changed);

} // namespace COM::HALVORIN::QV
