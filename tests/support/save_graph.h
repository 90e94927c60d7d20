/*
 * Save values go into a serializer graph through build and come back out of a document through
 * parse, with layouts naming the classes and members both sides rely on. The two directions are
 * linked only by member-name strings, so a renamed or retyped member has to change in layouts,
 * build and parse together. Both directions track INFO objects by address, which keeps two
 * monsters that share a record sharing it after a round trip. twoMonsters and manyMonsters supply
 * input for build, one with fixed values and one sized by its caller.
 */
#pragma once
// Test fixture: the save file's graph built from plain structs and read back into them, the way the game's
// save code uses the serializer. Shared by the serializer's tests, its benchmark and its fuzz target.
#include "engine/serial/Serial.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace savegraph {

namespace s = engine::serial;

inline const std::string kLibrary = "QvGame, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
// These class names are used both to declare the layouts and to check what parse reads, so the two
// uses must stay identical.
inline constexpr const char* kData = "COM.HALVORIN.QV.SAVED_DATA";
inline constexpr const char* kMonster = "COM.HALVORIN.QV.SAVED_MONSTER";
inline constexpr const char* kInfo = "COM.HALVORIN.QV.INFO";
inline constexpr const char* kClasses = "COM.HALVORIN.QV.CLASSES";

// Filled by position in twoMonsters and manyMonsters, so field order matters. It differs from the
// member order in the stream, where baseGold and baseScore come before damage.
struct Info {
    std::int32_t type = 0;
    float hp = 0, damage = 0, speed = 0, attackRange = 0;
    std::int32_t baseGold = 0, baseScore = 0;
    bool king = false;
    // Compares field by field, so two separate records with the same values are equal. Whether
    // monsters share a record has to be checked on the pointers instead.
    bool operator==(const Info&) const = default;
};

// A null info is allowed: build then leaves INFO unset, and parse leaves info null when the INFO
// reference is null. Copying a Monster copies the pointer, not the record.
struct Monster {
    std::string name;
    float x = 0, y = 0, z = 0;
    std::shared_ptr<Info> info; // shared between monsters by identity
    float moveDuration = 0;
};

struct Save {
    float hp = 0, maxHp = 0, damage = 0, radius = 0, fireRate = 0;
    std::int32_t gold = 0, waves = 0, score = 0, killed = 0;
    std::vector<Monster> monsters;
};

inline s::MemberDecl single(const char* n) {
    return {n, s::MemberType::primitive(s::PrimitiveType::Single)};
}
inline s::MemberDecl int32(const char* n) {
    return {n, s::MemberType::primitive(s::PrimitiveType::Int32)};
}

// The five classes in declared member order: SAVED_DATA, SAVED_MONSTER, INFO, CLASSES, the list.
inline std::vector<s::ClassLayout> layouts(const std::string& lib = kLibrary) {
    // The order is relied on by position: build takes entries 0 to 3 as data, monster, info and
    // enum. New layouts belong at the end unless those indexes change too.
    return {
        {kData,
         lib,
         {single("HP"),
          single("MAX_HP"),
          int32("GOLD"),
          int32("WAVES"),
          single("DAMAGE"),
          single("RADIUS"),
          single("FIRE_RATE"),
          int32("SCORE"),
          int32("KILLED"),
          {"ALL_MONSTERS", s::genericListType(kMonster, lib)}}},
        {kMonster,
         lib,
         {{"PREFAB_NAME", s::MemberType::string()},
          single("POSITION_X"),
          single("POSITION_Y"),
          single("POSITION_Z"),
          {"INFO", s::MemberType::classType(kInfo, lib)},
          single("CURRENT_MOVE_DURATION")}},
        {kInfo,
         lib,
         {{"type", s::enumType(kClasses, lib)},
          single("HP"),
          int32("baseGold"),
          int32("baseScore"),
          single("damage"),
          single("speed"),
          single("attackRange"),
          {"KING_SIZE", s::MemberType::primitive(s::PrimitiveType::Boolean)}}},
        s::enumLayout(kClasses, lib),
        s::genericListLayout(kMonster, lib),
    };
}

inline const s::Schema& schema() {
    // Built on the first call and reused afterwards. It covers the default library name only, so
    // layouts made for another library need a schema of their own.
    static const s::Schema schema(kData, layouts());
    return schema;
}

// Returns the root node, created through g. The classes argument must keep the order of layouts(),
// since it is indexed without a size check.
inline s::ClassNode* build(s::Graph& g, const Save& save,
                           const std::vector<s::ClassLayout>& classes = layouts()) {
    const s::ClassLayout* dataL = g.defineClass(classes[0]);
    const s::ClassLayout* monsterL = g.defineClass(classes[1]);
    const s::ClassLayout* infoL = g.defineClass(classes[2]);
    const s::ClassLayout* enumL = g.defineClass(classes[3]);
    s::ClassNode* d = g.newObject(dataL);
    d->set("HP", s::Value::single(save.hp));
    d->set("MAX_HP", s::Value::single(save.maxHp));
    d->set("GOLD", s::Value::int32(save.gold));
    d->set("WAVES", s::Value::int32(save.waves));
    d->set("DAMAGE", s::Value::single(save.damage));
    d->set("RADIUS", s::Value::single(save.radius));
    d->set("FIRE_RATE", s::Value::single(save.fireRate));
    d->set("SCORE", s::Value::int32(save.score));
    d->set("KILLED", s::Value::int32(save.killed));
    // Maps each source record to its node, so a record used by several monsters is written once
    // and referenced again.
    std::map<const Info*, s::ClassNode*> infos;
    std::vector<s::ClassNode*> monsters;
    for (const Monster& m : save.monsters) {
        s::ClassNode* n = g.newObject(monsterL);
        n->set("PREFAB_NAME", s::Value::ref(g.newString(m.name)));
        n->set("POSITION_X", s::Value::single(m.x));
        n->set("POSITION_Y", s::Value::single(m.y));
        n->set("POSITION_Z", s::Value::single(m.z));
        n->set("CURRENT_MOVE_DURATION", s::Value::single(m.moveDuration));
        if (m.info) {
            // The reference points into the map, where a new key starts as null. Assigning to it
            // below both fills the entry and supplies the node for INFO.
            s::ClassNode*& info = infos[m.info.get()];
            if (!info) {
                info = g.newObject(infoL);
                // The enum value is a separate object reached by reference, unlike the numbers
                // stored inline beside it.
                info->set("type", s::Value::ref(s::newEnumValue(g, enumL, m.info->type)));
                info->set("HP", s::Value::single(m.info->hp));
                info->set("baseGold", s::Value::int32(m.info->baseGold));
                info->set("baseScore", s::Value::int32(m.info->baseScore));
                info->set("damage", s::Value::single(m.info->damage));
                info->set("speed", s::Value::single(m.info->speed));
                info->set("attackRange", s::Value::single(m.info->attackRange));
                info->set("KING_SIZE", s::Value::boolean(m.info->king));
            }
            n->set("INFO", s::Value::ref(info));
        }
        monsters.push_back(n);
    }
    auto list = s::newGenericList(g, kMonster, classes[1].library, monsters);
    // build has no error return, so a failed list creation becomes a null ALL_MONSTERS, which
    // parse rejects.
    d->set("ALL_MONSTERS", s::Value::ref(list ? *list : nullptr));
    return d;
}

// Evaluates expr once, returns its error from the enclosing function, or declares var with the
// value. It expands to several statements, so it cannot be the body of an if without braces, and
// each var must be unique in its scope.
#define SAVEGRAPH_TRY(var, expr)                                                                             \
    auto var##_result = (expr);                                                                              \
    if (!var##_result) return var##_result.error();                                                          \
    auto var = *var##_result

// Stops at the first error and returns it, so a partly filled Save is never handed out.
inline s::Result<Save> parse(const s::Document& doc) {
    SAVEGRAPH_TRY(d, doc.rootObject(kData));
    Save out;
    SAVEGRAPH_TRY(hp, d->getSingle("HP"));
    SAVEGRAPH_TRY(maxHp, d->getSingle("MAX_HP"));
    SAVEGRAPH_TRY(gold, d->getInt32("GOLD"));
    SAVEGRAPH_TRY(waves, d->getInt32("WAVES"));
    SAVEGRAPH_TRY(damage, d->getSingle("DAMAGE"));
    SAVEGRAPH_TRY(radius, d->getSingle("RADIUS"));
    SAVEGRAPH_TRY(fireRate, d->getSingle("FIRE_RATE"));
    SAVEGRAPH_TRY(score, d->getInt32("SCORE"));
    SAVEGRAPH_TRY(killed, d->getInt32("KILLED"));
    out.hp = hp, out.maxHp = maxHp, out.gold = gold, out.waves = waves, out.damage = damage;
    out.radius = radius, out.fireRate = fireRate, out.score = score, out.killed = killed;
    SAVEGRAPH_TRY(list, d->getObject("ALL_MONSTERS"));
    // A null list is an error rather than a save without monsters.
    if (!list) return d->memberError("ALL_MONSTERS", "is null");
    SAVEGRAPH_TRY(items, s::readGenericList(*list, kMonster));
    // The counterpart of the map in build, keyed by node: the first monster to reach an INFO node
    // decodes it, later ones take the same shared_ptr.
    std::map<const s::ClassNode*, std::shared_ptr<Info>> infos;
    for (const s::ClassNode* m : items) {
        // A null entry has no node to report a position, so the list's offset is used.
        if (!m) return s::Error{"null monster", list->offset()};
        Monster mo;
        SAVEGRAPH_TRY(name, m->getString("PREFAB_NAME"));
        if (!name) return m->memberError("PREFAB_NAME", "is null");
        mo.name = name->value;
        SAVEGRAPH_TRY(x, m->getSingle("POSITION_X"));
        SAVEGRAPH_TRY(y, m->getSingle("POSITION_Y"));
        SAVEGRAPH_TRY(z, m->getSingle("POSITION_Z"));
        SAVEGRAPH_TRY(t, m->getSingle("CURRENT_MOVE_DURATION"));
        mo.x = x, mo.y = y, mo.z = z, mo.moveDuration = t;
        SAVEGRAPH_TRY(infoNode, m->getObject("INFO", kInfo));
        if (infoNode) {
            std::shared_ptr<Info>& info = infos[infoNode];
            if (!info) {
                Info i;
                SAVEGRAPH_TRY(type, infoNode->getEnum("type", kClasses));
                SAVEGRAPH_TRY(ihp, infoNode->getSingle("HP"));
                SAVEGRAPH_TRY(bg, infoNode->getInt32("baseGold"));
                SAVEGRAPH_TRY(bs, infoNode->getInt32("baseScore"));
                SAVEGRAPH_TRY(dmg, infoNode->getSingle("damage"));
                SAVEGRAPH_TRY(speed, infoNode->getSingle("speed"));
                SAVEGRAPH_TRY(range, infoNode->getSingle("attackRange"));
                SAVEGRAPH_TRY(king, infoNode->getBool("KING_SIZE"));
                i.type = type, i.hp = ihp, i.baseGold = bg, i.baseScore = bs, i.damage = dmg, i.speed = speed;
                i.attackRange = range, i.king = king;
                info = std::make_shared<Info>(i);
            }
            mo.info = info;
        }
        out.monsters.push_back(std::move(mo));
    }
    return out;
}

#undef SAVEGRAPH_TRY

// The two-monster save whose stream is kTwoMonsterStream.
inline Save twoMonsters() {
    Save s;
    s.hp = 8, s.maxHp = 10, s.gold = 250, s.waves = 3, s.damage = 2, s.radius = 3, s.fireRate = 1.5f;
    s.score = 1200, s.killed = 14;
    s.monsters.push_back(
        {"MONSTER_02", 3, 0, -18.5f, std::make_shared<Info>(Info{0, 12, 1, 32, 2, 2, 4, false}), 4.25f});
    s.monsters.push_back({"MONSTER_04", -6.5f, 0, 21,
                          std::make_shared<Info>(Info{2, 9.5f, 1.5f, 36, 10, 3, 6, false}), 1.75f});
    return s;
}

// `count` monsters; every `shareEvery`-th one (when non-zero) shares the previous monster's INFO.
inline Save manyMonsters(int count, int shareEvery = 0) {
    // Keeps the scalar fields of twoMonsters, so killed stays 14 whatever count is.
    Save s = twoMonsters();
    s.monsters.clear();
    for (int i = 0; i < count; ++i) {
        Monster m;
        m.name = "MONSTER_" + std::to_string(i % 11) + "(Clone)";
        // For i = 17 the position is (-31.5, 0.5, -17). At i = 0, z is negative zero, which equals
        // 0 but has a different bit pattern.
        m.x = static_cast<float>(i) * 0.5f - 40.f, m.y = 0.25f * static_cast<float>(i % 3),
        m.z = -static_cast<float>(i);
        m.moveDuration = static_cast<float>(i) / 7.f;
        // With shareEvery = 3, monsters 2, 5 and 8 reuse the records of 1, 4 and 7. With 1, they
        // all end up on the first monster's record. The i > 0 test keeps back() off an empty
        // vector.
        if (shareEvery && i % shareEvery == shareEvery - 1 && i > 0) {
            m.info = s.monsters.back().info;
        } else {
            // For i = 17 this gives type 2, hp 27, damage 2, speed 38, attackRange 2, baseGold 3,
            // baseScore 4 and king true.
            m.info = std::make_shared<Info>(
                Info{i % 5, 10.f + static_cast<float>(i), 2.f, 30.f + static_cast<float>(i % 9),
                     1.f + static_cast<float>(i % 4), i % 7, i % 13, i % 17 == 0});
        }
        s.monsters.push_back(std::move(m));
    }
    return s;
}

} // namespace savegraph
