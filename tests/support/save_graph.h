/*
 * Turns plain structs into the game's save graph and a parsed document back into the same structs,
 * so a test can write a save, read it and compare. On the way out, build() converts a Save to the
 * game's records with toSavedData() and hands them to the game's builder along with the class
 * layouts. On the way back, parse() walks the document with typed reads and stops at the first
 * error. Both directions key a map by address, so monsters that share one Info still share one
 * afterwards. twoMonsters() and manyMonsters() supply the input.
 */
#pragma once
// Test fixture: saves as plain structs, turned into the game's own save graph (its class layouts and its
// builder, game/save/SaveGraph.h) and read back into the structs with the format's typed reads. Shared by the
// serializer's tests, its benchmark and its fuzz target. The bytes are held to an oracle that does not come
// from this code: the common writer's stream of golden_stream.h and the byte sequences the tests spell out.
#include "engine/serial/Serial.h"
#include "game/save/SaveGraph.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace savegraph {

namespace s = engine::serial;
namespace qv = COM::HALVORIN::QV;

inline const std::string kLibrary(qv::kSaveLibraryName);
inline constexpr const char* kData = qv::kSavedDataClass;
inline constexpr const char* kMonster = qv::kSavedMonsterClass;
inline constexpr const char* kInfo = qv::kInfoClass;
inline constexpr const char* kClasses = qv::kClassesEnum;

// The sample saves below fill this by position, so the member order matters: Info{0, 12, 1, 32, 2,
// 2, 4, false} is type 0, hp 12, damage 1, speed 32, attackRange 2, baseGold 2, baseScore 4.
// Equality compares floats exactly, with no tolerance.
struct Info {
    std::int32_t type = 0;
    float hp = 0, damage = 0, speed = 0, attackRange = 0;
    std::int32_t baseGold = 0, baseScore = 0;
    bool king = false;
    bool operator==(const Info&) const = default;
};

struct Monster {
    std::string name;
    float x = 0, y = 0, z = 0;
    // May be null: toSavedData() then sets no INFO on the record, and parse() leaves this empty
    // for a null INFO.
    std::shared_ptr<Info> info; // shared between monsters by identity
    float moveDuration = 0;
};

struct Save {
    float hp = 0, maxHp = 0, damage = 0, radius = 0, fireRate = 0;
    std::int32_t gold = 0, waves = 0, score = 0, killed = 0;
    std::vector<Monster> monsters;
};

// The five classes in declared member order: SAVED_DATA, SAVED_MONSTER, INFO, CLASSES, the list.
inline std::vector<s::ClassLayout> layouts(const std::string& lib = kLibrary) {
    // build() picks the layouts out by index 0 to 4, so the order here and there must change
    // together.
    qv::SaveLayouts l = qv::SaveLayoutsFor(lib);
    return {std::move(l.data), std::move(l.monster), std::move(l.info), std::move(l.classes),
            std::move(l.list)};
}

inline const s::Schema& schema() {
    return qv::SavedDataSchema();
}

// The game's records for `save`, sharing kept.
inline qv::SAVED_DATA toSavedData(const Save& f) {
    qv::SAVED_DATA d;
    d.HP = f.hp, d.MAX_HP = f.maxHp, d.GOLD = f.gold, d.WAVES = f.waves, d.DAMAGE = f.damage;
    d.RADIUS = f.radius, d.FIRE_RATE = f.fireRate, d.SCORE = f.score, d.KILLED = f.killed;
    // Keyed by address, not by value: two monsters with equal but separate Infos get two records,
    // while two holding the same pointer get one.
    std::map<const Info*, qv::Shared<qv::INFO>> infos;
    for (const auto& m : f.monsters) {
        auto sm = std::make_shared<qv::SAVED_MONSTER>();
        sm->PREFAB_NAME = m.name;
        sm->POSITION_X = m.x, sm->POSITION_Y = m.y, sm->POSITION_Z = m.z;
        sm->CURRENT_MOVE_DURATION = m.moveDuration;
        if (m.info) {
            // The lookup inserts a null entry on first sight, and the reference lets the block
            // below fill it in place for later monsters to find.
            qv::Shared<qv::INFO>& info = infos[m.info.get()];
            if (!info) {
                info = std::make_shared<qv::INFO>();
                info->type = static_cast<qv::CLASSES>(m.info->type);
                info->HP = m.info->hp, info->baseGold = m.info->baseGold, info->baseScore = m.info->baseScore;
                info->damage = m.info->damage, info->speed = m.info->speed;
                info->attackRange = m.info->attackRange, info->KING_SIZE = m.info->king;
            }
            sm->INFO = info;
        }
        d.ALL_MONSTERS.push_back(sm);
    }
    return d;
}

// The save's graph as the game builds it, with `classes` (layouts() order) declaring it; nullptr on failure.
inline s::ClassNode* build(s::Graph& g, const Save& save,
                           const std::vector<s::ClassLayout>& classes = layouts()) {
    // Needs at least five entries; the indexing is unchecked. A test can pass altered layouts to
    // declare the same data differently.
    const qv::SaveLayouts l{classes[0], classes[1], classes[2], classes[3], classes[4]};
    auto root = qv::BuildSavedDataGraph(g, toSavedData(save), l);
    return root ? *root : nullptr;
}

// Declares two variables in the enclosing scope and may return from the enclosing function, so it
// needs a braced block and a name not yet used in that scope.
#define SAVEGRAPH_TRY(var, expr)                                                                             \
    auto var##_result = (expr);                                                                              \
    if (!var##_result) return var##_result.error();                                                          \
    auto var = *var##_result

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
    // A read can succeed and still yield null, so null is tested apart from the error. A missing
    // list is refused here, whereas an empty one gives a save without monsters.
    if (!list) return d->memberError("ALL_MONSTERS", "is null");
    SAVEGRAPH_TRY(items, s::readGenericList(*list, kMonster));
    std::map<const s::ClassNode*, std::shared_ptr<Info>> infos;
    for (const s::ClassNode* m : items) {
        // A null element has no node of its own to locate it, so the error carries the list's
        // offset.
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
            // A node met before reuses the Info decoded the first time. If a read below fails, the
            // function returns and the still empty entry goes with the map.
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
    // Filled by position: name, x 3, y 0, z -18.5, the Info, then a moveDuration of 4.25. Each
    // monster has its own Info, so this save has no sharing.
    s.monsters.push_back(
        {"MONSTER_02", 3, 0, -18.5f, std::make_shared<Info>(Info{0, 12, 1, 32, 2, 2, 4, false}), 4.25f});
    s.monsters.push_back({"MONSTER_04", -6.5f, 0, 21,
                          std::make_shared<Info>(Info{2, 9.5f, 1.5f, 36, 10, 3, 6, false}), 1.75f});
    return s;
}

// `count` monsters; every `shareEvery`-th one (when non-zero) shares the previous monster's INFO.
inline Save manyMonsters(int count, int shareEvery = 0) {
    // Borrows the totals, such as gold 250 and wave 3, and replaces only the monsters.
    Save s = twoMonsters();
    s.monsters.clear();
    for (int i = 0; i < count; ++i) {
        Monster m;
        // Names repeat after eleven monsters: number 11 is "MONSTER_0(Clone)" again, so long lists
        // contain equal strings.
        m.name = "MONSTER_" + std::to_string(i % 11) + "(Clone)";
        // Monster 5 stands at x -37.5, y 0.5, z -5. Monster 0 gets a z of negative zero, which
        // equals 0 but has a different bit pattern.
        m.x = static_cast<float>(i) * 0.5f - 40.f, m.y = 0.25f * static_cast<float>(i % 3),
        m.z = -static_cast<float>(i);
        m.moveDuration = static_cast<float>(i) / 7.f;
        // With shareEvery 3, monster 2 shares with 1 and monster 5 with 4. With 1, every monster
        // ends up on the first one's Info; the i > 0 test matters there, since monster 0 has no
        // predecessor.
        if (shareEvery && i % shareEvery == shareEvery - 1 && i > 0) {
            m.info = s.monsters.back().info;
        } else {
            // Monster 17, when not sharing, gets type 2, hp 27, damage 2, speed 38, attackRange 2,
            // baseGold 3, baseScore 4 and king true.
            m.info = std::make_shared<Info>(
                Info{i % 5, 10.f + static_cast<float>(i), 2.f, 30.f + static_cast<float>(i % 9),
                     1.f + static_cast<float>(i % 4), i % 7, i % 13, i % 17 == 0});
        }
        s.monsters.push_back(std::move(m));
    }
    return s;
}

} // namespace savegraph
