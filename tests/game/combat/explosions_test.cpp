// Explosion resolution: who takes damage, who may break apart, what a kill pays, indicators, coins, chests.
#include "CombatFixture.h"

#include "engine/core/Log.h"
#include "engine/render/Components.h"
#include "engine/ui/Widgets.h"
#include "game/combat/Rewards.h"
#include "game/presentation/LOGS.h"

#include <limits>
#include <set>

using namespace harness;
using QV::GOLD_COIN_COUNTER;

// ---------------------------------------------------------------- the rules

TEST(BlastRules, HorizontalDistanceWithTheBoundaryIncluded) {
    struct Case {
        glm::vec3 monster;
        float radius;
        bool hit;
    };
    const Case cases[] = {
        {{3.f, 0.f, 4.f}, 5.f, true},    // exactly on the radius
        {{3.f, 0.f, 4.01f}, 5.f, false}, // just beyond
        {{1.f, 40.f, 1.f}, 5.f, true},   // a flyer high above, within the radius on the ground
        {{0.f, 0.f, 0.f}, 0.f, true},    // the impact point itself, even with no radius
        {{0.1f, 0.f, 0.f}, 0.f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QV::WithinBlast({0.f, 0.f, 0.f}, c.monster, c.radius), c.hit);
}

TEST(BlastRules, KillRewardGrowsWithDistanceAndPaysAtLeastOneGold) {
    QV::INFO grunt;
    grunt.baseScore = 10;
    grunt.baseGold = 2;
    const float f = QV::DistanceFactor(45.f, 10.f);
    EXPECT_FLOAT_EQ(f, 5.5f);
    EXPECT_EQ(QV::RewardFor(f, grunt).score, 55);
    EXPECT_EQ(QV::RewardFor(f, grunt).gold, 11);
    EXPECT_FLOAT_EQ(QV::DistanceFactor(0.f, 10.f), 1.f);
    EXPECT_EQ(QV::RewardFor(1.f, grunt).score, 10);
    EXPECT_EQ(QV::RewardFor(1.f, grunt).gold, 2);
    QV::INFO poor;
    poor.baseScore = 3;
    EXPECT_EQ(QV::RewardFor(1.9f, poor).gold, 1);  // 0 becomes 1
    EXPECT_EQ(QV::RewardFor(1.9f, poor).score, 5); // 5.7 truncated
}

TEST(BlastRules, ChestBonusTables) {
    struct Wave {
        int waves, multiplier;
    };
    for (const Wave w : {Wave{0, 1}, Wave{19, 1}, Wave{20, 2}, Wave{29, 2}, Wave{35, 3}, Wave{100, 10}})
        EXPECT_EQ(QV::ChestGoldMultiplier(w.waves), w.multiplier) << w.waves;
    struct Draw {
        int q, hp;
    };
    for (const Draw d : {Draw{0, 1}, Draw{60, 1}, Draw{61, 2}, Draw{85, 2}, Draw{86, 3}, Draw{99, 3}})
        EXPECT_EQ(QV::ChestHpBonus(d.q), d.hp) << d.q;
}

// ---------------------------------------------------------------- the explosion in the scene

using Explosions = CombatTest;

TEST_F(Explosions, FullDamageToEveryMonsterInTheRadiusAndNoneBeyond) {
    const glm::vec3 o = cannon() + glm::vec3(30.f, 0.f, 0.f);
    auto* near = makeMonster(h.engine, *c, o + glm::vec3(0.5f, 0.f, 0.f), 10.f);
    auto* far = makeMonster(h.engine, *c, o + glm::vec3(0.f, 0.f, 4.9f), 10.f);
    auto* edge = makeMonster(h.engine, *c, o + glm::vec3(3.f, 0.f, 4.f), 10.f);
    auto* beyond = makeMonster(h.engine, *c, o + glm::vec3(3.f, 0.f, 4.01f), 10.f);
    auto* flyer = makeMonster(h.engine, *c, o + glm::vec3(1.f, 25.f, 0.f), 10.f);
    c->_projectileScript_ExplodeAt(o, shot(3.f, 5.f, 901), nullptr, glm::vec3(0.f));
    for (auto* m : {near, far, edge, flyer}) {
        EXPECT_FLOAT_EQ(controllerOf(m)->_info->HP, 7.f) << m->position().z;
        EXPECT_EQ(controllerOf(m)->lastHitByProjectileID, 901);
    }
    EXPECT_FLOAT_EQ(controllerOf(beyond)->_info->HP, 10.f);
    EXPECT_EQ(controllerOf(beyond)->lastHitByProjectileID, -1);
}

TEST_F(Explosions, WithoutARadiusOnlyTheTouchedMonsterIsHurt) {
    const glm::vec3 o = cannon() + glm::vec3(30.f, 0.f, 0.f);
    auto* touched = makeMonster(h.engine, *c, o, 10.f);
    auto* beside = makeMonster(h.engine, *c, o + glm::vec3(0.2f, 0.f, 0.f), 10.f);
    c->_projectileScript_ExplodeAt(o, shot(2.f, 0.f, 902), touched, glm::vec3(0.f));
    EXPECT_FLOAT_EQ(controllerOf(touched)->_info->HP, 8.f);
    EXPECT_FLOAT_EQ(controllerOf(beside)->_info->HP, 10.f);
    // On the terrain a radius-0 shot hurts nobody.
    c->_projectileScript_ExplodeAt(o, shot(2.f, 0.f, 903), nullptr, glm::vec3(0.f));
    EXPECT_FLOAT_EQ(controllerOf(touched)->_info->HP, 8.f);
    EXPECT_FLOAT_EQ(controllerOf(beside)->_info->HP, 10.f);
}

// A direct hit leaves four slicings for the area: with six around, the direct target and the first four in
// candidate order (from the end of the list) may break apart; the last two die the ordinary way.
TEST_F(Explosions, SlicingAllowanceWithADirectHitAndSixAround) {
    const glm::vec3 o = cannon() + glm::vec3(25.f, 0.f, 0.f);
    std::vector<engine::GameObject*> around;
    for (int i = 0; i < 6; ++i)
        around.push_back(
            makeMonster(h.engine, *c, o + glm::vec3(0.3f * static_cast<float>(i), 0.f, 1.f), 1.f));
    auto* direct = makeMonster(h.engine, *c, o, 1.f);
    c->_projectileScript_ExplodeAt(o, shot(5.f, 4.f, 904), direct, glm::vec3(0.f));
    EXPECT_FALSE(diedOrdinarily(direct));
    // Candidates run from the end of the list: around[5], [4], [3], [2] may slice; [1] and [0] may not.
    for (int i = 5; i >= 2; --i)
        EXPECT_FALSE(diedOrdinarily(around[static_cast<std::size_t>(i)])) << i;
    EXPECT_TRUE(diedOrdinarily(around[1]));
    EXPECT_TRUE(diedOrdinarily(around[0]));
    for (auto* m : around)
        EXPECT_EQ(m->name(), "DEAD");
    EXPECT_EQ(c->_killed, 7);
    EXPECT_TRUE(c->_allMonsters.empty());
}

TEST_F(Explosions, WithoutADirectHitFiveMayBreakApart) {
    const glm::vec3 o = cannon() + glm::vec3(25.f, 0.f, 0.f);
    std::vector<engine::GameObject*> ms;
    for (int i = 0; i < 7; ++i)
        ms.push_back(makeMonster(h.engine, *c, o + glm::vec3(0.2f * static_cast<float>(i), 0.f, 0.f), 1.f));
    c->_projectileScript_ExplodeAt(o, shot(5.f, 4.f, 905), nullptr, glm::vec3(0.f));
    int ordinary = 0;
    for (auto* m : ms)
        ordinary += diedOrdinarily(m);
    EXPECT_EQ(ordinary, 2);
    EXPECT_TRUE(diedOrdinarily(ms[0]) && diedOrdinarily(ms[1]));
}

TEST_F(Explosions, OneProjectileDamagesAMonsterOnce) {
    const glm::vec3 o = cannon() + glm::vec3(25.f, 0.f, 0.f);
    auto* a = makeMonster(h.engine, *c, o, 10.f);
    auto* b = makeMonster(h.engine, *c, o + glm::vec3(1.f, 0.f, 0.f), 10.f);
    c->_projectileScript_ExplodeAt(o, shot(1.f, 3.f, 906), nullptr, glm::vec3(0.f));
    const std::size_t indicators = c->_hitIndicatorsPool.size();
    ASSERT_EQ(indicators, 2u);
    for (auto& ind : c->_hitIndicatorsPool)
        ind->setActive(false);
    // A further report of the same projectile finds every candidate already hit: no damage, no indicator.
    c->_projectileScript_ExplodeAt(o, shot(1.f, 3.f, 906), nullptr, glm::vec3(0.f));
    EXPECT_FLOAT_EQ(controllerOf(a)->_info->HP, 9.f);
    EXPECT_FLOAT_EQ(controllerOf(b)->_info->HP, 9.f);
    EXPECT_TRUE(activeChildren(c->_hitIndicatorPoolRoot.get()).empty());
    // A direct hit on a monster already hit (or dead) ends the whole explosion.
    c->_projectileScript_ExplodeAt(o, shot(1.f, 3.f, 906), a, glm::vec3(0.f));
    EXPECT_FLOAT_EQ(controllerOf(b)->_info->HP, 9.f);
    b->setName("DEAD");
    c->_projectileScript_ExplodeAt(o, shot(1.f, 3.f, 907), b, glm::vec3(0.f));
    EXPECT_FLOAT_EQ(controllerOf(a)->_info->HP, 9.f);
}

TEST_F(Explosions, AMonsterDestroyedMeanwhileIsDroppedFromTheList) {
    const glm::vec3 o = cannon() + glm::vec3(25.f, 0.f, 0.f);
    auto* gone = makeMonster(h.engine, *c, o, 10.f);
    auto* stays = makeMonster(h.engine, *c, o + glm::vec3(40.f, 0.f, 0.f), 10.f);
    const engine::Ref<engine::GameObject> ref(gone);
    h.engine.destroy(gone); // outside a frame: gone at once
    ASSERT_FALSE(ref);
    // Its report arrives with a monster that no longer exists: treated as a terrain hit.
    c->_projectileScript_ExplodeAt(o, shot(1.f, 2.f, 908), ref, glm::vec3(0.f));
    ASSERT_EQ(c->_allMonsters.size(), 1u);
    EXPECT_EQ(c->_allMonsters.front().get(), stays);
    EXPECT_FLOAT_EQ(controllerOf(stays)->_info->HP, 10.f);
}

TEST_F(Explosions, AKillPaysByDistanceMarksTheMonsterAndDropsCoins) {
    c->_score = 0;
    c->_initialGold = 0;
    c->_killed = 0;
    const int coinsBefore = GOLD_COIN_COUNTER::activeGoldCoins;
    const glm::vec3 at = cannon() + glm::vec3(45.f, 0.f, 0.f);
    auto* grunt = makeMonster(h.engine, *c, at, 1.f, 10, 2);
    c->_projectileScript_ExplodeAt(at, shot(1.f, 0.f, 909), grunt, glm::vec3(0.f));
    EXPECT_EQ(c->_score, 55);
    EXPECT_EQ(c->_initialGold, 11);
    EXPECT_EQ(c->_killed, 1);
    EXPECT_EQ(grunt->name(), "DEAD");
    EXPECT_TRUE(c->_allMonsters.empty());
    EXPECT_EQ(GOLD_COIN_COUNTER::activeGoldCoins - coinsBefore, 11);
    EXPECT_EQ(activeChildren(c->_goldCoinPoolRoot.get()).size(), 11u);
    for (auto* coin : activeChildren(c->_goldCoinPoolRoot.get()))
        EXPECT_EQ(coin->position(), at + glm::vec3(0.f, 3.f, 0.f));
    EXPECT_EQ(c->_scoreText->text, "55");
    EXPECT_EQ(c->_goldText->text, "11");
    EXPECT_EQ(c->_killText->text, "1");
    ASSERT_EQ(c->_goldIndicatorsPool.size(), 1u);
    EXPECT_EQ(c->_goldIndicatorsPool[0]->getComponent<engine::render::TextMesh>()->text, "11");
    EXPECT_EQ(c->_goldIndicatorsPool[0]->position(), at + glm::vec3(2.f, 3.f, 0.f));
    ASSERT_EQ(c->_hitIndicatorsPool.size(), 1u);
    EXPECT_EQ(c->_hitIndicatorsPool[0]->getComponent<engine::render::TextMesh>()->text, "-1");

    // Killed at the cannon with no base gold: the base score and still one gold.
    auto* poor = makeMonster(h.engine, *c, cannon(), 1.f, 7, 0);
    c->_projectileScript_ExplodeAt(cannon(), shot(1.f, 0.f, 910), poor, glm::vec3(0.f));
    EXPECT_EQ(c->_score, 62);
    EXPECT_EQ(c->_initialGold, 12);
}

TEST_F(Explosions, HitIndicatorsComeFromTheirPoolWithTruncatedNumbers) {
    const glm::vec3 p{5.f, 1.f, 5.f};
    c->HitIndicator(p, static_cast<int>(2.9f));
    ASSERT_EQ(c->_hitIndicatorsPool.size(), 1u);
    engine::GameObject* first = c->_hitIndicatorsPool[0].get();
    EXPECT_EQ(first->getComponent<engine::render::TextMesh>()->text, "-2");
    EXPECT_EQ(first->position(), p + glm::vec3(-2.f, 3.f, 0.f));
    EXPECT_EQ(first->parent(), c->_hitIndicatorPoolRoot.get());
    const glm::quat cam = c->mainCamera()->rotation();
    EXPECT_NEAR(glm::dot(first->rotation(), cam), 1.f, 1e-4f);
    // A second one while the first is showing grows the pool; once hidden, the first is used again.
    c->HitIndicator(p, 7);
    EXPECT_EQ(c->_hitIndicatorsPool.size(), 2u);
    first->setActive(false);
    c->HitIndicator(p, 3);
    EXPECT_EQ(c->_hitIndicatorsPool.size(), 2u);
    EXPECT_TRUE(first->activeSelf());
    EXPECT_EQ(first->getComponent<engine::render::TextMesh>()->text, "-3");
    // Pooled indicators hide themselves: after their display they are inactive again, never destroyed.
    h.run(60);
    EXPECT_TRUE(activeChildren(c->_hitIndicatorPoolRoot.get()).empty());
    EXPECT_EQ(c->_hitIndicatorsPool.size(), 2u);
    for (auto& r : c->_hitIndicatorsPool)
        EXPECT_TRUE(r);
}

TEST_F(Explosions, CoinsStopAboveAHundredButTheGoldIsStillPaid) {
    c->GenerateGoldCoins(60, {0.f, 0.f, 0.f});
    c->GenerateGoldCoins(60, {0.f, 0.f, 0.f});
    EXPECT_EQ(c->_goldCoinsPool.size(), 120u); // the pool of 100 grew by twenty
    ASSERT_GT(GOLD_COIN_COUNTER::activeGoldCoins, 100);
    const int before = GOLD_COIN_COUNTER::activeGoldCoins;
    c->_initialGold = 0;
    auto* m = makeMonster(h.engine, *c, cannon() + glm::vec3(10.f, 0.f, 0.f), 1.f, 10, 4);
    c->_projectileScript_ExplodeAt(m->position(), shot(1.f, 0.f, 911), m, glm::vec3(0.f));
    EXPECT_EQ(c->_initialGold, 8);
    EXPECT_EQ(GOLD_COIN_COUNTER::activeGoldCoins, before);
    // Coins hide themselves after their throw and the count follows.
    h.run(90);
    EXPECT_EQ(GOLD_COIN_COUNTER::activeGoldCoins, 0);
}

TEST_F(Explosions, DiagnosticLinesOnlyWhenLoggingIsOn) {
    QV::LOGS::Clear();
    const glm::vec3 o{6.f, 0.f, 0.f};
    auto* a = makeMonster(h.engine, *c, o, 5.f);
    a->setName("MONSTER_A");
    c->_projectileScript_ExplodeAt(o, shot(1.f, 2.f, 912), a, glm::vec3(0.f));
    EXPECT_TRUE(QV::LOGS::lines().empty());
    QV::GameController::_MY_LOG = true;
    auto* b = makeMonster(h.engine, *c, o + glm::vec3(1.f, 0.f, 0.f), 1.f);
    b->setName("MONSTER_B");
    c->_projectileScript_ExplodeAt(o, shot(1.f, 2.f, 913), a, glm::vec3(0.f));
    const auto& lines = QV::LOGS::lines();
    // The direct hit, then the search from the end of the list, then the area damage.
    const std::vector<std::string> expected = {
        "ExplodeAt: (6, 0, 0) hit monster: MONSTER_A, projectileID: 913",
        "Finding monsters around radius 2",
        "Distance 1 compare radius 2",
        "The same monster: MONSTER_A",
        "Monster MONSTER_B dead",
    };
    EXPECT_EQ(lines, expected);
    c->_projectileScript_ExplodeAt(o, shot(1.f, 2.f, 913), a, glm::vec3(0.f));
    EXPECT_EQ(QV::LOGS::lines().back(), "Monster MONSTER_A already hit by this projectile 913");
    QV::LOGS::Clear();
}

// ---------------------------------------------------------------- chests

namespace {
// A seed whose first two-way draw and following 0..99 draw come out as wanted.
std::uint64_t seedFor(int r, int qMin) {
    for (std::uint64_t s = 1;; ++s) {
        engine::Random probe(s);
        if (probe.range(0, 2) == r && probe.range(0, 100) >= qMin) return s;
    }
}
} // namespace

TEST_F(Explosions, AChestAtFullHealthAlwaysGivesGoldEvenInLaterWaves) {
    QV::LOW_FPS_INDICATOR::isTurnedOffExplode = true; // the chest is simply removed, no slicing draws
    const int saved = QV::GameController::waves;
    QV::GameController::waves = 25;
    std::set<int> seen;
    for (std::uint64_t s = 1; s <= 60; ++s) {
        engine::processRandom().setSeed(s);
        engine::GameObject* chest =
            h.engine.instantiate(c->_chestPrefab.get(), {10.f, 0.f, 0.f}, glm::quat(1, 0, 0, 0));
        const engine::Ref<engine::GameObject> ref(chest);
        c->_initialHP = c->_maxHP = 10.f;
        c->_initialGold = 0;
        c->_projectileScript_HitChest(chest);
        const int gold = c->_initialGold;
        EXPECT_GE(gold, 10);
        EXPECT_LE(gold, 18);
        EXPECT_EQ(gold % 2, 0);
        EXPECT_FLOAT_EQ(c->_initialHP, 10.f);
        seen.insert(gold);
        EXPECT_FALSE(ref); // removed at once outside a frame
        for (auto* coin : activeChildren(c->_goldCoinPoolRoot.get()))
            coin->setActive(false);
    }
    EXPECT_EQ(seen.size(), 5u); // 10, 12, 14, 16, 18
    QV::GameController::waves = saved;
}

TEST_F(Explosions, AChestRepairIsCappedAtTheMaximum) {
    QV::LOW_FPS_INDICATOR::isTurnedOffExplode = true;
    engine::processRandom().setSeed(seedFor(1, 86)); // the repair path, bonus 3
    engine::GameObject* chest =
        h.engine.instantiate(c->_chestPrefab.get(), {10.f, 0.f, 0.f}, glm::quat(1, 0, 0, 0));
    c->_initialHP = 9.5f;
    c->_maxHP = 10.f;
    c->_initialGold = 4;
    c->_projectileScript_HitChest(chest);
    EXPECT_FLOAT_EQ(c->_initialHP, 10.f);
    EXPECT_EQ(c->_initialGold, 4);
    EXPECT_EQ(c->_hpText->text, "10.00");
    EXPECT_FLOAT_EQ(c->_hpProgress->fillAmount, 1.f);
    // The repair number floats up on its own (not pooled) and removes itself.
    engine::GameObject* shown = findNamed(h.engine, "BONUS_HP_INDICATOR(Clone)");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->getComponent<engine::render::TextMesh>()->text, "3");
    EXPECT_EQ(shown->parent(), nullptr);
    h.run(60);
    EXPECT_EQ(countNamed(h.engine, "BONUS_HP_INDICATOR(Clone)"), 0);
}

// Values a save file can hold: no sum wraps and no conversion leaves the int range.
TEST(BlastRules, RewardsSaturateAtTheIntRange) {
    QV::INFO rich;
    rich.baseScore = std::numeric_limits<std::int32_t>::max();
    rich.baseGold = std::numeric_limits<std::int32_t>::max();
    const QV::KillReward r = QV::RewardFor(3.f, rich);
    EXPECT_EQ(r.score, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(r.gold, std::numeric_limits<std::int32_t>::max());
}

TEST_F(Explosions, AKillAtTheGoldLimitKeepsTheGoldAtTheLimit) {
    constexpr int kMax = std::numeric_limits<int>::max();
    c->_initialGold = kMax - 1;
    QV::GameController::_score = kMax - 1;
    auto* m = makeMonster(h.engine, *c, cannon() + glm::vec3(10.f, 0.f, 0.f), 1.f, 10, 4);
    // A shot of absurd damage shows the largest number rather than a wrapped one.
    c->_projectileScript_ExplodeAt(m->position(), shot(1e30f, 0.f, 914), m, glm::vec3(0.f));
    EXPECT_EQ(c->_initialGold, kMax);
    EXPECT_EQ(QV::GameController::_score, kMax);
    ASSERT_EQ(c->_hitIndicatorsPool.size(), 1u);
    EXPECT_EQ(c->_hitIndicatorsPool[0]->getComponent<engine::render::TextMesh>()->text, "-2147483647");
}

TEST_F(Explosions, ARichKillDropsAtMostAPoolOfCoins) {
    auto* m = makeMonster(h.engine, *c, cannon() + glm::vec3(10.f, 0.f, 0.f), 1.f, 10, 20000);
    c->_projectileScript_ExplodeAt(m->position(), shot(1.f, 0.f, 915), m, glm::vec3(0.f));
    EXPECT_EQ(c->_initialGold, 40000); // the gold is paid in full
    EXPECT_EQ(GOLD_COIN_COUNTER::activeGoldCoins, 100);
    EXPECT_EQ(c->_goldCoinsPool.size(), 100u);
}
