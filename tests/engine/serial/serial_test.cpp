/*
 * Checks a binary object graph format in both directions, with one known stream of a two-monster
 * save as the yardstick. A Save becomes a graph and then bytes in writeSave, and readSave takes it
 * back through the schema check and the parser; expectSameSave then compares values and sharing.
 * Small helpers damage copies of the known stream at fixed offsets, and the reader must answer
 * with a given message and position. Those offsets hold only while the known stream keeps its
 * exact bytes. The last test ties the fuzz seed files to the same writer and the same damage.
 */
#include "support/golden_stream.h"
#include "support/save_graph.h"

#include "engine/serial/Encoding.h"
#include "engine/serial/Serial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace s = engine::serial;
using Bytes = std::vector<std::uint8_t>;
using savegraph::Save;

namespace {

// The stream is 1159 bytes long, and the last of them, at 1158, is the end record. The helpers
// below take their input by value, so this copy stays intact.
const Bytes kGolden(std::begin(savegraph::kTwoMonsterStream), std::end(savegraph::kTwoMonsterStream));

// The graph must outlive the write, because the root and what it refers to are created in it. The
// returned bytes stand on their own. A failed write is recorded as a test failure and gives empty
// bytes; ASSERT_TRUE cannot be used here, since it returns without a value.
Bytes writeSave(const Save& save) {
    s::Graph g;
    auto bytes = s::write(*savegraph::build(g, save));
    EXPECT_TRUE(bytes) << bytes.error().describe();
    return bytes ? *bytes : Bytes{};
}

// Two stages can fail: reading, which also checks the classes against the schema, and parsing the
// document into a Save. The caller gets the error of whichever failed first. Limits left out mean
// the reader's defaults.
s::Result<Save> readSave(const Bytes& bytes, s::Limits limits = {}) {
    auto doc = s::read(bytes, {limits, &savegraph::schema()});
    if (!doc) return doc.error();
    return savegraph::parse(*doc);
}

// Equal values, and INFO shared between exactly the same monsters.
void expectSameSave(const Save& a, const Save& b) {
    EXPECT_EQ(a.hp, b.hp);
    EXPECT_EQ(a.maxHp, b.maxHp);
    EXPECT_EQ(a.gold, b.gold);
    EXPECT_EQ(a.waves, b.waves);
    EXPECT_EQ(a.damage, b.damage);
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_EQ(a.fireRate, b.fireRate);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.killed, b.killed);
    // The loop indexes both lists, so unequal sizes must stop here. The assertion leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(a.monsters.size(), b.monsters.size());
    for (std::size_t i = 0; i < a.monsters.size(); ++i) {
        const auto &x = a.monsters[i], &y = b.monsters[i];
        EXPECT_EQ(x.name, y.name) << i;
        EXPECT_EQ(x.x, y.x) << i;
        EXPECT_EQ(x.y, y.y) << i;
        EXPECT_EQ(x.z, y.z) << i;
        EXPECT_EQ(x.moveDuration, y.moveDuration) << i;
        // Both present or both absent. This has to hold before either pointer is followed.
        ASSERT_EQ(!x.info, !y.info) << i;
        if (x.info) {
            EXPECT_EQ(*x.info, *y.info) << i;
        }
        // Compares the pattern of sharing, not addresses across the two saves. If monsters 0 and 1
        // share INFO in a but hold equal copies in b, the value checks above pass and the pair "1
        // vs 0" fails here.
        for (std::size_t k = 0; k < i; ++k)
            EXPECT_EQ(x.info == a.monsters[k].info, y.info == b.monsters[k].info) << i << " vs " << k;
    }
}

// Swaps a stretch of bytes for others. By default it replaces as many as it writes, so later
// offsets stay put. With replace 0 it inserts, and with replace 1 and six new bytes everything
// behind moves by five. The replaced stretch must lie inside b.
Bytes patched(Bytes b, std::size_t at, std::initializer_list<std::uint8_t> with,
              std::size_t replace = SIZE_MAX) {
    if (replace == SIZE_MAX) replace = with.size();
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
            b.begin() + static_cast<std::ptrdiff_t>(at + replace));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), with);
    return b;
}
// Overwrites four bytes with v, lowest byte first. Going through unsigned makes negative values
// plain bit patterns: -1 becomes ff ff ff ff, and 1 << 20 becomes 00 00 10 00.
Bytes le32(Bytes b, std::size_t at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return patched(std::move(b), at,
                   {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)});
}
// Overwrites characters in place without the terminating zero. Length prefixes are left alone, so
// a name can change its letters but not its length: "X" at 0x399 turns INFO into INFX.
Bytes text(Bytes b, std::size_t at, const char* t) {
    for (std::size_t i = 0; t[i]; ++i)
        b[at + i] = static_cast<std::uint8_t>(t[i]);
    return b;
}
// Keeps the first size bytes. A size beyond the end would pad with zeros instead, so callers stay
// below the length.
Bytes cut(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

} // namespace

// ---- The common writer's stream, both ways ----

TEST(SerialGolden, WriterReproducesTheCommonWritersStream) {
    const Bytes out = writeSave(savegraph::twoMonsters());
    ASSERT_EQ(out.size(), kGolden.size());
    // Stops at the first difference, as one wrong length or id would otherwise report nearly every
    // byte after it.
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], kGolden[i]) << "first difference at byte " << i;
}

TEST(SerialGolden, ReadingItBackGivesTheSameValues) {
    auto save = readSave(kGolden);
    ASSERT_TRUE(save) << save.error().describe();
    expectSameSave(*save, savegraph::twoMonsters());
    EXPECT_EQ(save->monsters[1].info->type, 2); // ARCHER
}

// ---- Round trips of the save graph ----

TEST(SerialRoundTrip, SavesOfZeroOneThreeAndFiveHundredMonsters) {
    // The counts take in an empty list, lists that leave spare slots, and one long enough to make
    // the array grow repeatedly.
    for (int n : {0, 1, 3, 500}) {
        const Save in = savegraph::manyMonsters(n);
        const Bytes bytes = writeSave(in);
        if (n == 0) {
            EXPECT_EQ(bytes.size(), 652u); // the empty list's array has length 0 and no items
        }
        auto read = s::read(bytes, {{}, &savegraph::schema()});
        ASSERT_TRUE(read) << n << ": " << read.error().describe();
        const s::Document& doc = *read;
        // The accessors return results that hold pointers. The inner star takes the root out of
        // its result, the arrow follows it, and the outer star takes out the list.
        const s::ClassNode* list = *(*doc.rootObject())->getObject("ALL_MONSTERS");
        // The array is as long as the list's capacity, not its item count, and the spare slots are
        // null. The two-monster stream shows the same: two items, then a run of two nulls.
        EXPECT_EQ((*list->getArray("_items"))->items().size(), s::listCapacityAfterAdds(n)) << n;
        // The version goes up by one for each item added, so it equals the count here.
        EXPECT_EQ(*list->getInt32("_version"), n);
        auto out = savegraph::parse(doc);
        ASSERT_TRUE(out) << n << ": " << out.error().describe();
        expectSameSave(*out, in);
        EXPECT_EQ(writeSave(*out), bytes) << n; // and it writes the same bytes again
    }
}

TEST(SerialRoundTrip, SharedInfoIsWrittenOnceAndReadBackShared) {
    Save in = savegraph::twoMonsters();
    in.monsters[1].info = in.monsters[0].info;
    // The copied monster still points at the same INFO as monster 0. The next line gives it a
    // separate object with equal contents, so the test can tell equality from identity.
    in.monsters.push_back(in.monsters[0]);
    in.monsters.back().info = std::make_shared<savegraph::Info>(*in.monsters[0].info); // equal, not the same
    auto out = readSave(writeSave(in));
    ASSERT_TRUE(out) << out.error().describe();
    expectSameSave(*out, in);
    // Addresses are compared on purpose: monster 2 has equal INFO values too, and still must not
    // be merged with the others.
    EXPECT_EQ(out->monsters[0].info, out->monsters[1].info);
    EXPECT_NE(out->monsters[0].info, out->monsters[2].info);

    // Against the two-monster stream: the second monster refers back to INFO id 8, the second INFO record
    // (with its enumeration value) is gone, and the enumeration id still shows the gap the repeated request
    // left.
    in.monsters.pop_back();
    const Bytes bytes = writeSave(in);
    // Exactly the second INFO record and its inline value are missing, nothing else may change in
    // size.
    ASSERT_EQ(bytes.size(), kGolden.size() - 47);
    // Record type 9 is a reference, followed by the object id 8 as four bytes, lowest first.
    EXPECT_EQ(Bytes(bytes.begin() + 0x377, bytes.begin() + 0x37c), (Bytes{0x09, 0x08, 0x00, 0x00, 0x00}));
    // These four bytes are -11. Inline values carry negative ids, which is why the gap can be seen
    // here.
    EXPECT_EQ(Bytes(bytes.begin() + 0x40c, bytes.begin() + 0x410), (Bytes{0xf5, 0xff, 0xff, 0xff}));
}

TEST(SerialRoundTrip, NamesAreBytesExactlyIncludingRepeatedCloneAndUtf8) {
    Save in = savegraph::twoMonsters();
    // The names cover a repeated suffix, characters of two, three and four UTF-8 bytes, an empty
    // name, one whose length needs a two-byte prefix (200 is above 127), and one exactly at the
    // limit of 1024.
    const std::string names[] = {"MONSTER_02(Clone)(Clone)",
                                 "Drache \xc3\xbc\xc3\x9f \xe6\x80\xaa\xe7\x89\xa9 \xf0\x9f\x90\x89", "",
                                 std::string(200, 'x'), std::string(1024, 'y')};
    in.monsters.clear();
    for (const auto& n : names)
        in.monsters.push_back({n, 1, 2, 3, std::make_shared<savegraph::Info>(), 0});
    auto out = readSave(writeSave(in));
    ASSERT_TRUE(out) << out.error().describe();
    expectSameSave(*out, in);

    in.monsters[0].name = std::string(1025, 'z'); // one byte over the reader's limit for a string
    // The writer accepts this name; the refusal comes from the reading side only.
    auto tooLong = readSave(writeSave(in));
    ASSERT_FALSE(tooLong);
    EXPECT_NE(tooLong.error().message.find("string is 1025 bytes, more than the 1024 allowed"),
              std::string::npos);
}

TEST(SerialRoundTrip, MembersAreMatchedByNameAndAnyLibraryNameIsAccepted) {
    auto classes =
        savegraph::layouts("Other.Game, Version=2.3.0.0, Culture=neutral, PublicKeyToken=0123456789abcdef");
    // Reversed members change the order of names, types and values in the stream. The save
    // survives only if the builder, the schema check and the parser all go by name and never by
    // position.
    for (auto& c : classes)
        std::reverse(c.members.begin(), c.members.end());
    s::Graph g;
    const Save in = savegraph::twoMonsters();
    auto bytes = s::write(*savegraph::build(g, in, classes));
    ASSERT_TRUE(bytes);
    auto out = readSave(*bytes);
    ASSERT_TRUE(out) << out.error().describe();
    expectSameSave(*out, in);
}

// ---- Writer details ----

TEST(SerialWriter, NullRunsUseTheShortestRecordAndReadBackAsThatManyItems) {
    // The sizes sit on the borders between the three records: a lone null takes one byte, up to
    // 255 fit a one-byte count, and 256 needs the four-byte count 00 01 00 00.
    struct Case {
        std::size_t nulls;
        Bytes record;
    } cases[] = {{1, {0x0a}}, {2, {0x0d, 0x02}}, {255, {0x0d, 0xff}}, {256, {0x0e, 0x00, 0x01, 0x00, 0x00}}};
    for (const auto& c : cases) {
        s::Graph g;
        // One slot more than the nulls wanted. Slot 0 gets a value, so the remaining slots form a
        // single run up to the end of the array.
        s::ArrayNode* a = g.newArray(s::MemberType::object(), c.nulls + 1);
        a->items()[0] = s::Value::int32(7);
        auto bytes = s::write(*a);
        ASSERT_TRUE(bytes);
        // header 17, ArraySingleObject 9, typed Int32 6, the run, MessageEnd
        const Bytes run(bytes->begin() + 32, bytes->end() - 1);
        EXPECT_EQ(run, c.record) << c.nulls;
        auto doc = s::read(*bytes);
        ASSERT_TRUE(doc) << doc.error().describe();
        const auto& items = doc->root->asArray()->items();
        ASSERT_EQ(items.size(), c.nulls + 1);
        EXPECT_EQ(items[0], s::Value::int32(7));
        EXPECT_TRUE(items.back().isNull());
    }
}

TEST(SerialWriter, RefusesValuesThatDoNotFitTheirDeclaration) {
    s::Graph g;
    const auto classes = savegraph::layouts();
    s::ClassNode* data = savegraph::build(g, savegraph::twoMonsters());
    // A node of the monster class, used below as an object of the wrong class for the list member.
    s::ClassNode* monster = g.newObject(g.defineClass(classes[1]));
    struct Case {
        const char* member;
        s::Value value;
        const char* message;
    } cases[] = {
        {"HP", s::Value::int32(3), "SAVED_DATA.HP: value is not a Single"},
        {"ALL_MONSTERS", s::Value::ref(monster), "SAVED_DATA.ALL_MONSTERS: declared system class"},
        {"ALL_MONSTERS", s::Value::ref(g.newString("x")), "holds a string"},
    };
    for (const auto& c : cases) {
        // The old value is put back at the end of the pass, so that each case has exactly one
        // wrong member and the message can be pinned to it.
        const s::Value keep = *data->find(c.member);
        data->set(c.member, c.value);
        // The marker byte shows whether a failed write touched the caller's buffer.
        Bytes out{0xaa};
        s::Status st = s::write(*data, out);
        ASSERT_FALSE(st) << c.member;
        EXPECT_NE(st.error().message.find(c.message), std::string::npos) << st.error().message;
        EXPECT_EQ(out, Bytes{0xaa}); // nothing half-written is left behind
        data->set(c.member, keep);
    }
    // c0 af is an overlong form of '/', which UTF-8 forbids although it follows the bit pattern of
    // a two-byte character.
    monster->set("PREFAB_NAME", s::Value::ref(g.newString("bad \xc0\xaf")));
    EXPECT_FALSE(s::write(*monster));
}

// Against the format notes' table of length prefixes and primitive encodings, written out by hand.
TEST(SerialWriter, EncodingPiecesGiveTheBytesOfTheFormatNotes) {
    // A prefix holds seven bits per byte, lowest group first, and the top bit says that another
    // byte follows. For 130 the low group is 2, written as 0x82, and the rest is 1, giving 82 01.
    // The lengths sit on both sides of the points where a byte is added: 127 and 128, 16383 and
    // 16384.
    struct Case {
        std::size_t length;
        Bytes prefix;
    } prefixes[] = {{0, {0x00}},
                    {127, {0x7f}},
                    {128, {0x80, 0x01}},
                    {130, {0x82, 0x01}},
                    {16383, {0xff, 0x7f}},
                    {16384, {0x80, 0x80, 0x01}},
                    {2097152, {0x80, 0x80, 0x80, 0x01}}};
    for (const Case& c : prefixes) {
        const std::string text(c.length, 'a');
        Bytes out;
        ASSERT_TRUE(s::putLps(out, text, "text"));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.prefix.size())), c.prefix)
            << c.length;
        EXPECT_EQ(out.size(), c.prefix.size() + c.length);
    }
    Bytes out;
    // The text is checked before anything is appended, so a refused string leaves not even its
    // prefix behind. The header check below relies on the buffer still being empty.
    EXPECT_FALSE(s::putLps(out, "bad \xc0\xaf", "text"));
    EXPECT_TRUE(out.empty());

    // 17 bytes: record type 0, the root id 1, the header id -1, the major version 1 and the minor
    // version 0. The malformed cases further down patch these fields at offsets 1, 5 and 9.
    s::putHeader(out, 1);
    EXPECT_EQ(out, (Bytes{0x00, 0x01, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0x01, 0, 0, 0, 0, 0, 0, 0}));
    out.clear();
    // Integers and floats are stored lowest byte first. -18.5f has the bits 0xc1940000 and so ends
    // in 94 c1; 0.3f is not exact and rounds to 0x3e99999a.
    s::putI32(out, -11);
    s::putRaw(out, s::Value::single(0.3f).bits(), 4);
    s::putRaw(out, s::Value::single(-18.5f).bits(), 4);
    EXPECT_EQ(out, (Bytes{0xf5, 0xff, 0xff, 0xff, 0x9a, 0x99, 0x99, 0x3e, 0x00, 0x00, 0x94, 0xc1}));
}

// ---- Generic graphs: every array form, typed primitives in object slots, cycles ----

TEST(SerialGeneric, ArraysStringsAndTypedPrimitivesRoundTrip) {
    s::Graph g;
    // One member for each array form, a slot of type object that can take anything, and two
    // strings meant to hold the same node.
    const s::ClassLayout* bag =
        g.defineClass({"Bag",
                       "Lib",
                       {{"any", s::MemberType::object()},
                        {"objects", s::MemberType::objectArray()},
                        {"names", s::MemberType::stringArray()},
                        {"numbers", s::MemberType::primitiveArray(s::PrimitiveType::Double)},
                        {"same", s::MemberType::string()},
                        {"again", s::MemberType::string()}}});
    s::ClassNode* root = g.newObject(bag);
    s::StringNode* shared = g.newString("shared");
    // Four slots, of which slot 2 stays null. The others hold a number, a string and the root
    // itself.
    s::ArrayNode* objects = g.newArray(s::MemberType::object(), 4);
    objects->items()[0] = s::Value::primitive(s::PrimitiveType::UInt16, 0xbeef);
    objects->items()[1] = s::Value::ref(shared);
    objects->items()[3] = s::Value::ref(root);
    s::ArrayNode* names = g.newArray(s::MemberType::string(), 2);
    names->items()[0] = s::Value::ref(shared);
    s::ArrayNode* numbers = g.newArray(s::MemberType::primitive(s::PrimitiveType::Double), 2);
    numbers->items()[1] = s::Value::real64(-0.125);
    // The slot is declared as object, so the value has to carry its own type in the stream to come
    // back as a 64-bit integer.
    root->set("any", s::Value::int64(-5));
    root->set("objects", s::Value::ref(objects));
    root->set("names", s::Value::ref(names));
    root->set("numbers", s::Value::ref(numbers));
    root->set("same", s::Value::ref(shared));
    root->set("again", s::Value::ref(shared));
    auto bytes = s::write(*root);
    ASSERT_TRUE(bytes) << bytes.error().describe();

    EXPECT_FALSE(s::read(*bytes)); // objects[3] points back at the root
    // Cycles have to be allowed explicitly. The stream is the same one that the default limits
    // have just refused.
    s::Limits cyclic;
    cyclic.allowCycles = true;
    auto doc = s::read(*bytes, {cyclic, nullptr});
    ASSERT_TRUE(doc) << doc.error().describe();
    const s::ClassNode* r = *doc->rootObject("Bag");
    EXPECT_EQ(*r->find("any"), s::Value::int64(-5));
    const s::StringNode* same = *r->getString("same");
    EXPECT_EQ(same->value, "shared");
    // Compares node addresses: both members must lead to one string node, not to two with equal
    // text.
    EXPECT_EQ(*r->getString("again"), same);
    const auto& objs = (*r->getArray("objects"))->items();
    EXPECT_EQ(objs[0], s::Value::primitive(s::PrimitiveType::UInt16, 0xbeef));
    EXPECT_EQ(objs[1].node(), same);
    EXPECT_TRUE(objs[2].isNull());
    // The cycle closes on the very node that was read as the root.
    EXPECT_EQ(objs[3].node(), r);
    EXPECT_EQ((*r->getArray("names"))->items()[0].node(), same);
    EXPECT_EQ((*r->getArray("numbers"))->items()[1], s::Value::real64(-0.125));
    // Writing what was read gives the same bytes, so object ids, order and sharing all survive the
    // trip.
    auto again = s::write(*r);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *bytes);
}

TEST(SerialGeneric, CanonicalTypeNamesDropOnlyTheLibrariesOfGenericArguments) {
    EXPECT_EQ(s::canonicalTypeName("A.B`2[[X.Y, Lib, Version=1.0.0.0],[Z`1[[Q, L2]], mscorlib]][]"),
              "A.B`2[[X.Y],[Z`1[[Q]]]][]");
    EXPECT_EQ(s::canonicalTypeName("M[,]"), "M[,]");
    EXPECT_TRUE(
        s::sameTypeName(s::genericListClassName("T", "A, Version=1"), s::genericListClassName("T", "B")));
    EXPECT_FALSE(s::sameTypeName(s::genericListClassName("T", "A"), s::genericListClassName("U", "A")));
}

// ---- Malformed input: each rejected with what and where ----

TEST(SerialReader, RejectsMalformedInputSayingWhatAndWhere) {
    s::Limits depth1;
    depth1.maxDepth = 1;
    s::Limits small;
    // Below the 1159 bytes of the known stream, so the undamaged stream itself is too big under
    // this limit.
    small.maxInputBytes = 1000;
    // A 65536-slot array described by one null run: few bytes, much memory.
    const Bytes nullFlood{0x00, 0x01, 0,    0,    0,    0xff, 0xff, 0xff, 0xff, 0x01, 0,
                          0,    0,    0,    0,    0,    0,    0x10, 0x01, 0,    0,    0,
                          0x00, 0x00, 0x01, 0x00, 0x0e, 0x00, 0x00, 0x01, 0x00, 0x0b};
    // In the flood above, the array starts after the 17 header bytes and its record takes 9, so
    // the null run stands at 26, the offset expected below. Its length of 65536 still meets the
    // limit on array lengths, so only the memory limit can stop it.
    struct Case {
        const char* name;
        Bytes input;
        // Only a part of the reader's message, so the wording around it is free to change.
        const char* message;
        // Usually the start of the faulty item, not the place where reading stopped. The cut
        // string has its length byte at 0x332 and its text from 0x333; with the input ending at
        // 0x335, two of its ten bytes are left and the error points at 0x332. For references, an
        // undefined id is reported at the record, 0x349, and an invalid one at the id field,
        // 0x34a.
        std::size_t offset;
        // Cases that leave this out run under the defaults.
        s::Limits limits = {};
    } cases[] = {
        // stream frame
        {"empty", {}, "truncated input: stream header needs 1 bytes, 0 left", 0},
        {"not a stream", patched(kGolden, 0, {0x01}), "not a serialization stream: first byte 0x01", 0},
        {"root id 0", le32(kGolden, 1, 0), "root id 0 is invalid", 1},
        {"major version", le32(kGolden, 9, 2), "major version 2, expected 1", 9},
        {"too big", kGolden, "input is 1159 bytes, more than the 1000 allowed", 0, small},
        {"no end record", cut(kGolden, 1158), "truncated input: record type needs 1 bytes, 0 left", 1158},
        {"cut in a string", cut(kGolden, 0x335), "truncated input: string of 10 bytes, 2 left", 0x332},
        {"cut in a primitive", cut(kGolden, 0x15b), "truncated input: primitive value needs 4 bytes, 2 left",
         0x159},
        {"trailing byte", patched(kGolden, 1159, {0x00}, 0), "1 bytes after the end record", 1159},
        // length prefixes
        {"non-minimal prefix", patched(kGolden, 0x16, {0xbd, 0x00}, 1),
         "library name: length prefix is not minimal", 0x16},
        {"fifth prefix byte", patched(kGolden, 0x16, {0xff, 0xff, 0xff, 0xff, 0x0f}, 1),
         "library name: length above 2147483647", 0x16},
        {"six prefix bytes", patched(kGolden, 0x16, {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 1),
         "library name: length prefix longer than 5 bytes", 0x16},
        {"name over limit", patched(kGolden, 0x16, {0x81, 0x08}, 1),
         "library name is 1025 bytes, more than the 1024", 0x16},
        {"bad UTF-8", patched(kGolden, 0x338, {0xc0}), "string is not valid UTF-8", 0x332},
        // record types
        {"undefined record", patched(kGolden, 0x352, {0x13}), "undefined record type 19", 0x352},
        {"remoting record", patched(kGolden, 0x352, {0x15}),
         "record type 21 (MethodCall) is not allowed at the top", 0x352},
        {"untyped class", patched(kGolden, 0x352, {0x02}), "(SystemClassWithMembers) carries no member types",
         0x352},
        {"null run as member", patched(kGolden, 0x349, {0x0d}),
         "(ObjectNullMultiple256) is not allowed as member 'INFO' of class COM.HALVORIN.QV.SAVED_MONSTER",
         0x349},
        {"string as class", patched(kGolden, 0x349, {0x06}), "a string is not allowed as member 'INFO'",
         0x349},
        {"end inside object", patched(kGolden, 0x349, {0x0b}), "the stream ends before member 'INFO'", 0x349},
        // counts
        {"negative members", le32(kGolden, 0x74, -1), "negative member count -1", 0x74},
        {"too many members", le32(kGolden, 0x74, 65), "member count 65 above the limit of 64", 0x74},
        {"null run too long", patched(kGolden, 0x296, {0x03}),
         "null run of 3 overshoots the array (2 items left)", 0x296},
        {"null run of zero", patched(kGolden, 0x296, {0x00}), "null run of length 0", 0x296},
        {"array too long", le32(kGolden, 0x264, 1 << 20), "array length 1048576 above the limit of 65536",
         0x264},
        {"negative array", le32(kGolden, 0x264, -4), "negative array length -4", 0x264},
        {"jagged array", patched(kGolden, 0x25f, {0x01}), "array kind 1 is not supported", 0x25f},
        {"rank 2", le32(kGolden, 0x260, 2), "array rank 2 is not supported", 0x260},
        {"memory", nullFlood, "the graph needs more than 65536 bytes of memory", 26},
        {"too deep", kGolden, "objects nested deeper than 1", 0x40b, depth1},
        // declarations
        {"member kind", patched(kGolden, 0xbf, {0x08}), "member 'HP': undefined member kind 8", 0xbf},
        {"string primitive", patched(kGolden, 0xc9, {0x12}), "primitive type String is not allowed", 0xc9},
        {"char primitive", patched(kGolden, 0xc9, {0x03}), "unsupported primitive type Char", 0xc9},
        {"boolean 2", patched(kGolden, 0x456, {0x02}), "Boolean value 2 is neither 0 nor 1", 0x456},
        {"duplicate member", text(kGolden, 0x88, "SCORE"), "duplicate member name 'SCORE'", 0xa5},
        {"undefined library", le32(kGolden, 0x155, 3), "library id 3 is not defined", 0x155},
        {"undefined metadata", le32(kGolden, 0x357, 77), "class metadata id 77 is not defined", 0x357},
        // ids and references
        {"duplicate id", le32(kGolden, 0x353, 5), "duplicate object id 5", 0x353},
        {"negative top-level id", le32(kGolden, 0x353, -6), "negative object id -6 outside an inline object",
         0x353},
        {"dangling reference", le32(kGolden, 0x34a, 99), "reference to undefined object id 99", 0x349},
        {"invalid reference", le32(kGolden, 0x34a, -1), "reference to invalid object id -1", 0x34a},
        {"reference to a string", le32(kGolden, 0x34a, 9),
         "member 'INFO' of class COM.HALVORIN.QV.SAVED_MONSTER is declared class COM.HALVORIN.QV.INFO, "
         "refers to "
         "object id 9, a string",
         0x349},
        {"loop as type mismatch", le32(kGolden, 0x34a, 5),
         "refers to object id 5, an object of class "
         "COM.HALVORIN.QV.SAVED_MONSTER",
         0x349},
        {"reference to inline", le32(le32(kGolden, 0x461, 99), 0x34a, 99),
         "object id 99, which was written inline", 0x349},
        // schema
        {"wrong root class", le32(kGolden, 1, 5),
         "the root is of class COM.HALVORIN.QV.SAVED_MONSTER, expected "
         "COM.HALVORIN.QV.SAVED_DATA",
         0x297},
        {"undefined root", le32(kGolden, 1, 50), "root object id 50 is not defined", 1},
        {"unexpected class", text(kGolden, 0x399, "X"), "unexpected class COM.HALVORIN.QV.INFX", 0x380},
        {"wrong member type", patched(kGolden, 0xcb, {0x0b}),
         "COM.HALVORIN.QV.SAVED_DATA: member 'GOLD' is declared Single, expected Int32", 0x54},
        {"renamed member", text(kGolden, 0x79, "X"), "COM.HALVORIN.QV.SAVED_DATA: missing member 'HP'", 0x54},
    };
    for (const auto& c : cases) {
        auto doc = s::read(c.input, {c.limits, &savegraph::schema()});
        // There is an error to look at only when reading failed, so a stream that is accepted ends
        // the test here.
        ASSERT_FALSE(doc) << c.name;
        EXPECT_NE(doc.error().message.find(c.message), std::string::npos)
            << c.name << ": got \"" << doc.error().message << "\"";
        // The position must match exactly. With a duplicate member it tells the second name, at
        // 0xa5, from the altered one at 0x88.
        EXPECT_EQ(doc.error().offset, c.offset) << c.name << ": " << doc.error().describe();
    }
}

TEST(SerialReader, ToleratesWhatOtherWritersDo) {
    // Any library name, in the library record and inside the list's name.
    auto doc =
        s::read(text(text(text(kGolden, 0x17, "Qx"), 0x116, "Qy"), 0x1cb, "Qz"), {{}, &savegraph::schema()});
    // The three patches overwrite two letters each, so the length prefixes still fit and nothing
    // behind them moves.
    ASSERT_TRUE(doc) << doc.error().describe();
    // A library record may stand before any value, here before the inline enumeration value of the first
    // INFO.
    EXPECT_TRUE(
        s::read(patched(kGolden, 0x40b, {0x0c, 0x32, 0, 0, 0, 0x01, 'X'}, 0), {{}, &savegraph::schema()}));
    // A header id other than -1 is ignored.
    EXPECT_TRUE(s::read(le32(kGolden, 5, 7), {{}, &savegraph::schema()}));
    // Without a schema any class is read; the typed accessors then catch a wrong shape.
    auto loose = s::read(text(kGolden, 0x79, "X"));
    // "X" at 0x79 turns the member HP into XP. The stream stays well formed, and without a schema
    // there is nothing to compare the name with.
    ASSERT_TRUE(loose);
    auto hp = (*loose->rootObject())->getSingle("HP");
    ASSERT_FALSE(hp);
    EXPECT_EQ(hp.error().message, "COM.HALVORIN.QV.SAVED_DATA.HP: no such member");
    // The position of the class record, the same one the schema check reports for a renamed
    // member.
    EXPECT_EQ(hp.error().offset, 0x54u);
}

// ---- The fuzz seed corpus is what the writer makes (regenerate with CANNONHOLD_WRITE_CORPUS=1) ----

TEST(SerialCorpus, SeedsMatchTheWriterAndMalformedSeedsAreRejected) {
    namespace fs = std::filesystem;
    // Three levels up from this source file is the project root, so the seeds are found in the
    // source tree and not beside the built test.
    const fs::path dir = fs::path(__FILE__).parent_path() / "../../../fuzz/corpus/serial";
    Save shared = savegraph::twoMonsters();
    shared.monsters[1].info = shared.monsters[0].info;
    // Seeds that must read and parse. Changing the writer's output changes these bytes, and the
    // stored files then have to be written again.
    const std::pair<const char*, Bytes> valid[] = {
        {"ok_0_monsters.bin", writeSave(savegraph::manyMonsters(0))},
        {"ok_1_monster.bin", writeSave(savegraph::manyMonsters(1))},
        {"ok_2_monsters.bin", kGolden},
        {"ok_2_monsters_shared_info.bin", writeSave(shared)},
        {"ok_3_monsters.bin", writeSave(savegraph::manyMonsters(3, 2))},
    };
    // Each entry repeats the damage of a case in the malformed input test above. That test checks
    // message and position; here it is enough that the stream is rejected.
    const std::pair<const char*, Bytes> malformed[] = {
        {"bad_truncated.bin", cut(kGolden, 0x335)},
        {"bad_prefix_six_bytes.bin", patched(kGolden, 0x16, {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 1)},
        {"bad_null_run_overshoot.bin", patched(kGolden, 0x296, {0x03})},
        {"bad_dangling_reference.bin", le32(kGolden, 0x34a, 99)},
        {"bad_reference_loop.bin", le32(kGolden, 0x34a, 5)},
        {"bad_duplicate_id.bin", le32(kGolden, 0x353, 5)},
        {"bad_member_type.bin", patched(kGolden, 0xcb, {0x0b})},
        {"bad_array_length.bin", le32(kGolden, 0x264, 1 << 20)},
        {"bad_boolean.bin", patched(kGolden, 0x456, {0x02})},
        {"bad_wrong_root.bin", le32(kGolden, 1, 5)},
    };
    // Only the presence of the variable counts, so setting it to 0 also rewrites the files.
    const bool regenerate = std::getenv("CANNONHOLD_WRITE_CORPUS") != nullptr;
    if (regenerate) fs::create_directories(dir);
    // Writes the seed first if asked to, then compares the file with the expected bytes in either
    // mode, so a failed write shows up too. The assertion inside leaves only this lambda, and the
    // loops go on to the next seed.
    auto check = [&](const char* name, const Bytes& bytes) {
        const fs::path p = dir / name;
        if (regenerate)
            std::ofstream(p, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        // The writing stream was a temporary and is already closed here, so its bytes can be read
        // back.
        std::ifstream in(p, std::ios::binary);
        ASSERT_TRUE(in) << p;
        EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), bytes) << name;
    };
    for (const auto& [name, bytes] : valid) {
        check(name, bytes);
        // Goes through the parser as well, so a valid seed must hold a complete save and not just
        // a well-formed stream.
        EXPECT_TRUE(readSave(bytes)) << name;
    }
    for (const auto& [name, bytes] : malformed) {
        check(name, bytes);
        // Malformed seeds must already fail in the reader, before any parsing into a Save.
        EXPECT_FALSE(s::read(bytes, {{}, &savegraph::schema()})) << name;
    }
}
