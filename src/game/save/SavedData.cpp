/*
 * Turns a SAVED_DATA record into the bytes of an object graph and back, moves those bytes to and
 * from disk, and holds small rules for paths, names, upgrade tables and waves. Writing builds and
 * serialises the whole graph in memory before the file is replaced. Reading checks the file's kind
 * and size, tries the quick decoder and falls back to the general one; both end in BoundSavedData.
 * Writer and decoders share one set of class layouts, so a new record member has to reach its
 * layout, the encoder and decode() together.
 */
#include "game/save/SavedData.h"

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/serial/Serial.h"
#include "game/save/CommonSaveStream.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <unordered_map>

namespace COM::HALVORIN::QV {

namespace s = engine::serial;

namespace {

// The layouts, the root lookup and the enum lookup all use these strings. They are file contents
// rather than C++ names, so renaming a C++ type must leave them alone.
constexpr const char* kDataClass = "COM.HALVORIN.QV.SAVED_DATA";
constexpr const char* kMonsterClass = "COM.HALVORIN.QV.SAVED_MONSTER";
constexpr const char* kInfoClass = "COM.HALVORIN.QV.INFO";
constexpr const char* kClassesEnum = "COM.HALVORIN.QV.CLASSES";

s::MemberDecl single(const char* name) {
    return {name, s::MemberType::primitive(s::PrimitiveType::Single)};
}
s::MemberDecl int32(const char* name) {
    return {name, s::MemberType::primitive(s::PrimitiveType::Int32)};
}

// The encoder defines the first four in its graph and gets the list from newGenericList; the
// decoders are given all five, the list class included.
struct Layouts {
    s::ClassLayout data, monster, info, classes, list;
};

// The classes in the declared member order of the records; the order is what the file carries.
const Layouts& layouts() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. Initialisation of a function-local static is thread-safe.
    static const Layouts l = [] {
        const std::string lib(kSaveLibraryName);
        Layouts out;
        out.data = {kDataClass,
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
                     {"ALL_MONSTERS", s::genericListType(kMonsterClass, lib)}}};
        // INFO is declared as a reference to another object, not as inline members, which is what
        // lets several monsters point at one record.
        out.monster = {kMonsterClass,
                       lib,
                       {{"PREFAB_NAME", s::MemberType::string()},
                        single("POSITION_X"),
                        single("POSITION_Y"),
                        single("POSITION_Z"),
                        {"INFO", s::MemberType::classType(kInfoClass, lib)},
                        single("CURRENT_MOVE_DURATION")}};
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
        out.list = s::genericListLayout(kMonsterClass, lib);
        return out;
    }();
    return l;
}

// The options hold a raw pointer to the schema, so the schema has to outlive them. Both are
// statics of this function, and the schema is initialised first and therefore destroyed last.
const s::ReadOptions& readOptions() {
    static const s::Schema schema = [] {
        const Layouts& l = layouts();
        return s::Schema(kDataClass, {l.data, l.monster, l.info, l.classes, l.list});
    }();
    static const s::ReadOptions options = [] {
        s::ReadOptions o;
        o.limits.maxInputBytes = kMaxSaveFileBytes;
        o.schema = &schema;
        return o;
    }();
    return options;
}

// Evaluates expr once, returns its error from the enclosing function, or else declares var with
// the value. It expands to several statements and two variables, so it needs a braced scope and a
// name not yet used there.
#define SAVE_TRY(var, expr)                                                                                  \
    auto var##_result = (expr);                                                                              \
    if (!var##_result) return var##_result.error();                                                          \
    auto var = *var##_result

// A float member that must be a number (NaN or infinity would spread into positions, timers and labels).
s::Result<float> finite(const s::ClassNode& object, const char* member) {
    SAVE_TRY(v, object.getSingle(member));
    if (!std::isfinite(v)) return object.memberError(member, "is not a finite number");
    return v;
}

// Zero passes; -1 in GOLD fails the whole file with "-1 is negative". It serves the running
// totals, while baseGold and baseScore are read without it and left to ClampInfo.
s::Result<std::int32_t> count(const s::ClassNode& object, const char* member) {
    SAVE_TRY(v, object.getInt32(member));
    if (v < 0) return object.memberError(member, std::to_string(v) + " is negative");
    return v;
}

// Reads all members before filling the record, so a failed member returns an error and no
// half-filled INFO. The cast to CLASSES has no range check: a number outside the enumeration is
// carried on as it is.
s::Result<Shared<INFO>> decodeInfo(const s::ClassNode& n) {
    auto info = std::make_shared<INFO>();
    SAVE_TRY(type, n.getEnum("type", kClassesEnum));
    SAVE_TRY(hp, finite(n, "HP"));
    SAVE_TRY(baseGold, n.getInt32("baseGold"));
    SAVE_TRY(baseScore, n.getInt32("baseScore"));
    SAVE_TRY(damage, finite(n, "damage"));
    SAVE_TRY(speed, finite(n, "speed"));
    SAVE_TRY(attackRange, finite(n, "attackRange"));
    SAVE_TRY(king, n.getBool("KING_SIZE"));
    info->type = static_cast<CLASSES>(type);
    info->HP = hp;
    info->baseGold = baseGold;
    info->baseScore = baseScore;
    info->damage = damage;
    info->speed = speed;
    info->attackRange = attackRange;
    info->KING_SIZE = king;
    return info;
}

// An error return rejects the whole file, whereas a continue in the monster loop drops just that
// monster. The result copies what it needs, so it does not depend on the document afterwards.
s::Result<SAVED_DATA> decode(const s::Document& doc) {
    SAVE_TRY(d, doc.rootObject(kDataClass));
    SAVED_DATA out;
    SAVE_TRY(hp, finite(*d, "HP"));
    SAVE_TRY(maxHp, finite(*d, "MAX_HP"));
    SAVE_TRY(gold, count(*d, "GOLD"));
    SAVE_TRY(waves, count(*d, "WAVES"));
    SAVE_TRY(damage, finite(*d, "DAMAGE"));
    SAVE_TRY(radius, finite(*d, "RADIUS"));
    SAVE_TRY(fireRate, finite(*d, "FIRE_RATE"));
    SAVE_TRY(score, count(*d, "SCORE"));
    SAVE_TRY(killed, count(*d, "KILLED"));
    // The bar shows HP / MAX_HP: a maximum of 0 or less has no meaning.
    if (!(maxHp > 0.f)) return d->memberError("MAX_HP", "is not above 0");
    // With MAX_HP 10, an HP of 15 becomes 10 and one of -3 becomes 0. BoundSavedData therefore
    // finds HP out of range only if it has to lower MAX_HP itself.
    out.HP = std::fmin(std::fmax(hp, 0.f), maxHp);
    out.MAX_HP = maxHp;
    out.GOLD = gold;
    out.WAVES = waves;
    out.DAMAGE = damage;
    out.RADIUS = radius;
    out.FIRE_RATE = fireRate;
    out.SCORE = score;
    out.KILLED = killed;

    SAVE_TRY(list, d->getObject("ALL_MONSTERS"));
    // A null list is an error, but a list of no monsters is a valid save and gives an empty
    // ALL_MONSTERS.
    if (!list) return d->memberError("ALL_MONSTERS", "is null");
    SAVE_TRY(items, s::readGenericList(*list, kMonsterClass));
    // Keyed by node address, which identifies an object of the document: monsters that refer to
    // the same node get the same INFO.
    std::unordered_map<const s::ClassNode*, Shared<INFO>> infos;
    out.ALL_MONSTERS.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const s::ClassNode* m = items[i];
        if (!m) {
            engine::log::warn("saved game: monster {} is null; left out", i);
            continue;
        }
        // All of these reads come before the null test below, so a NaN position rejects the file
        // even when the monster has no name and would otherwise be left out.
        SAVE_TRY(name, m->getString("PREFAB_NAME"));
        SAVE_TRY(x, finite(*m, "POSITION_X"));
        SAVE_TRY(y, finite(*m, "POSITION_Y"));
        SAVE_TRY(z, finite(*m, "POSITION_Z"));
        SAVE_TRY(walked, finite(*m, "CURRENT_MOVE_DURATION"));
        SAVE_TRY(infoNode, m->getObject("INFO", kInfoClass));
        // If both are null, the warning names PREFAB_NAME. The INFO of a monster dropped here is
        // not decoded on its account.
        if (!name || !infoNode) {
            engine::log::warn("saved game: monster {} has no {}; left out", i, name ? "INFO" : "PREFAB_NAME");
            continue;
        }
        // The lookup inserts an empty pointer the first time a node is seen, and the reference
        // lets the decoded record be stored in that entry. Later monsters with the same node skip
        // the decoding.
        Shared<INFO>& info = infos[infoNode];
        if (!info) {
            SAVE_TRY(decoded, decodeInfo(*infoNode));
            info = std::move(decoded);
        }
        auto saved = std::make_shared<SAVED_MONSTER>();
        saved->PREFAB_NAME = name->value;
        saved->POSITION_X = x;
        saved->POSITION_Y = y;
        saved->POSITION_Z = z;
        saved->INFO = info;
        saved->CURRENT_MOVE_DURATION = walked;
        out.ALL_MONSTERS.push_back(std::move(saved));
    }
    return out;
}

#undef SAVE_TRY

} // namespace

// The nodes are raw pointers obtained from the local graph, so serialising has to happen before
// this function returns.
s::Result<std::vector<std::uint8_t>> EncodeSavedData(const SAVED_DATA& data) {
    const Layouts& l = layouts();
    s::Graph g;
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

    // One node per distinct INFO record, so shared records stay shared in the file.
    std::unordered_map<const INFO*, s::ClassNode*> infos;
    // Null monsters keep their slot as null entries, so the written list has the length and order
    // of ALL_MONSTERS. Reading drops such slots with a warning.
    std::vector<s::ClassNode*> monsters;
    monsters.reserve(data.ALL_MONSTERS.size());
    for (const Shared<SAVED_MONSTER>& m : data.ALL_MONSTERS) {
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
            // Records are told apart by address, not by content. Three monsters holding A, A and B
            // produce two INFO nodes, while two equal records at different addresses produce two
            // nodes as well.
            s::ClassNode*& info = infos[src];
            if (!info) {
                info = g.newObject(infoL);
                // The enum member is a reference to a separate enum object, matching the enumType
                // declared in the layout; a plain int32 would not fit it.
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
    auto list = s::newGenericList(g, kMonsterClass, l.monster.library, monsters);
    if (!list) return list.error();
    d->set("ALL_MONSTERS", s::Value::ref(*list));
    return s::write(*d);
}

s::Result<SAVED_DATA> DecodeSavedData(std::span<const std::uint8_t> bytes) {
    // The game's own saves take the quick path; any other file, and any value a rule of decode() would judge,
    // the full one. A new rule inside decode() must be mirrored where the quick path accepts values; rules
    // applied to the decoded record (BoundSavedData) serve both paths.
    if (auto quick = DecodeSavedDataQuickly(bytes)) return std::move(*quick);
    // The general reader starts again from the first byte. A refusal by the quick path carries no
    // reason, so the errors callers see come from here.
    return DecodeSavedDataInFull(bytes);
}

// An empty result means "not decided here", not "invalid". The layouts and limits are the ones the
// general reader gets, which keeps the two paths judging by the same description.
std::optional<SAVED_DATA> DecodeSavedDataQuickly(std::span<const std::uint8_t> bytes) {
    const Layouts& l = layouts();
    auto data =
        DecodeCommonSavedData(bytes, {l.data, l.monster, l.info, l.classes, l.list}, readOptions().limits);
    if (data) BoundSavedData(*data);
    return data;
}

// The document stays alive while decode() walks its nodes. Clamping runs only on a successfully
// decoded record.
s::Result<SAVED_DATA> DecodeSavedDataInFull(std::span<const std::uint8_t> bytes) {
    auto doc = s::read(bytes, readOptions());
    if (!doc) return doc.error();
    auto data = decode(*doc);
    if (data) BoundSavedData(*data);
    return data;
}

// Encoding finishes before the disk is touched, so a record that cannot be encoded leaves the
// existing file as it was. File errors carry kNoOffset, since they belong to no byte position.
s::Status WriteSavedGameFile(const std::string& path, const SAVED_DATA& data) {
    auto bytes = EncodeSavedData(data);
    if (!bytes) return bytes.error();
    const auto st = engine::platform::replaceFileAtomically(path, *bytes);
    if (!st) return s::Error{st.error(), s::Error::kNoOffset};
    return {};
}

s::Result<SAVED_DATA> ReadSavedGameFile(const std::string& path) {
    std::error_code ec;
    // status() follows symbolic links, so a link to a regular file is accepted. A failed query,
    // such as one denied access, is reported like a missing file.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return s::Error{"no saved game at '" + path + "'", s::Error::kNoOffset};
    if (!std::filesystem::is_regular_file(status))
        return s::Error{"'" + path + "' is not a regular file", s::Error::kNoOffset};
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return s::Error{"cannot read the size of '" + path + "': " + ec.message(), s::Error::kNoOffset};
    // Checked before reading, so an oversized file is not loaded into memory. Exactly 1048576
    // bytes is still accepted; the decoders receive the same limit through readOptions().
    if (size > kMaxSaveFileBytes)
        return s::Error{"'" + path + "' is " + std::to_string(size) +
                            " bytes, more than a saved game can be (" + std::to_string(kMaxSaveFileBytes) +
                            ")",
                        s::Error::kNoOffset};
    auto bytes = engine::platform::readFile(path);
    if (!bytes) return s::Error{bytes.error(), s::Error::kNoOffset};
    return DecodeSavedData(bytes.value());
}

// ---------------------------------------------------------------- rules

std::string SavedGamePathIn(std::string_view folder) {
    std::string p(folder);
    // The empty test also protects back(), which is undefined on an empty string.
    if (p.empty() || p.back() != '/') p += '/';
    return p + "game.saved";
}

// Copies the text between the marks in one pass from left to right: "Orc(Clone)(Clone)" gives
// "Orc", and a name without the mark comes back unchanged.
std::string PrefabNameOf(std::string_view objectName) {
    static constexpr std::string_view kClone = "(Clone)";
    std::string out;
    out.reserve(objectName.size());
    while (!objectName.empty()) {
        const std::size_t at = objectName.find(kClone);
        if (at == std::string_view::npos) {
            out += objectName;
            break;
        }
        out += objectName.substr(0, at);
        objectName.remove_prefix(at + kClone.size());
    }
    return out;
}

namespace {

// Removes the leading run of reached steps and stops at the first one not reached, so the values
// must stand in upgrade order. Values {2, 3, 5} with costs {10, 20, 30} and a restored damage of 3
// give n = 2, leaving {5} and {30}. The same count leaves both lists, which keeps each cost beside
// its value; a shorter cost list is simply emptied. A null table is skipped.
template <class Reached> void trimTable(UPGRADE_INFO* table, Reached reached) {
    if (!table) return;
    std::size_t n = 0;
    while (n < table->values.size() && reached(table->values[n]))
        ++n;
    table->values.erase(table->values.begin(), table->values.begin() + static_cast<std::ptrdiff_t>(n));
    const std::size_t c = std::min(n, table->costs.size());
    table->costs.erase(table->costs.begin(), table->costs.begin() + static_cast<std::ptrdiff_t>(c));
}

} // namespace

void TrimUpgradeTables(GAME_UPGRADE& upgrades, float damage, float radius, float fireRate) {
    trimTable(upgrades.upgrade_damage.get(), [damage](float v) { return v <= damage; });
    trimTable(upgrades.upgrade_radius.get(), [radius](float v) { return v <= radius; });
    // Reload times fall as the upgrade rises.
    trimTable(upgrades.upgrade_firerate.get(), [fireRate](float v) { return v >= fireRate; });
}

// With 5 waves, 2 leaves the last three, and 5 or more empties the list. A negative count changes
// nothing; it is tested before the cast, which would turn it into a huge unsigned number.
void TrimAuthoredWaves(WAVES& authored, std::int32_t waves) {
    auto& list = authored.waves;
    if (waves >= 0 && static_cast<std::size_t>(waves) < list.size())
        list.erase(list.begin(), list.begin() + waves);
    else if (waves >= 0)
        list.clear();
}

} // namespace COM::HALVORIN::QV
