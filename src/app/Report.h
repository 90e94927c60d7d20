#pragma once
// The autoplay report: what the game reached and what its frames cost. The Runtime wraps each frame step in
// frameStarted()/frameEnded() and prints json() once at the end.
//
// Everything but `wall_seconds` and `frame_ms` depends only on the seed (and a fresh data folder): the same
// seed gives the same report from the same build (`version` and `commit` name the build).
#include "engine/core/Object.h"

#include <array>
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

// Frame costs counted in fixed buckets 1 % wide (1 us to 100 s), so a run of any length keeps the same
// memory. Percentiles are nearest-rank over the buckets: each the upper edge of its bucket (within 1 % of
// the exact value), never above the largest cost seen, which is kept exactly.
class FrameCostHistogram {
public:
    void add(double ms);
    std::uint64_t count() const { return count_; }
    Percentiles percentiles() const;

private:
    static constexpr double kMinMs = 1e-3;
    static constexpr double kGrowth = 1.01;
    static constexpr std::size_t kBuckets = 1853; // kMinMs * kGrowth^1852 > 100 s
    std::array<std::uint64_t, kBuckets> counts_{};
    std::uint64_t count_ = 0;
    double max_ = 0;
};

class Report {
public:
    Report();
    void frameStarted();
    // `playerSeconds`: CPU time the built-in player spent inside this frame, left out of the frame's cost.
    void frameEnded(engine::Engine& engine, double playerSeconds = 0.0);
    void frameEnded(engine::Engine& engine, const Autoplay* player);

    // Frames shown on screen: fewer than frame steps while the game is fast-forwarded.
    void framePresented() { ++presented_; }
    // Game-thread CPU milliseconds per frame.
    Percentiles frameCost() const { return frameMs_.percentiles(); }
    // Means over the frames that drew: triangles submitted, GL draw calls (0 without a window).
    double trianglesPerFrame() const {
        return drawnFrames_ ? double(triangles_) / double(drawnFrames_) : 0.0;
    }
    double drawCallsPerFrame() const {
        return drawnFrames_ ? double(drawCalls_) / double(drawnFrames_) : 0.0;
    }

    // One JSON object: version, commit, seed, result, waves, score, killed, gold, shots, upgrades_bought,
    // frames, presented_frames, sim_seconds, wall_seconds, frame_ms {p50, p95, p99, max}, peak_live_monsters,
    // peak_objects, triangles_per_frame, draw_calls_per_frame, per_wave [{wave, monsters, dscore, generated,
    // hp_start, hp_end, gold_earned, gold_spent, start_seconds}].
    std::string json(const Autoplay& player, std::uint64_t seed, const engine::Engine& engine) const;

private:
    double cpuStart_ = 0;
    double wallStart_ = -1;
    double wallLast_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t presented_ = 0;
    FrameCostHistogram frameMs_;
    int peakMonsters_ = 0;
    std::size_t peakObjects_ = 0;
    std::uint64_t drawnFrames_ = 0, lastRendererFrame_ = 0, triangles_ = 0, drawCalls_ = 0;
    engine::Ref<COM::HALVORIN::QV::GameController> controller_;
    // The last values seen while the game's controller existed.
    int waves_ = 0, score_ = 0, killed_ = 0, gold_ = 0;
};

} // namespace app
