/*
 * Turns a board or achievement name into the game service's identifier, looked up in the settings,
 * with the name itself as the fallback. For leaderboards the difficulty is settled first, and the
 * day is appended last when a daily challenge is set.
 */
#include "game/flow/GameServiceIds.h"

#include "engine/platform/SettingKeys.h"

namespace COM::HALVORIN::QV {

namespace keys = engine::platform::setting_keys;

std::string LeaderboardId(const engine::platform::Settings* s, LeaderboardNames name) {
    const std::string n(nameOf(name));
    return s ? s->text(keys::leaderboard(n), n) : n;
}

namespace {
std::string boardOfDifficulty(const engine::platform::Settings* s, LeaderboardNames name, GAME_DIFFICULTY d) {
    if (d == GAME_DIFFICULTY::NORMAL) return LeaderboardId(s, name);
    const std::string own = LeaderboardNameFor(name, d);
    // The fallback starts from the plain board's identifier, which may itself be configured: if
    // that is "abc", HARD gives "abc-hard".
    const std::string fallback =
        LeaderboardId(s, name) + (d == GAME_DIFFICULTY::RELAXED ? "-relaxed" : "-hard");
    return s ? s->text(keys::leaderboard(own), fallback) : fallback;
}
} // namespace

std::string LeaderboardId(const engine::platform::Settings* s, LeaderboardNames name, GAME_DIFFICULTY d) {
    // A daily challenge has a board of its own each day.
    const std::string& day = DailyChallengeDate();
    return day.empty() ? boardOfDifficulty(s, name, d) : boardOfDifficulty(s, name, d) + "-daily-" + day;
}

std::string AchievementId(const engine::platform::Settings* s, AchievementNames name) {
    const std::string n(nameOf(name));
    return s ? s->text(keys::achievement(n), n) : n;
}

} // namespace COM::HALVORIN::QV
