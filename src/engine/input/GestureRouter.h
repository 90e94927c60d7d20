#pragma once
// Turns pointer events into terrain gestures (press, release, drag) and interface control activations.
//
// Order of callbacks for the pointer that drives the router:
//   Down   hitTest(position) is remembered as the pressed control. On the terrain: onPress. On a control:
//          onPress with `control` set, so the terrain's handlers can see that a touch began (and keep their
//          interface-action bookkeeping) but know it is not theirs to aim with.
//   Move   a terrain touch: nothing until the pointer is farther than dragThreshold from where it went
//          down; that move gives onDrag(Began) then onDrag(Changed), and every later move onDrag(Changed).
//          A control touch: nothing, however far it moves.
//   Up     a terrain touch: onDrag(Ended) if a drag is under way, then onRelease (also over a control: the
//          touch began on the field and stays the field's). A control touch: onControl(id) when it lifts over
//          the control it went down on, otherwise nothing.
//   Cancel a terrain touch: onDrag(Cancelled) if a drag is under way. Never a release nor a control.
//
// Why a control touch is the control's alone. A tap on a button must never start, move or end an aim: were
// its release delivered to the terrain it would fire, and were only its press delivered, the aim it started
// would wait for the next release. The press still reaches the terrain (marked) because control handlers
// raise an "interface action" flag that the next touch lowers: a control that leaves it raised (Pause) is
// followed by one whose press lowers it before the control acts (Quit).
//
// Multi-touch: the first pointer to go down drives the router until it lifts or is cancelled; other pointers
// are ignored for their whole life, even if they are still down when the first one lifts. Moves, releases and
// cancels of a pointer that is not driving are ignored. A second Down from the driving pointer (its release
// was lost) cancels the old touch and starts a new one.
//
// Positions are clamped into the screen rectangle set by setScreenSize (when set), so a drag that leaves the
// window stays on its edge and its release still arrives; events with a non-finite position are dropped.
//
// Handlers run on the caller's thread. A handler may call inject(); the event is queued and routed after the
// current one. Do not replace handlers from inside a handler.
#include "engine/input/Pointer.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <vector>

namespace engine::input {

// Interface control as the UI layer names it; kNoControl means "no control here".
using ControlId = std::uint64_t;
inline constexpr ControlId kNoControl = 0;

enum class DragState : std::uint8_t { Began, Changed, Ended, Cancelled };

struct TerrainTouch {
    glm::vec2 position{0.0f, 0.0f}; // pixels, bottom-left origin, y up
    bool touch = false;
    bool control = false; // the press of a touch that went down on a control (never aims)
};

struct TerrainDrag {
    DragState state = DragState::Began;
    glm::vec2 position{0.0f, 0.0f};
    bool touch = false;
};

class GestureRouter {
public:
    struct Settings {
        // Pixels a pointer must move away from where it went down before the drag counts.
        float dragThreshold = 8.0f;
    };

    using HitTest = std::function<ControlId(glm::vec2)>;
    using TouchHandler = std::function<void(const TerrainTouch&)>;
    using DragHandler = std::function<void(const TerrainDrag&)>;
    using ControlHandler = std::function<void(ControlId)>;

    GestureRouter();
    explicit GestureRouter(Settings settings);

    void setHitTest(HitTest hitTest) { hitTest_ = std::move(hitTest); }
    void setPressHandler(TouchHandler handler) { onPress_ = std::move(handler); }
    void setReleaseHandler(TouchHandler handler) { onRelease_ = std::move(handler); }
    void setDragHandler(DragHandler handler) { onDrag_ = std::move(handler); }
    void setControlHandler(ControlHandler handler) { onControl_ = std::move(handler); }

    // Screen size in pixels; positions are clamped to [0, width] x [0, height]. Zero or negative: no
    // clamping.
    void setScreenSize(glm::vec2 size) { screenSize_ = size; }
    glm::vec2 screenSize() const { return screenSize_; }

    // The one entry point for pointer events, from SDL and from scripted input alike.
    void inject(const PointerEvent& event);

    // Cancels the driving pointer, if any (as a Cancel event of that pointer would).
    void cancel();

    // A pointer is down and driving the router.
    bool tracking() const { return tracking_; }
    bool dragging() const { return tracking_ && dragging_; }

private:
    void route(const PointerEvent& event);
    void down(const PointerEvent& event, glm::vec2 position);
    void move(glm::vec2 position);
    void up(glm::vec2 position);
    void cancelTracked();
    bool isTracked(const PointerEvent& event) const;
    glm::vec2 clamp(glm::vec2 position) const;
    void drag(DragState state, glm::vec2 position);

    Settings settings_;
    glm::vec2 screenSize_{0.0f, 0.0f};

    HitTest hitTest_;
    TouchHandler onPress_;
    TouchHandler onRelease_;
    DragHandler onDrag_;
    ControlHandler onControl_;

    bool tracking_ = false;
    bool dragging_ = false;
    std::int64_t trackedId_ = 0;
    bool trackedTouch_ = false;
    glm::vec2 downPosition_{0.0f, 0.0f};
    glm::vec2 lastPosition_{0.0f, 0.0f};
    ControlId pressedControl_ = kNoControl;

    bool routing_ = false;
    std::vector<PointerEvent> pending_;
};

} // namespace engine::input
