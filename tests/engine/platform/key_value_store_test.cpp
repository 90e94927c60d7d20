#include "engine/platform/KeyValueStore.h"
#include "support/ReadOnly.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using engine::platform::KeyValueStore;
using platform_test::readText;
using platform_test::TempDir;
using platform_test::writeText;

TEST(KeyValueStore, ValuesRoundTripThroughReopen) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    struct Case {
        const char* key;
        std::int32_t value;
    } cases[] = {{"HI_SCORE", 1234}, {"NEG", -5}, {"MIN", INT32_MIN},
                 {"MAX", INT32_MAX}, {"ZERO", 0}, {"SEMI_UI", 1}};
    {
        KeyValueStore store(file);
        ASSERT_TRUE(store.persistent());
        EXPECT_EQ(store.get("HI_SCORE"), 0);
        for (const auto& c : cases)
            store.set(c.key, c.value);
        store.set("HI_SCORE", 99); // overwrite keeps one row
        store.set("HI_SCORE", 4321);
        EXPECT_EQ(store.get("HI_SCORE"), 4321);
        EXPECT_TRUE(store.flush());
        EXPECT_TRUE(store.persistent());
    }
    KeyValueStore reopened(file);
    ASSERT_TRUE(reopened.persistent());
    for (const auto& c : cases)
        if (std::string_view(c.key) != "HI_SCORE") {
            EXPECT_EQ(reopened.get(c.key), c.value) << c.key;
        }
    EXPECT_EQ(reopened.get("HI_SCORE"), 4321);
    EXPECT_EQ(reopened.get("hi_score"), 0); // keys are case-sensitive
    EXPECT_EQ(reopened.get("NEVER_WRITTEN"), 0);
}

// A file that is not a database costs its records once, not the records of every later run.
TEST(KeyValueStore, ACorruptFileIsMovedAsideAndAFreshStoreKeepsTheRecords) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    std::string garbage;
    for (int i = 0; i < 512; ++i)
        garbage += "not a database ";
    for (int round = 0; round < 7; ++round) {
        SCOPED_TRACE(round);
        writeText(file, garbage);
        engine::log::Capture log;
        {
            KeyValueStore store(file);
            EXPECT_TRUE(store.persistent());
            EXPECT_EQ(store.get("HI_SCORE"), 0);
            store.set("HI_SCORE", 7);
            EXPECT_TRUE(store.flush());
            const auto notice = store.resetNotice();
            ASSERT_TRUE(notice);
            EXPECT_EQ(readText(*notice), garbage);
            EXPECT_FALSE(store.resetNotice()); // told once
        }
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(file.string()), std::string::npos) << log.lines()[0];
        KeyValueStore later(file);
        EXPECT_EQ(later.get("HI_SCORE"), 7);
        EXPECT_FALSE(later.resetNotice());
    }
    // A handful of broken copies is kept, not one per start.
    int copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        copies += e.path().filename().string().rfind("prefs.db.broken-", 0) == 0;
    EXPECT_EQ(copies, 5);
}

namespace {} // namespace

TEST(KeyValueStore, AReadOnlyFileIsReadAndServedFromMemoryWithOneWarning) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    {
        KeyValueStore store(file);
        store.set("HI_SCORE", 10);
        store.set("FIRST_RUN", 1);
        ASSERT_TRUE(store.flush());
    }
    if (!testing_fs::setReadOnly(file, true)) GTEST_SKIP() << "cannot make a file read-only here";
    const std::string before = readText(file);
    engine::log::Capture log;
    {
        KeyValueStore store(file);
        EXPECT_EQ(store.get("HI_SCORE"), 10);
        EXPECT_EQ(store.get("FIRST_RUN"), 1);
        EXPECT_TRUE(store.readOnly());
        store.set("HI_SCORE", 20);
        store.set("GAMES_COUNT", 3);
        EXPECT_FALSE(store.flush(200));
        EXPECT_EQ(store.get("HI_SCORE"), 20);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_FALSE(store.resetNotice());
    }
    // What was not kept is said at the end, not dropped silently.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_NE(log.lines()[1].find("GAMES_COUNT=3, HI_SCORE=20"), std::string::npos) << log.lines()[1];
    EXPECT_EQ(readText(file), before);
    testing_fs::setReadOnly(file, false);
}

TEST(KeyValueStore, ALockedFileKeepsValuesPendingAndWritesThemOnceItIsFree) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    {
        KeyValueStore store(file);
        store.set("HI_SCORE", 10);
        ASSERT_TRUE(store.flush());
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    engine::log::Capture log;
    KeyValueStore store(file);
    EXPECT_EQ(store.get("HI_SCORE"), 10);
    store.set("HI_SCORE", 20);
    EXPECT_FALSE(store.flush(500));
    EXPECT_FALSE(store.persistent());
    store.set("HI_SCORE", 30);
    EXPECT_FALSE(store.flush(500));
    EXPECT_EQ(store.get("HI_SCORE"), 30);
    EXPECT_EQ(store.pendingCount(), 2u);
    EXPECT_EQ(log.lines().size(), 1u);
    {
        KeyValueStore meanwhile(file); // the lock still holds: the file keeps its value
        EXPECT_EQ(meanwhile.get("HI_SCORE"), 10);
    }

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The next write goes through and takes what was held back with it.
    store.set("GAMES_COUNT", 1);
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(store.persistent());
    KeyValueStore later(file);
    EXPECT_EQ(later.get("HI_SCORE"), 30);
    EXPECT_EQ(later.get("GAMES_COUNT"), 1);
}

namespace {

bool readValue(int fd, std::int32_t& out) {
    std::size_t got = 0;
    auto* p = reinterpret_cast<char*>(&out);
    while (got < sizeof out) {
        const ssize_t n = ::read(fd, p + got, sizeof out - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Child: opens the store, reports the value it found, then writes ever larger values and reports each
// one after set() has returned. Never returns.
[[noreturn]] void writeForever(const std::filesystem::path& file, int reportFd) {
    KeyValueStore store(file);
    if (!store.persistent()) ::_exit(2);
    std::int32_t v = store.get("counter");
    if (::write(reportFd, &v, sizeof v) != sizeof v) ::_exit(4);
    for (;;) {
        ++v;
        store.set("counter", v);
        if (!store.flush()) ::_exit(3);
        if (::write(reportFd, &v, sizeof v) != sizeof v) ::_exit(4);
    }
}

} // namespace

// A process killed at any moment, also while opening, leaves a database that opens and holds the last
// value whose set() returned, or the one being written when the kill came.
TEST(KeyValueStore, SurvivesKillAtAnyMoment) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    engine::Random rng(20240611);
    std::int32_t onDisk = 0;
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            writeForever(file, fds[1]);
        }
        ::close(fds[1]);

        // Every third round kills soon after the start, often before or while the database is opened.
        std::int32_t atOpen = -1;
        const bool waitForOpen = round % 3 != 0;
        if (waitForOpen) {
            ASSERT_TRUE(readValue(fds[0], atOpen));
        }
        ::usleep(static_cast<useconds_t>(waitForOpen ? rng.range(0, 15000) : rng.range(0, 3000)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);

        std::int32_t confirmed = onDisk, v = 0;
        if (!waitForOpen && readValue(fds[0], v)) atOpen = v;
        while (readValue(fds[0], v))
            confirmed = v;
        ::close(fds[0]);
        if (atOpen != -1) {
            EXPECT_EQ(atOpen, onDisk);
        }

        KeyValueStore store(file);
        ASSERT_TRUE(store.persistent());
        const std::int32_t now = store.get("counter");
        ASSERT_GE(now, confirmed);
        ASSERT_LE(now, confirmed + 1);
        onDisk = now;
    }
    // Writes did land between the kills (how many depends on the machine's load: 49 seen on a busy one).
    EXPECT_GT(onDisk, 10);
}

// A full disk (here: a file-size limit) fails a write; the store reopens the file and writes what was held
// back once there is room again, instead of staying in memory until the game exits.
TEST(KeyValueStore, AWriteThatFailsForWantOfRoomIsWrittenLater) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    KeyValueStore store(file, {.writerThread = false});
    store.set("HI_SCORE", 1);
    ASSERT_TRUE(store.flush());
    engine::log::Capture log;
    {
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 0; // every file that grows fails
        setrlimit(RLIMIT_FSIZE, &limited);
        std::string big(3000, 'k'); // a new row that needs a new page in the log
        for (int i = 0; i < 4; ++i)
            store.set(big + std::to_string(i), i);
        const bool failed = !store.persistent();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        if (!failed) GTEST_SKIP() << "the file-size limit did not stop the write here";
    }
    EXPECT_GE(log.lines().size(), 1u);
    store.set("HI_SCORE", 2);
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(store.persistent());
    KeyValueStore later(file);
    EXPECT_EQ(later.get("HI_SCORE"), 2);
    EXPECT_EQ(later.get(std::string(3000, 'k') + "3"), 3);
}

namespace {

// Another process's hold on the file for as long as it lives, of the kind the store meets at start-up.
class Blocker {
public:
    enum Kind { ExclusiveLock, FullDisk };
    Blocker(Kind kind, const std::filesystem::path& file) : kind_(kind) {
        if (kind == ExclusiveLock) {
            // Exclusive locking mode keeps even readers of a WAL file out once it has written.
            sqlite3_open(file.c_str(), &db_);
            sqlite3_exec(db_,
                         "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                         "INSERT INTO prefs(key, value) VALUES('held', 1)"
                         " ON CONFLICT(key) DO UPDATE SET value = 1;",
                         nullptr, nullptr, nullptr);
        } else {
            // No file may grow: the store cannot even make the shared-memory file its log needs.
            getrlimit(RLIMIT_FSIZE, &saved_);
            previous_ = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = saved_;
            limited.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
    }
    void release() {
        if (released_) return;
        released_ = true;
        if (kind_ == ExclusiveLock) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db_);
        } else {
            setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, previous_);
        }
    }
    ~Blocker() { release(); }

private:
    Kind kind_;
    bool released_ = false;
    sqlite3* db_ = nullptr;
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

void writeRows(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

} // namespace

// A file that cannot be opened at start-up keeps its records: this run's changes are merged into it once it
// opens (bests keep the larger value, counters add, settings keep the stored value unless chosen this run).
TEST(KeyValueStore, AFileThatCannotBeOpenedAtStartUpIsMergedIntoNotOverwritten) {
    struct Case {
        const char* name;
        Blocker::Kind kind;
        bool writerThread;
    } cases[] = {{"locked, writer thread", Blocker::ExclusiveLock, true},
                 {"locked, inline", Blocker::ExclusiveLock, false},
                 {"full disk, writer thread", Blocker::FullDisk, true},
                 {"full disk, inline", Blocker::FullDisk, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "prefs.db";
        {
            KeyValueStore store(file);
            store.set("HI_SCORE", 5000);
            store.set("GAMES_COUNT", 2);
            store.set("GAMES_NO_HIGH_SCORE", 3);
            store.set("BEST_KILLED", 100);
            store.set("TOTAL_KILLED_COUNT", 1000);
            store.set("music_volume", 30);
            store.set("effects_volume", 40);
            ASSERT_TRUE(store.flush());
        }
        Blocker blocker(c.kind, file);
        engine::log::Capture log;
        KeyValueStore store(file, {.writerThread = c.writerThread, .busyTimeoutMs = 20, .retryMs = 20});
        if (store.loaded()) GTEST_SKIP() << "the file opened despite the block here";
        const std::uint64_t generation = store.generation();
        EXPECT_EQ(store.get("HI_SCORE"), 0);
        // One run of the game: defaults written, a new game, a game over, one setting chosen.
        store.setIfAbsent("music_volume", 100);
        store.setIfAbsent("effects_volume", 100);
        store.add("GAMES_COUNT", 1);
        store.countUnlessBeaten("GAMES_NO_HIGH_SCORE", "HI_SCORE", 2075);
        store.raise("HI_SCORE", 2075);
        store.raise("BEST_KILLED", 245);
        store.add("TOTAL_KILLED_COUNT", 245);
        store.set("effects_volume", 60);
        EXPECT_FALSE(store.flush(100));
        EXPECT_EQ(store.get("HI_SCORE"), 2075);
        blocker.release();
        ASSERT_TRUE(store.flush(5000));
        // The file's values are back in memory, with this run's on top.
        EXPECT_NE(store.generation(), generation);
        const std::pair<const char*, std::int32_t> expected[] = {
            {"HI_SCORE", 5000},   {"GAMES_COUNT", 3},     {"GAMES_NO_HIGH_SCORE", 4},  {"BEST_KILLED", 245},
            {"music_volume", 30}, {"effects_volume", 60}, {"TOTAL_KILLED_COUNT", 1245}};
        for (const auto& [key, value] : expected)
            EXPECT_EQ(store.get(key), value) << key;
        KeyValueStore later(file);
        for (const auto& [key, value] : expected)
            EXPECT_EQ(later.get(key), value) << key;
        EXPECT_TRUE(log.contains("the file is kept")) << (log.lines().empty() ? "" : log.lines()[0]);
    }
}

// A new high score resets the games-since count; the high score only rises.
TEST(KeyValueStore, OperationsMergeWithTheValueThere) {
    using Op = KeyValueStore::Op;
    struct Case {
        Op op;
        std::optional<std::int32_t> before;
        std::int32_t value;
        std::optional<std::int32_t> after;
    } cases[] = {
        {Op::Set, 5, 3, 3},
        {Op::Set, std::nullopt, 3, 3},
        {Op::Add, 5, 3, 8},
        {Op::Add, std::nullopt, 3, 3},
        {Op::Add, INT32_MAX - 1, 5, INT32_MAX},
        {Op::Max, 5, 3, 5},
        {Op::Max, 5, 9, 9},
        {Op::Max, std::nullopt, -2, -2},
        {Op::SetIfAbsent, 5, 9, 5},
        {Op::SetIfAbsent, std::nullopt, 9, 9},
    };
    for (const Case& c : cases) {
        KeyValueStore::Values v;
        if (c.before) v["k"] = *c.before;
        KeyValueStore::applyTo(v, c.op, "k", c.value, {});
        EXPECT_EQ(v.count("k") ? std::optional<std::int32_t>(v["k"]) : std::nullopt, c.after)
            << static_cast<int>(c.op) << " " << c.value;
    }
    KeyValueStore::Values v{{"HI", 100}, {"NO_HI", 3}};
    KeyValueStore::applyTo(v, Op::CountUnlessBeaten, "NO_HI", 100, "HI"); // equal is not beaten
    EXPECT_EQ(v["NO_HI"], 4);
    KeyValueStore::applyTo(v, Op::CountUnlessBeaten, "NO_HI", 101, "HI");
    EXPECT_EQ(v["NO_HI"], 0);
}

// A stored value that is not a whole 32-bit number reads as absent (the key's default), with a warning.
TEST(KeyValueStore, AValueThatIsNotAWholeNumberReadsAsAbsentWithAWarning) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    writeRows(file, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER) WITHOUT ROWID;"
                    "INSERT INTO prefs VALUES('text', 'loud'), ('nan', 'NaN'), ('blob', x'0102'),"
                    " ('null', NULL), ('real', 2.5), ('big', 4294967296), ('good', 7), ('digits', '42');");
    engine::log::Capture log;
    KeyValueStore store(file);
    for (const char* key : {"text", "nan", "blob", "null", "real", "big"}) {
        EXPECT_FALSE(store.find(key)) << key;
        EXPECT_TRUE(log.contains(std::string("'") + key + "'")) << key;
    }
    EXPECT_EQ(store.find("good"), 7);
    EXPECT_EQ(store.find("digits"), 42); // a number written as text is stored as the number
    EXPECT_EQ(log.lines().size(), 6u);
}

// The file deleted while the game runs is written afresh with everything the store knows: at the next
// write, or at the end when nothing else is written.
TEST(KeyValueStore, AFileDeletedWhileRunningIsWrittenAfresh) {
    for (const bool writeAfter : {true, false})
        for (const bool writerThread : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "write after: " << writeAfter << ", thread: " << writerThread);
            TempDir dir;
            const auto file = dir / "prefs.db";
            engine::log::Capture log;
            {
                KeyValueStore store(file, {.writerThread = writerThread});
                store.set("HI_SCORE", 5000);
                store.set("music_volume", 30);
                ASSERT_TRUE(store.flush());
                for (const char* suffix : {"", "-wal", "-shm"})
                    std::filesystem::remove(file.string() + suffix);
                if (writeAfter) {
                    store.add("TOTAL_KILLED_COUNT", 245);
                    EXPECT_TRUE(store.flush());
                    EXPECT_TRUE(std::filesystem::exists(file));
                }
            }
            KeyValueStore later(file);
            EXPECT_EQ(later.get("HI_SCORE"), 5000);
            EXPECT_EQ(later.get("music_volume"), 30);
            EXPECT_EQ(later.get("TOTAL_KILLED_COUNT"), writeAfter ? 245 : 0);
            EXPECT_TRUE(log.contains("deleted or replaced"));
        }
}

// A write never waits on another process's lock: it returns at once, and reaches the file once it is free.
TEST(KeyValueStore, AWriteUnderAHeldLockReturnsAtOnce) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    { KeyValueStore(file).set("HI_SCORE", 1); }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    int commits = 0;
    {
        // Each write would wait 10 s on the lock: ten of them return long before one such wait.
        KeyValueStore store(file, {.busyTimeoutMs = 10000});
        std::atomic<int> hooked{0};
        store.setCommitHook([&] { ++hooked; });
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i)
            store.add("GAMES_COUNT", 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(store.get("GAMES_COUNT"), 10);
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_TRUE(store.flush(20000));
        commits = hooked.load();
    }
    EXPECT_GE(commits, 1); // the point where a port flushes its storage
    EXPECT_EQ(KeyValueStore(file).get("GAMES_COUNT"), 10);
}

// Values still held back by a lock at the end are named in the log, not dropped silently.
TEST(KeyValueStore, ValuesThatCannotBeWrittenByTheEndAreReported) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    { KeyValueStore(file).set("HI_SCORE", 1); }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    engine::log::Capture log;
    {
        KeyValueStore store(file, {.busyTimeoutMs = 20, .exitWaitMs = 200, .retryMs = 20});
        store.raise("HI_SCORE", 7);
        store.add("TOTAL_KILLED_COUNT", 245);
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(log.contains("HI_SCORE=7, TOTAL_KILLED_COUNT=245")) << log.lines().back();
}
