/*
 * Keeps named 32-bit numbers in a SQLite table while the game reads and changes them in memory,
 * without waiting for the disk when a writer thread runs. A change is applied to `view` at once
 * and queued as an operation; pass() then commits the queue on top of what the file holds at that
 * moment, and publish() hands the result back as a snapshot that absorb() turns into the next
 * `view`. `mu` guards the queue, the snapshot and the flags. The database handle, `mirror` and
 * `restore` have no lock, so pass() must run on one thread at a time: the writer, or the caller
 * when there is none.
 */
#include "engine/platform/KeyValueStore.h"

#include "engine/core/Log.h"
#include "engine/platform/SqliteFile.h"
#include "engine/platform/Storage.h"

#include <fmt/format.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace engine::platform {

namespace {
// temp_store=MEMORY: nothing of ours goes to the system's temporary folder.
constexpr const char* kSchema = "PRAGMA synchronous=FULL;"
                                "PRAGMA temp_store=MEMORY;"
                                "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL,"
                                " value INTEGER NOT NULL) WITHOUT ROWID;";
// While idle, how often the writer looks whether the file is still the one it opened.
constexpr auto kIdleCheck = std::chrono::milliseconds(1000);

// Sums are formed in 64 bits and clamped here, so 2147483647 plus 5 stays 2147483647 instead of
// wrapping to a negative number.
std::int32_t saturate(std::int64_t v) {
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::int32_t valueOr0(const KeyValueStore::Values& values, std::string_view key) {
    auto it = values.find(key);
    return it == values.end() ? 0 : it->second;
}

// The operation is queued, not its result, so that it can be replayed on a file whose values have
// changed in the meantime.
struct Pending {
    KeyValueStore::Op op;
    std::string key;
    std::string other;
    std::int32_t value;
};

// Reads every row; values that are not whole 32-bit numbers are left out (reported when `report`).
int readRows(sqlite3* db, const std::string& file, KeyValueStore::Values& out, bool report) {
    out.clear();
    sqlite3_stmt* select = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &select, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        if (key == nullptr) continue;
        // SQLite can store text in an INTEGER column, so the type is asked for before the value is
        // converted. A row skipped here or below stays in the file as it is until something is
        // written under its key.
        if (sqlite3_column_type(select, 1) != SQLITE_INTEGER) {
            if (report)
                log::warn("key-value store '{}': value of '{}' is not a whole number; read as its default",
                          file, key);
            continue;
        }
        const sqlite3_int64 v = sqlite3_column_int64(select, 1);
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
            if (report)
                log::warn("key-value store '{}': value of '{}' is out of range; read as its default", file,
                          key);
            continue;
        }
        out.insert_or_assign(key, static_cast<std::int32_t>(v));
    }
    sqlite3_finalize(select);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace

// The one definition of what the operations do. It runs on the view, again when absorb() rebuilds
// the view, and again on the file's values in commit(), so it must depend on nothing but its
// arguments.
void KeyValueStore::applyTo(Values& values, Op op, std::string_view key, std::int32_t value,
                            std::string_view other) {
    auto it = values.find(key);
    auto put = [&](std::int32_t v) {
        if (it != values.end())
            it->second = v;
        else
            values.emplace(std::string(key), v);
    };
    switch (op) {
    case Op::Set:
        put(value);
        break;
    case Op::Add:
        put(saturate(std::int64_t{valueOr0(values, key)} + value));
        break;
    case Op::Max:
        // An absent key takes the value even when it is negative: Max with -5 stores -5, not 0.
        if (it == values.end() || value > it->second) put(value);
        break;
    case Op::SetIfAbsent:
        if (it == values.end()) put(value);
        break;
    case Op::CountUnlessBeaten:
        // Resets the count when `value` beats the number under `other`, and adds 1 otherwise. With
        // `other` at 120 and the count at 3, a value of 130 gives 0, and 120 or 90 gives 4. An
        // operation that raises `other` to the same value must come after this one, or the reset
        // never happens.
        put(value > valueOr0(values, other) ? 0 : saturate(std::int64_t{valueOr0(values, key)} + 1));
        break;
    }
}

struct KeyValueStore::Impl {
    std::string file;
    Options opt;
    bool onDisk = false;

    // The game's side: what get() answers, rebuilt from the writer's snapshot when a new one is there.
    mutable Values view;
    // The snapshotStamp that `view` was last built from; while the two are equal, absorb() has
    // nothing to do.
    mutable std::uint64_t seenStamp = 0;
    mutable std::uint64_t generation = 0;

    // Shared with the writer.
    mutable std::mutex mu;
    std::condition_variable wake;
    std::condition_variable passed;
    std::deque<Pending> queue; // operations not yet on disk, oldest first
    Values snapshot;           // the file's values after the last read or commit
    // The stamp moves with each publish, the generation only when the file was opened and read
    // anew.
    std::uint64_t snapshotStamp = 0, snapshotGeneration = 0;
    // `settled` means the last pass left nothing to write and nothing was queued since. `poked`
    // records a wake-up, so one sent while the writer is busy is not lost.
    bool readOnly = false, loaded = false, settled = false, stop = false, poked = false;
    std::optional<std::string> resetNotice;
    std::function<void()> hook;

    // The writer's own.
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    bool failing = false; // logged once per outage
    bool haveIdentity = false;
    dev_t dev = 0;
    ino_t ino = 0;
    Values mirror;  // what the file holds, as far as this store knows
    Values restore; // a lost file's values, to be written into its successor
    std::thread thread;

    // Writes nothing and does not join the thread: finish() must have run before a store with a
    // writer is destroyed.
    ~Impl() { closeDb(); }

    // --- the game's side
    void absorb() const {
        std::lock_guard<std::mutex> hold(mu);
        if (snapshotStamp == seenStamp) return;
        // The snapshot lacks what is still queued, so those operations are replayed on it. With 10
        // in the file and Add 2 and Add 3 queued the view is 15; once the first is committed the
        // snapshot is 12, and replaying Add 3 gives 15 again. A store in memory never publishes,
        // so its view is never replaced.
        view = snapshot;
        for (const Pending& p : queue)
            applyTo(view, p.op, p.key, p.value, p.other);
        seenStamp = snapshotStamp;
        generation = snapshotGeneration;
    }

    // --- the writer's side
    void closeDb() {
        sqlite3_finalize(upsert);
        upsert = nullptr;
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    void publish(std::size_t written, const Values& fileValues, bool reread) {
        std::function<void()> after;
        {
            std::lock_guard<std::mutex> hold(mu);
            // enqueue() only appends, so the first `written` entries are the ones pass() copied.
            // They leave the queue under the same lock that brings in their result; apart,
            // absorb() could count them twice or miss them.
            for (std::size_t i = 0; i < written && !queue.empty(); ++i)
                queue.pop_front();
            snapshot = fileValues;
            // Values waiting to be written back are shown too, but a value the file already holds
            // wins.
            for (const auto& [k, v] : restore)
                snapshot.try_emplace(k, v);
            ++snapshotStamp;
            if (reread) ++snapshotGeneration;
            if (written > 0) after = hook;
        }
        // Called without the lock, because a hook that asks the store something, such as
        // persistent(), would otherwise wait for `mu` forever. It runs on the thread that made the
        // pass.
        if (after) after();
        if (written > 0) dataFolderChanged();
    }

    void noteFailure(std::string_view what, int code) {
        if (!failing) {
            const char* detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
            std::size_t pending = 0;
            {
                std::lock_guard<std::mutex> hold(mu);
                pending = queue.size();
            }
            log::error("key-value store '{}': cannot {} ({}, code {}); {} change(s) kept in memory, retrying",
                       file, what, detail, code, pending);
        }
        failing = true;
    }

    void recover() {
        if (failing) log::info("key-value store '{}': writing again", file);
        failing = false;
    }

    void rememberIdentity() {
        struct stat st {};
        haveIdentity = ::stat(file.c_str(), &st) == 0;
        dev = st.st_dev;
        ino = st.st_ino;
    }

    bool sameFile() const {
        // With no identity recorded there is no sign of a replacement, so the open handle is kept.
        if (!haveIdentity) return true;
        struct stat st {};
        // Device and inode together identify the file: a deleted file fails the stat, and a new
        // one under the same name differs in these numbers.
        return ::stat(file.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
    }

    // The file was deleted or replaced under the open handle: what it held goes into a new one.
    void lost() {
        log::warn(
            "key-value store '{}' was deleted or replaced while the game ran; writing its values afresh",
            file);
        // Must run before open(), which overwrites `mirror` with the new file's values.
        for (const auto& [k, v] : mirror)
            restore.insert_or_assign(k, v);
        closeDb();
        haveIdentity = false;
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(file).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        (void)open(false);
    }

    bool open(bool startup) {
        Values read;
        const bool first = !loaded;
        auto load = [&](sqlite3* handle) { return readRows(handle, file, read, true); };
        const int wait = startup ? opt.startupTimeoutMs : opt.busyTimeoutMs;
        SqliteOpened opened = openSqliteFile(file, kSchema, wait, load);
        // Noted before the handle is checked, so the notice survives even when the open itself
        // failed.
        if (!opened.movedAside.empty()) {
            std::lock_guard<std::mutex> hold(mu);
            resetNotice = opened.movedAside;
        }
        if (!opened.db) {
            if (!failing)
                log::error("key-value store '{}': cannot open ({}); the file is kept, its values are read "
                           "once it opens, and this run's changes are merged into it",
                           file, opened.error);
            failing = true;
            return false;
        }
        db = opened.db;
        // At startup the file was opened with its own wait time; from here on the regular one
        // applies.
        sqlite3_busy_timeout(db, opt.busyTimeoutMs);
        rememberIdentity();
        bool ro = opened.readOnly;
        // No statement is prepared for a read-only file, and pass() stops before commit() while
        // this holds. It is judged again only when the file is next opened.
        if (ro) {
            log::warn("key-value store '{}' is read-only ({}); its values are read, changes stay in memory",
                      file, opened.error);
        } else if (const int rc = sqlite3_prepare_v3(db,
                                                     "INSERT INTO prefs(key, value) VALUES(?1, ?2)"
                                                     " ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                                     -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
                   rc != SQLITE_OK) {
            noteFailure("prepare", rc);
            closeDb();
            return false;
        }
        if (!first || failing) log::info("key-value store '{}': opened; its values are read", file);
        failing = false;
        mirror = read;
        {
            std::lock_guard<std::mutex> hold(mu);
            readOnly = ro;
            loaded = true;
        }
        // Zero operations written: the queue stays whole and absorb() replays it over the values
        // just read.
        publish(0, read, true);
        return true;
    }

    // One transaction: the file's values as they are now, this run's operations on top.
    int commit(const std::vector<Pending>& ops, Values& next) {
        // IMMEDIATE takes the write lock before the read, so no other process can change a value
        // between reading it and writing the sum.
        int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
        Values now;
        // The base is what the file holds now, not what this store last saw: if another process
        // raised a value from 10 to 50, a queued Add 5 gives 55, not 15.
        rc = readRows(db, file, now, false);
        if (rc == SQLITE_OK) {
            next = now;
            for (const auto& [k, v] : restore)
                next.try_emplace(k, v);
            for (const Pending& p : ops)
                applyTo(next, p.op, p.key, p.value, p.other);
            for (const auto& [key, value] : next) {
                auto was = now.find(key);
                // Unchanged rows are not written again, so the cost follows the number of changes
                // and not the size of the table.
                if (was != now.end() && was->second == value) continue;
                sqlite3_reset(upsert);
                sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(upsert, 2, value);
                rc = sqlite3_step(upsert);
                sqlite3_reset(upsert);
                sqlite3_clear_bindings(upsert);
                if (rc != SQLITE_DONE) break;
                // A finished step reports SQLITE_DONE, while the check before COMMIT expects
                // SQLITE_OK.
                rc = SQLITE_OK;
            }
        }
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail.
        // The first error is the one returned.
        if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return rc;
    }

    // Opens, checks the file, writes what is queued. True when everything is on disk.
    bool pass() {
        bool done = false;
        // A further round is needed when the file was lost or new operations arrived during the
        // commit. The limit keeps a file that is replaced again and again from holding the thread
        // here; the rest waits for the next pass.
        for (int attempt = 0; attempt < 3 && !done; ++attempt) {
            if (!db && !open(false)) break;
            if (!sameFile()) {
                lost();
                continue;
            }
            std::vector<Pending> ops;
            bool ro = false;
            {
                std::lock_guard<std::mutex> hold(mu);
                // Copied so that the slow commit runs without the lock and the game can go on
                // queueing.
                ops.assign(queue.begin(), queue.end());
                ro = readOnly;
            }
            if (ro) break;
            if (ops.empty() && restore.empty()) {
                done = true;
                break;
            }
            Values next;
            if (const int rc = commit(ops, next); rc != SQLITE_OK) {
                // A busy file needs only another try, so its handle is kept.
                if (isSqliteBusy(rc)) {
                    noteFailure("write (the file is busy)", rc);
                } else {
                    noteFailure("write", rc);
                    closeDb(); // a full disk, a file replaced under us: a fresh handle next time
                }
                break;
            }
            recover();
            // Must precede lost(), which saves `mirror`: these operations are about to leave the
            // queue, and it then holds the only copy of their result that can be written again.
            mirror = next;
            const bool gone = !sameFile();
            if (!gone) restore.clear();
            publish(ops.size(), next, false);
            if (gone) {
                lost(); // the commit went into a file nobody sees any more: write it again
                continue;
            }
            std::lock_guard<std::mutex> hold(mu);
            done = queue.empty();
        }
        std::lock_guard<std::mutex> hold(mu);
        // The queue is checked again under the lock, since an operation may have arrived after the
        // loop. Waiters are woken on failure too and look at `settled` themselves.
        settled = done && queue.empty();
        passed.notify_all();
        return settled;
    }

    void run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(mu);
                const auto wait = (failing || !db) ? std::chrono::milliseconds(opt.retryMs) : kIdleCheck;
                // During an outage a poke does not cut the wait short, so a busy game does not
                // turn each change into a retry; only `stop` does. A plain timeout leads to a pass
                // as well, which is how a deleted file is noticed while idle.
                wake.wait_for(hold, wait, [&] { return stop || (poked && !failing); });
                // Cleared before the pass: a change made during it sets the flag again, and the
                // next wait ends at once.
                poked = false;
                if (stop) break;
            }
            pass();
        }
    }

    void enqueue(Pending p) {
        {
            std::lock_guard<std::mutex> hold(mu);
            queue.push_back(std::move(p));
            settled = false;
            poked = true;
        }
        if (thread.joinable())
            wake.notify_one();
        else
            pass();
    }

    // The end: what is queued gets its last chances, and what still cannot be written is reported.
    void finish() {
        if (thread.joinable()) {
            {
                std::lock_guard<std::mutex> hold(mu);
                stop = true;
            }
            wake.notify_one();
            // From here on this thread is the only one using the handle, so it may call pass()
            // itself.
            thread.join();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(opt.exitWaitMs);
        // At least one pass runs, even with no wait time. With exitWaitMs 500 and retryMs 200,
        // quick failures are tried at about 0, 200, 400 and 600 ms; the last falls after the
        // deadline because the clock is read after each try.
        while (!pass()) {
            bool ro = false;
            {
                std::lock_guard<std::mutex> hold(mu);
                ro = readOnly;
            }
            if (ro || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(opt.retryMs));
        }
        std::deque<Pending> left;
        bool ro = false;
        {
            std::lock_guard<std::mutex> hold(mu);
            left = queue;
            ro = readOnly;
        }
        // A pass also fails for a read-only or unopened file with no changes made, and then
        // nothing was lost.
        if (left.empty() && restore.empty()) return;
        absorb();
        std::map<std::string, std::int32_t> lostValues(restore.begin(), restore.end());
        // Several queued operations on one key give one entry with its final value, taken from the
        // rebuilt view.
        for (const Pending& p : left)
            lostValues[p.key] = valueOr0(view, p.key);
        std::string list;
        for (const auto& [k, v] : lostValues)
            list += fmt::format("{}{}={}", list.empty() ? "" : ", ", k, v);
        log::error("key-value store '{}': {} value(s) could not be written ({}) and are not kept: {}", file,
                   lostValues.size(), ro ? "the file is read-only" : "the file could not be written", list);
    }
};

KeyValueStore::KeyValueStore(const std::filesystem::path& file) : KeyValueStore(file, Options{}) {}

KeyValueStore::KeyValueStore(const std::filesystem::path& file, Options options)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.file = file.string();
    m.opt = options;
    m.onDisk = true;
    // The result is not checked: after a failed open the store works from memory and later passes
    // try again. Opening before the thread starts lets the first get() see the file's values.
    m.open(true);
    m.absorb();
    {
        std::lock_guard<std::mutex> hold(m.mu);
        // Nothing is queued yet, so a writable file counts as settled before any pass has run.
        m.settled = m.db != nullptr && !m.readOnly;
    }
#ifndef __EMSCRIPTEN__ // no threads in the browser build: every change is written inline
    if (m.opt.writerThread)
        m.thread = std::thread([&m] {
            // Stop signals are the game thread's to handle; the writer's file calls are never interrupted.
            sigset_t stops;
            sigemptyset(&stops);
            sigaddset(&stops, SIGTERM);
            sigaddset(&stops, SIGINT);
            pthread_sigmask(SIG_BLOCK, &stops, nullptr);
            m.run();
        });
#endif
}

KeyValueStore KeyValueStore::inMemory() {
    KeyValueStore s;
    s.impl_ = std::make_unique<Impl>();
    return s;
}

// The source is left without an Impl, which is why the methods check `impl_` first.
KeyValueStore::KeyValueStore(KeyValueStore&& o) noexcept = default;

KeyValueStore& KeyValueStore::operator=(KeyValueStore&& o) noexcept {
    if (this == &o) return *this;
    // The store being replaced writes its queue and joins its thread first, as in the destructor.
    if (impl_ && impl_->onDisk) impl_->finish();
    impl_ = std::move(o.impl_);
    return *this;
}

KeyValueStore::~KeyValueStore() {
    if (impl_ && impl_->onDisk) impl_->finish();
}

// The reference is to the live view, which a later call may rebuild, so iterators must not be kept
// across calls. Neither this view nor apply() locks it against other threads, so these calls
// belong to one thread.
const std::map<std::string, std::int32_t, std::less<>>& KeyValueStore::values() const {
    static const Values none;
    if (!impl_) return none;
    impl_->absorb();
    return impl_->view;
}

std::int32_t KeyValueStore::get(std::string_view key) const {
    return find(key).value_or(0);
}

std::optional<std::int32_t> KeyValueStore::find(std::string_view key) const {
    if (!impl_) return std::nullopt;
    impl_->absorb();
    auto it = impl_->view.find(key);
    if (it == impl_->view.end()) return std::nullopt;
    return it->second;
}

void KeyValueStore::apply(Op op, std::string_view key, std::int32_t value, std::string_view other) {
    if (!impl_) return;
    Impl& m = *impl_;
    // Comes before the operation is queued; otherwise a rebuild could replay it and applyTo()
    // would then count it twice.
    m.absorb();
    applyTo(m.view, op, key, value, other);
    if (!m.onDisk) return;
    m.enqueue(Pending{op, std::string(key), std::string(other), value});
}

bool KeyValueStore::flush(int timeoutMs) {
    if (!impl_ || !impl_->onDisk) return false;
    Impl& m = *impl_;
    // Without a writer the pass runs here and `timeoutMs` is not used.
    if (!m.thread.joinable()) return m.pass();
    std::unique_lock<std::mutex> hold(m.mu);
    m.poked = true;
    m.wake.notify_one();
    // False means time ran out, not that changes were dropped: they stay queued. During an outage
    // the writer keeps to its retry interval, so a short timeout can end before the next try.
    return m.passed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m.settled; });
}

bool KeyValueStore::persistent() const {
    if (!impl_ || !impl_->onDisk) return false;
    std::lock_guard<std::mutex> hold(impl_->mu);
    return impl_->settled && !impl_->readOnly && impl_->queue.empty();
}

bool KeyValueStore::readOnly() const {
    if (!impl_) return false;
    std::lock_guard<std::mutex> hold(impl_->mu);
    return impl_->readOnly;
}

bool KeyValueStore::loaded() const {
    if (!impl_) return false;
    std::lock_guard<std::mutex> hold(impl_->mu);
    return impl_->loaded;
}

std::size_t KeyValueStore::pendingCount() const {
    if (!impl_ || !impl_->onDisk) return 0;
    std::lock_guard<std::mutex> hold(impl_->mu);
    return impl_->queue.size();
}

std::uint64_t KeyValueStore::generation() const {
    if (!impl_) return 0;
    // Absorbing first makes the number belong to the values the next read returns.
    impl_->absorb();
    return impl_->generation;
}

std::optional<std::string> KeyValueStore::resetNotice() {
    if (!impl_) return std::nullopt;
    std::lock_guard<std::mutex> hold(impl_->mu);
    // Hands the path out once; a second call gives nothing until another file is moved aside.
    return std::exchange(impl_->resetNotice, std::nullopt);
}

void KeyValueStore::setCommitHook(std::function<void()> hook) {
    if (!impl_) return;
    std::lock_guard<std::mutex> hold(impl_->mu);
    // A publish already under way may still call the previous hook, since it works on a copy.
    impl_->hook = std::move(hook);
}

} // namespace engine::platform
