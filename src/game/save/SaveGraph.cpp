/*
 * Describes the saved game's classes to the serializer and turns a SAVED_DATA into the object
 * graph that stands for it. The layouts come first: they fix each class's name, library, member
 * order and member types, and the schema is built from the same set. The graph builder registers
 * those layouts with the graph, creates nodes from them and fills the members by name, so a name
 * must match between layout and builder. Monsters are built before the list that holds them, and
 * the list is attached to the root last.
 */
#include "game/save/SaveGraph.h"

#include "engine/serial/StandardTypes.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace COM::HALVORIN::QV {

namespace s = engine::serial;

namespace {

s::MemberDecl single(const char* name) {
    return {name, s::MemberType::primitive(s::PrimitiveType::Single)};
}
s::MemberDecl int32(const char* name) {
    return {name, s::MemberType::primitive(s::PrimitiveType::Int32)};
}

} // namespace

// Passes `library` to all five layouts, so one call yields a set that agrees on where its classes
// live.
SaveLayouts SaveLayoutsFor(std::string_view library) {
    const std::string lib(library);
    SaveLayouts out;
    // Member order matters beyond this file: DecodeCommonSavedData reads values in this sequence
    // but builds its expected metadata from these layouts. Swapping HP and MAX_HP here alone would
    // still match there, and each value would land in the other's field.
    out.data = {kSavedDataClass,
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
                 {"ALL_MONSTERS", s::genericListType(kSavedMonsterClass, lib)}}};
    out.monster = {kSavedMonsterClass,
                   lib,
                   {{"PREFAB_NAME", s::MemberType::string()},
                    single("POSITION_X"),
                    single("POSITION_Y"),
                    single("POSITION_Z"),
                    {"INFO", s::MemberType::classType(kInfoClass, lib)},
                    single("CURRENT_MOVE_DURATION")}};
    // The decoder reads these values in order too, with `type` as an inline enum record and
    // KING_SIZE as one byte, 0 or 1.
    out.info = {kInfoClass,
                lib,
                {{"type", s::enumType(kClassesEnum, lib)},
                 single("HP"),
                 int32("baseGold"),
                 int32("baseScore"),
                 single("damage"),
                 single("speed"),
                 single("attackRange"),
                 {"KING_SIZE", s::MemberType::primitive(s::PrimitiveType::Boolean)}}};
    out.classes = s::enumLayout(kClassesEnum, lib);
    out.list = s::genericListLayout(kSavedMonsterClass, lib);
    return out;
}

// Built on the first call and shared afterwards, so the returned reference stays valid until the
// program's statics are destroyed.
const SaveLayouts& SavedDataLayouts() {
    static const SaveLayouts l = SaveLayoutsFor(kSaveLibraryName);
    return l;
}

const s::Schema& SavedDataSchema() {
    static const s::Schema schema = [] {
        const SaveLayouts& l = SavedDataLayouts();
        return s::Schema(kSavedDataClass, {l.data, l.monster, l.info, l.classes, l.list});
    }();
    return schema;
}

s::Result<s::ClassNode*> BuildSavedDataGraph(s::Graph& g, const SAVED_DATA& data, const SaveLayouts& l) {
    const s::ClassLayout* dataL = g.defineClass(l.data);
    const s::ClassLayout* monsterL = g.defineClass(l.monster);
    const s::ClassLayout* infoL = g.defineClass(l.info);
    const s::ClassLayout* enumL = g.defineClass(l.classes);

    s::ClassNode* d = g.newObject(dataL);
    d->set("HP", s::Value::single(data.HP));
    d->set("MAX_HP", s::Value::single(data.MAX_HP));
    d->set("GOLD", s::Value::int32(data.GOLD));
    d->set("WAVES", s::Value::int32(data.WAVES));
    d->set("DAMAGE", s::Value::single(data.DAMAGE));
    d->set("RADIUS", s::Value::single(data.RADIUS));
    d->set("FIRE_RATE", s::Value::single(data.FIRE_RATE));
    d->set("SCORE", s::Value::int32(data.SCORE));
    d->set("KILLED", s::Value::int32(data.KILLED));

    // Keyed by address, not by content: monsters that share one INFO share one node, while equal
    // but separate INFOs get their own. Three monsters, two of them sharing, give two INFO nodes.
    std::unordered_map<const INFO*, s::ClassNode*> infos;
    std::vector<s::ClassNode*> monsters;
    monsters.reserve(data.ALL_MONSTERS.size());
    for (const Shared<SAVED_MONSTER>& m : data.ALL_MONSTERS) {
        // An empty entry keeps its place in the list as a null, so later monsters don't shift.
        if (!m) {
            monsters.push_back(nullptr);
            continue;
        }
        s::ClassNode* n = g.newObject(monsterL);
        n->set("PREFAB_NAME", s::Value::ref(g.newString(m->PREFAB_NAME)));
        n->set("POSITION_X", s::Value::single(m->POSITION_X));
        n->set("POSITION_Y", s::Value::single(m->POSITION_Y));
        n->set("POSITION_Z", s::Value::single(m->POSITION_Z));
        n->set("CURRENT_MOVE_DURATION", s::Value::single(m->CURRENT_MOVE_DURATION));
        if (const INFO* src = m->INFO.get()) {
            // A reference into the map: the first lookup inserts null, and the assignment below
            // stores the new node for later monsters.
            s::ClassNode*& info = infos[src];
            if (!info) {
                info = g.newObject(infoL);
                info->set("type",
                          s::Value::ref(s::newEnumValue(g, enumL, static_cast<std::int32_t>(src->type))));
                info->set("HP", s::Value::single(src->HP));
                info->set("baseGold", s::Value::int32(src->baseGold));
                info->set("baseScore", s::Value::int32(src->baseScore));
                info->set("damage", s::Value::single(src->damage));
                info->set("speed", s::Value::single(src->speed));
                info->set("attackRange", s::Value::single(src->attackRange));
                info->set("KING_SIZE", s::Value::boolean(src->KING_SIZE));
            }
            n->set("INFO", s::Value::ref(info));
        }
        monsters.push_back(n);
    }
    // If the list cannot be made, its error is returned and the half-filled root is not.
    auto list = s::newGenericList(g, kSavedMonsterClass, l.monster.library, monsters);
    if (!list) return list.error();
    d->set("ALL_MONSTERS", s::Value::ref(*list));
    return d;
}

} // namespace COM::HALVORIN::QV
