/*
 * Checks wave generation from level to finished unit: the monster count and score budget, the grid
 * and slot order of a formation, and the waves built from them. The generated-wave tests look at
 * properties of the result over many seeds rather than at fixed output. Randomness comes from an
 * engine::Random built from the seed, so a wave can be repeated and its starting budget recovered
 * by replaying the first draw. Checks that pair the two work only while the budget stays the first
 * thing drawn.
 */
#include "game/difficulty/DIFFICULTY_CONTROLLER.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>

using namespace COM::HALVORIN::QV;
using DC = DIFFICULTY_CONTROLLER;
using F = FORMATION_TYPES;

namespace {

Shared<WAVE_INFO> generate(int level, std::uint64_t seed, const WaveContext& ctx = {}) {
    engine::Random rng(seed);
    return DC::GenerateWave(level, ctx, rng);
}

// The budget the wave of this seed started from (the budget is the first thing drawn).
Shared<MONSTERS_COUNT_AND_TOTAL_DSCORE> budgetOf(int level, std::uint64_t seed, const WaveContext& ctx = {}) {
    engine::Random rng(seed);
    return DC::GenerateMCATDS(level, ctx, rng);
}

bool strong(CLASSES c) {
    return c == CLASSES::KING || c == CLASSES::DRAGON;
}

} // namespace

// Odd levels share the count of the even level below them. Level 10 adds 1 + 2 + 3 + 4 + 5 = 15
// plus one extra from the integer division 10 / 10, which makes 16.
TEST(WaveBudget, MonsterCountByLevel) {
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0},   {1, 0},   {2, 1},   {3, 1},
                                         {4, 3},  {10, 16}, {20, 62}, {40, 244}};
    for (const auto& [level, count] : cases)
        EXPECT_EQ(DC::MonsterCountForLevel(level), count) << level;
    // The literal sum, for every level a game can reach.
    std::int64_t sum = 0;
    for (int level = 2; level <= 4000; level += 2) {
        const int j = level / 2;
        sum += j + (2 * j) / 10;
        ASSERT_EQ(DC::MonsterCountForLevel(level), sum) << level;
        ASSERT_EQ(DC::MonsterCountForLevel(level + 1), sum) << level + 1;
    }
    // The exact sum for this level is far beyond int, so the count has to saturate instead of
    // wrapping.
    EXPECT_EQ(DC::MonsterCountForLevel(std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
}

// Rows sit on both sides of level boundaries, such as 10 and 11, so a comparison that is off by
// one fails. From level 41 the rows fit 120 * (level / 10 - 3) plus 0 to 29: level 69 gives 120 *
// 3 = 360, level 100 gives 120 * 7 = 840.
TEST(WaveBudget, DrawnScoreAndStrongestClassByLevel) {
    struct Case {
        int level, lo, hi;
        CLASSES limit;
    } cases[] = {
        {-3, 8, 34, CLASSES::WARRIROR},  {0, 8, 34, CLASSES::WARRIROR},    {10, 8, 34, CLASSES::WARRIROR},
        {11, 35, 49, CLASSES::ARCHER},   {20, 35, 49, CLASSES::ARCHER},    {21, 50, 149, CLASSES::DRAGON},
        {30, 50, 149, CLASSES::DRAGON},  {31, 121, 150, CLASSES::DRAGON},  {40, 121, 150, CLASSES::DRAGON},
        {41, 120, 149, CLASSES::DRAGON}, {49, 120, 149, CLASSES::DRAGON},  {50, 240, 269, CLASSES::DRAGON},
        {69, 360, 389, CLASSES::DRAGON}, {100, 840, 869, CLASSES::DRAGON},
    };
    engine::Random rng(17);
    for (const auto& c : cases) {
        int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
        // Both ends of the range must be hit exactly. The widest one, 50 to 149, has 100 values,
        // so 3000 even draws are very unlikely to miss an end, and the fixed seed makes the
        // outcome repeatable.
        for (int i = 0; i < 3000; ++i) {
            const auto b = DC::GenerateMCATDS(c.level, {}, rng);
            lo = std::min(lo, b->totalDScore);
            hi = std::max(hi, b->totalDScore);
            ASSERT_EQ(b->limitClass, c.limit) << c.level;
            ASSERT_EQ(b->count, DC::MonsterCountForLevel(c.level));
        }
        EXPECT_EQ(lo, c.lo) << c.level;
        EXPECT_EQ(hi, c.hi) << c.level;
    }
    for (int level : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        const auto b = DC::GenerateMCATDS(level, {}, rng);
        EXPECT_GE(b->totalDScore, 8) << level;
    }
}

TEST(WaveBudget, ReliefForALosingStreak) {
    // Find a seed whose level-20 draw is 40 (count 62 at that level).
    std::uint64_t seed = 0;
    // budgetOf builds its generator from the same seed, and range excludes its upper end, so this
    // is the score drawn at level 20, from 35 to 49.
    while (engine::Random(seed).range(35, 50) != 40)
        ++seed;

    struct Case {
        int gamesWithoutHighScore;
        bool newHiScore;
        int total, count;
        const char* line; // empty: no relief line
    } cases[] = {
        {12, false, 26, 41, "Reduce difficulty: 0.35 GWOHS: 12"},
        {10, false, 30, 47, "Reduce difficulty: 0.25 GWOHS: 10"},
        {15, false, 20, 31, "Reduce difficulty: 0.5 GWOHS: 15"},
        {400, false, 20, 31, "Reduce difficulty: 0.5 GWOHS: 400"},
        {12, true, 40, 62, ""},
        {9, false, 40, 62, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        WaveContext ctx{c.gamesWithoutHighScore, c.newHiScore,
                        [&](const std::string& l) { lines.push_back(l); }};
        const auto b = budgetOf(20, seed, ctx);
        EXPECT_EQ(b->totalDScore, c.total) << c.gamesWithoutHighScore;
        EXPECT_EQ(b->count, c.count) << c.gamesWithoutHighScore;
        if (*c.line) {
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
        } else
            EXPECT_TRUE(lines.empty());
    }
    // Without a sink the line is simply not written.
    EXPECT_EQ(budgetOf(20, seed, WaveContext{12, false, {}})->totalDScore, 26);
}

// A square takes the root of n, rounded up, as rows and then just enough columns: n = 10 gives 4
// rows and 10 / 4 rounded up = 3 columns. A triangle takes the smallest side k with k * (k + 1) /
// 2 >= n, so n = 7 needs k = 4, because k = 3 holds 6.
TEST(WaveLayout, GridSizes) {
    struct Case {
        F shape;
        int n, rows, cols;
    } cases[] = {
        {F::ROW, 0, 1, 0},
        {F::ROW, 5, 1, 5},
        {F::COL, 0, 0, 1},
        {F::COL, 5, 5, 1},
        {F::SQUARE, 0, 1, 0},
        {F::SQUARE, 1, 1, 1},
        {F::SQUARE, 2, 2, 1},
        {F::SQUARE, 6, 3, 2},
        {F::SQUARE, 7, 3, 3},
        {F::SQUARE, 9, 3, 3},
        {F::SQUARE, 10, 4, 3},
        {F::SQUARE, 13, 4, 4},
        {F::TRIANGLE, 0, 0, 0},
        {F::TRIANGLE, 1, 1, 1},
        {F::TRIANGLE, 2, 2, 2},
        {F::TRIANGLE, 3, 2, 2},
        {F::TRIANGLE, 4, 3, 3},
        {F::TRIANGLE, 6, 3, 3},
        {F::TRIANGLE, 7, 4, 4},
        {F::TRIANGLE, -4, 0, 0},
        {F::SQUARE, 1000000, 1000, 1000},
        {F::TRIANGLE, 5050, 100, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DC::GridSize(c.shape, c.n), (GRID_SIZE{c.rows, c.cols}))
            << static_cast<int>(c.shape) << " n=" << c.n;
}

// A slot is row * columns + column. A triangle fills from the last row upwards, one record, then
// two, and so on: in a 3 x 3 grid the first goes to 2 * 3 + 1 = 7, the next two to 3 and 4.
// Records that do not fit get -1.
TEST(WaveLayout, SlotOrders) {
    struct Case {
        F shape;
        // With ring set, a square is walked along its border: the first row, both ends of each row
        // but the last, the last row, then its two ends. In the 4 x 4 case the corners 0, 3, 12
        // and 15 therefore appear twice and the inner slots 5, 6, 9 and 10 not at all.
        bool ring;
        int n;
        GRID_SIZE grid;
        std::vector<int> slots;
    } cases[] = {
        {F::TRIANGLE, false, 6, {3, 3}, {7, 3, 4, 0, 1, 2}},
        {F::TRIANGLE, false, 4, {3, 3}, {7, 3, 4, 0}},
        {F::TRIANGLE, false, 3, {2, 2}, {2, 0, 1}},
        {F::TRIANGLE, false, 10, {4, 4}, {13, 8, 9, 4, 5, 6, 0, 1, 2, 3}},
        {F::SQUARE, true, 9, {3, 3}, {0, 1, 2, 0, 2, 3, 5, 6, 7}},
        {F::SQUARE, true, 6, {3, 2}, {0, 1, 0, 1, 2, 3}},
        {F::SQUARE, true, 2, {2, 1}, {0, 0}},
        {F::SQUARE, true, 16, {4, 4}, {0, 1, 2, 3, 0, 3, 4, 7, 8, 11, 12, 13, 14, 15, 12, 15}},
        {F::SQUARE, false, 5, {3, 2}, {0, 1, 2, 3, 4}},
        {F::ROW, false, 3, {1, 3}, {0, 1, 2}},
        // A grid too small for the records (never generated): the rest lie outside it.
        {F::ROW, false, 3, {1, 0}, {-1, -1, -1}},
        {F::TRIANGLE, false, 2, {0, 0}, {-1, -1}},
        {F::TRIANGLE, false, 4, {2, 2}, {2, 0, 1, -1}},
        {F::SQUARE, true, 3, {0, 0}, {-1, -1, -1}},
        {F::SQUARE, true, 2, {1, -3}, {-1, -1}},
        {F::COL, false, -2, {0, 1}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DC::SlotOrder(c.shape, c.ring, c.n, c.grid), c.slots)
            << static_cast<int>(c.shape) << " ring=" << c.ring << " n=" << c.n;
}

// The formation is drawn at random, so the candidates are collected over 600 seeds. The sets must
// match exactly: a formation that appears too early fails just like one that is missing.
TEST(GeneratedWaves, CandidateFormationsByLevel) {
    const std::set<F> small{F::ROW, F::COL};
    const std::set<F> seven{
        F::ROW, F::COL, F::TRIANGLE, F::SQUARE, F::HIGH_HP_FIRST, F::HIGH_HP_SOURROUND, F::FAST_ZERG};
    auto with = [](std::set<F> s, std::initializer_list<F> more) {
        s.insert(more);
        return s;
    };
    const std::pair<int, std::set<F>> cases[] = {
        {0, small},
        {3, small},
        {4, {F::ROW, F::COL, F::TRIANGLE}},
        {6, {F::ROW, F::COL, F::TRIANGLE, F::SQUARE, F::HIGH_HP_FIRST, F::HIGH_HP_SOURROUND}},
        {8, seven},
        {24, seven},
        {29, with(seven, {F::ALL_STRONG})},
        {40, with(seven, {F::ALL_STRONG, F::ALL_FLY})},
    };
    for (const auto& [level, expected] : cases) {
        std::set<F> seen;
        for (std::uint64_t seed = 0; seed < 600; ++seed)
            seen.insert(generate(level, seed)->units.at(0)->formation);
        EXPECT_EQ(seen, expected) << "level " << level;
    }
}

// Levels below 2 have a count of 0 and still yield one unit, with no groups and the empty grid of
// its shape: 1 x 0 for a row, 0 x 1 for a column.
TEST(GeneratedWaves, TinyLevels) {
    for (int level : {std::numeric_limits<int>::min(), -1, 0, 1, 2, 3}) {
        for (std::uint64_t seed = 0; seed < 40; ++seed) {
            const auto w = generate(level, seed);
            EXPECT_EQ(w->index, level);
            ASSERT_EQ(w->units.size(), 1u);
            const auto& u = *w->units[0];
            EXPECT_EQ(u.direction, DIRECTION::RANDOM);
            ASSERT_TRUE(u.formation == F::ROW || u.formation == F::COL);
            const int n = level >= 2 ? 1 : 0;
            ASSERT_EQ(u.groups.size(), static_cast<std::size_t>(n)) << level;
            // The parentheses are needed: without them the preprocessor would split the macro
            // argument at the comma inside the braces.
            EXPECT_EQ((GRID_SIZE{u.formationRows, u.formationCols}), DC::GridSize(u.formation, n));
            if (n == 1) {
                const auto t = u.groups[0]->info->type;
                EXPECT_TRUE(t == CLASSES::GRUNT || t == CLASSES::WARRIROR);
                EXPECT_EQ(u.groups[0]->position, 0);
            }
        }
    }
}

TEST(GeneratedWaves, EveryWaveKeepsTheRules) {
    std::set<F> seen;
    for (int level : {5, 8, 12, 20, 22, 26, 30, 33, 45, 55, 70}) {
        for (std::uint64_t seed = 0; seed < 150; ++seed) {
            const auto budget = budgetOf(level, seed);
            const auto w = generate(level, seed);
            ASSERT_EQ(w->units.size(), 1u);
            const auto& u = *w->units[0];
            const F f = u.formation;
            seen.insert(f);
            const std::string where = "level " + std::to_string(level) + " seed " + std::to_string(seed) +
                                      " formation " + std::to_string(static_cast<int>(f));
            const int n = static_cast<int>(u.groups.size());
            ASSERT_LE(n, budget->count) << where;

            // The grid is the one of its shape, and every slot lies in it.
            const GRID_SIZE grid{u.formationRows, u.formationCols};
            const bool randomShape =
                f == F::HIGH_HP_FIRST || f == F::FAST_ZERG || f == F::ALL_STRONG || f == F::ALL_FLY;
            // Three monsters get a 2 x 2 grid in both shapes; a triangle puts the first one in slot 2.
            const bool triangleGrid =
                grid == DC::GridSize(F::TRIANGLE, n) && (n != 3 || u.groups[0]->position == 2);
            // One monster gives a 1 x 1 grid in both shapes and counts as a triangle here; the
            // checks below hold for it either way.
            const F shape = randomShape                 ? (triangleGrid ? F::TRIANGLE : F::SQUARE)
                            : f == F::HIGH_HP_SOURROUND ? F::SQUARE
                                                        : f;
            ASSERT_EQ(grid, DC::GridSize(shape, n)) << where;
            std::set<int> distinct;
            for (const auto& g : u.groups) {
                ASSERT_GE(g->position, 0) << where;
                ASSERT_LT(g->position, grid.rows * grid.cols) << where;
                distinct.insert(g->position);
            }
            // The ring order names corner slots twice, so positions may repeat in this formation.
            // The others need one slot per monster.
            if (f != F::HIGH_HP_SOURROUND) {
                EXPECT_EQ(static_cast<int>(distinct.size()), n) << where;
            }

            // Contents by formation.
            for (const auto& g : u.groups) {
                const INFO& i = *g->info;
                EXPECT_FALSE(i.KING_SIZE) << where; // no boss level here
                if (f == F::FAST_ZERG) {
                    EXPECT_EQ(i.type, CLASSES::GRUNT) << where;
                    EXPECT_EQ(i.HP, 1) << where;
                    EXPECT_EQ(i.damage, 1) << where;
                }
                if (f == F::ALL_FLY) {
                    EXPECT_EQ(i.type, CLASSES::DRAGON) << where;
                }
                if (f == F::ALL_STRONG) {
                    EXPECT_TRUE(strong(i.type)) << where;
                }
                // Relies on the numeric order of CLASSES: the limit class and those below it are
                // allowed. Among the levels listed this concerns 5 and 8.
                if (budget->limitClass == CLASSES::WARRIROR) {
                    EXPECT_LE(static_cast<int>(i.type), static_cast<int>(CLASSES::WARRIROR)) << where;
                }
            }
            if (f == F::HIGH_HP_FIRST || f == F::HIGH_HP_SOURROUND) {
                // The sort direction follows the slot order. A triangle starts at its last row, so
                // the highest hit points come first and land there; a square starts at slot 0 with
                // the lowest.
                const bool descending = shape == F::TRIANGLE;
                for (int k = 1; k < n; ++k) {
                    const float a = u.groups[k - 1]->info->HP, b = u.groups[k]->info->HP;
                    EXPECT_TRUE(descending ? a >= b : a <= b) << where;
                }
                if (n > 0 && descending) {
                    EXPECT_EQ(u.groups[0]->position / grid.cols, grid.rows - 1) << where;
                }
                if (n > 0 && !descending) {
                    EXPECT_EQ(u.groups[0]->position, 0) << where;
                }
            }

            // Spending: the loop went on while at least 1 was left, and stopped on the count or the score.
            if (f == F::HIGH_HP_FIRST || f == F::HIGH_HP_SOURROUND) continue; // order is not make order
            // Replays the spending in make order. The last monster may cost more than what is
            // left, so spent can end above the total; the rule is that at least 1 was left before
            // it.
            int spent = 0;
            float strongShare = 0;
            bool capped = false;
            const bool capApplies = f != F::ALL_STRONG && f != F::ALL_FLY;
            for (int k = 0; k < n; ++k) {
                ASSERT_GE(budget->totalDScore - spent, 1) << where << " monster " << k;
                const INFO& i = *u.groups[k]->info;
                // capped describes the monsters before this one. With a total of 60, the king or
                // dragon that brings the strong sum to 20 is still allowed, but later ones are
                // not.
                if (capApplies && capped) {
                    EXPECT_FALSE(strong(i.type)) << where << " monster " << k;
                }
                const int ds = DC::CalculateDScore(i);
                spent += ds;
                if (capApplies && strong(i.type)) {
                    strongShare += static_cast<float>(ds);
                    capped = capped || strongShare >= static_cast<float>(budget->totalDScore) / 3.0f;
                }
            }
            // A wave that stopped early, with both monsters and points still to spend, fails here.
            EXPECT_TRUE(n == budget->count || budget->totalDScore - spent < 1) << where;
        }
    }
    EXPECT_EQ(seen.size(), 9u);
}

TEST(GeneratedWaves, StrongFirstFormationsOpenWithForcedKings) {
    int checked = 0;
    // Seeds with other formations are skipped. The limit of 5000 ends the loop if the wanted ones
    // stop appearing, and the check after it then fails.
    for (std::uint64_t seed = 0; checked < 40 && seed < 5000; ++seed) {
        const int level = 25;
        const auto w = generate(level, seed);
        const auto& u = *w->units[0];
        if (u.formation != F::HIGH_HP_FIRST && u.formation != F::HIGH_HP_SOURROUND) continue;
        ++checked;
        const int total = budgetOf(level, seed)->totalDScore;
        // Integer arithmetic: a total of 60 gives 40 or 48, which takes 2 or 3 kings of 20 points.
        const int strongBudget = u.formation == F::HIGH_HP_FIRST ? 2 * total / 3 : 4 * total / 5;
        // A king with the hit-point increase at level 25: HP 5 + ceil(3.75 * 5) = 24, DScore 5 + 12 + 3 = 20.
        int forcedKings = 0;
        for (const auto& g : u.groups)
            forcedKings += g->info->type == CLASSES::KING && g->info->HP == 24 && g->info->speed == 70;
        // Adding 19 before dividing by 20 rounds up, since a king is still made while part of the
        // strong budget is left. More kings may match, because the rest of the budget can produce
        // the same values.
        EXPECT_GE(forcedKings, std::min<int>((strongBudget + 19) / 20, static_cast<int>(u.groups.size())))
            << "seed " << seed;
    }
    EXPECT_EQ(checked, 40);
}

// From level 40 on, a multiple of 20 asks for level / 20 - 1 bosses. Their hit points at level 40
// are 35 * 3 = 105, and at level 60 they are 73 * 4.5 = 328.5.
TEST(GeneratedWaves, BossKingsOnEveryTwentiethLevelFromForty) {
    struct Case {
        int level, bosses;
        float hp; // forced-HP king times (level / 20) * 1.5
    } cases[] = {{20, 0, 0}, {40, 1, 105}, {41, 0, 0}, {60, 2, 328.5f}, {80, 3, 570}, {100, 2, 885}};
    // Level 100 asks for four bosses, but each scores 450 of a budget of 840 to 869, so two end the wave.
    for (const auto& c : cases) {
        // The 450 points of a level-100 boss are 5 for the class, 442 for half of 885 hit points
        // and 3 for the walk time.
        for (std::uint64_t seed = 0; seed < 60; ++seed) {
            const auto wave = generate(c.level, seed);
            const auto& u = *wave->units[0];
            // The two strong-first formations are sorted by hit points, so a group's index does
            // not tell when it was made.
            const bool makeOrder = u.formation != F::HIGH_HP_FIRST && u.formation != F::HIGH_HP_SOURROUND;
            int bosses = 0;
            for (std::size_t k = 0; k < u.groups.size(); ++k) {
                const INFO& i = *u.groups[k]->info;
                if (!i.KING_SIZE) {
                    // Bosses are the first monsters made.
                    if (makeOrder) {
                        EXPECT_GE(static_cast<int>(k), c.bosses) << c.level;
                    }
                    continue;
                }
                ++bosses;
                EXPECT_EQ(i.type, CLASSES::KING);
                EXPECT_EQ(i.HP, c.hp) << c.level;
                EXPECT_EQ(i.speed, 70) << c.level; // the hit-point increase leaves the walk time
            }
            EXPECT_EQ(bosses, c.bosses) << c.level << " seed " << seed;
        }
    }
}

// Both calls build their own generator, so equal text shows that no state left by an earlier call
// reaches the wave.
TEST(GeneratedWaves, SameSeedSameWave) {
    auto dump = [](const WAVE_INFO& w) {
        std::string s;
        for (const auto& u : w.units) {
            s += std::to_string(u->formationRows) + "x" + std::to_string(u->formationCols) + ":";
            for (const auto& g : u->groups)
                s += std::to_string(g->position) + "/" + std::to_string(static_cast<int>(g->info->type)) +
                     "/" + std::to_string(g->info->HP) + "/" + std::to_string(g->info->speed) + ";";
        }
        return s;
    };
    for (int level : {7, 33, 60})
        EXPECT_EQ(dump(*generate(level, 5)), dump(*generate(level, 5)));
    EXPECT_NE(dump(*generate(33, 5)), dump(*generate(33, 6)));
}
