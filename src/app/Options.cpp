#include "app/Options.h"

#include <CLI/CLI.hpp>

namespace app {

std::optional<int> parseOptions(int argc, char** argv, Options& o) {
    CLI::App cli{"cannonhold: hold the base, aim the cannon, survive the waves"};
    cli.add_flag("--headless", o.headless, "run without a window, renderer or audio device");
    cli.add_flag("--autoplay", o.autoplay, "let the built-in player play");
    cli.add_option("--frames", o.frames, "stop after this many frames");
    cli.add_option("--seconds", o.seconds, "stop after this many simulated seconds");
    cli.add_option("--fixed-dt", o.fixedDt, "use this fixed frame time in seconds");
    cli.add_option("--seed", o.seed, "seed of the random source");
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
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (o.autoplaySkill) o.autoplay = true;
    if (o.fixedDt && !(*o.fixedDt > 0.f && *o.fixedDt <= 1.f)) {
        std::fprintf(stderr, "--fixed-dt must be in (0, 1]\n");
        return 2;
    }
    return std::nullopt;
}

} // namespace app
