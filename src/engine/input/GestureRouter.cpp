/*
 * Follows one pointer at a time and reports its gestures through the installed callbacks. inject
 * is the gate: it routes a single event and queues those that handlers raise meanwhile. route
 * filters by phase and tracked pointer, then down starts the tracking state, move may turn it into
 * a drag, and up or cancelTracked clears it before calling any handler.
 */
#include "engine/input/GestureRouter.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace engine::input {

GestureRouter::GestureRouter() : GestureRouter(Settings{}) {}

GestureRouter::GestureRouter(Settings settings) : settings_(settings) {
    pending_.reserve(8);
}

void GestureRouter::inject(const PointerEvent& event) {
    if (routing_) {
        // Called from a handler: keep the callbacks of the current event in one piece.
        pending_.push_back(event);
        return;
    }
    routing_ = true;
    // A destructor does the cleanup so that it also runs when a handler throws; with routing_ left
    // set, later events would be queued and not routed.
    struct Reset {
        GestureRouter& r;
        ~Reset() {
            r.pending_.clear();
            r.routing_ = false;
        }
    } reset{*this};
    route(event);
    // Indexed: handlers may append while we walk.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        // Copied because a handler's inject can reallocate pending_ while this event is still
        // being routed.
        const PointerEvent next = pending_[i];
        route(next);
    }
}

void GestureRouter::cancel() {
    if (!tracking_) return;
    inject(PointerEvent{trackedId_, PointerPhase::Cancel, lastPosition_, trackedTouch_});
}

void GestureRouter::route(const PointerEvent& event) {
    if (!std::isfinite(event.position.x) || !std::isfinite(event.position.y)) return;
    const glm::vec2 position = clamp(event.position);
    switch (event.phase) {
    case PointerPhase::Down:
        if (tracking_) {
            if (!isTracked(event)) return; // a second pointer: ignored
            cancelTracked();               // our release was lost; start again
        }
        down(event, position);
        break;
    case PointerPhase::Move:
        if (isTracked(event)) move(position);
        break;
    case PointerPhase::Up:
        if (isTracked(event)) up(position);
        break;
    case PointerPhase::Cancel:
        if (isTracked(event)) cancelTracked();
        break;
    }
}

bool GestureRouter::isTracked(const PointerEvent& event) const {
    return tracking_ && event.id == trackedId_ && event.touch == trackedTouch_;
}

glm::vec2 GestureRouter::clamp(glm::vec2 p) const {
    if (screenSize_.x > 0.0f) p.x = std::clamp(p.x, 0.0f, screenSize_.x);
    if (screenSize_.y > 0.0f) p.y = std::clamp(p.y, 0.0f, screenSize_.y);
    return p;
}

void GestureRouter::down(const PointerEvent& event, glm::vec2 position) {
    tracking_ = true;
    dragging_ = false;
    trackedId_ = event.id;
    trackedTouch_ = event.touch;
    downPosition_ = position;
    lastPosition_ = position;
    // The hit test comes before onPress, which reports its result. Without a hit test, every touch
    // belongs to the terrain.
    pressedControl_ = hitTest_ ? hitTest_(position) : kNoControl;
    if (onPress_) onPress_(TerrainTouch{position, trackedTouch_, pressedControl_ != kNoControl});
}

void GestureRouter::move(glm::vec2 position) {
    if (pressedControl_ != kNoControl) return; // a control's touch never drags the field
    // With the default threshold of 8, going from (100, 100) to (108, 100) does nothing, while
    // (109, 100) reports Began and Changed, both at that position.
    if (!dragging_) {
        // Handlers cannot change our state mid-event (their injections are queued), so no re-check is needed.
        if (glm::distance(position, downPosition_) <= settings_.dragThreshold) return;
        dragging_ = true;
        lastPosition_ = position;
        drag(DragState::Began, position);
    }
    lastPosition_ = position;
    drag(DragState::Changed, position);
}

void GestureRouter::up(glm::vec2 position) {
    // Saved before the reset because the decisions below need them, while handlers must already
    // see tracking() as false.
    const ControlId pressed = pressedControl_;
    const bool wasDragging = dragging_;
    const bool touch = trackedTouch_;
    tracking_ = false;
    dragging_ = false;
    pressedControl_ = kNoControl;
    if (pressed != kNoControl) {
        // Tested again at the lift position: sliding off a control drops the activation, and
        // sliding back onto it before lifting keeps it.
        const ControlId released = hitTest_ ? hitTest_(position) : kNoControl;
        if (released == pressed && onControl_) onControl_(pressed);
        return;
    }
    if (wasDragging) drag(DragState::Ended, position);
    if (onRelease_) onRelease_(TerrainTouch{position, touch});
}

void GestureRouter::cancelTracked() {
    const bool wasDragging = dragging_;
    tracking_ = false;
    dragging_ = false;
    pressedControl_ = kNoControl;
    // Reports the last drag position, since a Cancel event may carry only a placeholder such as
    // (0, 0).
    if (wasDragging) drag(DragState::Cancelled, lastPosition_);
}

void GestureRouter::drag(DragState state, glm::vec2 position) {
    if (onDrag_) onDrag_(TerrainDrag{state, position, trackedTouch_});
}

} // namespace engine::input
