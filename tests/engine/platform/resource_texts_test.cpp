/*
 * Checks that ResourceTexts turns a name such as waves1 into waves1.json in the folder it was
 * given and returns the file's text unchanged, or fails with an error holding the quoted name and
 * the full path.
 */
#include "engine/platform/ResourceTexts.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using engine::platform::ResourceTexts;
using platform_test::TempDir;

TEST(ResourceTexts, NameMapsToJsonFileInAssetDirAndMissingNamesTheResource) {
    TempDir dir;
    platform_test::writeText(dir / "waves1.json", R"({"waves":[]})");
    const ResourceTexts texts(dir.path());

    auto waves = texts.load("waves1");
    ASSERT_TRUE(waves) << waves.error();
    EXPECT_EQ(waves.value(), R"({"waves":[]})");

    auto upgrades = texts.load("upgrades");
    ASSERT_FALSE(upgrades);
    EXPECT_NE(upgrades.error().find("'upgrades'"), std::string::npos) << upgrades.error();
    EXPECT_NE(upgrades.error().find((dir / "upgrades.json").string()), std::string::npos) << upgrades.error();
}
