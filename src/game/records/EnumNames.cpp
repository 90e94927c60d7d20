/*
 * Turns enumeration numbers into text through one table per enumeration and one shared,
 * bounds-checked lookup. The nameOf overloads differ only in the table they pass, so the
 * argument's type alone picks the names. No compile-time check ties a table to its enumeration, so
 * order and length have to be kept in step with Records.h by hand.
 */
#include "game/records/EnumNames.h"

#include <array>
#include <cstdint>

namespace COM::HALVORIN::QV {
namespace {

// Every table is numbered 0..N-1, so a value's number is its index.
template <class E, std::size_t N> std::string_view lookup(E v, const std::array<std::string_view, N>& names) {
    // Widening to a signed 64-bit number keeps a negative value negative, so the range test
    // catches it instead of letting it wrap to a huge index. For CLASSES, 3 gives "KING", while 5
    // and -1 give an empty text.
    const auto i = static_cast<std::int64_t>(static_cast<std::underlying_type_t<E>>(v));
    if (i < 0 || i >= static_cast<std::int64_t>(N)) return {};
    return names[static_cast<std::size_t>(i)];
}

// The spelling WARRIROR is the enumerator's own, and the text has to match it. When adding a name,
// raise the array size too: too many texts fail to compile, but too few leave empty names at the
// end.
constexpr std::array<std::string_view, 5> kClasses{"GRUNT", "WARRIROR", "ARCHER", "KING", "DRAGON"};
constexpr std::array<std::string_view, 6> kStates{"NONE", "FIRE", "SLOW", "POISON", "FREEZE", "PUSH_BACK"};
constexpr std::array<std::string_view, 9> kFormations{"ROW",       "COL",           "SQUARE",
                                                      "TRIANGLE",  "HIGH_HP_FIRST", "HIGH_HP_SOURROUND",
                                                      "FAST_ZERG", "ALL_STRONG",    "ALL_FLY"};
constexpr std::array<std::string_view, 5> kDirections{"UP", "LEFT", "RIGHT", "DOWN", "RANDOM"};
constexpr std::array<std::string_view, 3> kUpgradeTypes{"DAMAGE", "FIRE_RATE", "EXPLOSION_RADIUS"};
constexpr std::array<std::string_view, 5> kGameStates{"INTRO", "STARTING", "STARTED", "GAME_OVER", "PAUSED"};
// These texts are the store keys handed out by PrefsKey, so respelling one would leave values
// saved under the old key unread.
constexpr std::array<std::string_view, 8> kPrefsKeys{"HI_SCORE",   "GAMES_NO_HIGH_SCORE", "BEST_KILLED",
                                                     "BEST_WAVES", "FIRST_RUN",           "GAMES_COUNT",
                                                     "ADS_COUNT",  "TOTAL_KILLED_COUNT"};
// The plain names take 0 to 5 and the suffixed ones 6 to 10, so MONSTER_01 and MONSTER_01_GRUNT
// are different values.
constexpr std::array<std::string_view, 11> kMonsterTypes{
    "MONSTER_01",        "MONSTER_02",      "MONSTER_03",       "MONSTER_04",
    "MONSTER_05",        "MONSTER_06",      "MONSTER_01_GRUNT", "MONSTER_02_WARRIOR",
    "MONSTER_03_ARCHER", "MONSTER_04_MAGE", "MONSTER_05_KING"};
constexpr std::array<std::string_view, 2> kExplodeTypes{"EXPLODE_USING_RANDOM_POINTS", "SLICE_USING_PLANE"};
// The levels jump from 50 to 80 and then 100, so an index cannot be computed from a level:
// ReachedLevel80 is 6.
constexpr std::array<std::string_view, 14> kAchievements{
    "DareToStart",      "ReachedLevel10",    "ReachedLevel20",    "ReachedLevel30",   "ReachedLevel40",
    "ReachedLevel50",   "ReachedLevel80",    "ReachedLevel100",   "Killed50Zombies",  "Killed100Zombies",
    "Killed500Zombies", "Killed1000Zombies", "Killed3000Zombies", "Killed5000Zombies"};
constexpr std::array<std::string_view, 3> kLeaderboards{"HighScore", "MostKilled", "BestWaves"};

} // namespace

std::string_view nameOf(CLASSES v) {
    return lookup(v, kClasses);
}
std::string_view nameOf(STATES v) {
    return lookup(v, kStates);
}
std::string_view nameOf(FORMATION_TYPES v) {
    return lookup(v, kFormations);
}
std::string_view nameOf(DIRECTION v) {
    return lookup(v, kDirections);
}
std::string_view nameOf(UPGRADE_TYPES v) {
    return lookup(v, kUpgradeTypes);
}
std::string_view nameOf(GAME_STATES v) {
    return lookup(v, kGameStates);
}
std::string_view nameOf(PLAYER_PREFS_KEYS v) {
    return lookup(v, kPrefsKeys);
}
std::string_view nameOf(MONSTER_TYPES v) {
    return lookup(v, kMonsterTypes);
}
std::string_view nameOf(EXPLODE_TYPES v) {
    return lookup(v, kExplodeTypes);
}
std::string_view nameOf(AchievementNames v) {
    return lookup(v, kAchievements);
}
std::string_view nameOf(LeaderboardNames v) {
    return lookup(v, kLeaderboards);
}

} // namespace COM::HALVORIN::QV
