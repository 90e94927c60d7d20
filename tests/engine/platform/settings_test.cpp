/*
 * Checks how settings from a shipped settings.json and one in the player's data folder merge into
 * one key table, and how the typed getters read it. Load takes the shipped file first and lets the
 * data folder's file replace single keys. Faults show up as log lines rather than failures, so the
 * tests hold a log Capture while loading or reading and check its lines. Files are written into
 * fresh temporary folders, except for the last load, which reads the real assets.
 */
#include "engine/platform/Settings.h"

#include "engine/core/Log.h"
#include "engine/platform/SettingKeys.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace engine::platform;
using platform_test::TempDir;
using platform_test::writeText;

namespace {

// Members are initialised in the order they are declared, so data must stay above folder, whose
// initialiser resolves data's path.
struct Folders {
    TempDir assets, data;
    DataFolder folder = DataFolder::resolve(data.path().string()).value();
};

} // namespace

TEST(Settings, DataFolderFileOverridesShippedKeyByKey) {
    Folders f;
    writeText(f.assets / "settings.json",
              R"({"a": "shipped", "b": true, "c": 2.50, "big": 12345678901234567890})");
    writeText(f.data / "settings.json", R"({"b": false, "d": "added"})");
    engine::log::Capture log;

    const Settings s = Settings::load(f.assets.path(), f.folder);

    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(s.text("a"), "shipped");
    // The fallback is the opposite of the expected value, so a key that was not found would fail
    // the check.
    EXPECT_FALSE(s.flag("b", true));
    EXPECT_EQ(s.number("c", 0), 2.5);
    EXPECT_EQ(s.text("c"), "2.50");
    // Text keeps the number as written. This one has more digits than a double can hold exactly,
    // so a trip through double would change it.
    EXPECT_EQ(s.text("big"), "12345678901234567890");
    EXPECT_EQ(s.text("d"), "added");
    EXPECT_EQ(s.text("absent", "fallback"), "fallback");
    EXPECT_TRUE(s.flag("absent", true));
}

TEST(Settings, MalformedFileLogsOneLineAndKeepsWhatWasReadBeforeTheFault) {
    struct Case {
        const char* name;
        const char* overrideText;
        const char* expectA; // value of "a" afterwards: shipped "base" unless the override's entry was kept
        const char* inLog;
    };
    // An entry counts once its value is complete: in the truncated case "over" is kept while the
    // unfinished tru leaves the shipped "b" in place. Arrays, objects and null are skipped without
    // touching the shipped value, and a single line names all the skipped keys.
    const Case cases[] = {
        {"truncated", R"({"a": "over", "b": tru)", "over", "byte"},
        {"unterminated text", R"({"a": "ov)", "base", "byte"},
        {"trailing comma", R"({"a": "over",})", "over", "byte"},
        {"empty file", "", "base", "byte"},
        {"top level array", R"(["a", "over"])", "base", "not an object"},
        {"nested values skipped", R"({"a": "over", "b": [1, {"x": 2}], "n": null})", "over", "b, n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        writeText(f.assets / "settings.json", R"({"a": "base", "b": "base"})");
        writeText(f.data / "settings.json", c.overrideText);
        engine::log::Capture log;

        const Settings s = Settings::load(f.assets.path(), f.folder);

        ASSERT_EQ(log.lines().size(), 1u);
        const std::string& line = log.lines()[0];
        EXPECT_NE(line.find(f.folder.file("settings.json").string()), std::string::npos) << line;
        EXPECT_NE(line.find(c.inLog), std::string::npos) << line;
        EXPECT_EQ(s.text("a"), c.expectA);
        EXPECT_EQ(s.text("b"), "base");
    }
}

TEST(Settings, ParserPositionAndMessageAreInTheLogLine) {
    Settings s;
    engine::log::Capture log;
    EXPECT_FALSE(s.mergeText("{\"a\": 1,\n \"b\" 2}", "custom.json"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("custom.json"), std::string::npos);
    EXPECT_NE(log.lines()[0].find("at byte 15"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("line 2"), std::string::npos) << log.lines()[0];
    EXPECT_EQ(s.number("a", 0), 1);
}

TEST(Settings, AccessorsOfTheWrongKindFallBackWithALogLine) {
    Settings s;
    ASSERT_TRUE(s.mergeText(R"({"t": "yes", "tt": "true", "n": 0, "f": true})", "test"));
    engine::log::Capture log;
    // The text "true" and the number 0 both convert to a flag without a log line.
    EXPECT_TRUE(s.flag("tt", false));
    EXPECT_FALSE(s.flag("n", true));
    EXPECT_EQ(s.text("f"), "true");
    EXPECT_TRUE(log.lines().empty());

    // "yes" is neither a flag nor a number, so each of these two reads returns its fallback and
    // logs one line.
    EXPECT_TRUE(s.flag("t", true));
    EXPECT_EQ(s.number("t", 7), 7);
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(Settings, MissingShippedFileIsLoggedMissingOverrideIsNot) {
    Folders f;
    engine::log::Capture log;
    const Settings s = Settings::load(f.assets.path(), f.folder);
    EXPECT_EQ(s.size(), 0u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find((f.assets / "settings.json").string()), std::string::npos);
}

TEST(Settings, ShippedFileHasEveryKeyTheServicesRead) {
    Folders f;
    engine::log::Capture log;
    // The data folder is empty here, so no override can stand in for a key the shipped file lacks.
    const Settings s = Settings::load(
        (std::filesystem::path(CANNONHOLD_TEST_DATA) / "../../assets").lexically_normal(), f.folder);
    EXPECT_TRUE(log.lines().empty());

    namespace k = setting_keys;
    for (auto key : {k::kAdsAppId, k::kAdsBannerUnitId, k::kAdsInterstitialUnitId, k::kAdsRewardedUnitId,
                     k::kAdsTestDeviceId, k::kStoreHost, k::kStoreDeveloperId}) {
        // Stops the test on a missing key, because the next line dereferences the result.
        ASSERT_NE(s.find(key), nullptr) << key;
        EXPECT_EQ(s.find(key)->kind, Settings::Kind::Text) << key;
        EXPECT_FALSE(s.text(key).empty()) << key;
    }
    for (auto name : {"HighScore", "MostKilled", "BestWaves"})
        EXPECT_FALSE(s.text(k::leaderboard(name)).empty()) << name;
    for (auto name :
         {"DareToStart", "ReachedLevel10", "ReachedLevel20", "ReachedLevel30", "ReachedLevel40",
          "ReachedLevel50", "ReachedLevel80", "ReachedLevel100", "Killed50Zombies", "Killed100Zombies",
          "Killed500Zombies", "Killed1000Zombies", "Killed3000Zombies", "Killed5000Zombies"})
        EXPECT_FALSE(s.text(k::achievement(name)).empty()) << name;
    for (auto key : {k::kAdsBannerFill, k::kAdsInterstitialFill, k::kAdsRewardedFill})
        EXPECT_TRUE(s.flag(key, false)) << key;
    EXPECT_FALSE(s.flag(k::kGameServiceSignInFail, true));
    EXPECT_TRUE(log.lines().empty());
}

// The file's JSON parser reads a real below the double range as 0; the getter must say the same, not "not a
// number" and the fallback.
TEST(Settings, NumbersReadAsTheJsonParserReadsThem) {
    Settings s;
    ASSERT_TRUE(s.mergeText(R"({"tiny":1e-400,"minus":-1e-400,"sub":4.9e-324,"plain":0.25})", "test"));
    engine::log::Capture log;
    // 1e-400 is too small for any double and becomes 0; a 7 would mean the getter gave up.
    // 4.9e-324 is the smallest positive double and must stay above 0.
    EXPECT_EQ(s.number("tiny", 7), 0.0);
    EXPECT_EQ(s.number("minus", 7), 0.0);
    EXPECT_GT(s.number("sub", 7), 0.0);
    EXPECT_EQ(s.number("plain", 7), 0.25);
    EXPECT_TRUE(log.lines().empty());
}
