#pragma once
// SDL events to InputEvents, queued for the app to poll once per frame.
//
// - Left mouse button and motion while it is held: pointer events of the mouse. Mouse events that SDL made up
//   from touches (which == SDL_TOUCH_MOUSEID) are dropped: the touches arrive as fingers already.
// - Finger events: touch pointers. SDL gives them normalised 0..1 with the origin top-left; they become
// window
//   pixels with the origin bottom-left. Finger events with touchId == SDL_MOUSE_TOUCHID are dropped: some X
//   servers send the mouse a second time that way.
// - Mouse positions are taken at the pixel's centre and scaled from window coordinates to pixels (high-DPI).
// - Escape and the platform back key: Action::Back; F11: Action::ToggleFullscreen. Key repeats are ignored.
// - Focus lost, minimised, will/did enter background: AppPaused, preceded by a Cancel for every pointer still
//   down (its release may never come). Focus gained, restored, will/did enter foreground: AppResumed. Each is
//   sent only when the state changes, so a minimise (focus lost + minimised) pauses once.
// - SDL_QUIT: Quit. A size change: Resized with the new size in pixels.
//
// Each frame, before the gestures:
//   input.pump();
//   for (InputEvent e; input.poll(e);) switch (e.type) {
//       case InputEventType::Pointer: router.inject(e.pointer); break;
//       case InputEventType::Resized: router.setScreenSize(glm::vec2(e.size)); break;
//       ... Action, AppPaused, AppResumed, Quit: the app's own business
//   }
#include "engine/input/InputEvent.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

union SDL_Event;
struct SDL_Window;

namespace engine::input {

class SdlInput {
public:
    SdlInput();

    // The window whose size converts positions; its sizes are read now and after every size change.
    void attach(SDL_Window* window);
    // For use without a window (tests): sizes in SDL window coordinates and in pixels.
    void setWindowSize(glm::ivec2 points, glm::ivec2 pixels);
    glm::ivec2 pixelSize() const { return pixels_; }

    // Drains SDL's event queue into ours.
    void pump();
    // Translates one SDL event (pump calls this for each).
    void translate(const SDL_Event& event);

    // Takes the oldest queued event; false when none is left.
    bool poll(InputEvent& out);
    std::size_t queued() const { return events_.size() - read_; }

    bool appPaused() const { return paused_; }

private:
    void push(const InputEvent& event);
    void pushPointer(PointerPhase phase, std::int64_t id, glm::vec2 position, bool touch);
    void pause();
    void resume();
    void readWindowSize();
    glm::vec2 mouseToPixels(int x, int y) const;
    glm::vec2 fingerToPixels(float x, float y) const;

    SDL_Window* window_ = nullptr;
    glm::ivec2 points_{0, 0};
    glm::ivec2 pixels_{0, 0};

    bool mouseDown_ = false;
    std::vector<std::int64_t> fingersDown_;
    bool paused_ = false;

    std::vector<InputEvent> events_;
    std::size_t read_ = 0;
};

} // namespace engine::input
