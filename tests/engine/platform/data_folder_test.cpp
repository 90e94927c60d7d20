#include "engine/platform/DataFolder.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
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
    std::vector<std::string> paths = {"/etc/passwd/x", (dir / "plain-file").string(),
                                      (dir / "plain-file/sub").string()};
    // Permission bits do not stop root; the cases above fail for every user.
    if (::geteuid() != 0) {
        std::filesystem::create_directory(dir / "read-only");
        std::filesystem::permissions(dir / "read-only",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        paths.push_back((dir / "read-only").string());
    }
    for (const auto& p : paths) {
        auto r = DataFolder::resolve(p);
        ASSERT_FALSE(r) << p;
        EXPECT_NE(r.error().find("'" + p + "'"), std::string::npos) << r.error();
    }
}

TEST(DataFolder, DefaultIsThePerUserPreferencePath) {
    TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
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
    EXPECT_TRUE(p.ends_with("cannonhold/")) << p;
    EXPECT_TRUE(std::filesystem::is_directory(p));
    EXPECT_EQ(r.value().file("prefs.db").string(), p + "prefs.db");
}
