/*
 * Checks the file helpers on real files: atomic replacement, renaming, reading, existence and
 * stamped move-aside copies. Besides return values and contents, the tests count folder entries,
 * which exposes a temporary file left behind after success or failure. FileSizeLimit changes state
 * of the whole process, so it is held only around the one call that has to fail.
 */
#include "engine/platform/Files.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace engine::platform;
using platform_test::entryCount;
using platform_test::readText;
using platform_test::TempDir;
using platform_test::writeText;

namespace {

// Lowers the process's file-size limit so the next large write fails with EFBIG; this stops root too,
// unlike permission bits.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process; ignored, it lets the oversized write return an
        // error instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit goes first, so no write can exceed it once the old signal handler is back.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace

TEST(Files, ReplaceWritesNewContentAndLeavesNoTemporaryFile) {
    TempDir dir;
    const auto target = dir / "game.saved";
    ASSERT_TRUE(replaceFileAtomically(target, std::string_view("first")));
    ASSERT_TRUE(replaceFileAtomically(target, std::string_view("second, longer")));

    // Zero bytes at the start and in the middle would cut the content short if it were handled as
    // a C string.
    const std::vector<std::uint8_t> binary{0x00, 0xFF, 0x10, 0x00, 0x7F};
    const auto other = dir / "other.bin";
    ASSERT_TRUE(replaceFileAtomically(other, binary));

    EXPECT_EQ(readText(target), "second, longer");
    auto bytes = readFile(other);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes.value(), binary);
    EXPECT_EQ(entryCount(dir.path()), 2);
}

TEST(Files, FailedReplaceKeepsOldFileRemovesTemporaryAndReportsError) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& dir)> arrange;
        const char* targetName;
        std::size_t newSize;
        bool limitFileSize;
    };
    // The cases fail at different stages: while writing (100000 bytes against a limit of 4096), at
    // the final rename, and before a temporary file can be created.
    const Case cases[] = {
        {"write fails midway (file size limit)",
         [](const auto& d) { writeText(d / "game.saved", "old save"); }, "game.saved", 100000, true},
        {"rename over a folder", [](const auto& d) { std::filesystem::create_directory(d / "game.saved"); },
         "game.saved", 10, false},
        {"folder missing", [](const auto&) {}, "missing/game.saved", 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.arrange(dir.path());
        // Counted after arrange, so the old save or the blocking folder is included: 1, 1 and 0
        // entries.
        const int entriesBefore = entryCount(dir.path());
        const auto target = dir / c.targetName;
        const std::vector<std::uint8_t> fresh(c.newSize, 'n');

        Status s = Status::success();
        if (c.limitFileSize) {
            // The inner scope lifts the limit before the checks below run and gtest writes output.
            FileSizeLimit limit(4096);
            s = replaceFileAtomically(target, fresh);
        } else {
            s = replaceFileAtomically(target, fresh);
        }
        EXPECT_FALSE(s.ok());
        EXPECT_NE(s.error().find(target.parent_path().filename().string()), std::string::npos) << s.error();
        EXPECT_EQ(entryCount(dir.path()), entriesBefore);
        // True only in the first case; in the others the target is a folder or does not exist.
        if (std::filesystem::is_regular_file(target)) {
            EXPECT_EQ(readText(target), "old save");
        }
    }
}

TEST(Files, RenameReplacingMovesAndReplacesOlderFile) {
    TempDir dir;
    const auto save = dir / "game.saved";
    const auto aside = dir / "game.saved.unreadable";
    writeText(aside, "older unreadable");
    writeText(save, "broken");

    ASSERT_TRUE(renameReplacing(save, aside));
    EXPECT_FALSE(fileExists(save));
    EXPECT_EQ(readText(aside), "broken");

    // The first rename consumed the source, so this one must fail and leave the file already set
    // aside untouched.
    Status missing = renameReplacing(save, aside);
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("game.saved"), std::string::npos);
    EXPECT_EQ(readText(aside), "broken");
}

TEST(Files, ExistsAndReadReportMissingOrFolder) {
    TempDir dir;
    writeText(dir / "a", "x");
    EXPECT_TRUE(fileExists(dir / "a"));
    EXPECT_FALSE(fileExists(dir / "b"));
    EXPECT_FALSE(fileExists(dir.path()));

    auto missing = readFile(dir / "b");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find((dir / "b").string()), std::string::npos);
    EXPECT_FALSE(readFile(dir.path()));

    // An empty file is a successful read of no text, distinct from the errors above.
    writeText(dir / "empty", "");
    auto empty = readTextFile(dir / "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value().empty());
}

TEST(Files, MovedAsideCopiesAreStampedAndOnlyTheNewestFewKept) {
    TempDir dir;
    std::vector<std::filesystem::path> moved;
    // Seven moves run without a pause while three copies are kept, so the names must stay distinct
    // and ordered even when made almost at once. Copies 4, 5 and 6 survive.
    for (int i = 0; i < 7; ++i) {
        writeText(dir / "game.saved", std::to_string(i));
        moved.push_back(engine::platform::moveAsideStamped(dir / "game.saved", "unreadable", 3));
        ASSERT_FALSE(moved.back().empty());
        EXPECT_FALSE(std::filesystem::exists(dir / "game.saved"));
    }
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(std::filesystem::exists(moved[static_cast<std::size_t>(i)]), i >= 4) << i;
    EXPECT_EQ(readText(moved.back()), "6");
    EXPECT_EQ(platform_test::entryCount(dir.path()), 3);
    // Nothing to move: no path, nothing removed.
    EXPECT_TRUE(engine::platform::moveAsideStamped(dir / "game.saved", "unreadable", 3).empty());
    EXPECT_EQ(platform_test::entryCount(dir.path()), 3);
}
