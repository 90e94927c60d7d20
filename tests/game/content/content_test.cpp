// Checks the shipped wave and upgrade tables, so a content edit that the game cannot play (or that breaks
// the design the tables are built on) fails here instead of in a running game.
#include "game/combat/UpgradeRules.h"
#include "game/difficulty/DIFFICULTY_CONTROLLER.h"
#include "game/flow/GameFormat.h"
#include "game/records/ResourceReaders.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/ResourceTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

using namespace COM::HALVORIN::QV;
using DC = DIFFICULTY_CONTROLLER;

namespace {

#ifdef CANNONHOLD_ASSET_DIR
const char* const kAssetDir = CANNONHOLD_ASSET_DIR;
#else
const char* const kAssetDir = "assets";
#endif

std::string shippedText(const char* name) {
    const auto text = engine::platform::ResourceTexts(kAssetDir).load(name);
    EXPECT_TRUE(text.ok()) << text.error();
    return text.ok() ? text.value() : std::string();
}

// Read once; every test also checks that reading logged nothing (no wrong-typed or cut values).
const WAVES& shippedWaves() {
    static const auto waves = [] {
        engine::log::Capture log;
        auto w = ReadWaves(shippedText("waves1"), "waves1");
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        return w;
    }();
    return *waves;
}

const GAME_UPGRADE& shippedUpgrades() {
    static const auto upgrades = [] {
        engine::log::Capture log;
        auto u = ReadGameUpgrade(shippedText("upgrades"), "upgrades");
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        return u;
    }();
    return *upgrades;
}

bool isClass(CLASSES c) {
    const auto i = static_cast<std::int32_t>(c);
    return i >= 0 && i <= 4;
}

bool isFormation(FORMATION_TYPES f) {
    const auto i = static_cast<std::int32_t>(f);
    return i >= 0 && i <= 8;
}

// The sides a spawn area exists for, plus RANDOM (which picks one of them).
bool isSpawnSide(DIRECTION d) {
    return d == DIRECTION::UP || d == DIRECTION::LEFT || d == DIRECTION::RIGHT || d == DIRECTION::RANDOM;
}

std::string where(std::size_t wave, std::size_t unit, std::size_t group = SIZE_MAX) {
    std::string s = "wave " + std::to_string(wave + 1) + " unit " + std::to_string(unit);
    if (group != SIZE_MAX) s += " group " + std::to_string(group);
    return s;
}

} // namespace

// Twenty authored waves: generated waves 21 to 30 are the ones a player on a losing streak gets eased.
TEST(ShippedWaves, AnOpeningOfTwentyWavesInPlayOrderStartingWithOneMonster) {
    const auto& waves = shippedWaves().waves;
    ASSERT_EQ(waves.size(), 20u);
    for (std::size_t w = 0; w < waves.size(); ++w) {
        ASSERT_NE(waves[w], nullptr);
        EXPECT_EQ(waves[w]->index, static_cast<int>(w + 1)) << "index out of order";
        EXPECT_FALSE(waves[w]->units.empty()) << where(w, 0);
    }
    // The tutorial freezes the first wave's monster and waits for the player to kill it: one, no more.
    std::size_t firstWaveMonsters = 0;
    for (const auto& u : waves[0]->units)
        firstWaveMonsters += u->groups.size();
    EXPECT_EQ(firstWaveMonsters, 1u);
}

// The curve climbs without a spike and keeps climbing: no wave spends more than a few points above the one
// before, and a wave may spend less only where a breather belongs (right after a class's first wave, so the
// player meets the newcomer before more of it; and at a chest wave, so there is time to shoot the chest). A
// breather gives back at most a quarter, and the wave after it is back above the wave before the breather.
TEST(ShippedWaves, DScoreClimbsWithBreathersOnlyAfterADebutOrAtAChest) {
    const auto& waves = shippedWaves().waves;
    std::vector<int> spent;
    std::set<int> breathers; // wave numbers
    bool seen[5] = {};
    for (std::size_t w = 0; w < waves.size(); ++w) {
        const int wave = static_cast<int>(w + 1);
        int sum = 0;
        bool debut = false;
        for (const auto& unit : waves[w]->units)
            for (const auto& g : unit->groups) {
                sum += DC::CalculateDScore(*g->info);
                if (!isClass(g->info->type)) continue;
                bool& s = seen[static_cast<int>(g->info->type)];
                debut |= !s;
                s = true;
            }
        if (debut && wave > 1) breathers.insert(wave + 1);
        if (wave % 15 == 0) breathers.insert(wave);
        spent.push_back(sum);
    }
    for (std::size_t w = 1; w < spent.size(); ++w) {
        const int wave = static_cast<int>(w + 1);
        SCOPED_TRACE("wave " + std::to_string(wave));
        EXPECT_LE(spent[w], spent[w - 1] + 10) << "a spike";
        if (spent[w] >= spent[w - 1]) continue;
        EXPECT_TRUE(breathers.count(wave)) << "a lighter wave with no debut before it and no chest";
        EXPECT_GE(4 * spent[w], 3 * spent[w - 1]) << "a breather deeper than a quarter";
        if (w + 1 < spent.size()) {
            EXPECT_GT(spent[w + 1], spent[w - 1]) << "the climb does not resume";
        }
    }
}

TEST(ShippedWaves, EveryUnitFitsItsGridAndComesFromASpawnSide) {
    const auto& waves = shippedWaves().waves;
    for (std::size_t w = 0; w < waves.size(); ++w) {
        for (std::size_t u = 0; u < waves[w]->units.size(); ++u) {
            const auto& unit = *waves[w]->units[u];
            SCOPED_TRACE(where(w, u));
            EXPECT_TRUE(isSpawnSide(unit.direction)) << static_cast<int>(unit.direction);
            EXPECT_TRUE(isFormation(unit.formation)) << static_cast<int>(unit.formation);
            ASSERT_GE(unit.formationCols, 1);
            ASSERT_GE(unit.formationRows, 1);
            const int slots = unit.formationRows * unit.formationCols;
            EXPECT_FALSE(unit.groups.empty());
            EXPECT_LE(unit.groups.size(), static_cast<std::size_t>(slots));
            // A taken or outside slot would be moved to a random one: in authored data it is a typo.
            std::set<int> taken;
            for (const auto& g : unit.groups) {
                EXPECT_GE(g->position, 0);
                EXPECT_LT(g->position, slots);
                EXPECT_TRUE(taken.insert(g->position).second) << "slot " << g->position << " used twice";
                EXPECT_TRUE(isClass(g->info->type)) << static_cast<int>(g->info->type);
            }
        }
    }
}

// Authored monsters look like generated ones of their wave: the class's base record with at most one of
// hit points, damage and walk time raised, and never beyond what that wave's level would give.
TEST(ShippedWaves, MonsterStatsMatchTheirClassAndWave) {
    const auto& waves = shippedWaves().waves;
    for (std::size_t w = 0; w < waves.size(); ++w) {
        const int level = static_cast<int>(w + 1);
        for (std::size_t u = 0; u < waves[w]->units.size(); ++u) {
            const auto& groups = waves[w]->units[u]->groups;
            for (std::size_t g = 0; g < groups.size(); ++g) {
                const INFO& info = *groups[g]->info;
                if (!isClass(info.type)) continue; // reported by the unit test above
                SCOPED_TRACE(where(w, u, g));
                const auto base = DC::GenerateBaseInfo(info.type);
                INFO strongest = *base;
                DC::IncreaseHP(info.type, level, strongest);
                DC::IncreaseDM(info.type, level, strongest);

                EXPECT_EQ(info.baseGold, base->baseGold);
                EXPECT_EQ(info.baseScore, base->baseScore);
                EXPECT_EQ(info.attackRange, base->attackRange);
                EXPECT_FALSE(info.KING_SIZE) << "enlarged kings are the generated bosses";
                EXPECT_GE(info.HP, base->HP);
                EXPECT_LE(info.HP, strongest.HP);
                EXPECT_GE(info.damage, base->damage);
                EXPECT_LE(info.damage, strongest.damage);
                // Generated walk times are 15 to 40 s or the base; the opening may walk slower.
                EXPECT_GE(info.speed, 15.0f);
                EXPECT_LE(info.speed, 70.0f);
                const int raised =
                    (info.HP != base->HP) + (info.damage != base->damage) + (info.speed != base->speed);
                EXPECT_LE(raised, 1);
            }
        }
    }
}

TEST(ShippedWaves, UseEverySideAndFormationAndIntroduceTheClassesInOrder) {
    const auto& waves = shippedWaves().waves;
    std::set<DIRECTION> sides;
    std::set<FORMATION_TYPES> formations;
    int firstWaveOf[5] = {-1, -1, -1, -1, -1};
    for (std::size_t w = 0; w < waves.size(); ++w) {
        for (const auto& unit : waves[w]->units) {
            sides.insert(unit->direction);
            formations.insert(unit->formation);
            for (const auto& g : unit->groups) {
                if (!isClass(g->info->type)) continue;
                int& first = firstWaveOf[static_cast<int>(g->info->type)];
                if (first < 0) first = static_cast<int>(w + 1);
            }
        }
    }
    EXPECT_EQ(sides,
              (std::set<DIRECTION>{DIRECTION::UP, DIRECTION::LEFT, DIRECTION::RIGHT, DIRECTION::RANDOM}));
    EXPECT_EQ(formations.size(), 9u);
    for (int c = 0; c < 5; ++c)
        EXPECT_GT(firstWaveOf[c], 0) << "class " << c << " never appears";
    for (int c = 1; c < 5; ++c)
        EXPECT_LT(firstWaveOf[c - 1], firstWaveOf[c]) << "class " << c << " comes before class " << c - 1;
}

// The last authored wave spends about what the first generated wave may spend, so the curve has no step.
TEST(ShippedWaves, LastWaveMatchesTheFirstGeneratedBudget) {
    const auto& waves = shippedWaves().waves;
    ASSERT_FALSE(waves.empty());
    const int firstGeneratedLevel = static_cast<int>(waves.size()) + 1;
    int lowest = INT32_MAX, highest = INT32_MIN;
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        engine::Random rng(seed);
        const auto budget = DC::GenerateMCATDS(firstGeneratedLevel, WaveContext{}, rng);
        lowest = std::min(lowest, budget->totalDScore);
        highest = std::max(highest, budget->totalDScore);
    }
    int spent = 0;
    for (const auto& unit : waves.back()->units)
        for (const auto& g : unit->groups)
            spent += DC::CalculateDScore(*g->info);
    EXPECT_GE(spent, lowest);
    EXPECT_LE(spent, highest);
}

TEST(ShippedUpgrades, TablesAreParallelAndOrderedFromTheStartValues) {
    const auto& up = shippedUpgrades();
    struct Table {
        const char* name;
        const UPGRADE_INFO* info;
        UPGRADE_TYPES type;
        float start;     // the value a new game starts with
        bool increasing; // reload times fall, the others rise
        float limit;     // the last value may not go past this
    } tables[] = {
        {"upgrade_damage", up.upgrade_damage.get(), UPGRADE_TYPES::DAMAGE, 1.0f, true, 1e6f},
        {"upgrade_firerate", up.upgrade_firerate.get(), UPGRADE_TYPES::FIRE_RATE, 2.0f, false, 0.3f},
        {"upgrade_radius", up.upgrade_radius.get(), UPGRADE_TYPES::EXPLOSION_RADIUS, 0.0f, true, 12.0f},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        ASSERT_NE(t.info, nullptr);
        EXPECT_EQ(t.info->type, t.type);
        ASSERT_FALSE(t.info->values.empty());
        ASSERT_EQ(t.info->values.size(), t.info->costs.size());
        // A resumed game drops every step its restored value has reached, comparing from the start value:
        // a step equal to it or out of order would vanish unbought.
        float previous = t.start;
        for (const float v : t.info->values) {
            if (t.increasing)
                EXPECT_GT(v, previous);
            else
                EXPECT_LT(v, previous);
            previous = v;
        }
        if (t.increasing)
            EXPECT_LE(previous, t.limit);
        else
            EXPECT_GE(previous, t.limit);
        float previousCost = 0;
        for (const float c : t.info->costs) {
            EXPECT_GT(c, previousCost) << "each step costs more than the one before";
            previousCost = c;
        }
    }
}

// A step whose label reads like the one before looks like gold spent for nothing.
TEST(ShippedUpgrades, EveryStepChangesItsLabel) {
    const auto& up = shippedUpgrades();
    struct Table {
        const char* name;
        const UPGRADE_INFO* info;
        float start;
        std::string (*label)(float);
    } tables[] = {
        {"upgrade_damage", up.upgrade_damage.get(), 1.0f, [](float v) { return FormatN(v, 0); }},
        {"upgrade_firerate", up.upgrade_firerate.get(), 2.0f, [](float v) { return FireRateText(v); }},
        {"upgrade_radius", up.upgrade_radius.get(), 0.0f, [](float v) { return FormatN(v, 1); }},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        ASSERT_NE(t.info, nullptr);
        std::string previous = t.label(t.start);
        for (const float v : t.info->values) {
            const std::string now = t.label(v);
            EXPECT_NE(now, previous) << "step to " << v;
            previous = now;
        }
    }
}
