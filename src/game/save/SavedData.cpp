/*
 * Turns the saved game's records into file bytes and back, and trims upgrade tables and wave lists
 * to the point a resumed game has reached. Saving builds an object graph, serialises it and
 * replaces the file in one step. Loading checks the file's kind and size, reads it, then tries the
 * quick decoder; if that yields nothing, the general reader parses the same bytes and decode()
 * copies its nodes into records. Both paths end in BoundSavedData, so callers get clamped values
 * whichever ran. The trimming functions stand apart and edit the tables passed to them.
 */
#include "game/save/SavedData.h"

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/serial/Serial.h"
#include "game/save/CommonSaveStream.h"
#include "game/save/SaveGraph.h"
#include "game/save/SaveRules.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace COM::HALVORIN::QV {

namespace s = engine::serial;

namespace {

// Built once, on the first call, and shared by both decoders: the general reader takes the whole
// set, the quick one only the limits, so the two accept the same input size.
const s::ReadOptions& readOptions() {
    static const s::ReadOptions options = [] {
        s::ReadOptions o;
        o.limits.maxInputBytes = kMaxSaveFileBytes;
        o.schema = &SavedDataSchema();
        return o;
    }();
    return options;
}

// Evaluates expr once, then either returns its error from the enclosing function or declares var
// with the value. It expands to several statements, so it cannot be the unbraced body of an if or
// a loop.
#define SAVE_TRY(var, expr)                                                                                  \
    auto var##_result = (expr);                                                                              \
    if (!var##_result) return var##_result.error();                                                          \
    auto var = *var##_result

s::Result<Shared<INFO>> decodeInfo(const s::ClassNode& n) {
    auto info = std::make_shared<INFO>();
    SAVE_TRY(type, n.getEnum("type", kClassesEnum));
    info->type = static_cast<CLASSES>(type);
    SAVE_TRY(hp, n.getSingle("HP"));
    info->HP = hp;
    SAVE_TRY(baseGold, n.getInt32("baseGold"));
    info->baseGold = baseGold;
    SAVE_TRY(baseScore, n.getInt32("baseScore"));
    info->baseScore = baseScore;
    SAVE_TRY(damage, n.getSingle("damage"));
    info->damage = damage;
    SAVE_TRY(speed, n.getSingle("speed"));
    info->speed = speed;
    SAVE_TRY(attackRange, n.getSingle("attackRange"));
    info->attackRange = attackRange;
    SAVE_TRY(king, n.getBool("KING_SIZE"));
    info->KING_SIZE = king;
    if (auto refused = CheckSavedInfo(*info)) return n.memberError(refused->member, refused->why);
    return info;
}

// The numbers of the root, read as the file declares them; the rules come after, in member order.
s::Status readNumbers(const s::ClassNode& d, SAVED_DATA& out) {
    // Each pair ties a member's name in the file to the field that receives it. Floats and
    // integers need separate loops because one braced list can hold only one pointer-to-member
    // type.
    for (const auto& [member, field] : {std::pair{"HP", &SAVED_DATA::HP},
                                        {"MAX_HP", &SAVED_DATA::MAX_HP},
                                        {"DAMAGE", &SAVED_DATA::DAMAGE},
                                        {"RADIUS", &SAVED_DATA::RADIUS},
                                        {"FIRE_RATE", &SAVED_DATA::FIRE_RATE}}) {
        SAVE_TRY(v, d.getSingle(member));
        out.*field = v;
    }
    for (const auto& [member, field] : {std::pair{"GOLD", &SAVED_DATA::GOLD},
                                        {"WAVES", &SAVED_DATA::WAVES},
                                        {"SCORE", &SAVED_DATA::SCORE},
                                        {"KILLED", &SAVED_DATA::KILLED}}) {
        SAVE_TRY(v, d.getInt32(member));
        out.*field = v;
    }
    return {};
}

s::Result<SAVED_DATA> decode(const s::Document& doc) {
    SAVE_TRY(d, doc.rootObject(kSavedDataClass));
    SAVED_DATA out;
    if (s::Status read = readNumbers(*d, out); !read) return read.error();
    // This call also changes out: an HP of 12 with a MAX_HP of 10 leaves here as 10.
    if (auto refused = CheckSavedNumbers(out)) return d->memberError(refused->member, refused->why);

    SAVE_TRY(list, d->getObject("ALL_MONSTERS"));
    if (!list) return d->memberError("ALL_MONSTERS", "is null");
    SAVE_TRY(items, s::readGenericList(*list, kSavedMonsterClass));
    // Keyed by node address, which is what identity means in the graph: monsters whose INFO is the
    // same node get the same record, while equal values in two nodes stay two records.
    std::unordered_map<const s::ClassNode*, Shared<INFO>> infos;
    out.ALL_MONSTERS.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const s::ClassNode* m = items[i];
        if (!m) {
            engine::log::warn("saved game: monster {} is null; left out", i);
            continue;
        }
        auto saved = std::make_shared<SAVED_MONSTER>();
        SAVE_TRY(name, m->getString("PREFAB_NAME"));
        SAVE_TRY(x, m->getSingle("POSITION_X"));
        saved->POSITION_X = x;
        SAVE_TRY(y, m->getSingle("POSITION_Y"));
        saved->POSITION_Y = y;
        SAVE_TRY(z, m->getSingle("POSITION_Z"));
        saved->POSITION_Z = z;
        SAVE_TRY(walked, m->getSingle("CURRENT_MOVE_DURATION"));
        saved->CURRENT_MOVE_DURATION = walked;
        if (auto refused = CheckSavedMonster(*saved)) return m->memberError(refused->member, refused->why);
        SAVE_TRY(infoNode, m->getObject("INFO", kInfoClass));
        // Tested only after the floats were read and checked, so a NaN position refuses the whole
        // file even for a monster that would be left out here. With both members null, the warning
        // names PREFAB_NAME.
        if (!name || !infoNode) {
            engine::log::warn("saved game: monster {} has no {}; left out", i, name ? "INFO" : "PREFAB_NAME");
            continue;
        }
        saved->PREFAB_NAME = name->value;
        // The lookup inserts a null pointer for a node not met before, which marks it as still to
        // be decoded. If monsters 3 and 7 share a node, 3 decodes it and 7 takes the stored
        // pointer.
        Shared<INFO>& info = infos[infoNode];
        if (!info) {
            SAVE_TRY(decoded, decodeInfo(*infoNode));
            info = std::move(decoded);
        }
        saved->INFO = info;
        out.ALL_MONSTERS.push_back(std::move(saved));
    }
    return out;
}

#undef SAVE_TRY

} // namespace

s::Result<std::vector<std::uint8_t>> EncodeSavedData(const SAVED_DATA& data) {
    s::Graph g;
    auto root = BuildSavedDataGraph(g, data);
    if (!root) return root.error();
    return s::write(**root);
}

s::Result<SAVED_DATA> DecodeSavedData(std::span<const std::uint8_t> bytes) {
    // The game's own saves take the quick path; any other file, and any file a content rule (SaveRules.h)
    // refuses, the full one, which says where the file went wrong. Both paths apply the same rules.
    if (auto quick = DecodeSavedDataQuickly(bytes)) return std::move(*quick);
    return DecodeSavedDataInFull(bytes);
}

std::optional<SAVED_DATA> DecodeSavedDataQuickly(std::span<const std::uint8_t> bytes) {
    auto data = DecodeCommonSavedData(bytes, SavedDataLayouts(), readOptions().limits);
    if (data) BoundSavedData(*data);
    return data;
}

// Clamping must come last, since the rules inside decode() need the raw numbers: a GOLD of -5 has
// to refuse the file, not be raised to 0 and accepted.
s::Result<SAVED_DATA> DecodeSavedDataInFull(std::span<const std::uint8_t> bytes) {
    auto doc = s::read(bytes, readOptions());
    if (!doc) return doc.error();
    auto data = decode(*doc);
    if (data) BoundSavedData(*data);
    return data;
}

// Encoding finishes before the disk is touched, so a record that cannot be encoded leaves the
// existing file as it was.
s::Status WriteSavedGameFile(const std::string& path, const SAVED_DATA& data) {
    auto bytes = EncodeSavedData(data);
    if (!bytes) return bytes.error();
    const auto st = engine::platform::replaceFileAtomically(path, *bytes);
    if (!st) return s::Error{st.error(), s::Error::kNoOffset};
    return {};
}

// The size is checked before the contents are loaded, so an oversized file is never read into
// memory; one of exactly kMaxSaveFileBytes still passes. A status query that fails for another
// reason, such as denied access, is also reported as no saved game.
s::Result<SAVED_DATA> ReadSavedGameFile(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return s::Error{"no saved game at '" + path + "'", s::Error::kNoOffset};
    if (!std::filesystem::is_regular_file(status))
        return s::Error{"'" + path + "' is not a regular file", s::Error::kNoOffset};
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return s::Error{"cannot read the size of '" + path + "': " + ec.message(), s::Error::kNoOffset};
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
    // The empty test must come first, because back() on an empty string is undefined.
    if (p.empty() || p.back() != '/') p += '/';
    return p + "game.saved";
}

// Copies the text between markers in one pass: "A(Clone)B(Clone)" adds "A", drops 8 characters,
// adds "B" and ends with "AB".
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

// Counts the leading steps already reached and stops at the first that is not, so values must be
// in upgrade order. With damage 3, values {2, 3, 5} give n = 2 and leave {5}. A null table is
// skipped.
template <class Reached> void trimTable(UPGRADE_INFO* table, Reached reached) {
    if (!table) return;
    std::size_t n = 0;
    while (n < table->values.size() && reached(table->values[n]))
        ++n;
    table->values.erase(table->values.begin(), table->values.begin() + static_cast<std::ptrdiff_t>(n));
    // Costs lose the same number of leading entries to stay paired with the values; the minimum
    // keeps the erase within a shorter cost list.
    const std::size_t c = std::min(n, table->costs.size());
    table->costs.erase(table->costs.begin(), table->costs.begin() + static_cast<std::ptrdiff_t>(c));
}

} // namespace

// Repeating the call with the same numbers removes nothing more, since each table then starts with
// an unreached step.
void TrimUpgradeTables(GAME_UPGRADE& upgrades, float damage, float radius, float fireRate) {
    trimTable(upgrades.upgrade_damage.get(), [damage](float v) { return v <= damage; });
    trimTable(upgrades.upgrade_radius.get(), [radius](float v) { return v <= radius; });
    // Reload times fall as the upgrade rises.
    trimTable(upgrades.upgrade_firerate.get(), [fireRate](float v) { return v >= fireRate; });
}

// Unlike the upgrade tables, a second call drops further waves, so call it once per freshly loaded
// list. With five entries, waves = 3 leaves the last two and 5 or more leaves none. A negative
// count changes nothing; its sign is tested before the cast, which would turn it into a huge size.
void TrimAuthoredWaves(WAVES& authored, std::int32_t waves) {
    auto& list = authored.waves;
    if (waves >= 0 && static_cast<std::size_t>(waves) < list.size())
        list.erase(list.begin(), list.begin() + waves);
    else if (waves >= 0)
        list.clear();
}

} // namespace COM::HALVORIN::QV
