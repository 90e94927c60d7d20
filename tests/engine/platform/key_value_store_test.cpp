#include "engine/platform/KeyValueStore.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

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
            EXPECT_TRUE(store.set(c.key, c.value));
        EXPECT_TRUE(store.set("HI_SCORE", 99)); // overwrite keeps one row
        EXPECT_TRUE(store.set("HI_SCORE", 4321));
        EXPECT_EQ(store.get("HI_SCORE"), 4321);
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
            EXPECT_TRUE(store.set("HI_SCORE", 7));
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

namespace {

// Makes `file` unwritable for this process, also for root (which ignores permission bits).
bool makeReadOnly(const std::filesystem::path& file, bool on) {
    if (::geteuid() != 0) {
        std::filesystem::permissions(file, on ? std::filesystem::perms::owner_read
                                              : std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write);
        return true;
    }
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

} // namespace

TEST(KeyValueStore, AReadOnlyFileIsReadAndServedFromMemoryWithOneWarning) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    {
        KeyValueStore store(file);
        ASSERT_TRUE(store.set("HI_SCORE", 10));
        ASSERT_TRUE(store.set("FIRST_RUN", 1));
    }
    if (!makeReadOnly(file, true)) GTEST_SKIP() << "cannot make a file read-only here";
    const std::string before = readText(file);
    {
        engine::log::Capture log;
        KeyValueStore store(file);
        EXPECT_EQ(store.get("HI_SCORE"), 10);
        EXPECT_EQ(store.get("FIRST_RUN"), 1);
        EXPECT_TRUE(store.readOnly());
        EXPECT_FALSE(store.set("HI_SCORE", 20));
        EXPECT_FALSE(store.set("GAMES_COUNT", 3));
        EXPECT_EQ(store.get("HI_SCORE"), 20);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_FALSE(store.resetNotice());
    }
    EXPECT_EQ(readText(file), before);
    makeReadOnly(file, false);
}

TEST(KeyValueStore, ALockedFileKeepsValuesPendingAndWritesThemOnceItIsFree) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    {
        KeyValueStore store(file);
        ASSERT_TRUE(store.set("HI_SCORE", 10));
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    engine::log::Capture log;
    KeyValueStore store(file);
    EXPECT_EQ(store.get("HI_SCORE"), 10);
    EXPECT_FALSE(store.set("HI_SCORE", 20));
    EXPECT_FALSE(store.persistent());
    EXPECT_FALSE(store.set("HI_SCORE", 30));
    EXPECT_EQ(store.get("HI_SCORE"), 30);
    EXPECT_EQ(store.pendingCount(), 1u);
    EXPECT_EQ(log.lines().size(), 1u);
    {
        KeyValueStore meanwhile(file); // the lock still holds: the file keeps its value
        EXPECT_EQ(meanwhile.get("HI_SCORE"), 10);
    }

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The next write goes through and takes what was held back with it.
    EXPECT_TRUE(store.set("GAMES_COUNT", 1));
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
        if (!store.set("counter", v)) ::_exit(3);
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
    KeyValueStore store(file);
    ASSERT_TRUE(store.set("HI_SCORE", 1));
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
    EXPECT_TRUE(store.set("HI_SCORE", 2));
    EXPECT_TRUE(store.persistent());
    KeyValueStore later(file);
    EXPECT_EQ(later.get("HI_SCORE"), 2);
    EXPECT_EQ(later.get(std::string(3000, 'k') + "3"), 3);
}
