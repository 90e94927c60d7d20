// The control-script reader: every command's accepted form, every malformed line refused with its line
// number, and the timing of the lines a run asks for.
#include "app/ControlScript.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

using app::ControlScript;
using Command = ControlScript::Command;

// Each row is a one-line script, parsed alone and compared field by field with the line it must
// yield. A tap's target, a key, a signal or a path lands in text, a pointer command's two numbers
// land in point, and whatever a command does not use keeps its default.
TEST(ControlScript, EveryCommandInItsAcceptedForms) {
    struct Case {
        const char* text;
        double at;
        Command command;
        // The defaults let a row leave out what its command does not take, and they also check
        // that the parser left those fields empty or zero.
        std::string arg = {};
        glm::vec2 point{0.f};
    };
    const Case cases[] = {
        {"at 1.5 tap NewGame", 1.5, Command::Tap, "NewGame"},
        {"at 0 press 10 20", 0.0, Command::Press, {}, {10.f, 20.f}},
        {"at 2 drag -5 7.5", 2.0, Command::Drag, {}, {-5.f, 7.5f}},
        {"at 3 release 1e2 0", 3.0, Command::Release, {}, {100.f, 0.f}},
        {"at 4 key Escape", 4.0, Command::Key, "Escape"},
        {"at 4 key F11", 4.0, Command::Key, "F11"},
        {"at 5 screenshot out/shot.png", 5.0, Command::Screenshot, "out/shot.png"},
        {"at 6 quit", 6.0, Command::Quit},
        {"at 6 close", 6.0, Command::Close},
        {"at 6 background", 6.0, Command::Background},
        {"at 6 foreground", 6.0, Command::Foreground},
        {"at 6 signal TERM", 6.0, Command::Signal, "TERM"},
        {"at 6 signal INT", 6.0, Command::Signal, "INT"},
        {"at 7 dump out/state.json", 7.0, Command::Dump, "out/state.json"},
        {"at 7 quit\r", 7.0, Command::Quit},                      // a file written on Windows
        {"\t at  8   tap   Pause  ", 8.0, Command::Tap, "Pause"}, // any run of blanks separates words
        {"at 1e-3 quit", 0.001, Command::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto script = ControlScript::parse(c.text, "t");
        ASSERT_TRUE(script) << script.error();
        ASSERT_EQ(script.value().lines().size(), 1u);
        const ControlScript::Line& line = script.value().lines()[0];
        // Exact equality of doubles is meant: 1e-3 in the script and 0.001 in the table must round
        // to the same value.
        EXPECT_EQ(line.at, c.at);
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.text, c.arg);
        EXPECT_EQ(line.point, c.point);
        EXPECT_EQ(line.lineNumber, 1);
    }
}

// The reason depends on how far the line gets. A time that is signed, hexadecimal, not finite or
// written with a comma fails the first check, as does a line with no command at all. After a good
// time, a wrong word or argument count gives the second reason, while key and signal have their
// own reasons for a name outside their set.
TEST(ControlScript, AMalformedLineStopsTheLoadAndIsNamedWithItsNumber) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"at -1 quit", "expected 'at SECONDS COMMAND'"},
        {"at nan quit", "expected 'at SECONDS COMMAND'"},
        {"at inf quit", "expected 'at SECONDS COMMAND'"},
        {"at 1e400 quit", "expected 'at SECONDS COMMAND'"},
        {"at 0x10 quit", "expected 'at SECONDS COMMAND'"},
        {"at 1,5 quit", "expected 'at SECONDS COMMAND'"},
        {"at +1 quit", "expected 'at SECONDS COMMAND'"},
        {"AT 1 quit", "expected 'at SECONDS COMMAND'"},
        {"tap NewGame", "expected 'at SECONDS COMMAND'"},
        {"at 1", "expected 'at SECONDS COMMAND'"},
        {"at 1 tap", "unknown command or wrong arguments"},
        {"at 1 tap A B", "unknown command or wrong arguments"},
        {"at 1 press 10", "unknown command or wrong arguments"},
        {"at 1 press 10 y", "unknown command or wrong arguments"},
        {"at 1 drag 10 20 30", "unknown command or wrong arguments"},
        {"at 1 release 1e300 0", "unknown command or wrong arguments"}, // no float holds it
        {"at 1 release 0 nan", "unknown command or wrong arguments"},
        {"at 1 quit now", "unknown command or wrong arguments"},
        {"at 1 jump", "unknown command or wrong arguments"},
        {"at 1 screenshot", "unknown command or wrong arguments"},
        {"at 1 key Enter", "unknown key (Escape or F11)"},
        {"at 1 signal HUP", "unknown signal (TERM or INT)"},
        {"at 1 close now", "unknown command or wrong arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Two good lines, a comment and a blank line first: the number counts every line of the file.
        const std::string text =
            std::string("at 0 tap NewGame\n# aim\n\nat 1 quit\n") + c.text + "\nat 9 quit\n";
        const auto script = ControlScript::parse(text, "run.script");
        ASSERT_FALSE(script);
        // The whole message is compared, so the script name, line number, reason and quoted line
        // are all fixed in wording and order.
        EXPECT_EQ(script.error(), std::string("run.script:5: ") + c.why + ": '" + c.text + "'");
    }
}

TEST(ControlScript, CommentsAndBlankLinesAreSkipped) {
    const auto script = ControlScript::parse("# a comment\n\n   \n  #indented\nat 2 quit\n#at 1 quit", "t");
    ASSERT_TRUE(script) << script.error();
    ASSERT_EQ(script.value().lines().size(), 1u);
    EXPECT_EQ(script.value().lines()[0].lineNumber, 5);
    EXPECT_TRUE(ControlScript::parse("", "t")) << "an empty script is a script";
}

TEST(ControlScript, LinesComeDueOnceInTimeOrderWithTiesInFileOrder) {
    // The file order differs from the time order, and B and C share time 2 to show how a tie is
    // settled.
    auto parsed = ControlScript::parse("at 2 tap B\nat 1 tap A\nat 2 tap C\nat 0.5 tap Z\n", "t");
    ASSERT_TRUE(parsed) << parsed.error();
    ControlScript script = std::move(parsed).value();
    // One call to due gives at most one line, or null when none is due, so a caller must repeat
    // the call to get all the lines that are due. The text is copied into an optional so that null
    // can be compared too.
    auto next = [&](double now) -> std::optional<std::string> {
        const ControlScript::Line* line = script.due(now);
        return line ? std::optional<std::string>(line->text) : std::nullopt;
    };
    EXPECT_EQ(next(0.4), std::nullopt);
    // A line is due at its exact time, not only after it.
    EXPECT_EQ(next(0.5), "Z");
    EXPECT_EQ(next(0.5), std::nullopt) << "each line once";
    EXPECT_EQ(next(1.999), "A");
    EXPECT_EQ(next(1.999), std::nullopt);
    // Z and A have been handed out, but B and C still wait, so having nothing due is not the same
    // as being finished.
    EXPECT_FALSE(script.finished());
    // Both remaining lines are long overdue at 10. They come one per call, B first because it
    // stands earlier in the file, and none is dropped for being late.
    EXPECT_EQ(next(10.0), "B");
    EXPECT_EQ(next(10.0), "C");
    EXPECT_EQ(next(10.0), std::nullopt);
    EXPECT_TRUE(script.finished());
}

TEST(ControlScript, AMissingFileIsAnErrorThatNamesIt) {
    const auto script = ControlScript::load("/nonexistent/cannonhold/run.script");
    ASSERT_FALSE(script);
    EXPECT_NE(script.error().find("/nonexistent/cannonhold/run.script"), std::string::npos) << script.error();
}

} // namespace

// A script saved as "UTF-8 with BOM" reads as the same script.
TEST(ControlScript, AByteOrderMarkAtTheStartIsSkipped) {
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows: the a of "at" would otherwise become part of \xBF.
    auto parsed = app::ControlScript::parse("\xEF\xBB\xBF"
                                            "at 1 tap NewGame\nat 2 quit\n",
                                            "bom.script");
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed.value().lines().size(), 2u);
    EXPECT_FALSE(app::ControlScript::parse("at 1 tap NewGame\n\xEF\xBB\xBF"
                                           "at 2 quit\n",
                                           "mid.script"))
        << "only at the very start";
}
