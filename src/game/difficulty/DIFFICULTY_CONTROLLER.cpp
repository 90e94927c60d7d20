/*
 * Turns a difficulty level into levelled monster records and a complete wave laid out on a grid.
 * RandomWithFormation drives the work: it takes a budget of monster count and total score from
 * GenerateMCATDS, picks a formation that budget allows, then adds records until either part of the
 * budget is spent. GridSize and SlotOrder turn the number of records into grid slots, which are
 * paired with the records by index. Results depend on the sequence of random draws, so adding,
 * dropping or reordering a draw changes the waves a seeded source produces.
 */
#include "game/difficulty/DIFFICULTY_CONTROLLER.h"

#include "game/records/Arithmetic.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace COM::HALVORIN::QV {
namespace {

// Index 0..4 of a class in the tables below, or -1 for a number outside the enumeration.
int classIndex(CLASSES c) {
    const auto i = static_cast<std::int32_t>(c);
    return i >= 0 && i <= 4 ? i : -1;
}

// One row per class: the base statistics copied into new records, then the values that steer
// scoring and levelling. Changing HP, damage, speed or weight also shifts the base DScores on
// which the budget bounds in GenerateMCATDS are built.
struct ClassTable {
    float HP;
    std::int32_t baseGold, baseScore;
    float damage, speed, attackRange;
    int weight; // of the DScore
    int P, Q;   // choice bounds of the mixed increase
    float f;    // growth of hit points and damage per level
};

// GRUNT, WARRIROR, ARCHER, KING, DRAGON.
constexpr ClassTable kClasses[5] = {
    {1, 1, 1, 1, 30, 2.5f, 1, 25, 50, 0.1f}, {2, 2, 2, 1, 45, 2.5f, 2, 50, 25, 0.15f},
    {1, 2, 2, 1, 45, 20, 3, 25, 50, 0.1f},   {5, 5, 5, 3, 70, 5, 5, 60, 20, 0.15f},
    {1, 5, 5, 1, 45, 20, 4, 40, 40, 0.15f},
};

// The zero for an unknown class makes the added hit points or damage come out as zero, so the
// callers need no check of their own.
float growth(CLASSES c) {
    const int i = classIndex(c);
    return i < 0 ? 0.0f : kClasses[i].f;
}

bool isStrong(CLASSES c) {
    return c == CLASSES::KING || c == CLASSES::DRAGON;
}

// Slot number of a grid cell, or -1 when the cell lies outside the grid.
int slotAt(std::int64_t row, std::int64_t col, const GRID_SIZE& g) {
    // Layout code may walk past the grid on purpose and rely on this test for the -1. A cell
    // inside is numbered row by row: row 2, column 1 of a grid with 4 columns is slot 9.
    if (row < 0 || col < 0 || row >= g.rows || col >= g.cols) return -1;
    return ClampToInt(row * g.cols + col);
}

} // namespace

// ---- Monster statistics ----

int DIFFICULTY_CONTROLLER::CalculateDScore(const INFO& _info) {
    const int i = classIndex(_info.type);
    const std::int64_t weight = i < 0 ? 0 : kClasses[i].weight;
    // Each statistic loses its fraction before its own division, so remainders are not pooled. A
    // base KING gives 5 + 5/2 + 70/20 + 3/5 = 5 + 2 + 3 + 0 = 10. Since speed is a walk time, a
    // faster monster scores lower: a GRUNT at 15 instead of 30 drops from 2 to 1.
    return ClampToInt(weight + TruncToInt(_info.HP) / 2 + TruncToInt(_info.speed) / 20 +
                      TruncToInt(_info.damage) / 5);
}

int DIFFICULTY_CONTROLLER::CalculateDScore(const Shared<INFO>& _info) {
    return _info ? CalculateDScore(*_info) : 0;
}

Shared<INFO> DIFFICULTY_CONTROLLER::GenerateBaseInfo(CLASSES _type) {
    auto info = std::make_shared<INFO>();
    info->type = _type;
    const int i = classIndex(_type);
    if (i < 0) return info;
    const ClassTable& t = kClasses[i];
    info->HP = t.HP;
    info->baseGold = t.baseGold;
    info->baseScore = t.baseScore;
    info->damage = t.damage;
    info->speed = t.speed;
    info->attackRange = t.attackRange;
    return info;
}

Shared<INFO> DIFFICULTY_CONTROLLER::GenerateInfoWithDifficultyLevel(CLASSES _type, int _dlevel,
                                                                    int _forceIncereaseType,
                                                                    engine::Random& rng) {
    auto info = GenerateBaseInfo(_type);
    // The upper bound is excluded, so this yields 0..99; the forced bounds below depend on that.
    const int a = rng.range(0, 100);
    const int ci = classIndex(_type);
    if (ci < 0) return info;
    int P = kClasses[ci].P;
    int Q = kClasses[ci].Q;
    // Forcing works by moving the bounds so that one branch catches every draw. P + Q is 99 in
    // both cases, the highest possible draw, so the damage branch cannot be reached whichever
    // order the class tests in.
    if (_forceIncereaseType == 0) {
        P = -1;
        Q = 100;
    } else if (_forceIncereaseType == 1) {
        P = 100;
        Q = -1;
    }
    // With free choice a GRUNT or ARCHER (P 25, Q 50) gets a new walk time for 0..50, more hit
    // points for 51..75 and more damage for 76..99.
    if (_type == CLASSES::GRUNT || _type == CLASSES::ARCHER) {
        // These classes test the walk-time bound first.
        if (a <= Q)
            IncreaseSP(_type, _dlevel, *info, rng);
        else if (a <= P + Q)
            IncreaseHP(_type, _dlevel, *info);
        else
            IncreaseDM(_type, _dlevel, *info);
    } else {
        // The comparison is inclusive, so the first branch gets one value more than its bound: a
        // KING (P 60, Q 20) gains hit points for 0..60, a walk time for 61..80 and damage for
        // 81..99.
        if (a <= P)
            IncreaseHP(_type, _dlevel, *info);
        else if (a <= P + Q)
            IncreaseSP(_type, _dlevel, *info, rng);
        else
            IncreaseDM(_type, _dlevel, *info);
    }
    return info;
}

void DIFFICULTY_CONTROLLER::IncreaseHP(CLASSES _type, int _dlevel, INFO& _info) {
    const float f = growth(_type);
    // Growth is half as strong again from level 60 on, while IncreaseSP changes its bands only
    // from level 61.
    const float m = _dlevel < 60 ? f : f * 1.5f;
    const float perLevel = static_cast<float>(_dlevel) * m;
    // Rounding up means that even a small positive growth adds a whole point: a GRUNT at level 1
    // gains ceil(0.1) = 1 and has 2 hit points.
    const float added = std::ceil(perLevel * _info.HP);
    _info.HP = _info.HP + added;
}

void DIFFICULTY_CONTROLLER::IncreaseDM(CLASSES _type, int _dlevel, INFO& _info) {
    const float perLevel = static_cast<float>(_dlevel) * growth(_type);
    // Rounding down, unlike hit points, leaves weak hits unchanged at low levels: a GRUNT at level
    // 5 gains floor(0.5) = 0, while a KING at level 10 gains floor(4.5) = 4 and deals 7.
    const float added = std::floor(perLevel * _info.damage);
    _info.damage = _info.damage + added;
}

void DIFFICULTY_CONTROLLER::IncreaseSP(CLASSES _type, int _dlevel, INFO& _info, engine::Random& rng) {
    // T is the last value of the middle band. For 0..99 the slow band has 21 values, the middle
    // one 45 and the fastest 34; above level 60 the middle shrinks to 40 and the fastest grows to
    // 39.
    const int T = _dlevel <= 60 ? 65 : 60;
    int a = rng.range(0, 100);
    // Flyers and archers never get the fastest band.
    if (_type == CLASSES::DRAGON || _type == CLASSES::ARCHER) a = rng.range(0, T);
    if (a <= 20)
        _info.speed = rng.range(30.0f, 40.0f);
    else if (a <= T)
        _info.speed = rng.range(20.0f, 30.0f);
    else
        _info.speed = rng.range(15.0f, 20.0f);
}

int DIFFICULTY_CONTROLLER::SortInfoByHP::Compare(const INFO& x, const INFO& y) const {
    const bool xn = std::isnan(x.HP), yn = std::isnan(y.HP);
    // Without this branch a NaN would compare equal to every number, which breaks the strict
    // ordering that the standard sorts require.
    if (xn || yn) return xn == yn ? 0 : (xn ? -1 : 1);
    return x.HP < y.HP ? -1 : (x.HP > y.HP ? 1 : 0);
}

int DIFFICULTY_CONTROLLER::SortInfoByHP::Compare(const Shared<INFO>& x, const Shared<INFO>& y) const {
    // At least one pointer is null here, so x == y holds only when both are, and neither is
    // dereferenced.
    if (!x || !y) return x == y ? 0 : (!x ? -1 : 1);
    return Compare(*x, *y);
}

// ---- Budget ----

int DIFFICULTY_CONTROLLER::MonsterCountForLevel(int _dlevel) {
    if (_dlevel < 2) return 0;
    // Closed form of sum_{j=1..n} (j + 2j/10): 2j/10 == j/5, and each quotient below n/5 occurs five times.
    const std::int64_t n = _dlevel / 2;
    // The products are taken in 64 bits because they outgrow an int at high levels. The last
    // group, with quotient q, holds r + 1 terms. Level 14 gives n = 7, q = 1, r = 2: 28 + 0 + 3 =
    // 31.
    const std::int64_t q = n / 5, r = n % 5;
    const std::int64_t sum = n * (n + 1) / 2 + 5 * q * (q - 1) / 2 + q * (r + 1);
    return ClampToInt(sum);
}

Shared<MONSTERS_COUNT_AND_TOTAL_DSCORE>
DIFFICULTY_CONTROLLER::GenerateMCATDS(int _dlevel, const WaveContext& context, engine::Random& rng) {
    auto budget = std::make_shared<MONSTERS_COUNT_AND_TOTAL_DSCORE>();
    budget->count = MonsterCountForLevel(_dlevel);

    // Bounds are multiples of the base DScores: GRUNT 2, WARRIROR 5, ARCHER 5, KING 10, DRAGON 6.
    int first = 0, second = 0;
    // The draw includes the first bound and excludes the second, so levels up to 10 get 8..34,
    // levels up to 20 get 35..49 and levels up to 30 get 50..149.
    if (_dlevel <= 10) {
        first = 4 * 2;
        second = 7 * 5;
    } else if (_dlevel <= 20) {
        first = 7 * 5;
        second = 10 * 5;
    } else if (_dlevel <= 30) {
        first = 10 * 5;
        second = 15 * 10;
    } else if (_dlevel <= 40) {
        // The first bound is the larger one here; the draw then yields 121..150.
        first = 15 * 10;
        second = 20 * 6;
    } else {
        // Integer division raises the budget in steps of ten levels: 41..49 draw from 120..149,
        // 50..59 from 240..269. The 64-bit product keeps very high levels from overflowing before
        // the clamp.
        const std::int64_t f = 6 * (20 * static_cast<std::int64_t>(_dlevel / 10) - 60);
        first = ClampToInt(f);
        second = ClampToInt(f + 5 * 6);
    }
    budget->totalDScore = rng.range(first, second);

    // Relief for a losing streak: up to half of the budget is taken away.
    const int g = context.gameWithouthHighScore;
    // The share taken rises from a quarter at 10 games to a half at 15 and stays there. The amount
    // removed is truncated, so a total of 34 at 10 games loses 8 and keeps 26, and a count of 1 is
    // not reduced to 0.
    if (g >= 10 && !context.newHiScore) {
        const float ratio = std::min(static_cast<float>(g - 10) / 5.0f, 1.0f);
        // Scaling by 0.25 is exact, so a fused multiply-add gives the same x as two roundings.
        const float x = ratio * 0.25f + 0.25f;
        budget->totalDScore -= TruncToInt(static_cast<float>(budget->totalDScore) * x);
        budget->count -= TruncToInt(static_cast<float>(budget->count) * x);
        if (context.debugLine) context.debugLine(fmt::format("Reduce difficulty: {} GWOHS: {}", x, g));
    }

    budget->limitClass =
        _dlevel <= 10 ? CLASSES::WARRIROR : (_dlevel <= 20 ? CLASSES::ARCHER : CLASSES::DRAGON);
    return budget;
}

// ---- Layout ----

GRID_SIZE DIFFICULTY_CONTROLLER::GridSize(FORMATION_TYPES _shape, int n) {
    const std::int64_t count = std::max(n, 0);
    switch (_shape) {
    case FORMATION_TYPES::ROW:
        return {1, static_cast<int>(count)};
    case FORMATION_TYPES::COL:
        return {static_cast<int>(count), 1};
    case FORMATION_TYPES::TRIANGLE: {
        // Solves t(t+1)/2 = count for t and truncates; the loops then settle on the smallest t
        // whose triangle holds all records, whatever the rounding of the root. For 7 records the
        // root gives 3, which holds only 6, so t becomes 4.
        auto t = static_cast<std::int64_t>((std::sqrt(8.0 * static_cast<double>(count) + 1.0) - 1.0) / 2.0);
        while (t * (t + 1) / 2 < count)
            ++t;
        while (t > 0 && (t - 1) * t / 2 >= count)
            --t;
        return {static_cast<int>(t), static_cast<int>(t)};
    }
    default: {
        auto k = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::sqrt(static_cast<double>(count))));
        while (k * k < count)
            ++k;
        while (k > 1 && (k - 1) * (k - 1) >= count)
            --k;
        // The last column is dropped when the records fit without it: 6 records have k = 3 and get
        // 3 x 2, while 7 need 3 x 3.
        const std::int64_t cols = k * (k - 1) >= count ? k - 1 : k;
        return {static_cast<int>(k), static_cast<int>(cols)};
    }
    }
}

std::vector<int> DIFFICULTY_CONTROLLER::SlotOrder(FORMATION_TYPES _shape, bool ringFill, int n,
                                                  GRID_SIZE grid) {
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
    std::vector<int> slots;
    slots.reserve(count);
    const auto more = [&] { return slots.size() < count; };

    if (_shape == FORMATION_TYPES::TRIANGLE) {
        // From the last row up: one record, then two, ...; each row starts one column further left.
        const std::int64_t cols = grid.cols;
        std::int64_t c = (cols >= 0 ? (cols + 1) / 2 : cols / 2) - 1;
        std::int64_t r = static_cast<std::int64_t>(grid.rows) - 1;
        // For 7 records on a 4 x 4 grid the slots are 13, then 8 and 9, then 4, 5 and 6, then 0.
        // The start column stops at 0, so the longer rows above are aligned to the left edge. Rows
        // above the grid become -1 through slotAt.
        for (std::int64_t k = 1; more(); ++k) {
            for (std::int64_t q = 0; q < k && more(); ++q)
                slots.push_back(slotAt(r, c + q, grid));
            --r;
            c = std::max<std::int64_t>(c - 1, 0);
        }
    } else if (_shape == FORMATION_TYPES::SQUARE && ringFill) {
        const std::int64_t rows = grid.rows, cols = grid.cols;
        // Each pass handles one ring, from the outside in. For 7 records on 3 x 3 the order is 0,
        // 1, 2, then 0 and 2 again, then 3 and 5. Slots can therefore repeat, and callers must not
        // treat the list as one record per cell.
        for (std::int64_t i = 0; more() && i < rows - i; ++i) {
            const std::int64_t last = rows - 1 - i;
            for (std::int64_t j = i; j <= last && more(); ++j) {
                if (j == i || j == last)
                    for (std::int64_t col = i; col <= cols - 1 - i && more(); ++col)
                        slots.push_back(slotAt(j, col, grid));
                if (more()) slots.push_back(slotAt(j, i, grid));
                if (more()) slots.push_back(slotAt(j, cols - 1 - i, grid));
            }
        }
        // The rings cover every cell, so this only fills in for a grid smaller than the records.
        while (more())
            slots.push_back(-1);
    } else {
        const std::int64_t cells = static_cast<std::int64_t>(std::max(grid.rows, 0)) * std::max(grid.cols, 0);
        for (std::size_t i = 0; i < count; ++i)
            slots.push_back(static_cast<std::int64_t>(i) < cells ? static_cast<int>(i) : -1);
    }
    return slots;
}

// ---- Generated waves ----

Shared<WAVE_INFO> DIFFICULTY_CONTROLLER::GenerateWave(int _dlevel, const WaveContext& context,
                                                      engine::Random& rng) {
    return RandomWithFormation(_dlevel, context, rng);
}

Shared<WAVE_INFO> DIFFICULTY_CONTROLLER::RandomWithFormation(int _dlevel, const WaveContext& context,
                                                             engine::Random& rng) {
    using F = FORMATION_TYPES;
    auto budget = GenerateMCATDS(_dlevel, context, rng);

    std::vector<F> candidates{F::ROW, F::COL};
    // The minimum counts limit which formations can be drawn; ROW and COL have none, so there is a
    // candidate even when the count is 0.
    if (budget->count >= 3) candidates.push_back(F::TRIANGLE);
    if (budget->count >= 4) candidates.push_back(F::SQUARE);
    if (budget->count >= 5) candidates.push_back(F::HIGH_HP_FIRST);
    if (budget->count >= 6) candidates.push_back(F::HIGH_HP_SOURROUND);
    if (budget->count >= 9) candidates.push_back(F::FAST_ZERG);
    if (isStrong(budget->limitClass)) {
        // Both probe dragons are drawn whatever the level, then discarded.
        const auto flyer = GenerateInfoWithDifficultyLevel(CLASSES::DRAGON, _dlevel, -1, rng);
        // The score test asks for enough budget for about ten such dragons. The long long factor
        // keeps the product from overflowing when the score is saturated.
        if (_dlevel >= 30 && budget->totalDScore >= 10LL * CalculateDScore(*flyer))
            candidates.push_back(F::ALL_FLY);
        const auto strong = GenerateInfoWithDifficultyLevel(CLASSES::DRAGON, _dlevel, -1, rng);
        if (_dlevel >= 25 && budget->totalDScore >= 6LL * CalculateDScore(*strong))
            candidates.push_back(F::ALL_STRONG);
    }
    const F formation =
        candidates[static_cast<std::size_t>(rng.range(0, static_cast<int>(candidates.size())))];

    std::vector<CLASSES> classes;
    for (int c = 0; c <= std::max(classIndex(budget->limitClass), 0); ++c)
        classes.push_back(static_cast<CLASSES>(c));

    const std::int64_t total = budget->totalDScore;
    // The part of the score reserved for tough monsters, made first: of 100 points HIGH_HP_FIRST
    // reserves 66 and HIGH_HP_SOURROUND 80. It must be taken before the loop lowers totalDScore,
    // as must the cap below.
    std::int64_t strongBudget = formation == F::HIGH_HP_FIRST       ? 2 * total / 3
                                : formation == F::HIGH_HP_SOURROUND ? 4 * total / 5
                                                                    : 0;
    const float strongCap = static_cast<float>(budget->totalDScore) / 3.0f;
    float strongShare = 0;
    const bool capApplies =
        formation != F::HIGH_HP_SOURROUND && formation != F::ALL_STRONG && formation != F::ALL_FLY;

    int bossesLeft = 0;
    float bossMultiplier = 1;
    if (_dlevel > 39 && _dlevel % 20 == 0) {
        // Level 40 has one boss with hit points times 3, level 60 two with times 4.5, level 80
        // three with times 6.
        bossesLeft = (_dlevel - 40) / 20 + 1;
        bossMultiplier = static_cast<float>(_dlevel / 20) * 1.5f;
    }

    // Captures the class list by reference, so classes removed in the loop are no longer picked
    // afterwards.
    const auto randomClass = [&] {
        const CLASSES c =
            classes.empty()
                ? CLASSES::GRUNT
                : classes[static_cast<std::size_t>(rng.range(0, static_cast<int>(classes.size())))];
        return GenerateInfoWithDifficultyLevel(c, _dlevel, -1, rng);
    };

    std::vector<Shared<INFO>> monsters;
    // The test comes before each record and not after its cost is known, so the last monster may
    // push the score below zero. A count of 0 skips the loop and leaves the wave without groups.
    while (budget->totalDScore >= 1 && budget->count >= 1) {
        Shared<INFO> info;
        switch (formation) {
        case F::HIGH_HP_FIRST:
        case F::HIGH_HP_SOURROUND:
            if (strongBudget >= 1) {
                const CLASSES c = isStrong(budget->limitClass) ? CLASSES::KING : CLASSES::WARRIROR;
                info = GenerateInfoWithDifficultyLevel(c, _dlevel, 1, rng);
                strongBudget -= CalculateDScore(*info);
            } else {
                info = randomClass();
            }
            break;
        case F::FAST_ZERG:
            info = GenerateInfoWithDifficultyLevel(CLASSES::GRUNT, _dlevel, 0, rng);
            break;
        case F::ALL_STRONG:
            info = GenerateInfoWithDifficultyLevel(rng.range(0, 2) == 1 ? CLASSES::KING : CLASSES::DRAGON,
                                                   _dlevel, -1, rng);
            break;
        case F::ALL_FLY:
            info = GenerateInfoWithDifficultyLevel(CLASSES::DRAGON, _dlevel, -1, rng);
            break;
        default:
            info = randomClass();
            break;
        }
        if (bossesLeft > 0) {
            // The record just made (and its draws) is spent; a boss king takes its place.
            info = GenerateInfoWithDifficultyLevel(CLASSES::KING, _dlevel, 1, rng);
            info->HP = info->HP * bossMultiplier;
            info->KING_SIZE = true;
            --bossesLeft;
        }
        monsters.push_back(info);
        // Scored after a boss has received its multiplied hit points, so bosses are charged at
        // their full strength and leave less for the rest.
        const int ds = CalculateDScore(*info);
        budget->totalDScore = ClampToInt(static_cast<std::int64_t>(budget->totalDScore) - ds);
        budget->count -= 1;
        if (capApplies && isStrong(info->type)) {
            strongShare = strongShare + static_cast<float>(ds);
            // The monster that reaches a third of the starting score is kept; only later random
            // picks lose KING and DRAGON. In HIGH_HP_FIRST the reserved kings count as well, so
            // from level 21 on the random filler after them contains no strong class.
            if (strongShare >= strongCap) std::erase_if(classes, [](CLASSES c) { return isStrong(c); });
        }
    }

    F shape = formation;
    // These formations describe who is in the wave and not a layout, so a concrete shape is chosen
    // for them; the drawn formation itself is still what the unit records.
    if (formation == F::HIGH_HP_FIRST || formation == F::FAST_ZERG || formation == F::ALL_STRONG ||
        formation == F::ALL_FLY)
        shape = rng.range(0, 2) == 0 ? F::TRIANGLE : F::SQUARE;
    else if (formation == F::HIGH_HP_SOURROUND)
        shape = F::SQUARE;

    const int n = ClampToInt(static_cast<std::int64_t>(monsters.size()));
    const GRID_SIZE grid = GridSize(shape, n);

    if (formation == F::HIGH_HP_FIRST || formation == F::HIGH_HP_SOURROUND) {
        // Stable: monsters of equal hit points keep their drawn order (an unstable sort leaves it to the
        // standard library).
        std::stable_sort(monsters.begin(), monsters.end(), SortInfoByHP{});
        // The triangle fills from its last row up, so the order is turned round to put the highest
        // hit points in the last row. The square fills from row 0 and gets there with the
        // ascending order.
        if (shape == F::TRIANGLE) std::reverse(monsters.begin(), monsters.end());
    }
    // Must follow the sort, since slot i goes to monster i below. Exactly n slots come back, which
    // keeps that indexing in range.
    const std::vector<int> slots = SlotOrder(shape, formation == F::HIGH_HP_SOURROUND, n, grid);

    auto unit = std::make_shared<WAVE_UNIT>();
    unit->formationRows = grid.rows;
    unit->formationCols = grid.cols;
    unit->direction = DIRECTION::RANDOM;
    unit->groups.reserve(monsters.size());
    for (std::size_t i = 0; i < monsters.size(); ++i) {
        auto group = std::make_shared<UNIT_GROUP>();
        group->position = slots[i];
        group->info = monsters[i];
        unit->groups.push_back(std::move(group));
    }
    unit->formation = formation;

    auto wave = std::make_shared<WAVE_INFO>();
    wave->index = _dlevel;
    wave->units.push_back(std::move(unit));
    return wave;
}

} // namespace COM::HALVORIN::QV
