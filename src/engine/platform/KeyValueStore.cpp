#include "engine/platform/KeyValueStore.h"

#include "engine/core/Log.h"
#include "engine/platform/SqliteFile.h"
#include "engine/platform/Storage.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

namespace engine::platform {

namespace {
// A second copy of the game holding the write lock briefly should not cost the session its storage,
// but a frame must never wait long.
constexpr int kBusyTimeoutMs = 200;
// temp_store=MEMORY: nothing of ours goes to the system's temporary folder.
constexpr const char* kSchema = "PRAGMA synchronous=FULL;"
                                "PRAGMA temp_store=MEMORY;"
                                "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL,"
                                " value INTEGER NOT NULL) WITHOUT ROWID;";
} // namespace

struct KeyValueStore::Db {
    sqlite3* handle = nullptr;
    sqlite3_stmt* upsert = nullptr;
    ~Db() {
        sqlite3_finalize(upsert);
        sqlite3_close_v2(handle);
    }
};

KeyValueStore::KeyValueStore(const std::filesystem::path& file) : file_(file.string()), onDisk_(true) {
    open();
}

bool KeyValueStore::open() {
    // Values set in this session win over what the file holds; the file fills in the rest.
    std::map<std::string, std::int32_t, std::less<>> read;
    auto load = [&](sqlite3* db) {
        read.clear();
        sqlite3_stmt* select = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &select, nullptr);
        if (rc != SQLITE_OK) return rc;
        while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
            const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
            const sqlite3_int64 v = sqlite3_column_int64(select, 1);
            if (key == nullptr) continue;
            if (v < std::numeric_limits<std::int32_t>::min() ||
                v > std::numeric_limits<std::int32_t>::max()) {
                log::warn("key-value store '{}': value of '{}' is out of range; read as 0", file_, key);
                continue;
            }
            read.insert_or_assign(key, static_cast<std::int32_t>(v));
        }
        sqlite3_finalize(select);
        return rc;
    };
    SqliteOpened opened = openSqliteFile(file_, kSchema, kBusyTimeoutMs, load);
    if (!opened.movedAside.empty()) resetNotice_ = opened.movedAside;
    if (!opened.db) {
        if (!failing_)
            log::error("key-value store '{}': cannot open ({}); keeping values in memory and retrying", file_,
                       opened.error);
        failing_ = true;
        return false;
    }
    for (auto& [key, value] : read)
        if (!pending_.count(key)) values_.insert_or_assign(key, value);
    db_ = std::make_unique<Db>();
    db_->handle = opened.db;
    if (opened.readOnly) {
        readOnly_ = true;
        log::warn("key-value store '{}' is read-only ({}); its values are read, changes stay in memory",
                  file_, opened.error);
        return true;
    }
    if (const int rc = sqlite3_prepare_v3(db_->handle,
                                          "INSERT INTO prefs(key, value) VALUES(?1, ?2)"
                                          " ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                          -1, SQLITE_PREPARE_PERSISTENT, &db_->upsert, nullptr);
        rc != SQLITE_OK) {
        dropHandle("prepare", rc);
        return false;
    }
    return true;
}

KeyValueStore KeyValueStore::inMemory() {
    return KeyValueStore();
}

// A moved-from store has nothing left to write.
KeyValueStore::KeyValueStore(KeyValueStore&& o) noexcept
    : file_(std::move(o.file_)), onDisk_(std::exchange(o.onDisk_, false)), db_(std::move(o.db_)),
      readOnly_(o.readOnly_), failing_(o.failing_), resetNotice_(std::move(o.resetNotice_)),
      values_(std::move(o.values_)), pending_(std::move(o.pending_)) {
    o.pending_.clear();
}

KeyValueStore& KeyValueStore::operator=(KeyValueStore&& o) noexcept {
    if (this == &o) return *this;
    if (onDisk_ && !pending_.empty()) flushPending();
    file_ = std::move(o.file_);
    onDisk_ = std::exchange(o.onDisk_, false);
    db_ = std::move(o.db_);
    readOnly_ = o.readOnly_;
    failing_ = o.failing_;
    resetNotice_ = std::move(o.resetNotice_);
    values_ = std::move(o.values_);
    pending_ = std::move(o.pending_);
    o.pending_.clear();
    return *this;
}

KeyValueStore::~KeyValueStore() {
    // A last chance for values a held lock kept back.
    if (onDisk_ && !pending_.empty()) flushPending();
}

void KeyValueStore::dropHandle(std::string_view what, int code) {
    if (!failing_) {
        const char* detail = db_ && db_->handle ? sqlite3_errmsg(db_->handle) : sqlite3_errstr(code);
        log::error("key-value store '{}': cannot {} ({}, code {}); keeping values in memory and retrying",
                   file_, what, detail, code);
    }
    failing_ = true;
    db_.reset();
}

std::optional<std::string> KeyValueStore::resetNotice() {
    auto notice = std::move(resetNotice_);
    resetNotice_.reset();
    return notice;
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

bool KeyValueStore::flushPending() {
    if (readOnly_) return false;
    if (!db_ && !open()) return false;
    if (readOnly_) return false;
    sqlite3_stmt* st = db_->upsert;
    while (!pending_.empty()) {
        const std::string& key = *pending_.begin();
        // One statement in autocommit mode: the row is written whole or not at all.
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, get(key));
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc != SQLITE_DONE) {
            // A held lock passes; anything else (a full disk, a file replaced under us) gets a fresh handle.
            if (isSqliteBusy(rc)) {
                if (!failing_)
                    log::error("key-value store '{}': busy ({}); {} value(s) kept pending", file_,
                               sqlite3_errmsg(db_->handle), pending_.size());
                failing_ = true;
            } else {
                dropHandle("write", rc);
            }
            return false;
        }
        pending_.erase(pending_.begin());
    }
    if (failing_) log::info("key-value store '{}': writing again", file_);
    failing_ = false;
    dataFolderChanged();
    return true;
}

bool KeyValueStore::set(std::string_view key, std::int32_t value) {
    if (auto it = values_.find(key); it != values_.end())
        it->second = value;
    else
        values_.emplace(std::string(key), value);
    if (!onDisk_) return false;
    if (!pending_.count(key)) pending_.emplace(key);
    return flushPending();
}

} // namespace engine::platform
