// When waves start, which wave comes, and where its monsters stand; chests, reports and bad wave data.
#include "support/WavesFixture.h"

#include "engine/core/Log.h"
#include "engine/platform/ResourceTexts.h"
#include "engine/ui/Widgets.h"
#include "game/difficulty/DIFFICULTY_CONTROLLER.h"

#include <filesystem>
#include <fstream>
#include <set>

using namespace waves_test;
using QV::CLASSES;
using QV::DIRECTION;
using QV::FORMATION_TYPES;
using QV::GameController;
using QV::INFO;
using QV::MonsterController;

namespace {

// Every call makes a new record, so a test can spoil or change one group's record without touching
// the others.
QV::Shared<INFO> info(CLASSES type = CLASSES::GRUNT) {
    auto i = std::make_shared<INFO>();
    i->type = type;
    i->HP = 1.f;
    i->damage = 1.f;
    i->speed = 30.f;
    i->attackRange = 2.5f;
    return i;
}

// Makes one group, and so one monster, for each entry of positions. Repeated and out of range
// slots are passed on as they are, because the fallback tests need them.
QV::Shared<QV::WAVE_UNIT> unit(DIRECTION d, int rows, int cols, std::vector<int> positions,
                               FORMATION_TYPES f = FORMATION_TYPES::SQUARE) {
    auto u = std::make_shared<QV::WAVE_UNIT>();
    u->formationRows = rows;
    u->formationCols = cols;
    u->direction = d;
    u->formation = f;
    for (int p : positions) {
        auto g = std::make_shared<QV::UNIT_GROUP>();
        g->position = p;
        g->info = info();
        u->groups.push_back(g);
    }
    return u;
}

QV::Shared<QV::WAVE_INFO> wave(std::vector<QV::Shared<QV::WAVE_UNIT>> units) {
    auto w = std::make_shared<QV::WAVE_INFO>();
    w->units = std::move(units);
    return w;
}

// Authored waves with nothing in them: advancing spawns nothing and draws nothing.
void emptyWaves(GameController* gc, int n) {
    // NextWave takes the wave it starts off this table, so n has to cover every advance a test
    // makes; three leave room for an advance that starts two waves.
    for (int i = 0; i < n; ++i)
        gc->_allWaves->waves.push_back(wave({}));
}

// at() throws for a monster that was not spawned instead of reading past the end.
glm::vec3 pos(GameController* gc, std::size_t i) {
    return gc->_allMonsters.at(i)->position();
}

} // namespace

TEST(Spawning, PlacementBySideAndTheXCorrection) {
    struct Case {
        const char* name;
        DIRECTION side;
        FORMATION_TYPES formation;
        int row, col;
        float startX, startZ;
        glm::vec2 expect; // x, z
    };
    // Slots are 6 units apart. UP adds rows to X and columns to Z: 26 + 12 = 38 and 10 + 6 = 16.
    // LEFT turns the offset (12, 6) into (6, -12), giving 11 and -58. RIGHT turns it the other
    // way, so columns lower X: 5 - 6 = -1, which one step of 11.5 brings to 10.5. In the last case
    // 1 - 18 = -17 needs two steps, by way of -5.5, to reach 6.
    const Case cases[] = {
        {"UP: rows along +X, columns along +Z",
         DIRECTION::UP,
         FORMATION_TYPES::SQUARE,
         2,
         1,
         26.f,
         10.f,
         {38.f, 16.f}},
        {"LEFT column formation is not turned",
         DIRECTION::LEFT,
         FORMATION_TYPES::COL,
         1,
         0,
         5.f,
         -46.f,
         {11.f, -46.f}},
        {"LEFT is turned a quarter",
         DIRECTION::LEFT,
         FORMATION_TYPES::SQUARE,
         2,
         1,
         5.f,
         -46.f,
         {11.f, -58.f}},
        {"RIGHT SQUARE column 0 stays",
         DIRECTION::RIGHT,
         FORMATION_TYPES::SQUARE,
         2,
         0,
         5.f,
         46.f,
         {5.f, 58.f}},
        {"RIGHT SQUARE column 1 at -1 moves to 10.5",
         DIRECTION::RIGHT,
         FORMATION_TYPES::SQUARE,
         2,
         1,
         5.f,
         46.f,
         {10.5f, 58.f}},
        {"far behind the line: moved in steps",
         DIRECTION::RIGHT,
         FORMATION_TYPES::ROW,
         0,
         3,
         1.f,
         46.f,
         {6.f, 46.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field f;
        f.gc->InstantiateMonster(c.side, info(), c.row, c.col, c.startX, c.startZ, c.formation);
        ASSERT_EQ(f.gc->_allMonsters.size(), 1u);
        const glm::vec3 p = pos(f.gc, 0);
        EXPECT_NEAR(p.x, c.expect.x, 1e-4f);
        EXPECT_NEAR(p.z, c.expect.y, 1e-4f);
        EXPECT_NEAR(p.y, 0.2f, 1e-6f);
        // It faces the cannon and walks there, reporting its attacks to the controller.
        auto* m = f.gc->_allMonsters[0]->getComponent<MonsterController>();
        EXPECT_EQ(m->_target, glm::vec3(-14.f, 1.25f, 0.f));
        const glm::vec3 toTarget = glm::normalize(m->_target - p);
        // A dot product of two unit vectors this close to 1 leaves less than a degree between
        // them, and since Y is included the monster also tilts towards the target's height.
        EXPECT_GT(glm::dot(f.gc->_allMonsters[0]->forward(), toTarget), 0.9999f);
        // Exactly one listener: with two, each strike would be charged to the base twice.
        EXPECT_EQ(m->MonsterAttack.size(), 1u);
    }
}

TEST(Spawning, TheMonsterSharesItsGroupsRecordAndBossKingsGrow) {
    Field f;
    auto king = info(CLASSES::KING);
    king->KING_SIZE = true;
    f.gc->InstantiateMonster(DIRECTION::UP, king, 0, 0, 26.f, 0.f, FORMATION_TYPES::ROW);
    auto big = info(CLASSES::GRUNT);
    big->KING_SIZE = true; // only kings grow
    f.gc->InstantiateMonster(DIRECTION::UP, big, 0, 1, 26.f, 0.f, FORMATION_TYPES::ROW);
    auto plain = info(CLASSES::KING);
    f.gc->InstantiateMonster(DIRECTION::UP, plain, 0, 2, 26.f, 0.f, FORMATION_TYPES::ROW);
    ASSERT_EQ(f.gc->_allMonsters.size(), 3u);
    // This compares pointers, so the hit points a monster loses are taken from the very record its
    // group holds.
    EXPECT_EQ(f.gc->_allMonsters[0]->getComponent<MonsterController>()->_info, king);
    EXPECT_EQ(f.gc->_allMonsters[0]->localScale(), glm::vec3(1.5f));
    EXPECT_EQ(f.gc->_allMonsters[1]->localScale(), glm::vec3(1.f));
    EXPECT_EQ(f.gc->_allMonsters[2]->localScale(), glm::vec3(1.f));
    // The height offset of a template lifts both the monster and its target.
    f.gc->_monsterPrefabs[5]->getComponent<MonsterController>()->_additionalYOffset = 6.f;
    f.gc->InstantiateMonster(DIRECTION::UP, info(CLASSES::DRAGON), 0, 0, 26.f, 0.f, FORMATION_TYPES::ROW);
    // The offset is added to the ordinary heights on both ends, 0.2 + 6 for the monster and 1.25 +
    // 6 for its target, so the walk stays as level as without it.
    EXPECT_FLOAT_EQ(pos(f.gc, 3).y, 6.2f);
    EXPECT_FLOAT_EQ(f.gc->_allMonsters[3]->getComponent<MonsterController>()->_target.y, 7.25f);
}

TEST(Spawning, TheFirstThreeWavesStartAtTheInnerEdgeOfEachArea) {
    Field f;
    f.gc->_allWaves->waves.push_back(wave({unit(DIRECTION::UP, 1, 1, {0}), unit(DIRECTION::LEFT, 1, 1, {0}),
                                           unit(DIRECTION::RIGHT, 1, 1, {0})}));
    f.gc->NextWave(1.f);
    ASSERT_EQ(f.gc->_allMonsters.size(), 3u);
    // For UP only X is fixed in these waves; Z is still drawn, hence the range checks on it.
    EXPECT_FLOAT_EQ(pos(f.gc, 0).x, 26.f);
    EXPECT_GE(pos(f.gc, 0).z, -44.f);
    EXPECT_LE(pos(f.gc, 0).z, 48.f);
    // The side areas reach from 0 to 23 in X, and the early waves start a third of the way in, at
    // about 7.67, on the edge nearest the field.
    EXPECT_NEAR(pos(f.gc, 1).x, 23.f / 3.f, 1e-5f);
    EXPECT_FLOAT_EQ(pos(f.gc, 1).z, -45.f);
    EXPECT_NEAR(pos(f.gc, 2).x, 23.f / 3.f, 1e-5f);
    EXPECT_FLOAT_EQ(pos(f.gc, 2).z, 45.f);
    EXPECT_EQ(f.gc->_currentWaveTotalMonsters, 3);

    // From wave 4 on the start points are drawn within the areas.
    GameController::waves = 3;
    std::set<float> xs;
    for (int i = 0; i < 8; ++i) {
        f.gc->_allWaves->waves.push_back(wave({unit(DIRECTION::LEFT, 1, 1, {0})}));
        f.gc->NextWave(1.f);
        // NextWave raises the counter to 4 each time; setting it back makes all eight rounds start
        // as wave 4.
        GameController::waves = 3;
        const glm::vec3 p = f.gc->_allMonsters.back()->position();
        EXPECT_GE(p.x, 0.f);
        EXPECT_LE(p.x, 23.f);
        EXPECT_GE(p.z, -48.f);
        EXPECT_LE(p.z, -45.f);
        xs.insert(p.x);
    }
    // A fixed start point would leave one value in the set; more than four different ones in eight
    // rounds show that it is drawn.
    EXPECT_GT(xs.size(), 4u);
}

TEST(Spawning, RandomUnitsTakeEachSideOnceBeforeAnyRepeats) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        Field f(seed);
        GameController::waves = 5;
        // WaveAdvance refills this list, but the test calls NextWave directly and has to fill it
        // itself.
        f.gc->_directionsToRandom = {DIRECTION::UP, DIRECTION::LEFT, DIRECTION::RIGHT};
        f.gc->_allWaves->waves.push_back(
            wave({unit(DIRECTION::RANDOM, 1, 1, {0}), unit(DIRECTION::RANDOM, 1, 1, {0}),
                  unit(DIRECTION::RANDOM, 1, 1, {0}), unit(DIRECTION::RANDOM, 1, 1, {0})}));
        f.gc->NextWave(1.f);
        ASSERT_EQ(f.gc->_allMonsters.size(), 4u);
        // UP starts at X 26 while the side areas end at 23, so 25.9 separates them with some room
        // for rounding; the sign of Z then tells LEFT from RIGHT.
        auto sideOf = [](glm::vec3 p) { return p.x >= 25.9f ? 0 : p.z < 0.f ? 1 : 2; };
        std::set<int> firstThree{sideOf(pos(f.gc, 0)), sideOf(pos(f.gc, 1)), sideOf(pos(f.gc, 2))};
        EXPECT_EQ(firstThree.size(), 3u) << "seed " << seed;
        // Three of the four units used up the list, and the fourth found it empty, which is why
        // only the first three are held to different sides.
        EXPECT_TRUE(f.gc->_directionsToRandom.empty());
    }
}

TEST(Spawning, TakenOrOutOfRangeSlotsFallBackToAFreeSlot) {
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        Field f(seed);
        GameController::waves = 5;
        // Slots 0, 0 (taken), -1 and 9 (outside a 2 x 2 grid): all four slots end up used once.
        f.gc->_allWaves->waves.push_back(wave({unit(DIRECTION::UP, 2, 2, {0, 0, -1, 9})}));
        f.gc->NextWave(1.f);
        ASSERT_EQ(f.gc->_allMonsters.size(), 4u);
        std::set<std::pair<int, int>> slots;
        // The first group gets slot 0, the corner of the grid, so dividing the distances from it
        // by the spacing of 6 gives row and column whatever start point was drawn.
        const glm::vec3 origin = pos(f.gc, 0);
        for (std::size_t i = 0; i < 4; ++i) {
            const glm::vec3 d = (pos(f.gc, i) - origin) / 6.f;
            slots.insert({static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(d.z))});
        }
        // Four monsters and four different slots: a set would be smaller if two of them stood in
        // the same place.
        EXPECT_EQ(slots, (std::set<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    }
}

TEST(WaveAdvance, ThresholdsByWaveAndWaveSize) {
    struct Case {
        int waves, spawned, live;
        bool advances;
    };
    // With 12 spawned, wave 10 waits until a third, 4, are left, and wave 40 still refuses 5. From
    // wave 41 half is enough, so 6 advance and 7 do not. At wave 5 a single survivor of 3 holds
    // the next wave back. A wave that spawned nothing advances at once.
    const Case cases[] = {
        {10, 12, 5, false}, {10, 12, 4, true}, {41, 12, 7, false}, {41, 12, 6, true},
        {40, 12, 5, false}, {5, 3, 1, false},  {5, 3, 0, true},    {5, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wave " << c.waves << ", " << c.live << " of " << c.spawned);
        Field f;
        emptyWaves(f.gc, 3);
        GameController::waves = c.waves;
        f.gc->_currentWaveTotalMonsters = c.spawned;
        // Plain objects will do here, since only the number of living monsters counts.
        for (int i = 0; i < c.live; ++i)
            f.gc->_allMonsters.emplace_back(f.e.create("MONSTER"));
        f.gc->_directionsToRandom.clear();
        f.gc->WaveAdvance();
        EXPECT_EQ(f.gc->_directionsToRandom.size(), 3u) << "refilled every frame";
        // The check asks for more, not for exactly one more, because the advances from 10 and 41
        // may start two waves.
        EXPECT_EQ(GameController::waves > c.waves, c.advances);
        // The waves are empty, so after an advance the total is that of a wave without monsters;
        // without one it keeps the old count.
        EXPECT_EQ(f.gc->_currentWaveTotalMonsters, c.advances ? 0 : c.spawned);
    }
}

TEST(WaveAdvance, FromWaveElevenAnAdvanceMayStartASecondWave) {
    int doubles = 0, singles = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        // 9 leads to wave 10, the last that comes alone, and 10 leads to wave 11, the first that
        // may bring a second; 25 stands for the later ones.
        for (int from : {9, 10, 25}) {
            Field f(seed);
            emptyWaves(f.gc, 3);
            auto* text = f.e.create("WAVE_TEXT")->addComponent<engine::ui::Text>();
            f.gc->_waveText = text;
            GameController::waves = from;
            f.gc->_currentWaveTotalMonsters = 12; // and none left
            f.gc->WaveAdvance();
            const int started = GameController::waves - from;
            if (from == 9) {
                EXPECT_EQ(started, 1); // wave 10 never brings a second
            } else {
                EXPECT_TRUE(started == 1 || started == 2);
                (started == 2 ? doubles : singles)++;
                // The text has to show the last wave started, also when two came in one advance.
                EXPECT_EQ(text->text, std::to_string(GameController::waves));
            }
        }
    }
    // Forty seeds with two starting waves give 80 draws, so more than 20 of each kind shows that
    // both happen often without fixing the exact odds. The seeds are fixed, so the counts repeat
    // from run to run.
    EXPECT_GT(doubles, 20);
    EXPECT_GT(singles, 20);
}

TEST(NextWave, AuthoredWavesComeFirstThenGeneratedOnes) {
    Field f;
    auto* text = f.e.create("WAVE_TEXT")->addComponent<engine::ui::Text>();
    f.gc->_waveText = text;
    f.gc->_allWaves->waves.push_back(wave({unit(DIRECTION::UP, 1, 2, {0, 1})}));
    f.gc->NextWave(1.f);
    EXPECT_EQ(GameController::waves, 1);
    EXPECT_EQ(text->text, "1");
    EXPECT_EQ(f.gc->_allMonsters.size(), 2u);
    EXPECT_TRUE(f.gc->_allWaves->waves.empty());
    // Past the table every wave is generated, at the wave number times the modifier: level 31 spends a budget
    // of 121 to 150 DScore on one RANDOM unit.
    GameController::waves = 30;
    // The two monsters of the authored wave are removed, so the total and the score below belong
    // to the generated wave alone.
    f.gc->_allMonsters.clear();
    f.gc->_currentWaveTotalMonsters = 0;
    f.gc->NextWave(1.f);
    EXPECT_EQ(GameController::waves, 31);
    ASSERT_FALSE(f.gc->_allMonsters.empty());
    EXPECT_EQ(f.gc->_currentWaveTotalMonsters, static_cast<int>(f.gc->_allMonsters.size()));
    int score = 0;
    for (auto& m : f.gc->_allMonsters)
        score += QV::DIFFICULTY_CONTROLLER::CalculateDScore(m->getComponent<MonsterController>()->_info);
    EXPECT_GE(score, 121);
}

TEST(NextWave, ChestsEveryFifteenthWave) {
    // The wave that starts is w + 1, so 14, 29 and 44 lead to waves 15, 30 and 45 with a chest,
    // and 15 and 30 to the waves right after one.
    for (int w : {14, 15, 29, 30, 44}) {
        SCOPED_TRACE(w + 1);
        Field f;
        emptyWaves(f.gc, 1);
        GameController::waves = w;
        f.gc->NextWave(1.f);
        engine::GameObject* chest = f.e.find("CHEST(Clone)");
        const bool due = (w + 1) % 15 == 0;
        ASSERT_EQ(chest != nullptr, due);
        if (!chest) continue;
        const glm::vec3 p = chest->position();
        EXPECT_EQ(p.y, 10.f);
        // The position is drawn in whole numbers with the upper ends left out, so X runs from 10
        // to 19 and Z from -30 to 29.
        EXPECT_EQ(p.x, std::floor(p.x));
        EXPECT_EQ(p.z, std::floor(p.z));
        EXPECT_GE(p.x, 10.f);
        EXPECT_LT(p.x, 20.f);
        EXPECT_GE(p.z, -30.f);
        EXPECT_LT(p.z, 30.f);
    }
}

TEST(NextWave, ProgressEventsAndAchievements) {
    struct Case {
        int wave;
        std::vector<std::string> events;
        std::vector<std::string> achievements;
    };
    // The hit points are reported at 20, 60 and 100 but not at 10 or 30, and 60 has an event
    // without an achievement. Wave 15, although it brings a chest, reports nothing.
    const Case cases[] = {
        {9, {}, {}},
        {10, {"ReachedLevel:10"}, {"ReachedLevel10"}},
        {15, {}, {}},
        {20, {"ReachedLevel:20", "HPLeft:AtLevel20:HP7.5"}, {"ReachedLevel20"}},
        {30, {"ReachedLevel:30"}, {"ReachedLevel30"}},
        {60, {"ReachedLevel:60", "HPLeft:AtLevel60:HP7.5"}, {}},
        {100, {"ReachedLevel:100", "HPLeft:AtLevel100:HP7.5"}, {"ReachedLevel100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wave);
        Field f;
        emptyWaves(f.gc, 1);
        f.gc->_initialHP = 7.5f;
        GameController::waves = c.wave - 1;
        f.gc->NextWave(1.f);
        // Comparing whole lists also fixes the order, the level before the hit points, and rules
        // out extra events.
        EXPECT_EQ(f.analytics.events, c.events);
        EXPECT_EQ(f.gameService.achievements, c.achievements);
    }
}

TEST(BadWaveData, BadUnitsAndGroupsAreSkippedWithOneLineEach) {
    Field f;
    auto badClass = unit(DIRECTION::UP, 1, 3, {0, 1, 2});
    // Each group has its own record, so this spoils the second group only and its two neighbours
    // still have to appear.
    badClass->groups[1]->info->type = static_cast<CLASSES>(7);
    auto nullInfo = unit(DIRECTION::LEFT, 1, 1, {0});
    nullInfo->groups[0]->info = nullptr;
    f.gc->_allWaves->waves.push_back(wave({
        unit(DIRECTION::DOWN, 1, 1, {0}),           // 0: no spawn area
        unit(static_cast<DIRECTION>(9), 1, 1, {0}), // 1: no such side
        unit(DIRECTION::UP, 1, 0, {0}),             // 2: no columns
        unit(DIRECTION::UP, 0, 3, {0}),             // 3: no rows
        unit(DIRECTION::UP, 2, 1, {0, 1, 0}),       // 4: more groups than slots
        unit(DIRECTION::UP, 100000, 100000, {0}),   // 5: more slots than slot numbers
        badClass,                                   // 6: its second group has no class
        nullInfo,                                   // 7: a group without a record
        unit(DIRECTION::RANDOM, 1, 2, {0, 1}),      // 8: fine
        unit(DIRECTION::UP, 1, 0, {}),              // 9: empty: nothing to do, nothing to say
    }));
    engine::log::Capture log;
    f.gc->NextWave(1.f);
    EXPECT_EQ(f.gc->_allMonsters.size(), 4u); // two of unit 6, two of unit 8
    // Skipped groups are left out of the total as well; otherwise they would count as monsters
    // already killed and bring the next wave too early.
    EXPECT_EQ(f.gc->_currentWaveTotalMonsters, 4);
    // The loop below indexes eight lines, so a different number has to end the test here. It also
    // shows that the empty unit 9 said nothing.
    ASSERT_EQ(log.lines().size(), 8u);
    const char* expected[] = {
        "wave 1 unit 0:", "wave 1 unit 1:", "wave 1 unit 2:",         "wave 1 unit 3:",
        "wave 1 unit 4:", "wave 1 unit 5:", "wave 1 unit 6 group 1:", "wave 1 unit 7 group 0:"};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_NE(log.lines()[i].find(expected[i]), std::string::npos) << log.lines()[i];
}

TEST(BadWaveData, AMissingOrMalformedWaveFileMeansGeneratedWavesFromWaveOne) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("cannonhold-waves-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The cast gives the null entry the same type as the literals, without which the type of the
    // braced list could not be deduced.
    for (const char* content : {static_cast<const char*>(nullptr), "{\"waves\": [", "{\"waves\": []}"}) {
        SCOPED_TRACE(content ? content : "(no file)");
        // Removes what the previous round wrote, so the round without a file really finds none.
        std::filesystem::remove(dir / "waves1.json");
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk before LoadWaves reads it.
        if (content) std::ofstream(dir / "waves1.json") << content;
        engine::platform::ResourceTexts texts(dir);
        Field f;
        // Drops the table the fixture came with, so the one found afterwards must have been made
        // by LoadWaves.
        f.gc->_allWaves.reset();
        f.gc->services.resources = &texts;
        engine::log::Capture log;
        f.gc->LoadWaves(0);
        // Even a well-formed file is reported if it lists no waves.
        EXPECT_FALSE(log.lines().empty());
        ASSERT_TRUE(f.gc->_allWaves);
        EXPECT_TRUE(f.gc->_allWaves->waves.empty());
        // This starts wave 1. Its monsters are then cleared and the total set to zero so that the
        // second call is free to advance to wave 2.
        f.gc->WaveAdvance();
        f.gc->_allMonsters.clear();
        f.gc->_currentWaveTotalMonsters = 0;
        f.gc->WaveAdvance(); // wave 2 is level 2: one monster
        EXPECT_EQ(GameController::waves, 2);
        EXPECT_EQ(f.gc->_allMonsters.size(), 1u);
    }
    std::filesystem::remove_all(dir);
}

TEST(LoadWaves, TheShippedTableIsReadInFileOrder) {
    engine::platform::ResourceTexts texts(CANNONHOLD_ASSET_DIR);
    Field f;
    f.gc->services.resources = &texts;
    engine::log::Capture log;
    f.gc->LoadWaves(0);
    // A good table is read without a word, so any line in the log points to a wave that was
    // refused or repaired.
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(f.gc->_allWaves->waves.size(), 20u);
    // The index in the file counts from 1 and the vector from 0; matching them all shows that no
    // wave was dropped or moved.
    for (std::size_t i = 0; i < f.gc->_allWaves->waves.size(); ++i)
        EXPECT_EQ(f.gc->_allWaves->waves[i]->index, static_cast<int>(i + 1));
}

TEST(RotatePointAroundPivot, AQuarterTurnAboutTheVerticalCarriesXToMinusZ) {
    const glm::vec3 pivot(5.f, 1.f, -46.f);
    const glm::vec3 p =
        GameController::RotatePointAroundPivot(pivot + glm::vec3(6.f, 0.f, 12.f), pivot, {0.f, 90.f, 0.f});
    // The offset (6, 0, 12) becomes (12, 0, -6): the new X is the old Z and the new Z is minus the
    // old X. This is the same turn that places a LEFT unit.
    EXPECT_NEAR(p.x, pivot.x + 12.f, 1e-4f);
    EXPECT_NEAR(p.y, pivot.y, 1e-4f);
    EXPECT_NEAR(p.z, pivot.z - 6.f, 1e-4f);
}
