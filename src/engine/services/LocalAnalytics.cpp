/*
 * Turns analytics calls into records appended to a log in the data folder, and plays the part of a
 * service whose readiness is reported late. Design and resource events pass only after
 * initialise(); a login event passes only once update() has answered a checkReadiness() with
 * available. Both classes build their log path from the same folder argument and file name.
 */
#include "engine/services/LocalAnalytics.h"

#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

namespace engine::services {

LocalAnalytics::LocalAnalytics(const std::filesystem::path& dataFolder)
    : log_(dataFolder / kAnalyticsLogName) {}

void LocalAnalytics::initialise() {
    if (initialised_) return;
    initialised_ = true;
    log_.append({{"kind", "initialise"}});
}

// One flag covers both event kinds, so the warning names the first kind dropped and later drops
// are silent.
bool LocalAnalytics::accept(std::string_view what) {
    if (initialised_) return true;
    if (!warnedUninitialised_) {
        warnedUninitialised_ = true;
        log::warn("analytics: {} event sent before initialise; dropped", what);
    }
    return false;
}

void LocalAnalytics::designEvent(std::string_view eventId, std::optional<float> value) {
    if (!accept("design")) return;
    nlohmann::json record = {{"kind", "design"}, {"event", eventId}};
    if (value) record["value"] = detail::cleanNumber(*value);
    log_.append(std::move(record));
}

void LocalAnalytics::resourceEvent(ResourceFlow flow, std::string_view currency, float amount,
                                   std::string_view itemType, std::string_view itemId) {
    if (!accept("resource")) return;
    log_.append({{"kind", "resource"},
                 {"flow", flow == ResourceFlow::Sink ? "sink" : "source"},
                 {"currency", currency},
                 {"amount", detail::cleanNumber(amount)},
                 {"itemType", itemType},
                 {"itemId", itemId}});
}

LocalEngagementAnalytics::LocalEngagementAnalytics(const std::filesystem::path& dataFolder,
                                                   EngagementSettings settings)
    : log_(dataFolder / kAnalyticsLogName), settings_(settings) {}

void LocalEngagementAnalytics::checkReadiness(std::function<void(bool available)> done) {
    // The delay is the same for each check, so the queue stays ordered by due time and update()
    // need only look at its front. With now_ at 2.0 and a delay of 0.5, the check falls due at
    // 2.5.
    pending_.push_back({now_ + settings_.readinessDelay, std::move(done)});
}

void LocalEngagementAnalytics::sendLoginEvent() {
    if (!ready_) {
        if (!warnedNotReady_) {
            warnedNotReady_ = true;
            log::warn("analytics: login event before the service reported ready; dropped");
        }
        return;
    }
    log_.append({{"kind", "login"}, {"service", "engagement"}});
}

void LocalEngagementAnalytics::update(float dt) {
    now_ += dt;
    // Only checks queued before this update: a completion that asks again is answered next time.
    for (std::size_t n = pending_.size(); n > 0 && !pending_.empty() && pending_.front().due <= now_; --n) {
        auto done = std::move(pending_.front().done);
        pending_.pop_front();
        // Set before the callback runs, so a completion can call sendLoginEvent() at once.
        ready_ = settings_.available;
        if (done) done(settings_.available);
    }
}

} // namespace engine::services
