#pragma once
// Names of the enumeration values, exactly as declared. They serve as persistent keys ("HI_SCORE"), in the
// JSON state dump and in log lines.
#include "game/records/Records.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace COM::HALVORIN::QV {

// The value's name, or an empty text for a number outside the enumeration's table.
std::string_view nameOf(CLASSES v);
std::string_view nameOf(STATES v);
std::string_view nameOf(FORMATION_TYPES v);
std::string_view nameOf(DIRECTION v);
std::string_view nameOf(UPGRADE_TYPES v);
std::string_view nameOf(GAME_STATES v);
std::string_view nameOf(PLAYER_PREFS_KEYS v);
std::string_view nameOf(MONSTER_TYPES v);
std::string_view nameOf(EXPLODE_TYPES v);
std::string_view nameOf(AchievementNames v);
std::string_view nameOf(LeaderboardNames v);

// The value's name, or its decimal number when it is outside the table (so a dump never loses it).
template <class E>
requires std::is_enum_v<E> && requires(E e) {
    nameOf(e);
}
std::string toString(E v) {
    const std::string_view n = nameOf(v);
    if (!n.empty()) return std::string(n);
    return std::to_string(static_cast<std::underlying_type_t<E>>(v));
}

// Key of a value in the key-value store: its name ("HI_SCORE"); empty for a number outside the table.
inline std::string_view PrefsKey(PLAYER_PREFS_KEYS k) {
    return nameOf(k);
}

// The one store key that has no PLAYER_PREFS_KEYS value: the semi-transparent interface switch.
inline constexpr std::string_view SEMI_UI_KEY = "SEMI_UI";

} // namespace COM::HALVORIN::QV
