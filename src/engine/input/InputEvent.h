#pragma once
// What the platform layer hands the app each frame: pointer events, key actions and application
// notifications.
#include "engine/input/Pointer.h"

#include <glm/vec2.hpp>

#include <cstdint>

namespace engine::input {

enum class Action : std::uint8_t {
    Back,             // Escape, or the platform's back key: pause or go back
    ToggleFullscreen, // F11
};

enum class InputEventType : std::uint8_t {
    Pointer,    // pointer: feed it to GestureRouter::inject
    Action,     // action
    AppPaused,  // focus lost, minimised or sent to the background
    AppResumed, // focus gained, restored or back in the foreground
    Quit,       // the user or the system asked the app to close
    Resized,    // size: the window's new size in pixels
};

struct InputEvent {
    InputEventType type = InputEventType::Pointer;
    PointerEvent pointer{};
    Action action = Action::Back;
    glm::ivec2 size{0, 0};
};

} // namespace engine::input
