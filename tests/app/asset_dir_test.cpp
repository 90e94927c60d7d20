// Where the game finds its assets, installed or not.
#include "app/AssetDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets a scratch tree holding the layouts the search must tell apart: an installed
// prefix with assets, one without, an empty folder, and a build tree with its own assets. Most
// tests pass paths inside it to findAssetDir and check the folder or error text that comes back;
// the last copies the shipped assets into it and damages them for assetProblem.
class AssetDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folders.
        // Tests in one process share the path, so anything left there is deleted first.
        root = fs::temp_directory_path() / ("cannonhold-assetdir-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "prefix" / "bin");
        fs::create_directories(root / "empty-prefix" / "bin");
        fs::create_directories(root / "nothing");
        assets(root / "prefix" / "share" / "cannonhold");
        assets(root / "tree" / "assets");
        fs::create_directories(root / "tree" / "build" / "bin");
    }
    void TearDown() override { fs::remove_all(root); }
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // search looks for it.
    static void assets(const fs::path& dir) {
        fs::create_directories(dir);
        std::ofstream(dir / "settings.json") << "{}\n";
    }
    fs::path root;
};

TEST_F(AssetDirTest, ExplicitThenInstalledLayoutThenBuildTree) {
    const fs::path installed = root / "prefix" / "share" / "cannonhold";
    struct Case {
        const char* what;
        // Filled in order: explicit folder, the binary's folder, the build tree's assets. An empty
        // path leaves that source out.
        app::AssetSearch search;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"--asset-dir wins over everything",
         {root / "nothing", root / "prefix" / "bin", root / "tree" / "assets"},
         root / "nothing"},
        {"installed: <prefix>/bin -> <prefix>/share/cannonhold",
         {{}, root / "prefix" / "bin", root / "tree" / "assets"},
         installed},
        {"installed even when the build tree is gone",
         {{}, root / "prefix" / "bin", root / "gone"},
         installed},
        {"not installed: the build tree",
         {{}, root / "tree" / "build" / "bin", root / "tree" / "assets"},
         root / "tree" / "assets"},
        {"binary folder unknown: the build tree",
         {{}, {}, root / "tree" / "assets"},
         root / "tree" / "assets"},
    };
    for (const Case& c : cases) {
        auto found = app::findAssetDir(c.search);
        ASSERT_TRUE(found.ok()) << c.what << ": " << found.error();
        EXPECT_EQ(found.value(), c.expected) << c.what;
    }
}

// An installed copy without its own assets does not fall back on the tree it was built from.
TEST_F(AssetDirTest, AnInstalledGameWithoutItsAssetsDoesNotUseTheBuildTree) {
    // The binary lies outside the tree that holds the assets, and empty-prefix has no share
    // folder. The existing tree/assets must still be refused, with an error naming the installed
    // place.
    auto found = app::findAssetDir({{}, root / "empty-prefix" / "bin", root / "tree" / "assets"});
    ASSERT_FALSE(found.ok());
    EXPECT_NE(found.error().find((root / "empty-prefix" / "share" / "cannonhold").string()),
              std::string::npos)
        << found.error();
    EXPECT_NE(found.error().find("does not use the assets"), std::string::npos) << found.error();
}

TEST_F(AssetDirTest, NothingFoundNamesThePlacesTried) {
    // Here the binary's folder and the assets share the parent root/gone, so both places count as
    // tried and both must be named.
    auto found = app::findAssetDir({{}, root / "gone" / "build" / "bin", root / "gone" / "assets"});
    ASSERT_FALSE(found.ok());
    EXPECT_NE(found.error().find((root / "gone" / "build" / "share" / "cannonhold").string()),
              std::string::npos)
        << found.error();
    EXPECT_NE(found.error().find((root / "gone" / "assets").string()), std::string::npos) << found.error();
    EXPECT_NE(found.error().find("--asset-dir"), std::string::npos) << found.error();

    // The other two places hold assets, yet a wrong explicit folder is an error and not a reason
    // to search on.
    auto mistyped =
        app::findAssetDir({root / "no-such-folder", root / "prefix" / "bin", root / "tree" / "assets"});
    ASSERT_FALSE(mistyped.ok());
    EXPECT_NE(mistyped.error().find("no-such-folder"), std::string::npos) << mistyped.error();
}

} // namespace

// A damaged installation ends at start-up with the file's name and exit code 2, never a crash.
TEST_F(AssetDirTest, ADamagedShippedFileIsNamedAndTheGameDoesNotStart) {
    const fs::path shipped = CANNONHOLD_ASSET_DIR;
    // The intact assets must give an empty string; otherwise the failures below would prove
    // nothing about the cuts.
    EXPECT_EQ(app::assetProblem(shipped), "");
    struct Case {
        const char* file;
        std::size_t keep; // bytes kept; the rest is cut
        const char* expected;
    } cases[] = {
        {"fonts/DejaVuSans.ttf", 5000, "is damaged"},   {"fonts/DejaVuSans.ttf", 100000, "is damaged"},
        {"fonts/DejaVuSans-Bold.ttf", 0, "is damaged"}, {"waves1.json", 100, "not valid JSON"},
        {"upgrades.json", 10, "not valid JSON"},        {"settings.json", 1, "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " cut to " << c.keep);
        const fs::path copy = root / "copy";
        // A fresh copy each round leaves exactly one damaged file.
        fs::remove_all(copy);
        fs::copy(shipped, copy, fs::copy_options::recursive);
        fs::resize_file(copy / c.file, c.keep);
        const std::string problem = app::assetProblem(copy);
        EXPECT_NE(problem.find((copy / c.file).string()), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
    }
    // This reuses the last round's copy, whose settings.json is still cut to one byte; the missing
    // font must be reported all the same.
    fs::remove(root / "copy" / "fonts" / "DejaVuSans.ttf");
    EXPECT_NE(app::assetProblem(root / "copy").find("cannot be read"), std::string::npos);
}
