/*
 * Reads the command line into Options and decides whether the program goes on. An empty result
 * means run; a number is the exit code to leave with, 0 after help or version and 2 for a bad
 * command line. Single values are checked while parsing where a validator is attached, and the
 * remaining checks follow once everything has been read.
 */
#include "app/Options.h"
#include "app/Version.h"

#include "app/StateDump.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace app {

namespace {

// A plain decimal 0..2^64-1: no sign, nothing past the number, no saturation of a larger one.
constexpr float kMinFixedDt = 1e-4f;

// Sees the text before it is converted. from_chars takes no sign for an unsigned type, reports
// 18446744073709551616 as out of range, and stops at the 'x' of "12x", which leaves `at` short of
// the end. An empty return string means the value is accepted.
const CLI::Validator kWholeNumber(
    [](std::string& text) -> std::string {
        std::uint64_t v = 0;
        const char* end = text.data() + text.size();
        const auto [at, ec] = std::from_chars(text.data(), end, v);
        if (text.empty() || ec != std::errc() || at != end)
            return "'" + text + "' is not a whole number from 0 to 18446744073709551615";
        return {};
    },
    "UINT64");

} // namespace

// Each add_ call binds a field of `o` by reference, so parsing writes straight into it and an
// option that is not given leaves its field as the caller set it. After a non-empty result `o` may
// be partly filled.
std::optional<int> parseOptions(int argc, char** argv, Options& o) {
    CLI::App cli{"cannonhold: hold the base, aim the cannon, survive the waves"};
    cli.set_version_flag("--version", versionLine(), "print the version and exit");
    cli.add_flag("--headless", o.headless, "run without a window, renderer or audio device");
    cli.add_flag("--autoplay", o.autoplay, "let the built-in player play");
    cli.add_option("--frames", o.frames, "stop after this many frames")->check(kWholeNumber);
    cli.add_option("--seconds", o.seconds, "stop after this many simulated seconds");
    cli.add_option("--fixed-dt", o.fixedDt, "use this fixed frame time in seconds");
    cli.add_option("--seed", o.seed, "seed of the random source")->check(kWholeNumber);
    cli.add_option("--max-waves", o.maxWaves, "autoplay: stop once this wave has been reached");
    cli.add_option("--autoplay-skill", o.autoplaySkill,
                   "autoplay as a less skilled player: 0 (newcomer) to 1 (exact, the default)")
        ->check(CLI::Range(0.0, 1.0));
    cli.add_option("--data-dir", o.dataDir, "folder for records, the save file and service logs");
    cli.add_option("--asset-dir", o.assetDir, "folder of the resource texts, settings and font");
    cli.add_option("--script", o.script, "run a control script (lines: at SECONDS COMMAND [ARGS])");
    cli.add_option("--dump-state", o.dumpState, "write the game state as JSON to this file at exit");
    cli.add_option("--screenshot", o.screenshot, "save a PNG of the last frame to this file and exit");
    cli.add_option("--width", o.width, "window width")->check(CLI::Range(160, 8192));
    cli.add_option("--height", o.height, "window height")->check(CLI::Range(120, 8192));
    cli.add_flag("--fullscreen", o.fullscreen, "start in full screen");
    cli.add_flag("--fast-forward", o.fastForward, "play at double speed whenever the game allows it");
    cli.add_option("--replay", o.replay,
                   "play a replay back (headless: prints its report; in a window: Space pauses, 1 and 2 set "
                   "the speed)");
    cli.add_option("--date", o.date, "play the daily challenge of this day (YYYY-MM-DD) instead of today's")
        ->check(CLI::Validator(
            [](std::string& s) -> std::string {
                // The length test comes first so that s[4] and s[7] exist. Only the shape is
                // tested: "2024-1-05" has nine characters and is refused.
                const bool ok = s.size() == 10 && s[4] == '-' && s[7] == '-' &&
                                std::all_of(s.begin(), s.end(),
                                            [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
                return ok ? std::string() : "'" + s + "' is not a date YYYY-MM-DD";
            },
            "YYYY-MM-DD"));
    cli.add_option("--bug-report", o.bugReport,
                   "write the last game's replay, the log, the settings and the version into this folder");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help is a success; every other bad command line ends with the one code scripts check for.
        const int code = cli.exit(e);
        // cli.exit has already printed the help, the version or the error by now.
        return code == 0 ? 0 : 2;
    }
    // Asked before the run, since the dump is written at exit and a bad target would otherwise
    // show only then. The answer for an empty path is ignored: no dump was requested.
    if (const std::string problem = stateDumpTargetProblem(o.dumpState);
        !o.dumpState.empty() && !problem.empty()) {
        std::fprintf(stderr, "--dump-state: %s\n", problem.c_str());
        return 2;
    }
    // Zero is allowed. Infinity would pass the `>= 0.0` test alone, so isfinite has to refuse it.
    if (o.seconds && !(std::isfinite(*o.seconds) && *o.seconds >= 0.0)) {
        std::fprintf(stderr, "--seconds must be a finite number of seconds, 0 or more\n");
        return 2;
    }
    // Asking for a skill is enough to start the built-in player. This waits until after parsing,
    // so the order of the options does not matter.
    if (o.autoplaySkill) o.autoplay = true;
    // Below a tenth of a millisecond the simulated clock hardly moves: a run bounded by seconds or waves
    // would never end.
    if (o.fixedDt && !(*o.fixedDt >= kMinFixedDt && *o.fixedDt <= 1.f)) {
        // The range test above is written as "not inside" because NaN fails both comparisons and
        // so ends here too; "below or above" would let it through.
        std::fprintf(stderr, "--fixed-dt must be from 0.0001 to 1 seconds\n");
        return 2;
    }
    // Looked at only when the option was given. Waves count from 1 here, so 0 is refused along
    // with negative numbers.
    if (o.maxWaves && *o.maxWaves <= 0) {
        std::fprintf(stderr, "--max-waves must be a wave number, 1 or more\n");
        return 2;
    }
    return std::nullopt;
}

} // namespace app
