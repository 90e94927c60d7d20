#pragma once
// Opening the small SQLite files the game keeps in its data folder (the key-value store, the local game
// service) so that no file state costs the player the records of later runs:
// - a file that is not a database or is corrupt is moved aside (see movedAside) and a fresh one is started;
// - a file that cannot be written (read-only file or folder) is read without writing: readOnly;
// - a file held by another process past the busy timeout is not opened now (error set): try again later.
#include <filesystem>
#include <functional>
#include <string>

struct sqlite3;

namespace engine::platform {

struct SqliteOpened {
    sqlite3* db = nullptr;  // null when the file could not be opened; the caller owns it
    bool readOnly = false;  // opened for reading only: nothing may be written
    std::string movedAside; // where an unreadable file went before the fresh one was started
    std::string error;      // what went wrong (with db null), or why the file is read-only
};

// `schema` runs on a writable file after WAL journaling is switched on; `load` reads the file's contents
// into the caller and returns an SQLite result code (SQLITE_OK or SQLITE_DONE for success). A load that
// meets corruption counts as an unreadable file: the caller's loaded contents must be dropped when `load`
// is called again on the fresh file.
SqliteOpened openSqliteFile(const std::filesystem::path& file, const char* schema, int busyTimeoutMs,
                            const std::function<int(sqlite3*)>& load);

// The file is not a database or is damaged (as opposed to locked, read-only or out of space).
bool isSqliteCorruption(int code);
// SQLITE_BUSY or SQLITE_LOCKED: another connection holds the file; the same call may work later.
bool isSqliteBusy(int code);

// Moves `file` (and its -wal and -shm companions) to "<file>.broken-<UTC time stamp>", keeping at most
// `keep` such copies (the oldest are removed). Returns the new path, or an empty one when it could not move.
std::filesystem::path moveBrokenFileAside(const std::filesystem::path& file, int keep = 5);

} // namespace engine::platform
