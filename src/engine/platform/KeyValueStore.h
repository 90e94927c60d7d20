#pragma once
// Persistent signed 32-bit integers by key, in one SQLite table in the data folder. Every set is committed
// before it returns (WAL with synchronous=FULL: the commit is on disk, so it survives a killed process and
// a power loss). No state of the file loses the records of later runs:
// - a file that is not a database or is corrupt is moved aside and a fresh store is started (resetNotice()
//   tells the game once, so it can tell the player);
// - a read-only file is read and then served from memory, with one warning;
// - a write that fails (another process holding the lock past the busy timeout, a full disk) keeps the value
//   pending; the next set retries, reopening the file when needed, and writes every pending value once the
//   file takes writes again (also at destruction).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine::platform {

inline constexpr std::string_view kKeyValueStoreFileName = "prefs.db";

class KeyValueStore {
public:
    // Opens (or creates) the database at `file` and reads every value. Never fails: a database that
    // cannot be opened now leaves the values in memory until a later set manages to open it.
    explicit KeyValueStore(const std::filesystem::path& file);
    // A store that never touches the disk (tests, runs without a data folder).
    static KeyValueStore inMemory();

    KeyValueStore(KeyValueStore&&) noexcept;
    KeyValueStore& operator=(KeyValueStore&&) noexcept;
    ~KeyValueStore();

    // 0 for a key that was never written.
    std::int32_t get(std::string_view key) const;
    // The value, or nothing for a key that was never written (for keys whose default is not 0).
    std::optional<std::int32_t> find(std::string_view key) const;
    // Stores the value for this session and on disk when the file takes writes. Returns true when every
    // value of the session is on disk.
    bool set(std::string_view key, std::int32_t value);

    // True while every value is on disk (false for a memory-only, read-only or failing store).
    bool persistent() const { return db_ != nullptr && !readOnly_ && pending_.empty(); }
    bool readOnly() const { return readOnly_; }
    std::size_t pendingCount() const { return pending_.size(); }
    // Every written value by key (what a replay starts from).
    const std::map<std::string, std::int32_t, std::less<>>& values() const { return values_; }
    // Once: where an unreadable file was moved when this store started afresh; empty afterwards.
    std::optional<std::string> resetNotice();

private:
    struct Db;
    KeyValueStore() = default;
    bool open();
    bool flushPending();
    void dropHandle(std::string_view what, int code);

    std::string file_;
    bool onDisk_ = false; // false for inMemory()
    std::unique_ptr<Db> db_;
    bool readOnly_ = false;
    bool failing_ = false; // a write has failed and not yet succeeded again (logged once per outage)
    std::optional<std::string> resetNotice_;
    std::map<std::string, std::int32_t, std::less<>> values_;
    std::set<std::string, std::less<>> pending_;
};

} // namespace engine::platform
