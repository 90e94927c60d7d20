/*
 * Answers sign-in, score and achievement requests from a queue that update() drains once their
 * latency has passed. Records live in two maps, which serve the lookups, and are mirrored to an
 * SQLite file. A new record enters its map first and then goes through write(), which reopens the
 * database after a failure and rebuilds it from the maps when the file has vanished or been
 * replaced. So the maps must already hold a record when write() is called.
 */
#include "engine/services/LocalGameService.h"

#include "engine/core/Log.h"
#include "engine/platform/SqliteFile.h"
#include "engine/platform/Storage.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace engine::services {
namespace {

using Clock = std::chrono::system_clock;

Clock::time_point fromSeconds(std::int64_t s) {
    return Clock::time_point{std::chrono::seconds{s}};
}

// One prepared statement, finalised on every path.
class Statement {
public:
    // If preparing fails, stmt_ stays null, which sqlite3_finalize() accepts, so callers need only
    // test ok() before stepping.
    Statement(sqlite3* db, const char* sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return ok_; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

} // namespace

// Opening also loads the stored records. A failure here is not fatal: records are then kept in
// memory and the next write tries to open again.
LocalGameService::LocalGameService(const std::filesystem::path& dataFolder, GameServiceOptions options)
    : path_(dataFolder / kGameServiceDatabaseName), options_(std::move(options)) {
    openDatabase();
}

LocalGameService::~LocalGameService() {
    // Deleted since the last record: the records go into a new file rather than with the old one.
    if (db_ && !readOnly_ && !sameFile()) rewriteAll();
    // Tested again because rewriteAll() closes the old handle and leaves db_ null if the new file
    // cannot be opened.
    if (db_) sqlite3_close_v2(db_);
}

// A clock given in the options replaces the system clock. Fractions are cut off, so 12.9 s is
// stored as 12.
std::int64_t LocalGameService::nowSeconds() const {
    const auto t = options_.clock ? options_.clock() : Clock::now();
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Warns on the first failure of an outage only; failing_ stays set until write() succeeds. The
// message is copied before the handle is closed, since SQLite's error text belongs to the
// connection. The null handle left behind is what makes write() reopen.
void LocalGameService::fail(std::string_view what) {
    if (!failing_) {
        const std::string reason = db_ ? sqlite3_errmsg(db_) : lastError_;
        log::warn("game service: records database '{}' failed while {} ({}); keeping records in memory and "
                  "retrying",
                  path_.string(), what, reason);
    }
    failing_ = true;
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool LocalGameService::openDatabase() {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    // Another process holding the file: give up quickly rather than stall a frame.
    const auto opened = platform::openSqliteFile(
        path_,
        "CREATE TABLE IF NOT EXISTS scores(leaderboard TEXT NOT NULL, score INTEGER NOT NULL, "
        "date INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS achievements(id TEXT PRIMARY KEY, date INTEGER NOT NULL);",
        50, [this](sqlite3* db) { return loadRecords(db); });
    if (!opened.db) {
        // Set before fail(), which has no handle to ask for a message at this point.
        lastError_ = opened.error;
        fail("opening");
        return false;
    }
    db_ = opened.db;
    readOnly_ = opened.readOnly;
    struct stat st {};
    // Device and inode identify the file behind the handle. If stat() fails there is nothing to
    // compare with, and sameFile() then answers true.
    haveIdentity_ = ::stat(path_.c_str(), &st) == 0;
    fileDev_ = st.st_dev;
    fileIno_ = st.st_ino;
    if (readOnly_)
        log::warn("game service: records database '{}' is read-only ({}); new records stay in memory",
                  path_.string(), opened.error);
    return true;
}

// Fills local maps and moves them into the members only after both tables were read to the end. An
// error part way therefore leaves the members untouched and loaded_ false, so the next open reads
// again. Once loaded, a reopen must not read a second time: a score of 10 held both in the file
// and in memory would appear twice.
int LocalGameService::loadRecords(sqlite3* db) {
    // Read once; records made while the file could not be opened stay, after the file's own.
    if (loaded_) return SQLITE_OK;
    std::map<std::string, std::vector<ScoreEntry>, std::less<>> scores;
    std::map<std::string, Clock::time_point, std::less<>> achievements;
    {
        Statement s(db, "SELECT leaderboard, score, date FROM scores ORDER BY rowid;");
        if (!s.ok()) return sqlite3_errcode(db);
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
            scores[id ? id : ""].push_back(
                {sqlite3_column_int64(s.get(), 1), fromSeconds(sqlite3_column_int64(s.get(), 2))});
        }
        if (rc != SQLITE_DONE) return rc;
    }
    Statement s(db, "SELECT id, date FROM achievements;");
    if (!s.ok()) return sqlite3_errcode(db);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        achievements[id ? id : ""] = fromSeconds(sqlite3_column_int64(s.get(), 1));
    }
    if (rc != SQLITE_DONE) return rc;
    // File entries 10 and 20 with 15 made in memory become 10, 20, 15.
    for (auto& [id, entries] : scores_)
        scores[id].insert(scores[id].end(), entries.begin(), entries.end());
    // insert() skips ids that are already present, so the date from the file wins over one made in
    // memory.
    achievements.insert(achievements_.begin(), achievements_.end());
    scores_ = std::move(scores);
    achievements_ = std::move(achievements);
    loaded_ = true;
    return SQLITE_OK;
}

// A deleted file stays usable through an open handle, so writes would succeed and still be lost.
// Comparing the path's current device and inode with those noted at opening reveals this; a
// missing path counts as a different file.
bool LocalGameService::sameFile() const {
    if (!haveIdentity_) return true;
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == fileDev_ &&
           static_cast<std::uint64_t>(st.st_ino) == fileIno_;
}

// Reopens the path and inserts the contents of both maps in one transaction, so a failure part way
// leaves none of them behind. Returns true only after the commit.
bool LocalGameService::rewriteAll() {
    log::warn("game service: records database '{}' was deleted or replaced while the game ran; writing its "
              "records afresh",
              path_.string());
    sqlite3_close_v2(db_);
    db_ = nullptr;
    haveIdentity_ = false;
    if (!openDatabase() || readOnly_) return false;
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const auto& [id, entries] : scores_)
        for (const ScoreEntry& e : entries) {
            Statement s(db_, "INSERT INTO scores(leaderboard, score, date) VALUES(?, ?, ?);");
            const auto when = std::chrono::duration_cast<std::chrono::seconds>(e.date.time_since_epoch());
            // Once ok is false, the short circuit keeps later rows from being bound or stepped,
            // and the transaction is rolled back below. Bind positions count from 1, while the
            // column reads in loadRecords() count from 0.
            ok = ok && s.ok() &&
                 sqlite3_bind_text(s.get(), 1, id.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                 sqlite3_bind_int64(s.get(), 2, e.score) == SQLITE_OK &&
                 sqlite3_bind_int64(s.get(), 3, when.count()) == SQLITE_OK &&
                 sqlite3_step(s.get()) == SQLITE_DONE;
        }
    for (const auto& [id, when] : achievements_) {
        Statement s(db_, "INSERT OR IGNORE INTO achievements(id, date) VALUES(?, ?);");
        const auto t = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
        ok = ok && s.ok() && sqlite3_bind_text(s.get(), 1, id.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_bind_int64(s.get(), 2, t.count()) == SQLITE_OK && sqlite3_step(s.get()) == SQLITE_DONE;
    }
    ok = ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

// Runs the statement against the database and returns whether the record reached the file. The
// statement may run twice, so it must report failure whenever its row was not inserted.
bool LocalGameService::write(const char* what, const std::function<bool(sqlite3*)>& statement) {
    if (readOnly_) return false;
    // Deleted under the handle: the new record is in memory and goes into the new file with the rest.
    if (db_ && !sameFile()) return rewriteAll();
    // A failed write gets one more try on a fresh handle (the file may have been replaced, a lock may
    // have passed); after that the record stays in memory and the failure is reported.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!db_ && !openDatabase()) return false;
        // Asked again because openDatabase() may just have found the file to be read-only.
        if (readOnly_) return false;
        if (statement(db_)) {
            // The file may have gone between the first check and the insert, which then went into
            // the deleted file. The maps still hold the record, so the rewrite includes it.
            if (!sameFile()) return rewriteAll();
            if (failing_) log::info("game service: records database '{}' writing again", path_.string());
            failing_ = false;
            platform::dataFolderChanged();
            return true;
        }
        // Closes and clears the handle, so the second pass starts by reopening.
        fail(what);
    }
    return false;
}

// The score joins the in-memory list whatever write() returns, so bestScores() shows it even when
// false comes back.
bool LocalGameService::storeScore(const std::string& id, std::int64_t score, std::int64_t when) {
    scores_[id].push_back({score, fromSeconds(when)});
    return write("writing a score", [&](sqlite3* db) {
        Statement s(db, "INSERT INTO scores(leaderboard, score, date) VALUES(?, ?, ?);");
        return s.ok() && sqlite3_bind_text(s.get(), 1, id.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
               sqlite3_bind_int64(s.get(), 2, score) == SQLITE_OK &&
               sqlite3_bind_int64(s.get(), 3, when) == SQLITE_OK && sqlite3_step(s.get()) == SQLITE_DONE;
    });
}

// emplace() and INSERT OR IGNORE both keep an existing entry, so the first unlock date stands.
bool LocalGameService::storeAchievement(const std::string& id, std::int64_t when) {
    achievements_.emplace(id, fromSeconds(when));
    return write("writing an achievement", [&](sqlite3* db) {
        Statement s(db, "INSERT OR IGNORE INTO achievements(id, date) VALUES(?, ?);");
        return s.ok() && sqlite3_bind_text(s.get(), 1, id.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
               sqlite3_bind_int64(s.get(), 2, when) == SQLITE_OK && sqlite3_step(s.get()) == SQLITE_DONE;
    });
}

// The due time is on the clock that update() advances: at 2.0 s with a latency of 0.5 s, the
// request is handled once that clock reaches 2.5 s.
void LocalGameService::signIn(std::function<void(bool success)> done) {
    queue_.push_back({Request::Kind::SignIn, now_ + options_.latency, {}, 0, std::move(done), {}});
}

// Sign-in is checked in handle(), not here. As the queue is served in order, a score submitted
// right after signIn() is handled after the sign-in.
void LocalGameService::submitScore(std::string leaderboardId, std::int64_t score,
                                   std::function<void(bool success)> done) {
    queue_.push_back({Request::Kind::Score,
                      now_ + options_.latency,
                      std::move(leaderboardId),
                      score,
                      std::move(done),
                      {}});
}

void LocalGameService::unlockAchievement(std::string achievementId,
                                         std::function<void(bool success, const std::string& message)> done) {
    queue_.push_back({Request::Kind::Achievement,
                      now_ + options_.latency,
                      std::move(achievementId),
                      0,
                      {},
                      std::move(done)});
}

void LocalGameService::showLeaderboards() {
    if (!signedIn_) {
        log::info("game service: leaderboards need a signed-in player");
        return;
    }
    showingLeaderboards_ = true;
}

void LocalGameService::handle(Request& r) {
    switch (r.kind) {
    case Request::Kind::SignIn:
        // A player who is already signed in stays so; the configured outcome applies only to one
        // who is not.
        if (!signedIn_) signedIn_ = options_.signInSucceeds;
        if (!signedIn_) log::info("game service: sign-in failed");
        if (r.done) r.done(signedIn_);
        return;
    case Request::Kind::Score: {
        // A score that did not reach the records is a failed submission, not a successful one.
        const bool stored = signedIn_ && storeScore(r.id, r.score, nowSeconds());
        if (r.done) r.done(stored);
        return;
    }
    case Request::Kind::Achievement: {
        if (!signedIn_) {
            if (r.doneWithMessage) r.doneWithMessage(false, "not signed in");
            return;
        }
        // Looked up before storing, because afterwards the id is present in either case and the
        // two success messages could not be told apart.
        const bool already = isUnlocked(r.id);
        if (!already && !storeAchievement(r.id, nowSeconds())) {
            if (r.doneWithMessage) r.doneWithMessage(false, "could not be stored");
            return;
        }
        if (r.doneWithMessage) r.doneWithMessage(true, already ? "already unlocked" : "unlocked");
        return;
    }
    }
}

void LocalGameService::update(float dt) {
    now_ += dt;
    // Requests made by a completion wait for the next update, so no call ever completes inside itself.
    for (std::size_t n = queue_.size(); n > 0 && !queue_.empty() && queue_.front().due <= now_; --n) {
        // Moved out and popped before handling, since a completion may add to the queue.
        Request r = std::move(queue_.front());
        queue_.pop_front();
        handle(r);
    }
}

// Sorts a copy, so the stored list keeps its insertion order. With 50 at time 20, 80 at time 30
// and 50 at time 10, a topN of 2 gives 80, then the 50 from time 10. An unknown board gives an
// empty list, and a topN beyond the size gives everything.
std::vector<ScoreEntry> LocalGameService::bestScores(std::string_view leaderboardId, std::size_t topN) const {
    const auto it = scores_.find(leaderboardId);
    if (it == scores_.end()) return {};
    std::vector<ScoreEntry> best = it->second;
    std::stable_sort(best.begin(), best.end(), [](const ScoreEntry& a, const ScoreEntry& b) {
        return a.score != b.score ? a.score > b.score : a.date < b.date;
    });
    if (best.size() > topN) best.resize(topN);
    return best;
}

// Boards come in the map's id order. With topN at 0, boards that have scores are still listed,
// each with an empty best list.
std::vector<LeaderboardSummary> LocalGameService::leaderboards(std::size_t topN) const {
    std::vector<LeaderboardSummary> all;
    for (const auto& [id, entries] : scores_)
        if (!entries.empty()) all.push_back({id, bestScores(id, topN)});
    return all;
}

bool LocalGameService::isUnlocked(std::string_view achievementId) const {
    return achievements_.find(achievementId) != achievements_.end();
}

// An achievement that is not unlocked gives nullopt rather than a default date.
std::optional<std::chrono::system_clock::time_point>
LocalGameService::unlockedAt(std::string_view achievementId) const {
    const auto it = achievements_.find(achievementId);
    if (it == achievements_.end()) return std::nullopt;
    return it->second;
}

} // namespace engine::services
