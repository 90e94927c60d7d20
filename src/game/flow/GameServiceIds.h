#pragma once
// The game service's own identifiers for the leaderboards and achievements come from the settings.
#include "engine/platform/Settings.h"
#include "game/flow/PlayerSettings.h"
#include "game/records/EnumNames.h"
#include "game/records/Records.h"

#include <string>

namespace COM::HALVORIN::QV {

std::string LeaderboardId(const engine::platform::Settings* settings, LeaderboardNames name);
// The leaderboard of a difficulty: Normal's is the plain one; the others have their own settings
// ("gameservice.leaderboard.HighScoreHard", ...), or the plain identifier with "-relaxed" / "-hard".
std::string LeaderboardId(const engine::platform::Settings* settings, LeaderboardNames name,
                          GAME_DIFFICULTY d);
std::string AchievementId(const engine::platform::Settings* settings, AchievementNames name);

} // namespace COM::HALVORIN::QV
