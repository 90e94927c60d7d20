#pragma once
// The saved game: the records written to "game.saved" and their conversion to and from the file's bytes.
//
// The file is an object graph of the binary object format rooted at SAVED_DATA. ALL_MONSTERS is written as
// the platform's generic list of SAVED_MONSTER (_items with the list's capacity as length, _size, _version),
// and each monster's INFO is written once per distinct record, so two monsters holding one INFO read back
// sharing it. Bytes come out exactly as the common writer of the format produces them for the same graph.
//
// Reading treats the file as untrusted. Besides what the format layer checks (structure, ids, member types,
// the schema), decoding applies these content rules:
//   rejected (the whole file): a float that is NaN or infinite, a negative GOLD, WAVES, SCORE or KILLED,
//     MAX_HP not above 0, a null ALL_MONSTERS list, a file larger than kMaxSaveFileBytes;
//   left out (that one monster, with a warning): a null list slot, a null PREFAB_NAME, a null INFO;
//   kept as read: a CLASSES value outside the enumeration (every reader of INFO.type handles unknown values).
// Then BoundSavedData clamps every field into the range of SavedDataBounds, with one warning naming the first
// value changed, so no save can overflow a counter, heal the base or stall the game:
//   MAX_HP 0.001..1e6, HP 0..MAX_HP, GOLD, SCORE and KILLED 0..2^31-1, WAVES 0..10000, DAMAGE 1..1e6,
//   RADIUS 0..100, FIRE_RATE 0.05..60 s; per monster POSITION_X and _Z -1000..1000, POSITION_Y -100..100,
//   CURRENT_MOVE_DURATION 0..3600 s; each INFO as ClampInfo does (HP 0..1e7, baseGold and baseScore 0..1000,
//   damage 0..1e6, speed 0..3600 s, attackRange 0..200);
//   cut (with a warning saying how many): the monsters past the first kMaxMonsters.
#include "engine/serial/Result.h"
#include "game/records/Records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace COM::HALVORIN::QV {

struct SAVED_MONSTER {
    std::string PREFAB_NAME;
    float POSITION_X = 0;
    float POSITION_Y = 0;
    float POSITION_Z = 0;
    Shared<COM::HALVORIN::QV::INFO> INFO; // the monster's own stats record, shared by identity
    float CURRENT_MOVE_DURATION = 0;
};

struct SAVED_DATA {
    float HP = 0;
    float MAX_HP = 0;
    std::int32_t GOLD = 0;
    std::int32_t WAVES = 0;
    float DAMAGE = 0;
    float RADIUS = 0;
    float FIRE_RATE = 0;
    std::int32_t SCORE = 0;
    std::int32_t KILLED = 0;
    std::vector<Shared<SAVED_MONSTER>> ALL_MONSTERS; // in the order of the controller's live monsters
};

// The library (assembly) name written for the game's classes. Files from other writers may carry any name.
inline constexpr std::string_view kSaveLibraryName =
    "QvGame, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
// Far above what a real save needs (about 100 bytes per monster), small enough to read at once.
inline constexpr std::size_t kMaxSaveFileBytes = 1 << 20;

// The ranges BoundSavedData keeps a read save within. They lie well beyond any game a player can reach: the
// base has 10 hit points, damage starts at 1 and reload times at 2 s, the terrain spans about 150 x 190.
struct SavedDataBounds {
    static constexpr float kMinMaxHP = 0.001f, kMaxMaxHP = 1e6f;
    static constexpr std::int32_t kMaxWaves = 10000; // far from the counter's limit
    static constexpr float kMinDamage = 1.f, kMaxDamage = 1e6f;
    static constexpr float kMaxRadius = 100.f;
    static constexpr float kMinFireRate = 0.05f, kMaxFireRate = 60.f;
    static constexpr float kMaxHorizontal = 1000.f, kMaxHeight = 100.f;
    // A generated wave at wave 100 spends at most 869 of difficulty score, at least 1 per monster, and two
    // waves can be alive at once: more than this has never stood on the field at once.
    static constexpr std::size_t kMaxMonsters = 2000;
};
// Clamps every field of a decoded save into SavedDataBounds (see the rules above); DecodeSavedData applies
// it.
void BoundSavedData(SAVED_DATA& data);

// The stream for `data`. Fails only on a record the format cannot hold (a name that is not valid UTF-8).
engine::serial::Result<std::vector<std::uint8_t>> EncodeSavedData(const SAVED_DATA& data);
// The record in `bytes`, checked as described above. Errors carry the byte offset of the offending record.
// The game's own saves are decoded on a quick path (CommonSaveStream.h) that gives the same result.
engine::serial::Result<SAVED_DATA> DecodeSavedData(std::span<const std::uint8_t> bytes);
// The same, every file through the general reader: the reference the quick path is held to.
engine::serial::Result<SAVED_DATA> DecodeSavedDataInFull(std::span<const std::uint8_t> bytes);
// The quick path alone: the record, or nothing when the general reader must judge the bytes.
std::optional<SAVED_DATA> DecodeSavedDataQuickly(std::span<const std::uint8_t> bytes);

// Writes the file so that a crash or a failed write leaves the previous file whole (temporary file in the
// same folder, flushed, renamed over the target, folder flushed). The error says what failed.
engine::serial::Status WriteSavedGameFile(const std::string& path, const SAVED_DATA& data);
// Reads and decodes the file; refuses anything that is not a regular file of at most kMaxSaveFileBytes.
engine::serial::Result<SAVED_DATA> ReadSavedGameFile(const std::string& path);

// ---- Small rules of saving and resuming ----

// "{folder}game.saved" when the folder path ends in '/', "{folder}/game.saved" otherwise.
std::string SavedGamePathIn(std::string_view folder);
// A copy's name with every "(Clone)" removed: the name of the template it came from.
std::string PrefabNameOf(std::string_view objectName);
// Drops the upgrade steps a resumed game has already reached: damage and radius steps whose value is at most
// the restored value, fire-rate steps (reload times) whose value is at least the restored one.
void TrimUpgradeTables(GAME_UPGRADE& upgrades, float damage, float radius, float fireRate);
// Drops the authored waves already begun: the first `waves` entries, or all of them.
void TrimAuthoredWaves(WAVES& authored, std::int32_t waves);

} // namespace COM::HALVORIN::QV
