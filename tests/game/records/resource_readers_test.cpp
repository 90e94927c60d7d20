/*
 * Feeds JSON text to ReadWaves and ReadGameUpgrade and checks both the records that come back and
 * the log lines written on the way. The second argument is a label that must turn up in the log
 * line when a text is rejected or holds wrong values. A log Capture is created before the read in
 * the tests that count lines, since silence on good input matters as much as a warning on bad
 * input. Unusable text gives an empty but non-null result, while a single bad value costs only
 * that value. Later tests cover the rules for upgrade steps and the limits on monster stats.
 */
#include "game/records/Bounds.h"
#include "game/records/ResourceReaders.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <string>

using namespace COM::HALVORIN::QV;

// The numbers differ from field to field where possible, so a value read into the wrong field
// shows up. Key order is free: "formation" comes after "groups" here and is still read.
TEST(ReadWaves, ReadsEveryFieldByItsExactKey) {
    engine::log::Capture log;
    const auto w =
        ReadWaves(R"({"waves":[{"index":7,"units":[{"formationRows":2,"formationCols":3,"direction":4,
        "groups":[{"position":5,"info":{"type":1,"HP":2.5,"baseGold":3,"baseScore":4,"damage":1.5,"speed":45,
        "attackRange":20,"KING_SIZE":true}}],"formation":5}]}, {"index":8}], "extra": {"ignored": true}})",
                  "waves1");
    // The size is asserted first because the lines below index into the list.
    ASSERT_EQ(w->waves.size(), 2u);
    const auto& wave = *w->waves[0];
    EXPECT_EQ(wave.index, 7);
    ASSERT_EQ(wave.units.size(), 1u);
    const auto& u = *wave.units[0];
    EXPECT_EQ(u.formationRows, 2);
    EXPECT_EQ(u.formationCols, 3);
    // Direction 4 is RANDOM, and formation 5 is HIGH_HP_SOURROUND.
    EXPECT_EQ(u.direction, DIRECTION::RANDOM);
    EXPECT_EQ(u.formation, FORMATION_TYPES::HIGH_HP_SOURROUND);
    ASSERT_EQ(u.groups.size(), 1u);
    EXPECT_EQ(u.groups[0]->position, 5);
    EXPECT_EQ(*u.groups[0]->info, (INFO{CLASSES::WARRIROR, 2.5f, 3, 4, 1.5f, 45, 20, true}));
    EXPECT_EQ(w->waves[1]->index, 8);
    EXPECT_TRUE(w->waves[1]->units.empty());
    // The unknown "extra" key must not be reported either.
    EXPECT_TRUE(log.lines().empty());
}

// Missing data is normal input: it gives default values and no log line, unlike a value of the
// wrong type, which is logged.
TEST(ReadWaves, AbsentOrNullValuesReadAsZeroWithoutComplaint) {
    struct Case {
        const char* text;
        std::size_t waves;
    } cases[] = {
        {"{}", 0},
        {R"({"waves":null})", 0},
        {R"({"Waves":[{}]})", 0}, // keys are case-sensitive
        {R"({"waves":[]})", 0},
        {R"({"waves":[{}, null]})", 2},
    };
    // A null element still counts as an entry, so [{}, null] gives two default waves and not one.
    for (const auto& c : cases) {
        engine::log::Capture log;
        const auto w = ReadWaves(c.text, "waves1");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->waves.size(), c.waves) << c.text;
        for (const auto& wave : w->waves) {
            ASSERT_NE(wave, nullptr);
            EXPECT_EQ(wave->index, 0);
            EXPECT_TRUE(wave->units.empty());
        }
        EXPECT_TRUE(log.lines().empty()) << c.text;
    }

    // A group without info, and one whose info leaves out type, KING_SIZE and a misspelt key.
    const auto w =
        ReadWaves(R"({"waves":[{"units":[{"groups":[{"position":1},{"info":{"HP":3,"hp":9}}]}]}]})", "w");
    const auto& groups = w->waves[0]->units[0]->groups;
    ASSERT_EQ(groups.size(), 2u);
    // The first group has no "info" key at all, yet gets a default INFO that callers can
    // dereference.
    ASSERT_NE(groups[0]->info, nullptr);
    EXPECT_EQ(*groups[0]->info, INFO{});
    EXPECT_EQ(groups[1]->info->type, CLASSES::GRUNT);
    EXPECT_FALSE(groups[1]->info->KING_SIZE);
    // "hp":9 differs from "HP" in case alone, so it must neither overwrite the 3 nor be taken for
    // it.
    EXPECT_EQ(groups[1]->info->HP, 3);
}

// The reader casts the number and does not clamp or reset it, so code that switches on these
// enumerations has to cope with values such as 42.
TEST(ReadWaves, EnumerationNumbersOutsideTheTablesAreKept) {
    const auto w = ReadWaves(
        R"({"waves":[{"units":[{"direction":9,"formation":-3,"groups":[{"info":{"type":42}}]}]}]})", "w");
    const auto& u = *w->waves[0]->units[0];
    EXPECT_EQ(static_cast<int>(u.direction), 9);
    EXPECT_EQ(static_cast<int>(u.formation), -3);
    EXPECT_EQ(static_cast<int>(u.groups[0]->info->type), 42);
}

TEST(ReadWaves, MalformedTextGivesOneLineAndAnEmptyTable) {
    struct Case {
        // A std::string and not a char pointer, because the last row has a zero byte inside. Its
        // length of 20 is 12 bytes of valid JSON, the zero byte and 7 letters, so the error falls
        // on byte 13, counted from 1.
        std::string text;
        const char* mustMention; // besides the file name
    } cases[] = {
        {"", "byte 1"},
        {R"({"waves":[{"index":1},]})", "byte 23"},
        {R"({"waves":[{"index":1e400}]})", "number overflow"},
        {"[1, 2]", "not a JSON object"},
        {R"("waves")", "not a JSON object"},
        {std::string("{\"waves\":[]}\0garbage", 20), "byte 13"},
    };
    // In the second row the bracket after the stray comma is the 23rd byte. 1e400 is well-formed
    // JSON but too large for a double, and the array and the bare string parse but have the wrong
    // kind of root. All of them end in the same empty table.
    for (const auto& c : cases) {
        engine::log::Capture log;
        const auto w = ReadWaves(c.text, "waves1");
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->waves.empty()) << c.text;
        ASSERT_EQ(log.lines().size(), 1u) << c.text;
        EXPECT_NE(log.lines()[0].find("waves1"), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(c.mustMention), std::string::npos) << log.lines()[0];
    }
}

// The path in the message must lead to the exact value at fault, with list indices counted from 0.
TEST(ReadWaves, WrongTypedValuesReadAsZeroAndTheRestStillReads) {
    struct Case {
        const char* unit; // one unit object; every case also has a sound "formationCols": 4
        const char* firstPath;
    } cases[] = {
        {R"("formationRows":"3")", "waves[0].units[0].formationRows"},
        {R"("formationRows":2.5)", "waves[0].units[0].formationRows"},
        {R"("formationRows":4294967296)", "waves[0].units[0].formationRows"},
        {R"("direction":true)", "waves[0].units[0].direction"},
        {R"("groups":{"position":1})", "waves[0].units[0].groups"},
        {R"("groups":[7])", "waves[0].units[0].groups[0]"},
        {R"("groups":[{"info":3}])", "waves[0].units[0].groups[0].info"},
        {R"("groups":[{"info":{"HP":"x"}}])", "waves[0].units[0].groups[0].info.HP"},
        {R"("groups":[{"info":{"HP":1e39}}])", "waves[0].units[0].groups[0].info.HP"},
        {R"("groups":[{"info":{"KING_SIZE":1}}])", "waves[0].units[0].groups[0].info.KING_SIZE"},
    };
    for (const auto& c : cases) {
        engine::log::Capture log;
        // The bad member is placed after a good formationCols in the same unit, so a reader that
        // gave up on the whole unit would lose the 4 and fail.
        const std::string text = std::string(R"({"waves":[{"units":[{"formationCols":4,)") + c.unit + "}]}]}";
        const auto w = ReadWaves(text, "waves1");
        ASSERT_EQ(w->waves.size(), 1u) << text;
        ASSERT_EQ(w->waves[0]->units.size(), 1u) << text;
        const auto& u = *w->waves[0]->units[0];
        EXPECT_EQ(u.formationCols, 4) << text;
        // 4294967296 is 2 to the power 32, which would also become 0 if simply cut to 32 bits. It
        // is the log line checked below that tells a detected overflow from a silent one.
        EXPECT_EQ(u.formationRows, 0) << text;
        EXPECT_EQ(u.direction, DIRECTION::UP) << text;
        for (const auto& g : u.groups) {
            ASSERT_NE(g->info, nullptr);
            // 1e39 fits a double but not a float, whose limit is about 3.4e38, so HP must be 0
            // here and not infinity.
            EXPECT_EQ(*g->info, INFO{}) << text;
        }
        ASSERT_EQ(log.lines().size(), 1u) << text;
        EXPECT_NE(log.lines()[0].find("waves1"), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(c.firstPath), std::string::npos) << log.lines()[0];
    }
}

// The three are the text in the first index, the list in formationRows and the object in the
// second index. The line gives the total and the path of the first, so one bad file does not flood
// the log.
TEST(ReadWaves, SeveralWrongValuesShareOneLineWithTheirCount) {
    engine::log::Capture log;
    const auto w =
        ReadWaves(R"({"waves":[{"index":"a","units":[{"formationRows":[]}]},{"index":{}}]})", "waves1");
    ASSERT_EQ(w->waves.size(), 2u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("3 value(s)"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("waves[0].index"), std::string::npos) << log.lines()[0];
}

TEST(ReadGameUpgrade, ReadsTablesAndTreatsEmptyOnesAsFinished) {
    engine::log::Capture log;
    const auto g = ReadGameUpgrade(R"({"upgrade_damage":{"type":0,"values":[2,3],"costs":[10,25.5]},
        "upgrade_firerate":{"type":1,"values":[],"costs":[]}})",
                                   "upgrades");
    EXPECT_EQ(g->upgrade_damage->type, UPGRADE_TYPES::DAMAGE);
    EXPECT_EQ(g->upgrade_damage->values, (std::vector<float>{2, 3}));
    EXPECT_EQ(g->upgrade_damage->costs, (std::vector<float>{10, 25.5f}));
    EXPECT_EQ(g->upgrade_firerate->type, UPGRADE_TYPES::FIRE_RATE);
    EXPECT_TRUE(g->upgrade_firerate->values.empty());
    // Code that uses the upgrades can follow all three pointers without a null check, even when
    // the text names just two tables.
    ASSERT_NE(g->upgrade_radius, nullptr); // absent table: a table of zeros
    EXPECT_TRUE(g->upgrade_radius->costs.empty());
    EXPECT_TRUE(log.lines().empty());
}

// Value i is bought at cost i, so both lists are cut to the shorter length: three values with one
// cost leave one step. A wrong element inside a list becomes 0 and is not removed, otherwise 3
// would move to the cost 6 in place of 7.
TEST(ReadGameUpgrade, ListsStayParallel) {
    struct Case {
        const char* table;
        std::vector<float> values, costs;
        bool logged;
    } cases[] = {
        {R"({"values":[1,2,3],"costs":[5]})", {1}, {5}, true},
        {R"({"values":[1],"costs":[5,6]})", {1}, {5}, true},
        {R"({"values":[1],"costs":null})", {}, {}, true},
        {R"({"values":[1,"x",3],"costs":[5,6,7]})", {1, 0, 3}, {5, 6, 7}, true}, // element kept as 0
        {R"({"values":[1.5],"costs":[2]})", {1.5f}, {2}, false},
    };
    for (const auto& c : cases) {
        engine::log::Capture log;
        const auto g = ReadGameUpgrade(std::string(R"({"upgrade_radius":)") + c.table + "}", "upgrades");
        EXPECT_EQ(g->upgrade_radius->values, c.values) << c.table;
        EXPECT_EQ(g->upgrade_radius->costs, c.costs) << c.table;
        EXPECT_EQ(log.lines().size(), c.logged ? 1u : 0u) << c.table;
    }
}

// A refused step is taken out of both lists, so values 1, 2, 3 with a bad second cost leave 1 and
// 3 paired with 5 and 7. Zero is an accepted price. 2147483520 is the largest float below 2 to the
// power 31 and still passes, while 3e9 does not.
TEST(ReadGameUpgrade, StepsWithAPriceTheGoldCannotPayAreRefused) {
    struct Case {
        const char* table;
        std::vector<float> values, costs;
        std::size_t lines;
    } cases[] = {
        {R"({"values":[1,2,3],"costs":[5,-1e30,7]})", {1, 3}, {5, 7}, 1},
        {R"({"values":[1,2],"costs":[-1,3e9]})", {}, {}, 2},
        {R"({"values":[1,2],"costs":[0,2147483520]})", {1, 2}, {0, 2147483520.f}, 0},
    };
    for (const auto& c : cases) {
        engine::log::Capture log;
        const auto g = ReadGameUpgrade(std::string(R"({"upgrade_damage":)") + c.table + "}", "upgrades");
        EXPECT_EQ(g->upgrade_damage->values, c.values) << c.table;
        EXPECT_EQ(g->upgrade_damage->costs, c.costs) << c.table;
        // One line is expected per refused step, so two bad costs give two lines.
        EXPECT_EQ(log.lines().size(), c.lines) << c.table;
    }
}

// A number of the right type but out of range is moved to the nearest limit and not set to zero:
// 2000 gold becomes the maximum, and damage -3 becomes 0.
TEST(ReadWaves, MonsterStatsOutsideTheirRangesAreClampedWithAWarning) {
    engine::log::Capture log;
    const auto w = ReadWaves(R"({"waves":[{"index":1,"units":[{"groups":[{"position":0,"info":
        {"type":0,"HP":1,"baseGold":2000,"baseScore":1,"damage":-3,"speed":30,"attackRange":2.5}}]}]}]})",
                             "waves1");
    const INFO& info = *w->waves[0]->units[0]->groups[0]->info;
    EXPECT_EQ(info.baseGold, InfoBounds::kMaxBaseGold);
    EXPECT_EQ(info.damage, 0.f);
    EXPECT_EQ(info.speed, 30.f);
    // Two fields were clamped, but one line covers the monster. It quotes the number as it stood
    // in the text.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("baseGold 2000"), std::string::npos) << log.lines()[0];
}

TEST(ReadGameUpgrade, MalformedTextGivesEmptyTables) {
    engine::log::Capture log;
    const auto g = ReadGameUpgrade("{\"upgrade_damage\":", "upgrades");
    // The text breaks off right after the first key, and still all three tables must exist and be
    // empty.
    for (const auto& t : {g->upgrade_damage, g->upgrade_firerate, g->upgrade_radius}) {
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->values.empty());
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("upgrades"), std::string::npos);
}
