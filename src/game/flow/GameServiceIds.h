#pragma once
// The game service's own identifiers for the leaderboards and achievements come from the settings.
#include "engine/platform/Settings.h"
#include "game/records/EnumNames.h"
#include "game/records/Records.h"

#include <string>

namespace COM::HALVORIN::QV {

std::string LeaderboardId(const engine::platform::Settings* settings, LeaderboardNames name);
std::string AchievementId(const engine::platform::Settings* settings, AchievementNames name);

} // namespace COM::HALVORIN::QV
