// Not a benchmark: a long game for memory soaks. The built-in player plays headless with the base kept
// standing (its hit points are set very high every frame), so the game reaches late waves; every SAMPLE
// simulated seconds one line: simulated time, wave, live monsters, scene objects, parked copies, resident
// memory. Usage: long_game [MAX_WAVES (default 200)] [SAMPLE_SECONDS (default 30)] [SEED (default 1)]
#include "app/Autoplay.h"
#include "support/GameHarness.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {
double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
} // namespace

int main(int argc, char** argv) {
    namespace QV = COM::HALVORIN::QV;
    const int maxWaves = argc > 1 ? std::atoi(argv[1]) : 200;
    const double sample = argc > 2 ? std::atof(argv[2]) : 30.0;
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    harness::GameHarness h(seed);
    app::AutoplaySettings settings;
    settings.seed = seed;
    app::Autoplay player(h.engine, h.input, h.ui, settings);
    h.onInput = [&] {
        if (QV::GameController::_gameState == QV::GAME_STATES::STARTED) {
            QV::GameController& c = h.game();
            c._maxHP = c._initialHP = 1e6f;
        }
        player.step();
    };
    std::printf("sim_s wave live objects parked rss_mb\n");
    double next = 0.0;
    while (QV::GameController::waves < maxWaves) {
        h.run(1);
        const double now = h.engine.time().unscaledTime;
        if (now >= next) {
            next += sample;
            std::printf("%.0f %d %zu %zu %zu %.1f\n", now, QV::GameController::waves,
                        h.game()._allMonsters.size(), h.engine.objectCount(), h.engine.parkedCount(),
                        residentMb());
            std::fflush(stdout);
        }
        if (now > 36000.0 || QV::GameController::_gameState == QV::GAME_STATES::GAME_OVER) break;
    }
    return 0;
}
