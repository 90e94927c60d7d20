/*
 * Measures what each frame step costs the calling thread in CPU time, follows how far the game
 * gets, and turns both into one JSON object. A frameStarted() call takes the clock reading that
 * the next frameEnded() subtracts from, so the two must come in pairs on the same thread.
 * frameEnded() also samples the renderer, the object count and the game's controller into running
 * totals, peaks and last seen values. json() then reads those totals, the histogram's percentiles
 * and the built-in player's own figures, and changes nothing.
 */
#include "app/Report.h"

#include "app/Autoplay.h"
#include "app/Version.h"
#include "engine/core/Engine.h"
#include "engine/core/WebCompat.h"
#include "engine/render/Components.h"
#include "game/flow/GameController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace app {

using COM::HALVORIN::QV::GameController;

namespace {

// CPU time of the calling thread only, so sleeping to hold the frame rate adds nothing.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(engine::compat::kThreadCpuClock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Milliseconds to the microsecond, so the report stays readable.
double rounded(double ms) {
    return std::round(ms * 1000.0) / 1000.0;
}

} // namespace

// Takes its samples by value because it sorts them, leaving the caller's order alone.
Percentiles percentilesOf(std::vector<double> samples) {
    Percentiles p;
    if (samples.empty()) return p;
    std::sort(samples.begin(), samples.end());
    const auto rank = [&](double q) {
        const auto n = static_cast<double>(samples.size());
        // Ranks count from 1: of 10 samples p50 is the 5th (index 4), and p95 gives ceil(9.5) =
        // 10, the largest.
        const auto k = static_cast<std::size_t>(std::max(1.0, std::ceil(q * n)));
        return samples[std::min(k, samples.size()) - 1];
    };
    p.p50 = rank(0.50);
    p.p95 = rank(0.95);
    p.p99 = rank(0.99);
    p.max = samples.back();
    return p;
}

void FrameCostHistogram::add(double ms) {
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(ms >= 0.0)) ms = 0.0;
    std::size_t i = 0;
    if (ms > kMinMs) {
        // Bucket i ends at kMinMs * kGrowth^i: 0.00105 ms gives ceil(4.9) = 5, whose upper edge is
        // about 0.001051 ms. Costs up to kMinMs stay in bucket 0.
        const double steps = std::ceil(std::log(ms / kMinMs) / std::log(kGrowth));
        // Compared as a double before the cast, since converting a value too large for size_t is
        // undefined; anything beyond the range lands in the last bucket.
        i = steps >= static_cast<double>(kBuckets - 1) ? kBuckets - 1 : static_cast<std::size_t>(steps);
    }
    ++counts_[i];
    ++count_;
    max_ = std::max(max_, ms);
}

Percentiles FrameCostHistogram::percentiles() const {
    Percentiles p;
    if (count_ == 0) return p;
    const auto rank = [&](double q) {
        const auto k = static_cast<std::uint64_t>(std::max(1.0, std::ceil(q * static_cast<double>(count_))));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < kBuckets; ++i) {
            seen += counts_[i];
            // The cap matters when the rank falls in the largest cost's bucket: a lone 0.00105 ms
            // sample reports 0.00105, not the edge above it.
            if (seen >= k) return std::min(kMinMs * std::pow(kGrowth, static_cast<double>(i)), max_);
        }
        return max_;
    };
    p.p50 = rank(0.50);
    p.p95 = rank(0.95);
    p.p99 = rank(0.99);
    p.max = max_;
    return p;
}

Report::Report() = default;

void Report::frameStarted() {
    // Negative means no frame has started yet, so only the first call sets the run's start.
    if (wallStart_ < 0) wallStart_ = wallSeconds();
    cpuStart_ = threadCpuSeconds();
}

void Report::frameEnded(engine::Engine& engine, const Autoplay* player) {
    frameEnded(engine, player ? player->lastStepSeconds() : 0.0);
}

void Report::frameEnded(engine::Engine& engine, double playerSeconds) {
    // Clamped at 0 in case the player's separately measured time exceeds the difference.
    const double cost = std::max(0.0, threadCpuSeconds() - cpuStart_ - playerSeconds);
    wallLast_ = wallSeconds();
    ++frames_;
    frameMs_.add(cost * 1000.0);
    peakObjects_ = std::max(peakObjects_, engine.objectCount());
    if (auto* rs = engine.service<engine::render::RenderSystem>()) {
        const engine::render::FrameStats& s = rs->renderer().stats();
        // An unchanged counter means nothing new was drawn, as in the skipped steps of
        // fast-forward; adding the figures again would count one drawing twice.
        if (s.frames != lastRendererFrame_) {
            lastRendererFrame_ = s.frames;
            ++drawnFrames_;
            triangles_ += s.triangles;
            drawCalls_ += s.drawCalls;
        }
    }
    if (!controller_)
        if (engine::GameObject* o = engine.find("GameController"))
            controller_ = o->getComponent<GameController>();
    // Without a controller the previous values stay, so the report still has them after the game's
    // scene is gone.
    if (GameController* c = controller_.get()) {
        int live = 0;
        // Empty entries in the list are not counted as live.
        for (const auto& m : c->_allMonsters)
            live += m ? 1 : 0;
        peakMonsters_ = std::max(peakMonsters_, live);
        waves_ = GameController::waves;
        score_ = GameController::_score;
        killed_ = c->_killed;
        gold_ = c->_initialGold;
    }
}

std::string Report::json(const Autoplay& player, std::uint64_t seed, const engine::Engine& engine) const {
    const Percentiles p = frameMs_.percentiles();
    nlohmann::ordered_json j;
    j["version"] = std::string(projectVersion());
    j["commit"] = std::string(sourceCommit());
    j["seed"] = seed;
    j["result"] = player.result().empty() ? std::string("unfinished") : player.result();
    j["waves"] = waves_;
    j["score"] = score_;
    j["killed"] = killed_;
    j["gold"] = gold_;
    j["shots"] = player.shots();
    j["upgrades_bought"] = player.upgradesBought();
    j["last_upgrade_seconds"] = std::round(player.lastUpgradeSeconds() * 10.0) / 10.0;
    j["frames"] = frames_;
    j["presented_frames"] = presented_;
    j["sim_seconds"] = std::round(engine.time().unscaledTime * 1000.0) / 1000.0;
    j["game_seconds"] = std::round(engine.time().time * 1000.0) / 1000.0;
    // Runs from the first frameStarted() to the last frameEnded(), and is 0 if no frame ran.
    j["wall_seconds"] = std::round((wallStart_ < 0 ? 0.0 : wallLast_ - wallStart_) * 1000.0) / 1000.0;
    j["frame_ms"] = {
        {"p50", rounded(p.p50)}, {"p95", rounded(p.p95)}, {"p99", rounded(p.p99)}, {"max", rounded(p.max)}};
    j["peak_live_monsters"] = peakMonsters_;
    j["peak_objects"] = peakObjects_;
    j["triangles_per_frame"] = std::llround(trianglesPerFrame());
    j["draw_calls_per_frame"] = std::llround(drawCallsPerFrame());
    // One entry per wave begun: what it held and what it cost the base and the purse.
    nlohmann::ordered_json perWave = nlohmann::ordered_json::array();
    for (const WaveFigures& f : player.waveFigures())
        perWave.push_back({{"wave", f.wave},
                           {"monsters", f.monsters},
                           {"dscore", f.dscore},
                           {"generated", f.generated},
                           {"hp_start", std::round(f.hpStart * 100.f) / 100.f},
                           {"hp_end", std::round(f.hpEnd * 100.f) / 100.f},
                           {"gold_earned", f.goldEarned},
                           {"gold_spent", f.goldSpent},
                           {"start_seconds", std::round(f.startSeconds * 10.0) / 10.0}});
    j["per_wave"] = std::move(perWave);
    // Without an indent argument dump() puts everything on one line.
    return j.dump();
}

} // namespace app
