#pragma once
// The arithmetic and texts of the upgrade tables, apart from the controller so tests can reach them directly.
#include "game/records/Records.h"

#include <optional>
#include <string>

namespace COM::HALVORIN::QV {

// The next step's price in "N0", or "MAX" for a complete table.
std::string UpgradeCostText(const UPGRADE_INFO& table);
// A reload time in "N1" followed by "s" (2 -> "2.0s").
std::string FireRateText(float seconds);
// The next step exists and the gold, as a float, is at least its price.
bool CanAfford(const UPGRADE_INFO& table, int gold);
// Pays the next step (gold - cost in float, truncated) and removes it from both lists; returns the step's
// value, or none when the table is complete or the gold is short (nothing changes then).
std::optional<float> BuyStep(UPGRADE_INFO& table, int& gold);

} // namespace COM::HALVORIN::QV
