#pragma once
// Local analytics stand-ins: every event is one JSON object per line in <data folder>/analytics.jsonl, with
// "time", "kind" and the event's fields. A log that cannot be written is reported once and then ignored.
#include "engine/services/Analytics.h"
#include "engine/services/EventLog.h"

#include <deque>
#include <filesystem>
#include <string>

namespace engine::services {

inline constexpr const char* kAnalyticsLogName = "analytics.jsonl";

// Lines: {"kind":"initialise"}, {"kind":"design","event":..,"value":..?},
// {"kind":"resource","flow":"sink"|"source","currency":..,"amount":..,"itemType":..,"itemId":..}.
class LocalAnalytics final : public Analytics {
public:
    explicit LocalAnalytics(const std::filesystem::path& dataFolder);

    void initialise() override;
    bool isInitialised() const override { return initialised_; }
    void designEvent(std::string_view eventId, std::optional<float> value = std::nullopt) override;
    void resourceEvent(ResourceFlow flow, std::string_view currency, float amount, std::string_view itemType,
                       std::string_view itemId) override;

    const std::filesystem::path& logPath() const { return log_.path(); }

private:
    bool accept(std::string_view what);
    detail::EventLog log_;
    bool initialised_ = false;
    bool warnedUninitialised_ = false;
};

struct EngagementSettings {
    bool available = true;    // what the readiness check reports
    float readinessDelay = 0; // seconds of update() time; 0 = the next update
};

// Lines: {"kind":"login","service":"engagement"}.
class LocalEngagementAnalytics final : public EngagementAnalytics {
public:
    explicit LocalEngagementAnalytics(const std::filesystem::path& dataFolder,
                                      EngagementSettings settings = {});

    void checkReadiness(std::function<void(bool available)> done) override;
    void sendLoginEvent() override;
    void update(float dt) override;

private:
    struct Pending {
        double due;
        std::function<void(bool)> done;
    };
    detail::EventLog log_;
    EngagementSettings settings_;
    std::deque<Pending> pending_;
    double now_ = 0;
    bool ready_ = false;
    bool warnedNotReady_ = false;
};

} // namespace engine::services
