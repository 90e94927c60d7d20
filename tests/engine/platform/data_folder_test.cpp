/*
 * Runs DataFolder::resolve on real folders below a TempDir and checks the path it settles on, the
 * error it returns and what it creates or clears on disk. Given a path, resolve uses that folder;
 * without one it derives the folder from the environment. Tests that change state outside their
 * own objects, such as an environment variable or a folder's read-only state, put it back before
 * the first assertion that could return early.
 */
#include "engine/platform/DataFolder.h"
#include "support/ReadOnly.h"

#include "TempDir.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

using engine::platform::DataFolder;
using platform_test::TempDir;
using platform_test::writeText;

TEST(DataFolder, OverrideIsCreatedAndJoinsNamesWithoutDoubledSeparator) {
    TempDir dir;
    const std::string nested = (dir / "a/b/data").string();
    auto plain = DataFolder::resolve(nested);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_EQ(plain.value().path(), nested);
    EXPECT_EQ(plain.value().file("game.saved").string(), nested + "/game.saved");

    auto slashed = DataFolder::resolve(nested + "/");
    ASSERT_TRUE(slashed) << slashed.error();
    EXPECT_EQ(slashed.value().file("game.saved").string(), nested + "/game.saved");

    // The writability probe leaves nothing behind.
    EXPECT_EQ(platform_test::entryCount(nested), 0);
}

TEST(DataFolder, UnusableFolderGivesErrorNamingIt) {
    TempDir dir;
    writeText(dir / "plain-file", "x");
    // A regular file stands in the way each time, as the parent or as the folder itself, so
    // creation fails whatever the user's rights.
    std::vector<std::string> paths = {"/etc/passwd/x", (dir / "plain-file").string(),
                                      (dir / "plain-file/sub").string()};
    for (const auto& p : paths) {
        auto r = DataFolder::resolve(p);
        ASSERT_FALSE(r) << p;
        EXPECT_NE(r.error().find("'" + p + "'"), std::string::npos) << r.error();
    }
}

TEST(DataFolder, DefaultIsThePerUserPreferencePath) {
    TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied, because setenv may invalidate the pointer getenv returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);

    auto r = DataFolder::resolve();

    if (saved)
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(r) << r.error();
    const std::string& p = r.value().path();
    EXPECT_EQ(p.rfind(dir.path().string(), 0), 0u) << p;
    // This path ends in a separator, so the plain concatenation below gives the expected file
    // name.
    EXPECT_TRUE(p.ends_with("cannonhold/")) << p;
    EXPECT_TRUE(std::filesystem::is_directory(p));
    EXPECT_EQ(r.value().file("prefs.db").string(), p + "prefs.db");
}

TEST(DataFolder, LeftoversOfInterruptedWritesAreRemovedAtResolve) {
    TempDir dir;
    // Five minutes back counts as abandoned, while a file written just now does not.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    struct Entry {
        const char* name;
        // Removal needs both age and an exact name: a leading dot and six characters after the
        // last dash. So toolong7, with eight, stays, and so does notes.tmp-abcdef, which has no
        // dot in front.
        bool old, removed;
    } entries[] = {
        {".game.saved.tmp-a1B2c3", true, true},
        {".state.json.tmp-Zz9_x0", true, true},
        {".write-probe-q1w2e3", true, true},
        {".game.saved.tmp-fresh1", false, false}, // another process may be writing it right now
        {"game.saved", true, false},
        {".game.saved.tmp-toolong7", true, false},
        {"notes.tmp-abcdef", true, false},
    };
    for (const Entry& e : entries) {
        writeText(dir / e.name, "x");
        // Set after the write, which would otherwise stamp the file with the current time.
        if (e.old) std::filesystem::last_write_time(dir / e.name, old);
    }
    ASSERT_TRUE(DataFolder::resolve(dir.path().string()));
    for (const Entry& e : entries)
        EXPECT_EQ(std::filesystem::exists(dir / e.name), !e.removed) << e.name;
}

// A folder that exists but cannot be written is used, and says that nothing will be kept.
TEST(DataFolder, AReadOnlyFolderIsUsedAndSaysSo) {
    TempDir dir;
    const auto folder = dir / "read-only";
    std::filesystem::create_directory(folder);
    if (!testing_fs::setReadOnly(folder, true)) GTEST_SKIP() << "cannot make a folder read-only here";
    engine::log::Capture log;
    auto r = DataFolder::resolve(folder.string());
    // Made writable again before the assertions, so that TempDir can remove the folder even if one
    // fails.
    testing_fs::setReadOnly(folder, false);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r.value().writable());
    EXPECT_TRUE(log.contains("nothing it writes is kept"));
    // The counterpart: an ordinary new folder must report writable, so a constant false cannot
    // pass.
    auto writable = DataFolder::resolve((dir / "fine").string());
    ASSERT_TRUE(writable);
    EXPECT_TRUE(writable.value().writable());
}
