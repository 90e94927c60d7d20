// The command line: values that would run for ever or be taken as something else are errors (exit 2).
#include "app/Options.h"
#include "app/Version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives back what parseOptions returns: no value when the program should go on, otherwise its exit
// code. The arguments come by value because argv needs writable strings that live through the
// call.
std::optional<int> parse(std::vector<std::string> args, app::Options& o) {
    // Goes in before any pointer is taken: an insert moves the strings, which would leave the
    // pointers gathered below dangling.
    args.insert(args.begin(), "cannonhold");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return app::parseOptions(static_cast<int>(argv.size()), argv.data(), o);
}

} // namespace

TEST(Options, ValuesThatCannotMeanWhatTheySayAreRefused) {
    // 18446744073709551616 is 2^64, one more than 64 bits hold, and 2147483648 is one more than an
    // int holds. -2147483648 does fit an int, so it takes a range check to refuse it.
    const std::vector<std::vector<std::string>> refused = {
        {"--seconds", "nan"},
        {"--seconds", "inf"},
        {"--seconds", "-1"},
        {"--frames", "-1"},
        {"--frames", "1.5"},
        {"--frames", "18446744073709551616"},
        {"--seed", "-1"},
        {"--seed", "18446744073709551616"},
        {"--seed", "12x"},
        {"--fixed-dt", "nan"},
        {"--fixed-dt", "0"},
        {"--width", "10"},
        {"--fixed-dt", "1e-30"},
        {"--fixed-dt", "1e30"},
        {"--fixed-dt", "-inf"},
        {"--max-waves", "0"},
        {"--max-waves", "-1"},
        {"--max-waves", "-2147483648"},
        {"--max-waves", "2147483648"},
        {"--no-such-option"},
    };
    for (const auto& args : refused) {
        app::Options o;
        EXPECT_EQ(parse(args, o), 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
}

TEST(Options, ValidValuesAreTakenAsWritten) {
    app::Options o;
    // The seed is 2^64 - 1, the largest that fits; a detour through a double or a signed type
    // would change it. Zero frames is a value like any other, not an error.
    EXPECT_EQ(parse({"--seed", "18446744073709551615", "--frames", "0", "--seconds", "2.5", "--headless"}, o),
              std::nullopt);
    EXPECT_EQ(o.seed, 18446744073709551615ull);
    EXPECT_EQ(o.frames, 0u);
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_TRUE(o.headless);
    app::Options edges;
    EXPECT_EQ(parse({"--fixed-dt", "0.0001", "--max-waves", "1"}, edges), std::nullopt);
    EXPECT_EQ(edges.maxWaves, 1);
    app::Options help;
    EXPECT_EQ(parse({"--help"}, help), 0);
}

TEST(Options, VersionPrintsTheVersionAndSucceeds) {
    // rfind from position 0 can match only at the very start, so 0 means the line begins with this
    // text.
    EXPECT_EQ(app::versionLine().rfind("cannonhold " + std::string(app::projectVersion()), 0), 0u)
        << app::versionLine();
    app::Options o;
    ::testing::internal::CaptureStdout();
    const std::optional<int> code = parse({"--version"}, o);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), app::versionLine() + "\n");
    EXPECT_EQ(code, 0);
}
