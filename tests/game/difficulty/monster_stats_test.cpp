/*
 * Pins down the numbers behind a single monster: its base record, its score, and the growth a
 * level adds to hit points, damage or walk time. GenerateInfoWithDifficultyLevel starts from the
 * base record and applies one of the three increases, picked by its third argument: -1 leaves it
 * to chance, 0 takes walk time, 1 takes hit points. Tests that involve chance either copy the
 * generator to learn the coming draw or count shares over many draws.
 */
#include "game/difficulty/DIFFICULTY_CONTROLLER.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace COM::HALVORIN::QV;
using DC = DIFFICULTY_CONTROLLER;

// A score is the class value plus HP / 2, speed / 20 and damage / 5, each cut to a whole number.
// The king gives 5 + 2 + 3 + 0 = 10. An unknown class keeps its type, has zeros elsewhere and
// scores 0.
TEST(MonsterStats, BaseRecordsAndTheirScores) {
    struct Case {
        CLASSES type;
        INFO expected;
        int dscore;
    } cases[] = {
        {CLASSES::GRUNT, {CLASSES::GRUNT, 1, 1, 1, 1, 30, 2.5f, false}, 2},
        {CLASSES::WARRIROR, {CLASSES::WARRIROR, 2, 2, 2, 1, 45, 2.5f, false}, 5},
        {CLASSES::ARCHER, {CLASSES::ARCHER, 1, 2, 2, 1, 45, 20, false}, 5},
        {CLASSES::KING, {CLASSES::KING, 5, 5, 5, 3, 70, 5, false}, 10},
        {CLASSES::DRAGON, {CLASSES::DRAGON, 1, 5, 5, 1, 45, 20, false}, 6},
        {static_cast<CLASSES>(5), {static_cast<CLASSES>(5), 0, 0, 0, 0, 0, 0, false}, 0},
        {static_cast<CLASSES>(-1), {static_cast<CLASSES>(-1), 0, 0, 0, 0, 0, 0, false}, 0},
    };
    for (const auto& c : cases) {
        const auto info = DC::GenerateBaseInfo(c.type);
        EXPECT_EQ(*info, c.expected) << static_cast<int>(c.type);
        EXPECT_EQ(DC::CalculateDScore(*info), c.dscore) << static_cast<int>(c.type);
    }
}

TEST(MonsterStats, DScoreTruncatesEachTermAndSurvivesAnyNumber) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        INFO info;
        int dscore;
    } cases[] = {
        {{CLASSES::KING, 35, 0, 0, 3, 70, 0, false}, 25},          // 5 + 17 + 3 + 0
        {{CLASSES::GRUNT, 3.9f, 0, 0, 9.99f, 39.9f, 0, false}, 4}, // 1 + 1 + 1 + 1
        {{CLASSES::ARCHER, -3.9f, 0, 0, 0, 0, 0, false}, 2},       // truncation towards zero: -3 / 2 = -1
        {{CLASSES::GRUNT, nan, 0, 0, nan, nan, 0, false}, 1},
        // Infinite terms saturate at the 32-bit bounds before the divisions.
        {{CLASSES::GRUNT, inf, 0, 0, inf, inf, 0, false}, 1 + 1073741823 + 107374182 + 429496729},
        {{CLASSES::GRUNT, -inf, 0, 0, -inf, -inf, 0, false}, 1 - 1073741824 - 107374182 - 429496729},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DC::CalculateDScore(c.info), c.dscore) << c.info.HP;
    EXPECT_EQ(DC::CalculateDScore(Shared<INFO>{}), 0);
}

// Hit points grow by a share of the old value, rounded up. For the king at level 40 that is 5 * 40
// * 0.15 = 30, giving 35; at level 60 the extra 1.5 makes it 67.5, rounded to 68, giving 73.
// Damage rounds down: a grunt at level 9 gains 0.9, which drops to 0.
TEST(MonsterStats, IncreasesInSinglePrecision) {
    enum What { HP, DM };
    struct Case {
        What what;
        CLASSES type;
        int level;
        float before, after;
    } cases[] = {
        {HP, CLASSES::GRUNT, 10, 1, 2},
        {HP, CLASSES::GRUNT, 100, 1, 17}, // 100 * 0.15f rounds above 15
        {HP, CLASSES::DRAGON, 59, 1, 10},
        {HP, CLASSES::DRAGON, 60, 1, 15}, // the 1.5 step
        {HP, CLASSES::KING, 40, 5, 35},
        {HP, CLASSES::KING, 60, 5, 73},
        {HP, CLASSES::KING, 0, 5, 5},
        {HP, static_cast<CLASSES>(9), 100, 4, 4}, // unknown class: no growth
        {DM, CLASSES::KING, 40, 3, 21},
        {DM, CLASSES::KING, 60, 3, 30}, // no 1.5 step for damage
        {DM, CLASSES::GRUNT, 10, 1, 2},
        {DM, CLASSES::GRUNT, 9, 1, 1}, // floor, not ceiling
    };
    for (const auto& c : cases) {
        INFO info;
        if (c.what == HP) {
            info.HP = c.before;
            DC::IncreaseHP(c.type, c.level, info);
            EXPECT_EQ(info.HP, c.after) << static_cast<int>(c.type) << " level " << c.level;
        } else {
            info.damage = c.before;
            DC::IncreaseDM(c.type, c.level, info);
            EXPECT_EQ(info.damage, c.after) << static_cast<int>(c.type) << " level " << c.level;
        }
    }
}

TEST(MonsterStats, ExtremeLevelsStayDefined) {
    for (int level : {std::numeric_limits<int>::min(), -1, std::numeric_limits<int>::max()}) {
        // The values -1 and 5 lie just outside the known classes, so unknown types take the same
        // paths at the extreme levels.
        for (int c = -1; c <= 5; ++c) {
            engine::Random rng(5);
            for (int force : {-1, 0, 1}) {
                const auto info =
                    DC::GenerateInfoWithDifficultyLevel(static_cast<CLASSES>(c), level, force, rng);
                EXPECT_FALSE(std::isnan(info->HP));
                (void)DC::CalculateDScore(*info);
            }
        }
    }
}

namespace {

enum class Increase { HP, SP, DM, None };

// Which of the three increases a levelled record received (level 10 makes each one visible).
Increase classify(const INFO& got) {
    // Relies on an increase touching a single field; if two had changed, the first test here would
    // decide.
    const auto base = DC::GenerateBaseInfo(got.type);
    if (got.HP != base->HP) return Increase::HP;
    if (got.damage != base->damage) return Increase::DM;
    if (got.speed != base->speed) return Increase::SP;
    return Increase::None;
}

} // namespace

TEST(MonsterStats, MixedIncreaseFollowsTheClassOdds) {
    // The first draw a (0..99) picks the increase: HP for a in [hpLo, hpHi], SP for [spLo, spHi], else DM.
    struct Case {
        CLASSES type;
        int hpLo, hpHi, spLo, spHi;
    } cases[] = {
        {CLASSES::GRUNT, 51, 75, 0, 50}, {CLASSES::WARRIROR, 0, 50, 51, 75}, {CLASSES::ARCHER, 51, 75, 0, 50},
        {CLASSES::KING, 0, 60, 61, 80},  {CLASSES::DRAGON, 0, 40, 41, 80},
    };
    for (const auto& c : cases) {
        engine::Random rng(11);
        for (int i = 0; i < 2000; ++i) {
            // A copy of the generator shows the coming draw without using it up. For a grunt, a =
            // 51 means hit points, while a = 76 is outside both ranges and means damage.
            engine::Random peek = rng;
            const int a = peek.range(0, 100);
            const auto info = DC::GenerateInfoWithDifficultyLevel(c.type, 10, -1, rng);
            const Increase want = a >= c.hpLo && a <= c.hpHi   ? Increase::HP
                                  : a >= c.spLo && a <= c.spHi ? Increase::SP
                                                               : Increase::DM;
            ASSERT_EQ(classify(*info), want) << static_cast<int>(c.type) << " a=" << a;
        }
    }
}

TEST(MonsterStats, ForcedIncreaseStillDrawsFirst) {
    for (int c = 0; c <= 4; ++c) {
        const auto type = static_cast<CLASSES>(c);
        engine::Random rng(3);
        for (int i = 0; i < 200; ++i) {
            // Forced hit points: exactly one draw, then HP grows.
            engine::Random twin = rng;
            // The twin is moved by one draw by hand. If the next raw values then agree, rng made
            // exactly one draw too, although the forced choice does not depend on it. The twin is
            // copied afresh in each pass.
            twin.range(0, 100);
            const auto hp = DC::GenerateInfoWithDifficultyLevel(type, 10, 1, rng);
            ASSERT_EQ(classify(*hp), Increase::HP) << c;
            ASSERT_EQ(rng.nextU64(), twin.nextU64()) << c;
            // Forced walk time: only the speed changes.
            const auto sp = DC::GenerateInfoWithDifficultyLevel(type, 10, 0, rng);
            ASSERT_EQ(classify(*sp), Increase::SP) << c;
        }
    }
}

TEST(MonsterStats, WalkTimeBands) {
    struct Case {
        CLASSES type;
        int level;
        float fastShare; // walk time below 20
        float slowShare; // walk time 30 and above
    } cases[] = {
        {CLASSES::GRUNT, 60, 0.34f, 0.21f},         {CLASSES::GRUNT, 61, 0.39f, 0.21f},
        {CLASSES::KING, 10, 0.34f, 0.21f},          {CLASSES::ARCHER, 70, 0.0f, 21.0f / 60.0f},
        {CLASSES::DRAGON, 10, 0.0f, 21.0f / 65.0f},
    };
    // With 20000 draws the standard deviation of a share is at most about 0.0035, so a tolerance
    // of 0.015 is over four of them, yet still tells 0.34 from 0.39.
    constexpr int kDraws = 20000;
    for (const auto& c : cases) {
        engine::Random rng(99);
        int fast = 0, slow = 0;
        for (int i = 0; i < kDraws; ++i) {
            INFO info;
            DC::IncreaseSP(c.type, c.level, info, rng);
            ASSERT_GE(info.speed, 15.0f);
            ASSERT_LE(info.speed, 40.0f);
            fast += info.speed < 20.0f;
            slow += info.speed >= 30.0f;
        }
        EXPECT_NEAR(fast / float(kDraws), c.fastShare, 0.015f) << static_cast<int>(c.type) << " " << c.level;
        EXPECT_NEAR(slow / float(kDraws), c.slowShare, 0.015f) << static_cast<int>(c.type) << " " << c.level;
    }
}

// NaN compares false with every number, so a plain less-than on HP would break the strict weak
// ordering std::sort requires. The comparer gives NaN a fixed place below the numbers, equal to
// other NaNs, and puts null records below NaN.
TEST(MonsterStats, SortByHitPointsIsATotalOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const DC::SortInfoByHP cmp;
    auto rec = [](float hp) {
        auto r = std::make_shared<INFO>();
        r->HP = hp;
        return r;
    };
    EXPECT_LT(cmp.Compare(*rec(1), *rec(2)), 0);
    EXPECT_GT(cmp.Compare(*rec(2), *rec(1)), 0);
    EXPECT_EQ(cmp.Compare(*rec(2), *rec(2)), 0);
    EXPECT_LT(cmp.Compare(*rec(nan), *rec(-1e30f)), 0);
    EXPECT_EQ(cmp.Compare(*rec(nan), *rec(nan)), 0);
    EXPECT_LT(cmp.Compare(Shared<INFO>{}, rec(nan)), 0);

    std::vector<Shared<INFO>> list;
    for (float hp : {3.f, nan, 1.f, 2.f, nan, -5.f, 3.f})
        list.push_back(rec(hp));
    list.push_back(nullptr);
    std::sort(list.begin(), list.end(), cmp);
    // The full expected order is null, NaN, NaN, -5, 1, 2, 3, 3.
    EXPECT_EQ(list[0], nullptr);
    EXPECT_TRUE(std::isnan(list[1]->HP) && std::isnan(list[2]->HP));
    EXPECT_EQ(list[3]->HP, -5.f);
    EXPECT_EQ(list[7]->HP, 3.f);
}
