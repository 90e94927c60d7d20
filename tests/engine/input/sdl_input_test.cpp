/*
 * Builds SDL events by hand, passes them through translate and compares the engine events that
 * poll hands back. Positions come out in pixels from the bottom-left corner, so y is flipped from
 * SDL's top-left origin. The translator remembers which pointers are down, whether the app is
 * paused and how window units scale to pixels, so earlier events in a test decide what later ones
 * produce. The last test takes the same path through SDL's own queue with pump.
 */
#include "engine/input/SdlInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

using namespace engine::input;

namespace {

// SDL gives finger positions as fractions of the window, 0 to 1, unlike the mouse's window units.
// The default touch id stands for an ordinary touch device; passing SDL_MOUSE_TOUCHID makes a
// finger that SDL derived from the mouse.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The motion claims a held left button in every case. Tests that expect no pointer from it thus
// show that the translator goes by the presses it has seen, not by this mask.
SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event key(SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

SDL_Event window(Uint8 event, int data1 = 0, int data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

SDL_Event plain(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// Polls until the queue is empty. Only queued events are removed; the translator's record of
// pressed pointers stays, which the pause test relies on.
std::vector<InputEvent> drain(SdlInput& in) {
    std::vector<InputEvent> out;
    InputEvent e;
    while (in.poll(e))
        out.push_back(e);
    return out;
}

std::vector<InputEventType> types(const std::vector<InputEvent>& events) {
    std::vector<InputEventType> out;
    for (const InputEvent& e : events)
        out.push_back(e.type);
    return out;
}

struct Fixture : ::testing::Test {
    SdlInput in;
    // One window unit equals one pixel by default; tests that need another scale call
    // setWindowSize again.
    void SetUp() override { in.setWindowSize({800, 600}, {800, 600}); }
};

using SdlInputTest = Fixture;

} // namespace

TEST_F(SdlInputTest, FingersBecomeTouchPointersInBottomLeftPixels) {
    in.translate(finger(SDL_FINGERDOWN, 4, 0.25f, 0.0f));
    in.translate(finger(SDL_FINGERMOTION, 4, 1.0f, 1.0f));
    in.translate(finger(SDL_FINGERUP, 4, 0.5f, 0.75f));
    const auto events = drain(in);
    // Fatal on purpose: the loop below indexes three events and would read past the end of a
    // shorter list.
    ASSERT_EQ(events.size(), 3u);
    const PointerPhase phases[] = {PointerPhase::Down, PointerPhase::Move, PointerPhase::Up};
    // Fractions are scaled by 800 by 600 and y is flipped: 0.25, 0 becomes 200, 600, and 0.5, 0.75
    // becomes 400, (1 - 0.75) * 600 = 150.
    const glm::vec2 positions[] = {{200, 600}, {800, 0}, {400, 150}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].type, InputEventType::Pointer);
        EXPECT_EQ(events[i].pointer.phase, phases[i]);
        EXPECT_EQ(events[i].pointer.id, 4);
        EXPECT_TRUE(events[i].pointer.touch);
        EXPECT_FLOAT_EQ(events[i].pointer.position.x, positions[i].x);
        EXPECT_FLOAT_EQ(events[i].pointer.position.y, positions[i].y);
    }
}

// SDL can report one physical press both as a finger and as a mouse button. Letting both through
// would make two pointers out of one.
TEST_F(SdlInputTest, DuplicatesOfTheMouseAreDropped) {
    // Fingers that are really the mouse, and mouse events made up from touches.
    in.translate(finger(SDL_FINGERDOWN, 0, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));
    in.translate(finger(SDL_FINGERUP, 0, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));
    in.translate(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    in.translate(mouseMotion(20, 10, SDL_TOUCH_MOUSEID));
    in.translate(mouseButton(SDL_MOUSEBUTTONUP, 20, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    EXPECT_EQ(in.queued(), 0u);
}

// A finger has to be seen going down before its moves and releases count, so the queue stays empty
// here.
TEST_F(SdlInputTest, StrayFingerMovesAndReleasesAreDropped) {
    in.translate(finger(SDL_FINGERMOTION, 9, 0.5f, 0.5f));
    in.translate(finger(SDL_FINGERUP, 9, 0.5f, 0.5f));
    EXPECT_EQ(in.queued(), 0u);
}

TEST_F(SdlInputTest, LeftMouseButtonIsTheMousePointerAtPixelCentres) {
    in.setWindowSize({400, 300}, {800, 600}); // high-DPI: two pixels per window unit
    in.translate(mouseMotion(5, 5));          // not pressed yet: no pointer
    in.translate(mouseButton(SDL_MOUSEBUTTONDOWN, 0, 0));
    // Another button pressed while the left one is held adds no event and does not end the
    // pointer.
    in.translate(mouseButton(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_RIGHT));
    in.translate(mouseMotion(100, 150));
    in.translate(mouseButton(SDL_MOUSEBUTTONUP, 399, 299));
    in.translate(mouseMotion(120, 150)); // released: no pointer
    const auto events = drain(in);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].pointer.phase, PointerPhase::Down);
    EXPECT_EQ(events[1].pointer.phase, PointerPhase::Move);
    EXPECT_EQ(events[2].pointer.phase, PointerPhase::Up);
    // Half a window unit is added before scaling by two, then y is flipped. The press at 0, 0
    // becomes 1, 1 from the top and so 1, 599; 100, 150 becomes 201, 600 - 301 = 299.
    const glm::vec2 positions[] = {{1, 599}, {201, 299}, {799, 1}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(events[i].pointer.touch);
        EXPECT_EQ(events[i].pointer.id, kMousePointerId);
        EXPECT_FLOAT_EQ(events[i].pointer.position.x, positions[i].x);
        EXPECT_FLOAT_EQ(events[i].pointer.position.y, positions[i].y);
    }
}

// Escape and the Android back key share one action. The repeat is dropped so that holding a key
// acts once, and a key without an action queues nothing, which leaves three events from five.
TEST_F(SdlInputTest, KeysBecomeActions) {
    in.translate(key(SDLK_ESCAPE));
    in.translate(key(SDLK_ESCAPE, 1)); // held key repeating
    in.translate(key(SDLK_AC_BACK));
    in.translate(key(SDLK_F11));
    in.translate(key(SDLK_a));
    const auto events = drain(in);
    ASSERT_EQ(events.size(), 3u);
    for (const InputEvent& e : events)
        EXPECT_EQ(e.type, InputEventType::Action);
    EXPECT_EQ(events[0].action, Action::Back);
    EXPECT_EQ(events[1].action, Action::Back);
    EXPECT_EQ(events[2].action, Action::ToggleFullscreen);
}

// SDL announces one change through several events: focus lost and minimized, or the two background
// events. Each such pair must give a single pause, and each pair on the way back a single resume.
TEST_F(SdlInputTest, PauseAndResumeAreSentOnlyOnChange) {
    using T = InputEventType;
    in.translate(window(SDL_WINDOWEVENT_FOCUS_GAINED)); // not paused: nothing to resume
    in.translate(window(SDL_WINDOWEVENT_FOCUS_LOST));
    in.translate(window(SDL_WINDOWEVENT_MINIMIZED));
    in.translate(window(SDL_WINDOWEVENT_RESTORED));
    in.translate(window(SDL_WINDOWEVENT_FOCUS_GAINED));
    in.translate(plain(SDL_APP_WILLENTERBACKGROUND));
    in.translate(plain(SDL_APP_DIDENTERBACKGROUND));
    // Checked before the foreground events, while the second pause is still in force.
    EXPECT_TRUE(in.appPaused());
    in.translate(plain(SDL_APP_WILLENTERFOREGROUND));
    in.translate(plain(SDL_APP_DIDENTERFOREGROUND));
    in.translate(plain(SDL_QUIT));
    EXPECT_EQ(types(drain(in)),
              (std::vector<T>{T::AppPaused, T::AppResumed, T::AppPaused, T::AppResumed, T::Quit}));
}

TEST_F(SdlInputTest, PausingCancelsPointersThatAreDown) {
    in.translate(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10));
    in.translate(finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f));
    in.translate(finger(SDL_FINGERDOWN, 5, 0.6f, 0.5f));
    in.translate(finger(SDL_FINGERUP, 3, 0.5f, 0.5f));
    // Throws away the four events of the setup, so the counts below cover only what the pause and
    // the late releases produce.
    drain(in);
    in.translate(window(SDL_WINDOWEVENT_FOCUS_LOST));
    // Their releases after the pause are no longer ours to deliver.
    in.translate(mouseButton(SDL_MOUSEBUTTONUP, 10, 10));
    in.translate(finger(SDL_FINGERUP, 5, 0.6f, 0.5f));
    const auto events = drain(in);
    // The mouse and finger 5 are still down and get a Cancel each; finger 3 has already lifted and
    // gets none. The cancels come before AppPaused, so a reader of the queue can close its
    // gestures before it handles the pause.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].pointer.phase, PointerPhase::Cancel);
    EXPECT_FALSE(events[0].pointer.touch);
    EXPECT_EQ(events[1].pointer.phase, PointerPhase::Cancel);
    EXPECT_TRUE(events[1].pointer.touch);
    EXPECT_EQ(events[1].pointer.id, 5);
    EXPECT_EQ(events[2].type, InputEventType::AppPaused);
}

TEST_F(SdlInputTest, SizeChangeReportsPixelsAndRescalesFingers) {
    in.setWindowSize({400, 300}, {800, 600});
    // SDL gives the new size in window units. The two pixels per unit set above still apply, so
    // 500 by 250 becomes 1000 by 500, and the finger at 0.5, 0.5 lands on 500, 250.
    in.translate(window(SDL_WINDOWEVENT_SIZE_CHANGED, 500, 250));
    in.translate(finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
    const auto events = drain(in);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEventType::Resized);
    EXPECT_EQ(events[0].size, glm::ivec2(1000, 500));
    EXPECT_EQ(in.pixelSize(), glm::ivec2(1000, 500));
    EXPECT_FLOAT_EQ(events[1].pointer.position.x, 500.0f);
    EXPECT_FLOAT_EQ(events[1].pointer.position.y, 250.0f);
}

// Each round must see only its own two events; entries left over from an earlier round would raise
// the count.
TEST_F(SdlInputTest, QueueIsReusedAcrossFrames) {
    for (int frame = 0; frame < 3; ++frame) {
        in.translate(key(SDLK_F11));
        in.translate(key(SDLK_ESCAPE));
        EXPECT_EQ(in.queued(), 2u);
        EXPECT_EQ(drain(in).size(), 2u);
        EXPECT_EQ(in.queued(), 0u);
    }
}

TEST_F(SdlInputTest, PumpReadsSdlsQueue) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Starting SDL may queue events of its own, and these would upset the exact count below.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event down = finger(SDL_FINGERDOWN, 2, 0.5f, 0.25f);
    SDL_Event esc = key(SDLK_ESCAPE);
    ASSERT_EQ(SDL_PushEvent(&down), 1) << SDL_GetError();
    ASSERT_EQ(SDL_PushEvent(&esc), 1) << SDL_GetError();
    in.pump();
    const auto events = drain(in);
    // Shut down before the checks, because a failed ASSERT leaves the test at once and would skip
    // it. The drained events are held in their own vector and stay valid.
    SDL_Quit();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].pointer.phase, PointerPhase::Down);
    // A quarter of the way down from the top is (1 - 0.25) * 600 = 450 from the bottom.
    EXPECT_FLOAT_EQ(events[0].pointer.position.y, 450.0f);
    EXPECT_EQ(events[1].action, Action::Back);
}
