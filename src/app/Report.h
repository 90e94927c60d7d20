#pragma once
// The autoplay report: what the game reached and what its frames cost. The Runtime wraps each frame step in
// frameStarted()/frameEnded() and prints json() once at the end.
//
// Everything but `wall_seconds` and `frame_ms` depends only on the seed (and a fresh data folder): the same
// seed gives the same report.
#include "engine/core/Object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Engine;
}
namespace COM::HALVORIN::QV {
class GameController;
}

namespace app {

class Autoplay;

struct Percentiles {
    double p50 = 0, p95 = 0, p99 = 0, max = 0;
};
// Nearest-rank percentiles; all zero for no samples.
Percentiles percentilesOf(std::vector<double> samples);

class Report {
public:
    Report();
    void frameStarted();
    // `playerSeconds`: CPU time the built-in player spent inside this frame, left out of the frame's cost.
    void frameEnded(engine::Engine& engine, double playerSeconds = 0.0);
    void frameEnded(engine::Engine& engine, const Autoplay* player);

    std::uint64_t frames() const { return frames_; }
    const std::vector<double>& frameMilliseconds() const { return frameMs_; }
    int peakLiveMonsters() const { return peakMonsters_; }
    std::size_t peakObjects() const { return peakObjects_; }

    // One JSON object: seed, result, waves, score, killed, gold, shots, upgrades_bought, frames, sim_seconds,
    // wall_seconds, frame_ms {p50, p95, p99, max}, peak_live_monsters, peak_objects,
    // per_wave [{wave, monsters, dscore, generated, hp_start, hp_end, gold_earned, gold_spent, start_seconds}].
    std::string json(const Autoplay& player, std::uint64_t seed, const engine::Engine& engine) const;

private:
    double cpuStart_ = 0;
    double wallStart_ = -1;
    double wallLast_ = 0;
    std::uint64_t frames_ = 0;
    std::vector<double> frameMs_;
    int peakMonsters_ = 0;
    std::size_t peakObjects_ = 0;
    engine::Ref<COM::HALVORIN::QV::GameController> controller_;
    // The last values seen while the game's controller existed.
    int waves_ = 0, score_ = 0, killed_ = 0, gold_ = 0;
};

} // namespace app
