// The saved-game records in and out of bytes and files: exact bytes, round trips, sharing, content rules,
// unreadable files, the small resume rules, and a save killed mid-write.
#include "support/golden_stream.h"
#include "support/save_graph.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/Files.h"
#include "game/records/Bounds.h"
#include "game/save/SavedData.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

using namespace COM::HALVORIN::QV;
namespace s = engine::serial;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The process number and the running counter make the name unique, such as
// cannonhold-save-4242-crash-0, so test programs running side by side don't share a folder. The
// counter is common to all tags and goes up on each call. A folder left by an earlier process with
// the same number is emptied first.
fs::path freshFolder(const std::string& tag) {
    static int n = 0;
    auto p = fs::temp_directory_path() /
             ("cannonhold-save-" + std::to_string(::getpid()) + "-" + tag + "-" + std::to_string(n++));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Owns its folder from construction until the end of the scope. Declare it before anything that
// uses its paths, so that it is destroyed last.
struct TempFolder {
    fs::path path;
    explicit TempFolder(const std::string& tag) : path(freshFolder(tag)) {}
    ~TempFolder() {
        // The overload taking an error code doesn't throw when a removal fails; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string file(const char* name) const { return (path / name).string(); }
};

// Truncates first, so a short case leaves no tail of a longer one written before it to the same
// path. An empty vector gives a file of zero bytes.
void writeBytes(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The fixture's picture of a save as the game's records (sharing kept).
SAVED_DATA fromFixture(const savegraph::Save& f) {
    return savegraph::toSavedData(f);
}

// The second, independent way to bytes: it goes through the general object graph and serializer,
// not the game's encoder. Tests compare the two outputs, and also use this one to write values
// they want the decoder to refuse or correct.
Bytes fixtureBytes(const savegraph::Save& f) {
    s::Graph g;
    auto bytes = s::write(*savegraph::build(g, f));
    // The message is evaluated only when the expectation fails, so error() is never asked of a
    // successful result. The same holds for the other checks of this form.
    EXPECT_TRUE(bytes) << bytes.error().describe();
    return bytes ? *bytes : Bytes{};
}

// The game's own encoder for records a test expects to be writable. A failure is recorded and an
// empty buffer returned, so the caller goes on and doesn't dereference an error; a test that
// expects a refusal calls EncodeSavedData itself.
Bytes encode(const SAVED_DATA& d) {
    auto bytes = EncodeSavedData(d);
    EXPECT_TRUE(bytes) << bytes.error().describe();
    return bytes ? *bytes : Bytes{};
}

std::uint32_t bitsOf(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// Equal values bit for bit (so +0 and -0 differ), and INFO shared between exactly the same monsters.
void expectSame(const SAVED_DATA& a, const SAVED_DATA& b) {
    EXPECT_EQ(bitsOf(a.HP), bitsOf(b.HP));
    EXPECT_EQ(bitsOf(a.MAX_HP), bitsOf(b.MAX_HP));
    EXPECT_EQ(a.GOLD, b.GOLD);
    EXPECT_EQ(a.WAVES, b.WAVES);
    EXPECT_EQ(bitsOf(a.DAMAGE), bitsOf(b.DAMAGE));
    EXPECT_EQ(bitsOf(a.RADIUS), bitsOf(b.RADIUS));
    EXPECT_EQ(bitsOf(a.FIRE_RATE), bitsOf(b.FIRE_RATE));
    EXPECT_EQ(a.SCORE, b.SCORE);
    EXPECT_EQ(a.KILLED, b.KILLED);
    ASSERT_EQ(a.ALL_MONSTERS.size(), b.ALL_MONSTERS.size());
    for (std::size_t i = 0; i < a.ALL_MONSTERS.size(); ++i) {
        const SAVED_MONSTER &x = *a.ALL_MONSTERS[i], &y = *b.ALL_MONSTERS[i];
        EXPECT_EQ(x.PREFAB_NAME, y.PREFAB_NAME) << i;
        EXPECT_EQ(bitsOf(x.POSITION_X), bitsOf(y.POSITION_X)) << i;
        EXPECT_EQ(bitsOf(x.POSITION_Y), bitsOf(y.POSITION_Y)) << i;
        EXPECT_EQ(bitsOf(x.POSITION_Z), bitsOf(y.POSITION_Z)) << i;
        EXPECT_EQ(bitsOf(x.CURRENT_MOVE_DURATION), bitsOf(y.CURRENT_MOVE_DURATION)) << i;
        ASSERT_TRUE(x.INFO && y.INFO) << i;
        const INFO &p = *x.INFO, &q = *y.INFO;
        EXPECT_EQ(p.type, q.type) << i;
        EXPECT_EQ(bitsOf(p.HP), bitsOf(q.HP)) << i;
        EXPECT_EQ(p.baseGold, q.baseGold) << i;
        EXPECT_EQ(p.baseScore, q.baseScore) << i;
        EXPECT_EQ(bitsOf(p.damage), bitsOf(q.damage)) << i;
        EXPECT_EQ(bitsOf(p.speed), bitsOf(q.speed)) << i;
        EXPECT_EQ(bitsOf(p.attackRange), bitsOf(q.attackRange)) << i;
        EXPECT_EQ(p.KING_SIZE, q.KING_SIZE) << i;
        for (std::size_t k = 0; k < i; ++k)
            EXPECT_EQ(x.INFO == a.ALL_MONSTERS[k]->INFO, y.INFO == b.ALL_MONSTERS[k]->INFO)
                << i << " vs " << k;
    }
}

// Held as a vector so that tests can compare it directly, cut it by iterators and alter copies of
// it.
const Bytes kGolden(std::begin(savegraph::kTwoMonsterStream), std::end(savegraph::kTwoMonsterStream));

} // namespace

// ---------------------------------------------------------------- bytes

TEST(SavedDataBytes, TwoMonsterSaveIsTheCommonWritersStreamAndReadsBack) {
    const SAVED_DATA d = fromFixture(savegraph::twoMonsters());
    EXPECT_EQ(encode(d), kGolden);
    // Decodes the fixed stream, not the encoder's output, so an error made the same way in writing
    // and reading can't cancel itself out.
    auto back = DecodeSavedData(kGolden);
    ASSERT_TRUE(back) << back.error().describe();
    expectSame(*back, d);
    // Written-out values, independent of fromFixture: a mistake in that conversion would otherwise
    // show up on neither side of expectSame.
    EXPECT_EQ(back->ALL_MONSTERS[1]->INFO->type, CLASSES::ARCHER);
    EXPECT_EQ(back->ALL_MONSTERS[0]->PREFAB_NAME, "MONSTER_02");
}

// An oracle written out by hand from the format notes, not by any code here: a save with no monsters is the
// two-monster stream up to the item array's header, with _size and _version 0, an array of length 0 and no
// items, then the end record (652 bytes).
TEST(SavedDataBytes, AnEmptyFieldIsTheCommonWritersStreamWithAnEmptyList) {
    Bytes expected(kGolden.begin(), kGolden.begin() + 0x28b); // through the array's header
    const auto zero = [&](std::size_t at) {
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(at), 4, 0);
    };
    zero(0x252); // _size
    zero(0x256); // _version
    zero(0x264); // the array's length: 07, id 4, kind 0, rank 1, then the length
    expected.push_back(0x0b);
    ASSERT_EQ(expected.size(), 652u);
    SAVED_DATA d = fromFixture(savegraph::twoMonsters());
    d.ALL_MONSTERS.clear();
    EXPECT_EQ(encode(d), expected);
    auto back = DecodeSavedDataQuickly(expected);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->ALL_MONSTERS.empty());
    EXPECT_EQ(back->GOLD, 250);
}

// A save the game wrote before the decoders shared their rules (150 monsters of every kind at wave 40, from
// bench/field_save): both paths read it alike, the quick one takes it, and writing it again gives its bytes.
TEST(SavedDataBytes, AnEarlierGamesFieldSaveStillLoadsAndWritesBackTheSame) {
    std::ifstream in(std::string(CANNONHOLD_TEST_DATA) + "/field150.saved", std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(file.size(), 16072u);
    auto quick = DecodeSavedDataQuickly(file);
    ASSERT_TRUE(quick);
    auto full = DecodeSavedDataInFull(file);
    ASSERT_TRUE(full) << full.error().describe();
    expectSame(*quick, *full);
    EXPECT_EQ(quick->ALL_MONSTERS.size(), 150u);
    EXPECT_EQ(quick->WAVES, 40);
    EXPECT_EQ(encode(*quick), file);
}

TEST(SavedDataBytes, RoundTripsAndMatchesTheSerializerFixtureForEveryListSize) {
    // 0: empty _items; 1 and 3: null tail in a capacity-4 list; 500: capacity 512 with a 12-slot null run and
    // every third monster sharing its predecessor's INFO.
    for (int count : {0, 1, 3, 500}) {
        SCOPED_TRACE(count);
        const savegraph::Save fixture = savegraph::manyMonsters(count, 3);
        const SAVED_DATA d = fromFixture(fixture);
        const Bytes bytes = encode(d);
        // Compared before decoding, so the game's encoder is tied to the general serializer's
        // layout at each size, not just to what its own reader accepts.
        EXPECT_EQ(bytes, fixtureBytes(fixture));
        auto back = DecodeSavedData(bytes);
        ASSERT_TRUE(back) << back.error().describe();
        expectSame(*back, d);
    }
}

TEST(SavedDataBytes, MonstersSharingOneInfoComeBackSharingIt) {
    SAVED_DATA d = fromFixture(savegraph::twoMonsters());
    // The fixture's two monsters have separate INFOs; from here both point at the first one.
    d.ALL_MONSTERS[1]->INFO = d.ALL_MONSTERS[0]->INFO;
    // Copying a SAVED_MONSTER copies the pointer, so this third monster also shares the INFO until
    // the next statement gives it one of its own. That leaves two monsters sharing and one with
    // equal values that must not be merged with them.
    d.ALL_MONSTERS.push_back(std::make_shared<SAVED_MONSTER>(*d.ALL_MONSTERS[0]));
    d.ALL_MONSTERS.back()->INFO = std::make_shared<INFO>(*d.ALL_MONSTERS[0]->INFO); // equal, but its own
    auto back = DecodeSavedData(encode(d));
    ASSERT_TRUE(back) << back.error().describe();
    const auto& m = back->ALL_MONSTERS;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0]->INFO, m[1]->INFO);
    EXPECT_NE(m[0]->INFO, m[2]->INFO);
    // Damage to one lowers the other, as it did before the save.
    m[0]->INFO->HP -= 5.f;
    // The shared value was 12, and 12 - 5 = 7 is seen through the other monster. Two separate
    // copies would still give 12 here.
    EXPECT_EQ(m[1]->INFO->HP, 7.f);
}

// The game's own saves skip the object graph. Whatever that quick path returns must be exactly what the
// general reader and the content rules make of the same bytes; on the streams the game writes it must be
// taken at all.
TEST(SavedDataBytes, TheQuickPathAgreesWithTheGeneralOneOnEveryStreamItAccepts) {
    std::vector<Bytes> streams{kGolden};
    for (int count : {0, 1, 4, 5, 40})
        streams.push_back(fixtureBytes(savegraph::manyMonsters(count, 3)));
    SAVED_DATA shared = fromFixture(savegraph::twoMonsters());
    shared.ALL_MONSTERS[1]->INFO = shared.ALL_MONSTERS[0]->INFO;
    streams.push_back(encode(shared));
    // Hit points the rules bring into the bar (a negative zero comes back +0 on both paths), and zeros of
    // either sign where they are kept as they are.
    for (float hp : {-0.f, -4.f, 0.f, 25.f}) {
        SAVED_DATA d = fromFixture(savegraph::twoMonsters());
        d.HP = hp;
        d.RADIUS = -0.f;
        d.ALL_MONSTERS[0]->POSITION_Y = -0.f;
        streams.push_back(encode(d));
    }
    auto agree = [](const Bytes& b) {
        auto quick = DecodeSavedDataQuickly(b);
        if (!quick) return false;
        auto full = DecodeSavedDataInFull(b);
        EXPECT_TRUE(full) << "the quick path accepted what the general one refuses: "
                          << full.error().describe();
        if (full) expectSame(*quick, *full);
        return true;
    };
    for (const Bytes& b : streams)
        EXPECT_TRUE(agree(b)) << b.size() << " bytes: the game's own stream missed the quick path";

    // Every single-byte change, every cut, and a NaN, an infinity and a -1 written at every offset of the
    // two-monster stream: some still decode (values, names), most must be left to the general path; none may
    // disagree.
    engine::log::Capture quiet; // the general path warns about monsters it leaves out
    int accepted = 0;
    for (std::size_t i = 0; i < kGolden.size(); ++i) {
        for (std::uint8_t flip : {0x01, 0x80, 0xff}) {
            Bytes b = kGolden;
            b[i] ^= flip;
            accepted += agree(b);
        }
        for (std::uint32_t word : {0x7fc00000u, 0xff800000u, 0xffffffffu}) {
            if (i + 4 > kGolden.size()) break;
            Bytes b = kGolden;
            for (int k = 0; k < 4; ++k)
                b[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(word >> (8 * k));
            accepted += agree(b);
        }
        agree(Bytes(kGolden.begin(), kGolden.begin() + static_cast<std::ptrdiff_t>(i)));
    }
    EXPECT_GT(accepted, 0);
}

TEST(SavedDataBytes, NamesAreKeptByteForByteAndBadTextIsRefusedBeforeWriting) {
    SAVED_DATA d = fromFixture(savegraph::twoMonsters());
    // Sequences of two, three and four bytes in UTF-8. The underscores also end the hex escapes: a
    // letter from a to f or a digit directly after one would be read as part of it.
    d.ALL_MONSTERS[0]->PREFAB_NAME = "Drache_\xC3\xA4\xE9\xBE\x8D_\xF0\x9F\x90\x89"; // Latin, CJK, emoji
    // One prefix byte with seven value bits reaches only 127; 200 is 72 + 1 * 128 and so needs a
    // second.
    d.ALL_MONSTERS[1]->PREFAB_NAME = std::string(200, 'M');                          // two-byte length prefix
    auto back = DecodeSavedData(encode(d));
    ASSERT_TRUE(back) << back.error().describe();
    expectSame(*back, d);

    // The last byte opens a two-byte sequence that never gets its second byte. The encoder has to
    // return an error here instead of a stream with a broken name in it.
    d.ALL_MONSTERS[0]->PREFAB_NAME = "bad\xC3";
    EXPECT_FALSE(EncodeSavedData(d));
}

// ---------------------------------------------------------------- content rules

namespace {

// Navigation in a graph built by the serializer fixture, to break it where the game never would.
s::ClassNode* listOf(s::ClassNode* root) {
    // Nothing in this chain checks for null, so it works only while ALL_MONSTERS still holds its
    // list. Tests navigate first and break the graph afterwards.
    return root->find("ALL_MONSTERS")->node()->asClass();
}
// This is the list's backing array, which can be longer than the list: with three monsters it has
// four slots and the last is null.
s::ArrayNode* itemsOf(s::ClassNode* root) {
    return listOf(root)->find("_items")->node()->asArray();
}
// The index is a slot of the backing array and must be one that holds a monster.
s::ClassNode* monsterOf(s::ClassNode* root, std::size_t i) {
    return itemsOf(root)->items()[i].node()->asClass();
}

// Takes the root of a graph the caller keeps alive, and writes it as it stands, with whatever a
// test has nulled. The refusal then has to come from decoding.
Bytes bytesOf(s::ClassNode* root) {
    auto b = s::write(*root);
    EXPECT_TRUE(b) << b.error().describe();
    return b ? *b : Bytes{};
}

} // namespace

TEST(SavedDataRules, ValuesThatWouldBreakPlayRejectTheFile) {
    struct Case {
        const char* what;
        // The edits capture nothing, so each lambda converts to a plain function pointer and the
        // table needs no std::function.
        void (*edit)(savegraph::Save&);
        const char* expected;
    };
    // One value is broken per case. NaN gets cases of its own because each ordering comparison
    // with it is false, so a check such as "below zero" lets it through. The -1 cases sit directly
    // below the smallest allowed count, and the minimum integer at the far end.
    const Case cases[] = {
        {"NaN HP", [](savegraph::Save& f) { f.hp = std::numeric_limits<float>::quiet_NaN(); },
         "SAVED_DATA.HP"},
        {"infinite fire rate",
         [](savegraph::Save& f) { f.fireRate = std::numeric_limits<float>::infinity(); }, "FIRE_RATE"},
        {"infinite position",
         [](savegraph::Save& f) { f.monsters[1].z = -std::numeric_limits<float>::infinity(); }, "POSITION_Z"},
        {"NaN walked time",
         [](savegraph::Save& f) { f.monsters[0].moveDuration = std::numeric_limits<float>::quiet_NaN(); },
         "CURRENT_MOVE_DURATION"},
        {"NaN walk time",
         [](savegraph::Save& f) { f.monsters[0].info->speed = std::numeric_limits<float>::quiet_NaN(); },
         "INFO.speed"},
        {"negative gold", [](savegraph::Save& f) { f.gold = -1; }, "GOLD"},
        {"negative waves", [](savegraph::Save& f) { f.waves = -3; }, "WAVES"},
        {"negative score", [](savegraph::Save& f) { f.score = std::numeric_limits<std::int32_t>::min(); },
         "SCORE"},
        {"negative kills", [](savegraph::Save& f) { f.killed = -1; }, "KILLED"},
        {"zero maximum", [](savegraph::Save& f) { f.maxHp = 0.f; }, "MAX_HP"},
        {"negative maximum", [](savegraph::Save& f) { f.maxHp = -10.f; }, "MAX_HP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a good save in each round, so a refusal can be due only to this case's edit.
        savegraph::Save f = savegraph::twoMonsters();
        c.edit(f);
        // Written by the serializer fixture, not by the game's encoder, so the bad value surely
        // reaches the decoder.
        auto r = DecodeSavedData(fixtureBytes(f));
        ASSERT_FALSE(r);
        // The message has to name the field, which shows that the file was refused for this value
        // and not for something else in it.
        EXPECT_NE(r.error().message.find(c.expected), std::string::npos) << r.error().describe();
        EXPECT_TRUE(r.error().hasOffset()) << r.error().describe();
    }
}

TEST(SavedDataRules, HitPointsAreClampedIntoTheBarAndUnknownClassesAreKept) {
    savegraph::Save f = savegraph::twoMonsters();
    f.hp = 25.f;
    f.monsters[0].info->type = 7;
    f.monsters[1].info->type = -2;
    auto r = DecodeSavedData(fixtureBytes(f));
    ASSERT_TRUE(r) << r.error().describe();
    EXPECT_EQ(r->HP, 10.f);
    EXPECT_EQ(static_cast<int>(r->ALL_MONSTERS[0]->INFO->type), 7);
    EXPECT_EQ(static_cast<int>(r->ALL_MONSTERS[1]->INFO->type), -2);

    for (float hp : {-4.f, -0.f}) {
        f.hp = hp;
        r = DecodeSavedData(fixtureBytes(f));
        ASSERT_TRUE(r) << r.error().describe();
        EXPECT_EQ(bitsOf(r->HP), bitsOf(0.f)) << hp;
    }
}

TEST(SavedDataRules, EveryFieldIsClampedIntoItsRangeWithOneWarning) {
    // A constant expression whose value alone is used, so the lambdas can name it without a
    // capture and still convert to function pointers.
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* what;
        void (*edit)(savegraph::Save&);
        bool (*holds)(const SAVED_DATA&);
    };
    // Where a case breaks two fields, both results are checked. With 1e30 in both maximum and hit
    // points, the hit points must end at the corrected maximum, so the maximum has to be settled
    // first.
    const Case cases[] = {
        {"waves at the int limit", [](savegraph::Save& f) { f.waves = kMax; },
         [](const SAVED_DATA& d) { return d.WAVES == SavedDataBounds::kMaxWaves; }},
        {"huge maximum", [](savegraph::Save& f) { f.maxHp = 1e30f, f.hp = 1e30f; },
         [](const SAVED_DATA& d) { return d.MAX_HP == SavedDataBounds::kMaxMaxHP && d.HP == d.MAX_HP; }},
        {"negative damage", [](savegraph::Save& f) { f.damage = -5.f; },
         [](const SAVED_DATA& d) { return d.DAMAGE == 1.f; }},
        {"huge radius", [](savegraph::Save& f) { f.radius = 1e9f; },
         [](const SAVED_DATA& d) { return d.RADIUS == SavedDataBounds::kMaxRadius; }},
        {"no reload time", [](savegraph::Save& f) { f.fireRate = 0.f; },
         [](const SAVED_DATA& d) { return d.FIRE_RATE == SavedDataBounds::kMinFireRate; }},
        {"monster far off", [](savegraph::Save& f) { f.monsters[0].x = 1e20f, f.monsters[0].y = -1e9f; },
         [](const SAVED_DATA& d) {
             // The limits differ by axis: 1e20 along X stops at 1000, and -1e9 along Y stops at
             // -100.
             return d.ALL_MONSTERS[0]->POSITION_X == 1000.f && d.ALL_MONSTERS[0]->POSITION_Y == -100.f;
         }},
        {"negative walked time", [](savegraph::Save& f) { f.monsters[1].moveDuration = -50.f; },
         [](const SAVED_DATA& d) { return d.ALL_MONSTERS[1]->CURRENT_MOVE_DURATION == 0.f; }},
        {"healing monster", [](savegraph::Save& f) { f.monsters[0].info->damage = -81000.f; },
         [](const SAVED_DATA& d) { return d.ALL_MONSTERS[0]->INFO->damage == 0.f; }},
        {"rich monster", [](savegraph::Save& f) { f.monsters[0].info->baseGold = 20000; },
         [](const SAVED_DATA& d) { return d.ALL_MONSTERS[0]->INFO->baseGold == InfoBounds::kMaxBaseGold; }},
        {"score overflow", [](savegraph::Save& f) { f.monsters[1].info->baseScore = kMax; },
         [](const SAVED_DATA& d) { return d.ALL_MONSTERS[1]->INFO->baseScore == InfoBounds::kMaxBaseScore; }},
        {"negative range and walk",
         [](savegraph::Save& f) { f.monsters[1].info->attackRange = -1.f, f.monsters[1].info->speed = 1e9f; },
         [](const SAVED_DATA& d) {
             return d.ALL_MONSTERS[1]->INFO->attackRange == 0.f &&
                    d.ALL_MONSTERS[1]->INFO->speed == InfoBounds::kMaxSpeed;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        savegraph::Save f = savegraph::twoMonsters();
        c.edit(f);
        // Begins anew for each case, so the count below sees the lines of one decode only.
        engine::log::Capture log;
        auto r = DecodeSavedData(fixtureBytes(f));
        ASSERT_TRUE(r) << r.error().describe();
        EXPECT_TRUE(c.holds(*r));
        // One line for the whole file, even where two fields were corrected: a badly damaged save
        // must not flood the log.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("clamped"), std::string::npos) << log.lines()[0];
    }
    // A save the game wrote itself is in range: nothing is said.
    engine::log::Capture log;
    ASSERT_TRUE(DecodeSavedData(fixtureBytes(savegraph::twoMonsters())));
    EXPECT_TRUE(log.lines().empty());
}

TEST(SavedDataRules, MonstersPastWhatTheGameFieldsAreLeftOutWithALogLine) {
    const std::size_t cap = SavedDataBounds::kMaxMonsters;
    // Seven more than the limit; the log line has to report that number.
    const savegraph::Save f = savegraph::manyMonsters(static_cast<int>(cap) + 7, 2);
    engine::log::Capture log;
    auto r = DecodeSavedData(fixtureBytes(f));
    ASSERT_TRUE(r) << r.error().describe();
    EXPECT_EQ(r->ALL_MONSTERS.size(), cap);
    EXPECT_EQ(r->ALL_MONSTERS.back()->PREFAB_NAME, f.monsters[cap - 1].name); // the first ones are kept
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines()[0].find("7"), std::string::npos) << log.lines()[0];
}

TEST(SavedDataRules, AMonsterWithoutNameOrInfoIsLeftOutAndANullListRejectsTheFile) {
    // Four monsters fill the four-slot array, so the only gap in it is the one a case makes.
    const savegraph::Save f = savegraph::manyMonsters(4);
    struct Case {
        const char* what;
        void (*edit)(s::ClassNode* root);
        std::vector<std::string> kept; // names of the monsters that remain
    };
    // The edits leave the list's own count at four, so the decoder has to skip the bad entry by
    // itself. The others keep their order and close up: without slot 1 the names are 0, 2, 3.
    const Case cases[] = {
        {"null slot",
         [](s::ClassNode* r) { itemsOf(r)->items()[1] = s::Value::null(); },
         {"MONSTER_0(Clone)", "MONSTER_2(Clone)", "MONSTER_3(Clone)"}},
        {"null name",
         [](s::ClassNode* r) { monsterOf(r, 0)->set("PREFAB_NAME", s::Value::null()); },
         {"MONSTER_1(Clone)", "MONSTER_2(Clone)", "MONSTER_3(Clone)"}},
        {"null INFO",
         [](s::ClassNode* r) { monsterOf(r, 3)->set("INFO", s::Value::null()); },
         {"MONSTER_0(Clone)", "MONSTER_1(Clone)", "MONSTER_2(Clone)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The edits change the graph in place, so each case builds its own.
        s::Graph g;
        s::ClassNode* root = savegraph::build(g, f);
        c.edit(root);
        engine::log::Capture log;
        auto r = DecodeSavedData(bytesOf(root));
        ASSERT_TRUE(r) << r.error().describe();
        std::vector<std::string> names;
        for (const auto& m : r->ALL_MONSTERS)
            names.push_back(m->PREFAB_NAME);
        EXPECT_EQ(names, c.kept);
        EXPECT_TRUE(log.contains("left out"));
    }

    s::Graph g;
    s::ClassNode* root = savegraph::build(g, f);
    // A missing list is not an empty one: read as "no monsters" it would silently drop the whole
    // field, so the file is refused.
    root->set("ALL_MONSTERS", s::Value::null());
    auto r = DecodeSavedData(bytesOf(root));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("ALL_MONSTERS"), std::string::npos);
}

// ---------------------------------------------------------------- files

TEST(SavedGameFile, WritesReplaceTheFileAndReadBack) {
    TempFolder dir("file");
    const std::string path = dir.file("game.saved");
    const SAVED_DATA a = fromFixture(savegraph::manyMonsters(3));
    const SAVED_DATA b = fromFixture(savegraph::twoMonsters());
    ASSERT_TRUE(WriteSavedGameFile(path, a));
    // The second save is shorter, two monsters after three, so bytes of the first one left behind
    // would show when reading.
    ASSERT_TRUE(WriteSavedGameFile(path, b));
    auto back = ReadSavedGameFile(path);
    ASSERT_TRUE(back) << back.error().describe();
    expectSame(*back, b);
    // Only the save itself is left in the folder: no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    // A folder that does not exist fails and says so.
    auto st = WriteSavedGameFile(dir.file("missing/game.saved"), b);
    ASSERT_FALSE(st);
    EXPECT_FALSE(st.error().message.empty());
}

TEST(SavedGameFile, AFileThatCannotBeAGoodSaveIsRefusedWithWhereItWentWrong) {
    TempFolder dir("bad");
    const std::string path = dir.file("game.saved");
    struct Case {
        const char* what;
        Bytes bytes;
        const char* expected;
    };
    Bytes corrupt = kGolden;
    corrupt[0x3a0] = 0x7e; // inside INFO's member names: "type" becomes "t~pe"
    // Built inside a lambda so that the graph lives just as long as the writing needs it; only the
    // finished bytes come out.
    Bytes otherRoot = [] {
        // A graph whose root is an INFO, not a SAVED_DATA.
        s::Graph g;
        const auto layouts = savegraph::layouts();
        s::ClassNode* info = g.newObject(g.defineClass(layouts[2]));
        info->set("type", s::Value::ref(s::newEnumValue(g, g.defineClass(layouts[3]), 1)));
        return *s::write(*info);
    }();
    // An empty expected text is found in any message, so those cases ask only for a refusal with
    // an offset. Cutting the last byte leaves every record but the end mark whole, which shows
    // that the reader insists on the end.
    const Case cases[] = {
        {"empty", {}, ""},
        {"truncated in the middle", Bytes(kGolden.begin(), kGolden.begin() + 600), ""},
        {"truncated before the end record", Bytes(kGolden.begin(), kGolden.end() - 1), ""},
        {"a corrupt member name", corrupt, "'type'"},
        {"another root class", otherRoot, "SAVED_DATA"},
        {"not a save at all", Bytes{'h', 'e', 'l', 'l', 'o'}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        auto r = ReadSavedGameFile(path);
        ASSERT_FALSE(r);
        // Holds for the empty file as well: even there the error has to say at which byte reading
        // stopped.
        EXPECT_TRUE(r.error().hasOffset()) << r.error().describe();
        EXPECT_NE(r.error().message.find(c.expected), std::string::npos) << r.error().describe();
    }

    // Refused before reading: gone, a folder, too large.
    fs::remove(path);
    EXPECT_FALSE(ReadSavedGameFile(path));
    // The removal above freed the name, so a folder can now stand where the save should be. It
    // stays empty, which is why the plain remove afterwards is enough.
    fs::create_directory(path);
    EXPECT_FALSE(ReadSavedGameFile(path));
    fs::remove(path);
    { std::ofstream(path, std::ios::binary).put('\0'); }
    // Grows the one-byte file to one byte past the limit without writing the contents. The content
    // would be refused too, so the message is checked to show that the size was the reason.
    fs::resize_file(path, kMaxSaveFileBytes + 1);
    auto big = ReadSavedGameFile(path);
    ASSERT_FALSE(big);
    EXPECT_NE(big.error().message.find("more than"), std::string::npos) << big.error().describe();
}

// A child process saves two different games in turn as fast as it can and is killed at a random moment after
// a few completed saves; each time the file must read back whole as one of the two.
TEST(SavedGameFile, KilledMidSaveLeavesACompleteSave) {
    TempFolder dir("crash");
    const std::string path = dir.file("game.saved");
    const SAVED_DATA small = fromFixture(savegraph::twoMonsters());
    const SAVED_DATA large = fromFixture(savegraph::manyMonsters(60, 3));
    // Puts a complete save in place before the first child starts, so there is a whole file to
    // fall back on from the beginning.
    ASSERT_TRUE(WriteSavedGameFile(path, small));
    // A fixed seed repeats the same counts and delays on each run; where in a save the kill lands
    // still depends on the scheduler.
    engine::Random rng(12345);
    int sawSmall = 0, sawLarge = 0;
    for (int round = 0; round < 200; ++round) {
        // The child sends one byte through this pipe after each save, which tells the parent that
        // it is really saving before the kill.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Has no exit: the child must never return into the test, where it would run the
            // parent's remaining checks and remove the shared folder. Even turns write the small
            // save and odd ones the large.
            for (int i = 0;; ++i) {
                (void)WriteSavedGameFile(path, (i % 2) ? large : small);
                (void)!::write(ready[1], "s", 1);
            }
        }
        ::close(ready[1]);
        // Let one to three saves complete, then kill at some moment of the next ones.
        for (int done = rng.range(1, 4); done > 0; --done) {
            char c = 0;
            // The parent has closed its writing end, so if the child dies early the read returns 0
            // and fails here instead of waiting for ever.
            ASSERT_EQ(::read(ready[0], &c, 1), 1);
        }
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(rng.range(0, 3000)));
        ::kill(child, SIGKILL);
        // Waits until the child is really gone, so that nothing writes to the file while it is
        // read, and no dead process is left behind per round.
        int status = 0;
        ::waitpid(child, &status, 0);
        auto back = ReadSavedGameFile(path);
        ASSERT_TRUE(back) << "round " << round << ": " << back.error().describe();
        // Two monsters can only be the small save, as the large one has 60. A mix of both would
        // fail the full comparison below.
        const bool isSmall = back->ALL_MONSTERS.size() == 2;
        ++(isSmall ? sawSmall : sawLarge);
        expectSame(*back, isSmall ? small : large);
        // A fatal failure inside expectSame leaves only that function; without this the remaining
        // rounds would run on.
        if (HasFatalFailure()) return;
    }
    // Both saves were caught in place, so the kills landed while saves were replacing each other.
    EXPECT_GT(sawSmall, 0);
    EXPECT_GT(sawLarge, 0);
}

// ---------------------------------------------------------------- rules of saving and resuming

TEST(SaveRules, PathsAndTemplateNames) {
    // The separator is added only where the folder doesn't already end in one.
    EXPECT_EQ(SavedGamePathIn("/home/p/data"), "/home/p/data/game.saved");
    EXPECT_EQ(SavedGamePathIn("/home/p/data/"), "/home/p/data/game.saved");
    EXPECT_EQ(SavedGamePathIn("relative"), "relative/game.saved");

    // The marker is removed wherever it stands, not just at the end:
    // "(Clone)MONSTER_(Clone)05_KING(Clone)" loses three and gives "MONSTER_05_KING". An unclosed
    // "(Clone" is no marker and stays.
    EXPECT_EQ(PrefabNameOf("MONSTER_02(Clone)"), "MONSTER_02");
    EXPECT_EQ(PrefabNameOf("MONSTER_02(Clone)(Clone)"), "MONSTER_02");
    EXPECT_EQ(PrefabNameOf("(Clone)MONSTER_(Clone)05_KING(Clone)"), "MONSTER_05_KING");
    EXPECT_EQ(PrefabNameOf("MONSTER_06"), "MONSTER_06");
    EXPECT_EQ(PrefabNameOf("MONSTER(Clone"), "MONSTER(Clone");
    EXPECT_EQ(PrefabNameOf(""), "");
}

TEST(SaveRules, UpgradeTablesLoseTheStepsAlreadyReached) {
    // Each cost is a hundred times its value, so a cost removed at the wrong index no longer
    // matches the value beside it.
    auto table = [](std::vector<float> values) {
        auto t = std::make_shared<UPGRADE_INFO>();
        t->values = values;
        for (float v : values)
            t->costs.push_back(v * 100.f);
        return t;
    };
    GAME_UPGRADE u;
    u.upgrade_damage = table({2, 3, 4, 5});
    u.upgrade_radius = table({1, 1.5f, 2});
    u.upgrade_firerate = table({1.8f, 1.5f, 1.2f, 1.f});
    // Equal values count as reached; reload times count as reached when at least the restored one.
    TrimUpgradeTables(u, 3.f, 2.f, 1.5f);
    // Restored damage 3 has reached the steps 2 and 3, so 4 and 5 remain. The radius of 2 equals
    // its last step, which empties that table.
    EXPECT_EQ(u.upgrade_damage->values, (std::vector<float>{4, 5}));
    EXPECT_EQ(u.upgrade_damage->costs, (std::vector<float>{400, 500}));
    EXPECT_TRUE(u.upgrade_radius->values.empty());
    EXPECT_TRUE(u.upgrade_radius->costs.empty());
    // Reload times fall as they improve, so the test is reversed: 1.8 and 1.5 are at least 1.5 and
    // go, 1.2 and 1 stay.
    EXPECT_EQ(u.upgrade_firerate->values, (std::vector<float>{1.2f, 1.f}));
    // Computed with the same multiplication as in the table, since the floats are compared
    // exactly.
    EXPECT_EQ(u.upgrade_firerate->costs, (std::vector<float>{1.2f * 100.f, 1.f * 100.f}));

    // The start values of a game reach nothing; missing tables are skipped.
    GAME_UPGRADE fresh;
    fresh.upgrade_damage = table({2, 3});
    fresh.upgrade_radius = nullptr;
    fresh.upgrade_firerate = table({1.8f});
    // Damage 1 lies below the first step of 2, and a reload time of 2 is still slower than 1.8, so
    // both tables stay whole.
    TrimUpgradeTables(fresh, 1.f, 0.f, 2.f);
    EXPECT_EQ(fresh.upgrade_damage->values.size(), 2u);
    EXPECT_EQ(fresh.upgrade_firerate->values.size(), 1u);
}

TEST(SaveRules, AuthoredWavesLoseTheWavesAlreadyBegun) {
    // Builds new waves on each call, because trimming shortens the list it is given.
    auto authored = [] {
        WAVES w;
        for (int i = 1; i <= 5; ++i) {
            auto wave = std::make_shared<WAVE_INFO>();
            wave->index = i;
            w.waves.push_back(wave);
        }
        return w;
    };
    struct Case {
        std::int32_t saved;
        std::vector<int> left;
    };
    // A saved count of n drops the waves with index 1 to n: 2 leaves 3, 4, 5. At 5 nothing is
    // left, and 80, far past the authored ones, must give an empty list as well.
    const Case cases[] = {{0, {1, 2, 3, 4, 5}}, {2, {3, 4, 5}}, {4, {5}}, {5, {}}, {80, {}}};
    for (const Case& c : cases) {
        WAVES w = authored();
        TrimAuthoredWaves(w, c.saved);
        std::vector<int> left;
        for (const auto& wave : w.waves)
            left.push_back(wave->index);
        EXPECT_EQ(left, c.left) << c.saved;
    }
}
