#include "engine/platform/KeyValueStore.h"

#include "engine/core/Log.h"

#include <sqlite3.h>

#include <limits>

namespace engine::platform {

namespace {
// A second copy of the game holding the write lock briefly should not cost the session its storage,
// but a frame must never wait long.
constexpr int kBusyTimeoutMs = 200;
} // namespace

struct KeyValueStore::Db {
    sqlite3* handle = nullptr;
    sqlite3_stmt* upsert = nullptr;
    ~Db() {
        sqlite3_finalize(upsert);
        sqlite3_close_v2(handle);
    }
};

KeyValueStore::KeyValueStore(const std::filesystem::path& file) : file_(file.string()) {
    auto db = std::make_unique<Db>();
    int rc = sqlite3_open_v2(file_.c_str(), &db->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        db_ = std::move(db);
        degrade("open", rc);
        return;
    }
    sqlite3_extended_result_codes(db->handle, 1);
    sqlite3_busy_timeout(db->handle, kBusyTimeoutMs);
    // temp_store=MEMORY: nothing of ours goes to the system's temporary folder.
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "PRAGMA temp_store=MEMORY;"
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)"
        " WITHOUT ROWID;";
    db_ = std::move(db);
    if (rc = sqlite3_exec(db_->handle, setup, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        degrade("prepare", rc);
        return;
    }

    sqlite3_stmt* select = nullptr;
    if (rc = sqlite3_prepare_v2(db_->handle, "SELECT key, value FROM prefs", -1, &select, nullptr);
        rc != SQLITE_OK) {
        degrade("read", rc);
        return;
    }
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        const sqlite3_int64 v = sqlite3_column_int64(select, 1);
        if (key == nullptr) continue;
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
            log::warn("key-value store '{}': value of '{}' is out of range; read as 0", file_, key);
            continue;
        }
        values_.insert_or_assign(key, static_cast<std::int32_t>(v));
    }
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) {
        values_.clear();
        degrade("read", rc);
        return;
    }
    if (rc = sqlite3_prepare_v3(db_->handle,
                                "INSERT INTO prefs(key, value) VALUES(?1, ?2)"
                                " ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                -1, SQLITE_PREPARE_PERSISTENT, &db_->upsert, nullptr);
        rc != SQLITE_OK) {
        degrade("prepare", rc);
        return;
    }
}

KeyValueStore KeyValueStore::inMemory() {
    return KeyValueStore();
}

KeyValueStore::KeyValueStore(KeyValueStore&&) noexcept = default;
KeyValueStore& KeyValueStore::operator=(KeyValueStore&&) noexcept = default;
KeyValueStore::~KeyValueStore() = default;

void KeyValueStore::degrade(std::string_view what, int code) {
    const char* detail = db_ && db_->handle ? sqlite3_errmsg(db_->handle) : sqlite3_errstr(code);
    log::error("key-value store '{}': cannot {} ({}, code {}); keeping values in memory for this session",
               file_, what, detail, code);
    db_.reset();
}

std::int32_t KeyValueStore::get(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

std::optional<std::int32_t> KeyValueStore::find(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool KeyValueStore::set(std::string_view key, std::int32_t value) {
    if (auto it = values_.find(key); it != values_.end())
        it->second = value;
    else
        values_.emplace(std::string(key), value);
    if (!db_) return false;

    // One statement in autocommit mode: the row is written whole or not at all.
    sqlite3_stmt* st = db_->upsert;
    sqlite3_reset(st);
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, value);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) {
        degrade("write", rc);
        return false;
    }
    return true;
}

} // namespace engine::platform
