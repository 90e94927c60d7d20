#pragma once
// The online game service as the game sees it: sign-in, leaderboard scores, achievements and a leaderboards
// screen. Identifiers are the service's own strings (the game maps its names to them through settings).
// Every completion runs from a later update(), never inside the call that asked for it; the caller guards
// its own lifetime (e.g. with an engine::Ref) when it may be destroyed before the next frame.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::services {

struct ScoreEntry {
    std::int64_t score = 0;
    std::chrono::system_clock::time_point date; // when it was submitted (second precision)
};

struct LeaderboardSummary {
    std::string leaderboardId;
    std::vector<ScoreEntry> best; // highest first; equal scores: earliest first
};

class GameService {
public:
    virtual ~GameService() = default;

    virtual bool isSignedIn() const = 0;
    virtual void signIn(std::function<void(bool success)> done) = 0;
    // Fails (false) when not signed in at the time the request is handled.
    virtual void submitScore(std::string leaderboardId, std::int64_t score,
                             std::function<void(bool success)> done) = 0;
    // Fails with a message when not signed in; unlocking an unlocked achievement succeeds again.
    virtual void unlockAchievement(std::string achievementId,
                                   std::function<void(bool success, const std::string& message)> done) = 0;

    // The service's leaderboards screen; only opens while signed in.
    virtual void showLeaderboards() = 0;

    // Delivers due completions; call once per frame on the main thread with unscaled frame time.
    virtual void update(float dt) = 0;
};

} // namespace engine::services
