#pragma once
// The arithmetic of explosions and rewards, apart from the controller so tests can reach it directly.
#include "game/records/Records.h"

#include <glm/vec3.hpp>

namespace COM::HALVORIN::QV {

struct KillReward {
    int score = 0;
    int gold = 0; // never below 1
};

// Far kills pay more: distance / divisor + 1.
float DistanceFactor(float distanceToCannon, float divisor);
// Score and gold of a kill, each truncated; a kill always pays at least 1 gold.
KillReward RewardFor(float factor, const INFO& info);
// Inside the blast: horizontal distance at most the radius (heights ignored, the boundary included).
bool WithinBlast(glm::vec3 impact, glm::vec3 monster, float radius);
// Chest gold is multiplied by the tens of waves begun, at least 1.
int ChestGoldMultiplier(int waveCount);
// Hit points a chest repairs for a draw q of 0..99: 1 (61 %), 2 (25 %) or 3 (14 %).
int ChestHpBonus(int q);

} // namespace COM::HALVORIN::QV
