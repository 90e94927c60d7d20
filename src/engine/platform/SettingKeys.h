/*
 * Holds the setting names as compile-time constants, and builds at run time those that end in a
 * leaderboard or achievement name. The keys are flat: the dots are part of the name, and Settings
 * matches it whole against a top-level JSON entry, not against nested objects.
 */
#pragma once
// Names of the settings the engine's services read; docs/settings.md lists them with their meaning.
#include <string>
#include <string_view>

namespace engine::platform::setting_keys {

inline constexpr std::string_view kAdsAppId = "ads.app_id";
inline constexpr std::string_view kAdsBannerUnitId = "ads.banner.unit_id";
inline constexpr std::string_view kAdsInterstitialUnitId = "ads.interstitial.unit_id";
inline constexpr std::string_view kAdsRewardedUnitId = "ads.rewarded.unit_id";
inline constexpr std::string_view kAdsTestDeviceId = "ads.test_device_id";
inline constexpr std::string_view kAdsBannerFill = "ads.banner.fill";
inline constexpr std::string_view kAdsInterstitialFill = "ads.interstitial.fill";
inline constexpr std::string_view kAdsRewardedFill = "ads.rewarded.fill";

inline constexpr std::string_view kGameServiceSignInFail = "gameservice.signin.fail";
// Both prefixes end in a dot because the helpers below append the name directly.
inline constexpr std::string_view kLeaderboardPrefix = "gameservice.leaderboard.";
inline constexpr std::string_view kAchievementPrefix = "gameservice.achievement.";

inline constexpr std::string_view kStoreHost = "store.host";
inline constexpr std::string_view kStoreDeveloperId = "store.developer_id";

// "gameservice.leaderboard.<name>", e.g. leaderboard("HighScore").
inline std::string leaderboard(std::string_view name) {
    // Returns an owned string; a string_view of the temporary must not outlive the expression that
    // made it.
    return std::string(kLeaderboardPrefix) + std::string(name);
}
// "gameservice.achievement.<name>", e.g. achievement("DareToStart").
inline std::string achievement(std::string_view name) {
    return std::string(kAchievementPrefix) + std::string(name);
}

} // namespace engine::platform::setting_keys
