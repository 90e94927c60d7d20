#pragma once
// Analytics seen by the game: a design/resource event service and a second service with an asynchronous
// readiness check and a standard login event. The local stand-ins (LocalAnalytics.h) write JSON lines to the
// data folder; a real provider implements the same interfaces.
#include <functional>
#include <optional>
#include <string_view>

namespace engine::services {

enum class ResourceFlow { Source, Sink };

class Analytics {
public:
    virtual ~Analytics() = default;
    // Once per process; a second call is a no-op. Events sent before it are dropped.
    virtual void initialise() = 0;
    virtual bool isInitialised() const = 0;
    // eventId is colon-separated ("ReachedLevel:10", "Tutorial:Step2:Completed").
    virtual void designEvent(std::string_view eventId, std::optional<float> value = std::nullopt) = 0;
    // flow Sink = currency spent, Source = currency earned.
    virtual void resourceEvent(ResourceFlow flow, std::string_view currency, float amount,
                               std::string_view itemType, std::string_view itemId) = 0;
};

class EngagementAnalytics {
public:
    virtual ~EngagementAnalytics() = default;
    // The completion runs from a later update(), never inside this call, with whether the service is usable.
    // It is dropped if this object is destroyed first.
    virtual void checkReadiness(std::function<void(bool available)> done) = 0;
    // The standard login event; dropped unless a readiness check has reported the service available.
    virtual void sendLoginEvent() = 0;
    // Delivers due completions; call once per frame on the main thread with unscaled frame time.
    virtual void update(float dt) = 0;
};

} // namespace engine::services
