/*
 * Turns SDL events into the engine's own InputEvents and holds them in a first-in, first-out list.
 * pump feeds each SDL event to translate, which appends through push and pushPointer, and poll
 * hands the results out by moving a read index instead of erasing from the front. The held mouse
 * button and the set of fingers that are down decide which moves and releases get through, and
 * pause uses the same state to cancel open pointers. Positions depend on the stored window sizes,
 * so those must be set by attach, setWindowSize or a size event before pointer positions mean
 * anything.
 */
#include "engine/input/SdlInput.h"

#include <SDL.h>

#include <algorithm>

namespace engine::input {

SdlInput::SdlInput() {
    // Room made up front only; both lists still grow past these numbers if needed.
    events_.reserve(64);
    fingersDown_.reserve(10);
}

void SdlInput::attach(SDL_Window* window) {
    window_ = window;
    readWindowSize();
}

void SdlInput::setWindowSize(glm::ivec2 points, glm::ivec2 pixels) {
    points_ = points;
    pixels_ = pixels;
}

void SdlInput::readWindowSize() {
    // Without a window the sizes already stored stay as they are, which keeps values given through
    // setWindowSize.
    if (!window_) return;
    SDL_GetWindowSize(window_, &points_.x, &points_.y);
    SDL_GetWindowSizeInPixels(window_, &pixels_.x, &pixels_.y);
}

void SdlInput::pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        translate(event);
}

bool SdlInput::poll(InputEvent& out) {
    // The storage is emptied only once everything has been read, so taking an event costs no
    // shifting of the rest. clear keeps the capacity for the next frame.
    if (read_ >= events_.size()) {
        events_.clear();
        read_ = 0;
        return false;
    }
    out = events_[read_++];
    return true;
}

void SdlInput::push(const InputEvent& event) {
    // A caller may stop polling right after the last event, without seeing the false that resets
    // the list. Starting over here keeps read events from piling up: with 3 events and read_ at 3,
    // the new one lands at place 0. Unread events are never dropped, as the test needs read_ to
    // equal the size.
    if (read_ > 0 && read_ == events_.size()) {
        events_.clear();
        read_ = 0;
    }
    events_.push_back(event);
}

void SdlInput::pushPointer(PointerPhase phase, std::int64_t id, glm::vec2 position, bool touch) {
    InputEvent e;
    e.type = InputEventType::Pointer;
    e.pointer = PointerEvent{id, phase, position, touch};
    push(e);
}

glm::vec2 SdlInput::mouseToPixels(int x, int y) const {
    // Window coordinates can differ from pixels on high-DPI screens.
    const float sx = points_.x > 0 ? static_cast<float>(pixels_.x) / static_cast<float>(points_.x) : 1.0f;
    // A zero size, as before any window is known, gives a scale of 1 instead of a division by
    // zero.
    const float sy = points_.y > 0 ? static_cast<float>(pixels_.y) / static_cast<float>(points_.y) : 1.0f;
    // The half is added before scaling, so it is half a window unit, not half a pixel. With
    // 800x600 points on 1600x1200 pixels, a click at (0, 0) becomes (1, 1) from the top-left, and
    // the flip below returns (1, 1199).
    const float px = (static_cast<float>(x) + 0.5f) * sx;
    const float py = (static_cast<float>(y) + 0.5f) * sy;
    return {px, static_cast<float>(pixels_.y) - py};
}

glm::vec2 SdlInput::fingerToPixels(float x, float y) const {
    // On 1600x1200 pixels a finger at (0.25, 0.25) lands at (400, 900). Only the pixel size
    // matters here, not the window coordinates.
    return {x * static_cast<float>(pixels_.x), (1.0f - y) * static_cast<float>(pixels_.y)};
}

// The cancels come before the paused_ test on purpose: a pointer that went down while already
// paused is still ended by a second call. They are queued ahead of AppPaused, and their position
// is a plain zero, not the last place of the pointer.
void SdlInput::pause() {
    // Whatever is held now may never be released: let the gestures end cleanly first.
    if (mouseDown_) pushPointer(PointerPhase::Cancel, kMousePointerId, {0.0f, 0.0f}, false);
    mouseDown_ = false;
    for (const std::int64_t id : fingersDown_)
        pushPointer(PointerPhase::Cancel, id, {0.0f, 0.0f}, true);
    // With the held state cleared, a late release or move from one of these pointers finds nothing
    // held and is dropped in translate, so no Up follows its Cancel.
    fingersDown_.clear();
    if (paused_) return;
    paused_ = true;
    push(InputEvent{InputEventType::AppPaused});
}

void SdlInput::resume() {
    // Several SDL events can report one return to the front; only the first after a pause gets
    // past this.
    if (!paused_) return;
    paused_ = false;
    push(InputEvent{InputEventType::AppResumed});
}

void SdlInput::translate(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return;
        mouseDown_ = true;
        pushPointer(PointerPhase::Down, kMousePointerId, mouseToPixels(event.button.x, event.button.y),
                    false);
        return;
    case SDL_MOUSEBUTTONUP:
        // A release without a press on record is ignored, for example when pause has already
        // cancelled the press.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT || !mouseDown_)
            return;
        mouseDown_ = false;
        pushPointer(PointerPhase::Up, kMousePointerId, mouseToPixels(event.button.x, event.button.y), false);
        return;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return;
        pushPointer(PointerPhase::Move, kMousePointerId, mouseToPixels(event.motion.x, event.motion.y),
                    false);
        return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const SDL_TouchFingerEvent& f = event.tfinger;
        if (f.touchId == SDL_MOUSE_TOUCHID) return;
        // Looked up before the list changes; the iterator is used for at most one erase and not
        // touched after it.
        const auto known = std::find(fingersDown_.begin(), fingersDown_.end(), f.fingerId);
        const glm::vec2 position = fingerToPixels(f.x, f.y);
        if (event.type == SDL_FINGERDOWN) {
            // An id is stored once even if its press is reported twice, so the single erase on
            // release forgets it completely.
            if (known == fingersDown_.end()) fingersDown_.push_back(f.fingerId);
            pushPointer(PointerPhase::Down, f.fingerId, position, true);
        } else if (known != fingersDown_.end()) {
            if (event.type == SDL_FINGERUP) fingersDown_.erase(known);
            pushPointer(event.type == SDL_FINGERUP ? PointerPhase::Up : PointerPhase::Move, f.fingerId,
                        position, true);
        }
        return;
    }
    case SDL_KEYDOWN: {
        // A held key sends further key-down events marked as repeats; letting them through would
        // toggle fullscreen again and again.
        if (event.key.repeat) return;
        InputEvent e{InputEventType::Action};
        switch (event.key.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            e.action = Action::Back;
            break;
        case SDLK_F11:
            e.action = Action::ToggleFullscreen;
            break;
        default:
            // Other keys leave before the push, so no Action event goes out without an action
            // chosen for it.
            return;
        }
        push(e);
        return;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            pause();
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            resume();
            return;
#ifdef __EMSCRIPTEN__
        // A browser tab sent to the back (the page's visibility): no minimise event comes there.
        case SDL_WINDOWEVENT_HIDDEN:
            pause();
            return;
        case SDL_WINDOWEVENT_SHOWN:
            resume();
            return;
#endif
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // The old sizes are copied first because the ratio below needs them after points_ has
            // been overwritten.
            const glm::ivec2 oldPoints = points_;
            const glm::ivec2 oldPixels = pixels_;
            points_ = {event.window.data1, event.window.data2};
            if (window_) {
                // Reads both sizes afresh, replacing the points just taken from the event.
                readWindowSize();
            } else {
                // No window to ask: keep the previous pixel-per-point ratio.
                pixels_.x = oldPoints.x > 0 ? points_.x * oldPixels.x / oldPoints.x : points_.x;
                // Multiplied before dividing so that integer division keeps the ratio: 600 points
                // on 1200 pixels, resized to 450 points, gives 450 * 1200 / 600 = 900. Dividing
                // first would lose any fractional ratio. With no earlier size, one point counts as
                // one pixel.
                pixels_.y = oldPoints.y > 0 ? points_.y * oldPixels.y / oldPoints.y : points_.y;
            }
            InputEvent e{InputEventType::Resized};
            e.size = pixels_;
            push(e);
            return;
        }
        default:
            return;
        }
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
        pause();
        return;
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
        resume();
        return;
    case SDL_QUIT:
        push(InputEvent{InputEventType::Quit});
        return;
    default:
        return;
    }
}

} // namespace engine::input
