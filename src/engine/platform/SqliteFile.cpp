/*
 * Opens a database by making one complete attempt (open, WAL switch, schema, load) and choosing
 * the next step from its result code. Corruption moves the file aside and repeats the attempt on a
 * fresh one; a refusal to write or open leads to a read-only attempt and then an immutable one;
 * other codes are returned as an error. A failed attempt closes its own connection, so a non-null
 * handle means that the load succeeded. The load callback can run up to three times in one call
 * and must start from empty state each time.
 */
#include "engine/platform/SqliteFile.h"

#include "engine/core/Log.h"
#include "engine/platform/Files.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <system_error>
#include <vector>

namespace engine::platform {

namespace fs = std::filesystem;

bool isSqliteCorruption(int code) {
    // An extended code keeps its primary code in the low byte: 267 (SQLITE_CORRUPT_VTAB) masks to
    // 11 (SQLITE_CORRUPT).
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

bool isSqliteBusy(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

namespace {

bool isReadOnly(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

std::string message(sqlite3* db, int code) {
    return fmt::format("{} (code {})", db ? sqlite3_errmsg(db) : sqlite3_errstr(code), code);
}

struct Attempt {
    sqlite3* db = nullptr;
    int code = SQLITE_OK;
    std::string error;
};

Attempt attempt(const fs::path& file, int flags, const char* schema, int busyTimeoutMs,
                const std::function<int(sqlite3*)>& load) {
    Attempt a;
    a.code = sqlite3_open_v2(file.c_str(), &a.db, flags, nullptr);
    if (a.code == SQLITE_OK) {
        sqlite3_extended_result_codes(a.db, 1);
        // Set before the first statement, because the WAL switch can already meet another
        // connection's lock.
        sqlite3_busy_timeout(a.db, busyTimeoutMs);
        // The read-only attempts pass null here, since both the WAL switch and a schema may need
        // to write.
        if (schema) {
            const std::string setup = std::string("PRAGMA journal_mode=WAL;") + schema;
            a.code = sqlite3_exec(a.db, setup.c_str(), nullptr, nullptr, nullptr);
        }
        if (a.code == SQLITE_OK) {
            a.code = load(a.db);
            // A load that steps a statement to its end naturally finishes with SQLITE_DONE.
            if (a.code == SQLITE_DONE) a.code = SQLITE_OK;
        }
    }
    if (a.code != SQLITE_OK) {
        // The text belongs to the connection, so it is copied before the close. A failed open
        // usually still yields a handle that must be closed.
        a.error = message(a.db, a.code);
        sqlite3_close_v2(a.db);
        a.db = nullptr;
    }
    return a;
}

} // namespace

fs::path moveBrokenFileAside(const fs::path& file, int keep) {
    const fs::path aside = moveAsideStamped(file, "broken", keep);
    std::error_code ec;
    // A WAL left under the old name would sit beside the fresh database. If the move failed, the
    // companions stay with their file.
    if (!aside.empty())
        for (const char* companion : {"-wal", "-shm"})
            fs::remove(file.string() + companion, ec);
    return aside;
}

SqliteOpened openSqliteFile(const fs::path& file, const char* schema, int busyTimeoutMs,
                            const std::function<int(sqlite3*)>& load) {
    SqliteOpened out;
    Attempt a = attempt(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, schema, busyTimeoutMs, load);
    if (a.db) {
        out.db = a.db;
        // SQLite quietly opens a file it may not write for reading only.
        if (sqlite3_db_readonly(a.db, "main") == 1) {
            out.readOnly = true;
            out.error = "the file cannot be written";
        }
        return out;
    }
    if (isSqliteCorruption(a.code)) {
        const fs::path aside = moveBrokenFileAside(file);
        if (aside.empty()) {
            out.error = a.error + "; the file could not be moved aside";
            return out;
        }
        out.movedAside = aside.string();
        log::warn("'{}' could not be read ({}); moved to '{}' and started afresh", file.string(), a.error,
                  out.movedAside);
        a = attempt(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, schema, busyTimeoutMs, load);
        out.db = a.db;
        out.error = a.error;
        return out;
    }
    if (isReadOnly(a.code)) {
        // The WAL switch is the first write: without it the file may still be read. A WAL file whose -shm
        // cannot be created reads only as immutable.
        const std::string reason = a.error;
        a = attempt(file, SQLITE_OPEN_READONLY, nullptr, busyTimeoutMs, load);
        if (!a.db) {
            std::string uri = "file:";
            for (const char ch : file.string()) {
                // The characters a URI path gives a meaning of its own.
                if (ch == '%' || ch == '?' || ch == '#')
                    uri += fmt::format("%{:02x}", static_cast<unsigned char>(ch));
                else
                    uri += ch;
            }
            uri += "?immutable=1";
            a = attempt(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr, busyTimeoutMs, load);
        }
        out.db = a.db;
        out.readOnly = a.db != nullptr;
        // A successful fallback reports why writing failed; a failed one reports the last
        // attempt's error.
        out.error = a.db ? reason : a.error;
        return out;
    }
    // Busy files and failed schemas, for example, end here, with the file left in place.
    out.error = a.error;
    return out;
}

} // namespace engine::platform
