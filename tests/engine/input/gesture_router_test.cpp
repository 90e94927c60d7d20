/*
 * Feeds scripted finger and mouse events to a gesture router and compares the whole ordered list
 * of callbacks that comes back. Trace joins a router to recording handlers over an 800 by 600
 * screen with two control areas. One pointer drives at a time: its Down gives a press, a move
 * beyond the threshold starts a drag if the touch began on the terrain, and its Up closes the drag
 * and then reports a release or a control. A cancel closes the drag without a release. Because the
 * router keeps this state between events, the order of the injected events is part of each test.
 */
#include "engine/input/GestureRouter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace engine::input;

namespace {

constexpr ControlId kButton = 7;
constexpr ControlId kOtherButton = 8;

// Records every callback as one short word, with its position, so order and arguments are checked together.
struct Trace {
    GestureRouter router;
    std::vector<std::string> calls;

    // The handlers capture this, so a Trace has to stay where it was built: the handlers in a copy
    // would still record into the original.
    explicit Trace(GestureRouter::Settings settings = {}) : router(settings) {
        router.setScreenSize({800.0f, 600.0f});
        // A button at the bottom-left corner, another to its right.
        router.setHitTest([](glm::vec2 p) -> ControlId {
            // Heights count upwards from the bottom edge. Points up to and including y = 100 can
            // hit a button: x below 100 gives 7, x from 100 to below 200 gives 8, and the rest is
            // terrain.
            if (p.y > 100.0f) return kNoControl;
            if (p.x < 100.0f) return kButton;
            if (p.x < 200.0f) return kOtherButton;
            return kNoControl;
        });
        router.setPressHandler([this](const TerrainTouch& t) {
            // The press handler runs for controls as well as terrain, and the " c" suffix tells
            // the two apart in the expected lists.
            calls.push_back("press" + at(t.position, t.touch) + (t.control ? " c" : ""));
        });
        router.setReleaseHandler(
            [this](const TerrainTouch& t) { calls.push_back("release" + at(t.position, t.touch)); });
        router.setDragHandler([this](const TerrainDrag& d) {
            // Indexed by the numeric value of the drag state, so the order here must match the
            // order of the enum's values.
            static const char* names[] = {"began", "changed", "ended", "cancelled"};
            calls.push_back(names[static_cast<int>(d.state)] + at(d.position, d.touch));
        });
        router.setControlHandler([this](ControlId id) { calls.push_back("control " + std::to_string(id)); });
    }

    static std::string at(glm::vec2 p, bool touch) {
        std::string s = " ";
        // Positions are rounded to whole pixels, so a difference that vanishes in rounding does
        // not fail a comparison.
        s += std::to_string(static_cast<int>(std::lround(p.x)));
        s += ',';
        s += std::to_string(static_cast<int>(std::lround(p.y)));
        s += touch ? " t" : " m";
        return s;
    }

    void finger(std::int64_t id, PointerPhase phase, float x, float y) {
        router.inject(PointerEvent::finger(id, phase, {x, y}));
    }
    void mouse(PointerPhase phase, float x, float y) { router.inject(PointerEvent::mouse(phase, {x, y})); }
};

using P = PointerPhase;

struct Step {
    P phase;
    float x, y;
};

struct OrderCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

} // namespace

// The tap and drag cases bracket the default threshold: ending at 406,304 is about 7.2 pixels from
// the start and still a tap, while 20 pixels starts a drag. A control acts only if the release
// hits the same control as the press, however far the finger slid in between. On a cancel the drag
// reports the last known position, 450,300, and not the 0,0 carried by the Cancel event.
TEST(GestureRouter, CallbackOrderForOneTouch) {
    const std::vector<OrderCase> cases = {
        {"tap on the terrain",
         {{P::Down, 400, 300}, {P::Up, 400, 300}},
         {"press 400,300 t", "release 400,300 t"}},
        {"tap on a control: its press is marked and the control takes the release",
         {{P::Down, 50, 50}, {P::Up, 52, 50}},
         {"press 50,50 t c", "control 7"}},
        {"small moves stay a tap",
         {{P::Down, 400, 300}, {P::Move, 405, 303}, {P::Up, 406, 304}},
         {"press 400,300 t", "release 406,304 t"}},
        {"drag on the terrain: the crossing move begins and changes",
         {{P::Down, 400, 300}, {P::Move, 420, 300}, {P::Move, 430, 310}, {P::Up, 440, 310}},
         {"press 400,300 t", "began 420,300 t", "changed 420,300 t", "changed 430,310 t", "ended 440,310 t",
          "release 440,310 t"}},
        {"a finger sliding on a control never drags the field; the control acts",
         {{P::Down, 20, 50}, {P::Move, 80, 50}, {P::Up, 80, 50}},
         {"press 20,50 t c", "control 7"}},
        {"from a control onto the terrain: neither the control nor the field",
         {{P::Down, 50, 50}, {P::Move, 400, 300}, {P::Up, 400, 300}},
         {"press 50,50 t c"}},
        {"from one control to another: neither acts",
         {{P::Down, 50, 50}, {P::Up, 150, 50}},
         {"press 50,50 t c"}},
        {"from the terrain onto a control: the field's release, no control",
         {{P::Down, 400, 300}, {P::Up, 50, 50}},
         {"press 400,300 t", "release 50,50 t"}},
        {"cancel ends a drag without release",
         {{P::Down, 400, 300}, {P::Move, 450, 300}, {P::Cancel, 0, 0}},
         {"press 400,300 t", "began 450,300 t", "changed 450,300 t", "cancelled 450,300 t"}},
        {"cancel before any drag: nothing after the press",
         {{P::Down, 50, 50}, {P::Cancel, 0, 0}, {P::Up, 50, 50}},
         {"press 50,50 t c"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new router for each case keeps a touch left open by one case from changing the next.
        Trace t;
        for (const Step& s : c.steps)
            t.finger(3, s.phase, s.x, s.y);
        EXPECT_EQ(t.calls, c.expected);
        // Whether it ended by Up or by Cancel, the touch must be let go, or the next pointer would
        // be ignored as a second one.
        EXPECT_FALSE(t.router.tracking());
    }
}

TEST(GestureRouter, MousePointerReportsNotTouch) {
    Trace t;
    t.mouse(P::Down, 400, 300);
    t.mouse(P::Up, 400, 300);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"press 400,300 m", "release 400,300 m"}));
}

// The router belongs to the first pointer from its Down to its Up. Handing over to a finger that
// is already down would start a gesture in the middle, with no press of its own.
TEST(GestureRouter, FirstTouchDrivesSecondIsIgnoredForItsWholeLife) {
    Trace t;
    t.finger(1, P::Down, 400, 300);
    t.finger(2, P::Down, 600, 300); // second finger: ignored
    t.finger(2, P::Move, 650, 300);
    t.finger(1, P::Move, 450, 300);
    t.finger(1, P::Up, 450, 300);
    // The second finger is still down when the first lifts; it does not take over.
    t.finger(2, P::Move, 700, 300);
    t.finger(2, P::Up, 700, 300);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"press 400,300 t", "began 450,300 t", "changed 450,300 t",
                                                 "ended 450,300 t", "release 450,300 t"}));
    // A new touch after both have lifted drives again.
    t.calls.clear();
    // At y = 500 this is above the buttons, so the press has no " c" although x is within the
    // first button's column.
    t.finger(5, P::Down, 10, 500);
    EXPECT_EQ(t.calls, std::vector<std::string>{"press 10,500 t"});
}

// A pointer is identified by its kind together with its id. The finger borrows the mouse's id
// here, so a comparison of ids alone would let the mouse's Up end the finger's touch.
TEST(GestureRouter, MouseAndTouchWithTheSameIdAreDifferentPointers) {
    Trace t;
    t.finger(kMousePointerId, P::Down, 400, 300);
    t.mouse(P::Up, 400, 300); // not the finger's release
    EXPECT_TRUE(t.router.tracking());
    t.mouse(P::Down, 300, 300); // the mouse is a second pointer
    t.finger(kMousePointerId, P::Up, 400, 300);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"press 400,300 t", "release 400,300 t"}));
}

// Up, Move and Cancel count only for a pointer that is being tracked, so without an earlier Down
// no handler runs.
TEST(GestureRouter, StrayEventsWithoutPressAreIgnored) {
    Trace t;
    t.finger(1, P::Up, 400, 300);
    t.finger(1, P::Move, 450, 300);
    t.finger(1, P::Cancel, 450, 300);
    t.mouse(P::Up, 50, 50); // a release on a control without a press does not activate it
    EXPECT_TRUE(t.calls.empty());
    t.router.cancel(); // nothing to cancel
    EXPECT_TRUE(t.calls.empty());
}

// The second Down first cancels the running drag at its last position, 450,300, then opens a new
// touch. Nothing of the old drag carries over: the new touch starts and ends on the button, so
// control 7 acts.
TEST(GestureRouter, RepeatedDownOfTheDrivingPointerRestartsTheTouch) {
    Trace t;
    t.finger(1, P::Down, 400, 300);
    t.finger(1, P::Move, 450, 300);
    t.finger(1, P::Down, 50, 50); // the release was lost
    t.finger(1, P::Up, 50, 50);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"press 400,300 t", "began 450,300 t", "changed 450,300 t",
                                                 "cancelled 450,300 t", "press 50,50 t c", "control 7"}));
}

// Each coordinate is limited separately and the far edges are included, so 900 becomes 600 and
// 1000 becomes 800. The final Up moves to 800,0 without a "changed" of its own; the new position
// arrives with "ended".
TEST(GestureRouter, PositionsAreClampedIntoTheScreen) {
    Trace t;
    t.finger(1, P::Down, -30, 900);
    t.finger(1, P::Move, 1000, 300);
    t.finger(1, P::Up, 2000, -5);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"press 0,600 t", "began 800,300 t", "changed 800,300 t",
                                                 "ended 800,0 t", "release 800,0 t"}));
}

TEST(GestureRouter, OffScreenReleaseOfAControlTouchIsClampedBeforeTheHitTest) {
    // The button sits in the corner: a release just outside the window lands on it once clamped.
    Trace t;
    t.finger(1, P::Down, 10, 10);
    t.finger(1, P::Up, -40, -40);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"press 10,10 t c", "control 7"}));
}

// A zero size turns clamping off. Limiting to an empty screen would instead pull every position to
// 0,0, which lies on the first button.
TEST(GestureRouter, NoClampingWithoutScreenSize) {
    Trace t;
    t.router.setScreenSize({0.0f, 0.0f});
    t.finger(1, P::Down, -30, 900);
    t.finger(1, P::Up, -30, 900);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"press -30,900 t", "release -30,900 t"}));
}

// A NaN or infinite coordinate drops the whole event, not just that coordinate. The infinite move
// therefore starts no drag, and the touch still ends as a plain tap.
TEST(GestureRouter, NonFinitePositionsAreDropped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Trace t;
    t.finger(1, P::Down, nan, 10);
    EXPECT_FALSE(t.router.tracking());
    t.finger(1, P::Down, 400, 300);
    t.finger(1, P::Move, inf, 300);
    t.finger(1, P::Up, 400, nan);
    EXPECT_TRUE(t.router.tracking()); // the bad release was dropped, the touch is still down
    t.finger(1, P::Up, 400, 300);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"press 400,300 t", "release 400,300 t"}));
}

TEST(GestureRouter, DragThresholdIsADistanceFromTheDownPoint) {
    Trace t(GestureRouter::Settings{20.0f});
    t.finger(1, P::Down, 400, 300);
    t.finger(1, P::Move, 412, 316); // exactly 20 away: not past the threshold
    EXPECT_FALSE(t.router.dragging());
    // Neither 13 nor 16 reaches 20 alone, but the straight-line distance is the root of 425, about
    // 20.6, so the drag starts.
    t.finger(1, P::Move, 413, 316);
    EXPECT_TRUE(t.router.dragging());
    // Coming back near the start keeps the drag going.
    t.finger(1, P::Move, 400, 300);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"press 400,300 t", "began 413,316 t", "changed 413,316 t",
                                                 "changed 400,300 t"}));
}

TEST(GestureRouter, InjectFromAHandlerRunsAfterTheCurrentEvent) {
    Trace t;
    // A press handler that lifts the finger at once (as a scripted tap might).
    t.router.setPressHandler([&t](const TerrainTouch& touch) {
        t.calls.push_back("press" + Trace::at(touch.position, touch.touch));
        // Events injected from a handler wait until the current one is finished. If this ran at
        // once, the release would be recorded before "press done".
        t.router.inject(PointerEvent::finger(1, P::Up, touch.position));
        t.calls.push_back("press done");
    });
    t.finger(1, P::Down, 400, 300);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"press 400,300 t", "press done", "release 400,300 t"}));
}

// The outside cancel reports the last drag position and lets go of the touch, so the late Up finds
// nothing to release.
TEST(GestureRouter, CancelFromOutsideEndsTheDrag) {
    Trace t;
    t.finger(1, P::Down, 400, 300);
    t.finger(1, P::Move, 500, 300);
    t.router.cancel();
    t.finger(1, P::Up, 500, 300);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"press 400,300 t", "began 500,300 t", "changed 500,300 t",
                                                 "cancelled 500,300 t"}));
}

// The hit test and the handlers are optional. Without a hit test the press counts as terrain, so
// the 99 pixel move can start a drag.
TEST(GestureRouter, WorksWithoutHitTestOrHandlers) {
    GestureRouter router;
    router.inject(PointerEvent::finger(1, P::Down, {1, 1}));
    router.inject(PointerEvent::finger(1, P::Move, {100, 1}));
    EXPECT_TRUE(router.dragging());
    router.inject(PointerEvent::finger(1, P::Up, {100, 1}));
    EXPECT_FALSE(router.tracking());
}
