/*
 * Pins the stored numbers and the text names of the game's enumerations, and the starting values
 * of its plain records. Each enumeration row is built by a macro that takes the number and the
 * name from the same expression, and one loop then compares both with the expected ones. Further
 * tests feed in numbers that have no enumerator and check the keys made from PLAYER_PREFS_KEYS.
 * The last test default-constructs the records and checks that nested records exist from the
 * start, one per owner.
 */
#include "game/records/EnumNames.h"
#include "game/records/Records.h"

#include <gtest/gtest.h>

#include <string>

using namespace COM::HALVORIN::QV;

namespace {

struct EnumCase {
    int number;            // the value's stored number
    std::string_view name; // the name that must come out
    int expected;          // the number fixed by the tables
    std::string_view got;  // nameOf(value)
};

// The argument is used both as a value and, through #value, as its own source text, so
// CASE(STATES::FIRE, 1) yields the number 1 and the name "STATES::FIRE". The text is a string
// literal, so the string_view in the row stays valid for the whole run.
#define CASE(value, n)                                                                                       \
    EnumCase {                                                                                               \
        static_cast<int>(value), #value, n, nameOf(value)                                                    \
    }

} // namespace

// A renumbered, renamed or swapped enumerator fails here. An enumerator added to a header is not
// noticed until it gets its own row.
TEST(Enumerations, NumbersAndNamesNeverChange) {
    const EnumCase cases[] = {
        CASE(CLASSES::GRUNT, 0),
        CASE(CLASSES::WARRIROR, 1),
        CASE(CLASSES::ARCHER, 2),
        CASE(CLASSES::KING, 3),
        CASE(CLASSES::DRAGON, 4),
        CASE(STATES::NONE, 0),
        CASE(STATES::FIRE, 1),
        CASE(STATES::SLOW, 2),
        CASE(STATES::POISON, 3),
        CASE(STATES::FREEZE, 4),
        CASE(STATES::PUSH_BACK, 5),
        CASE(FORMATION_TYPES::ROW, 0),
        CASE(FORMATION_TYPES::COL, 1),
        CASE(FORMATION_TYPES::SQUARE, 2),
        CASE(FORMATION_TYPES::TRIANGLE, 3),
        CASE(FORMATION_TYPES::HIGH_HP_FIRST, 4),
        CASE(FORMATION_TYPES::HIGH_HP_SOURROUND, 5),
        CASE(FORMATION_TYPES::FAST_ZERG, 6),
        CASE(FORMATION_TYPES::ALL_STRONG, 7),
        CASE(FORMATION_TYPES::ALL_FLY, 8),
        CASE(DIRECTION::UP, 0),
        CASE(DIRECTION::LEFT, 1),
        CASE(DIRECTION::RIGHT, 2),
        CASE(DIRECTION::DOWN, 3),
        CASE(DIRECTION::RANDOM, 4),
        CASE(UPGRADE_TYPES::DAMAGE, 0),
        CASE(UPGRADE_TYPES::FIRE_RATE, 1),
        CASE(UPGRADE_TYPES::EXPLOSION_RADIUS, 2),
        CASE(GAME_STATES::INTRO, 0),
        CASE(GAME_STATES::STARTING, 1),
        CASE(GAME_STATES::STARTED, 2),
        CASE(GAME_STATES::GAME_OVER, 3),
        CASE(GAME_STATES::PAUSED, 4),
        CASE(PLAYER_PREFS_KEYS::HI_SCORE, 0),
        CASE(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE, 1),
        CASE(PLAYER_PREFS_KEYS::BEST_KILLED, 2),
        CASE(PLAYER_PREFS_KEYS::BEST_WAVES, 3),
        CASE(PLAYER_PREFS_KEYS::FIRST_RUN, 4),
        CASE(PLAYER_PREFS_KEYS::GAMES_COUNT, 5),
        CASE(PLAYER_PREFS_KEYS::ADS_COUNT, 6),
        CASE(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT, 7),
        CASE(MONSTER_TYPES::MONSTER_01, 0),
        CASE(MONSTER_TYPES::MONSTER_02, 1),
        CASE(MONSTER_TYPES::MONSTER_03, 2),
        CASE(MONSTER_TYPES::MONSTER_04, 3),
        CASE(MONSTER_TYPES::MONSTER_05, 4),
        CASE(MONSTER_TYPES::MONSTER_06, 5),
        CASE(MONSTER_TYPES::MONSTER_01_GRUNT, 6),
        CASE(MONSTER_TYPES::MONSTER_02_WARRIOR, 7),
        CASE(MONSTER_TYPES::MONSTER_03_ARCHER, 8),
        CASE(MONSTER_TYPES::MONSTER_04_MAGE, 9),
        CASE(MONSTER_TYPES::MONSTER_05_KING, 10),
        CASE(EXPLODE_TYPES::EXPLODE_USING_RANDOM_POINTS, 0),
        CASE(EXPLODE_TYPES::SLICE_USING_PLANE, 1),
        CASE(AchievementNames::DareToStart, 0),
        CASE(AchievementNames::ReachedLevel10, 1),
        CASE(AchievementNames::ReachedLevel20, 2),
        CASE(AchievementNames::ReachedLevel30, 3),
        CASE(AchievementNames::ReachedLevel40, 4),
        CASE(AchievementNames::ReachedLevel50, 5),
        CASE(AchievementNames::ReachedLevel80, 6),
        CASE(AchievementNames::ReachedLevel100, 7),
        CASE(AchievementNames::Killed50Zombies, 8),
        CASE(AchievementNames::Killed100Zombies, 9),
        CASE(AchievementNames::Killed500Zombies, 10),
        CASE(AchievementNames::Killed1000Zombies, 11),
        CASE(AchievementNames::Killed3000Zombies, 12),
        CASE(AchievementNames::Killed5000Zombies, 13),
        CASE(LeaderboardNames::HighScore, 0),
        CASE(LeaderboardNames::MostKilled, 1),
        CASE(LeaderboardNames::BestWaves, 2),
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.number, c.expected) << c.name;
        // The name is the declared identifier without its enumeration prefix.
        const std::string_view bare = c.name.substr(c.name.rfind(':') + 1);
        // For "STATES::NONE" the last colon is at index 7, so the text from index 8 on, "NONE", is
        // compared. A name without a colon would be compared whole, because npos + 1 wraps to 0.
        EXPECT_EQ(c.got, bare) << c.name;
    }
}

TEST(Enumerations, NumbersOutsideTheTablesAreKeptAndNamedByNumber) {
    // The highest number in the CLASSES rows is 4, so 7 has no enumerator. The cast must keep it,
    // and toString falls back to its decimal digits.
    const auto seven = static_cast<CLASSES>(7);
    EXPECT_EQ(static_cast<int>(seven), 7);
    EXPECT_EQ(nameOf(seven), "");
    EXPECT_EQ(toString(seven), "7");
    EXPECT_EQ(toString(static_cast<GAME_STATES>(-1)), "-1");
    // The lowest 32-bit value has no positive counterpart in 32 bits, so a conversion that first
    // negates the number would go wrong here.
    EXPECT_EQ(toString(static_cast<DIRECTION>(INT32_MIN)), "-2147483648");
    EXPECT_EQ(toString(GAME_STATES::GAME_OVER), "GAME_OVER");
    // The keys run from 0 to 7, which makes 8 the first number past the end.
    EXPECT_EQ(PrefsKey(static_cast<PLAYER_PREFS_KEYS>(8)), "");
}

TEST(Enumerations, StoreKeysAreTheNamesPlusSemiUi) {
    EXPECT_EQ(PrefsKey(PLAYER_PREFS_KEYS::HI_SCORE), "HI_SCORE");
    EXPECT_EQ(PrefsKey(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT), "TOTAL_KILLED_COUNT");
    EXPECT_EQ(SEMI_UI_KEY, "SEMI_UI");
    // Covers the eight keys numbered 0 to 7, none of which may equal the separate SEMI_UI key. The
    // bound is written out, so a ninth key needs it raised.
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(PrefsKey(static_cast<PLAYER_PREFS_KEYS>(i)), SEMI_UI_KEY);
}

TEST(Records, StartAtZeroWithRecordFieldsPresent) {
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(INFO{}, (INFO{CLASSES::GRUNT, 0, 0, 0, 0, 0, 0, false}));
    // A const object without an initializer compiles only if its type sets its own starting
    // values, so this declaration is itself part of the check.
    const PROJECTILE_INFO p;
    EXPECT_EQ(p.damage, 0);
    EXPECT_EQ(p.explosionRadius, 0);
    EXPECT_EQ(p.additionalState, STATES::NONE);
    EXPECT_EQ(p.projectileID, 0);

    const UNIT_GROUP g;
    // ASSERT stops the test here on a null pointer, because the next line dereferences it.
    ASSERT_NE(g.info, nullptr);
    EXPECT_EQ(*g.info, INFO{});
    EXPECT_EQ(g.position, 0);

    const WAVE_UNIT u;
    EXPECT_EQ(u.formationRows, 0);
    EXPECT_EQ(u.formationCols, 0);
    EXPECT_EQ(u.direction, DIRECTION::UP);
    EXPECT_EQ(u.formation, FORMATION_TYPES::ROW);
    EXPECT_TRUE(u.groups.empty());

    const GAME_UPGRADE up;
    for (const auto& t : {up.upgrade_damage, up.upgrade_firerate, up.upgrade_radius}) {
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->values.empty() && t->costs.empty());
    }
    // Each record owns its own sub-record.
    EXPECT_NE(up.upgrade_damage, up.upgrade_radius);
    // Both groups are alive during the comparison, so different addresses really mean two separate
    // INFO objects and not reused memory.
    EXPECT_NE(UNIT_GROUP{}.info, g.info);
}
