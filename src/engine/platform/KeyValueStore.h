#pragma once
// Persistent signed 32-bit integers by key, in one SQLite table in the data folder. Every set is committed
// before it returns (WAL with synchronous=FULL: the commit is on disk, so it survives a killed process and
// a power loss). If the database cannot be used (corrupt, locked, disk full, unwritable) the store logs
// once and keeps serving the session from memory; the file is left as it is.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine::platform {

inline constexpr std::string_view kKeyValueStoreFileName = "prefs.db";

class KeyValueStore {
public:
    // Opens (or creates) the database at `file` and reads every value. Never fails: a database that
    // cannot be opened or read leaves the store in memory-only mode.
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
    // Stores the value for this session and, while the database works, on disk. Returns true when the
    // value is on disk.
    bool set(std::string_view key, std::int32_t value);

    // False once the store serves from memory only.
    bool persistent() const { return db_ != nullptr; }

private:
    struct Db;
    KeyValueStore() = default;
    void degrade(std::string_view what, int code);

    std::string file_;
    std::unique_ptr<Db> db_;
    std::map<std::string, std::int32_t, std::less<>> values_;
};

} // namespace engine::platform
