#pragma once
// Platform-neutral pointer events: what the SDL layer and the scripted input both feed into the gesture
// router.
#include <glm/vec2.hpp>

#include <cstdint>

namespace engine::input {

enum class PointerPhase : std::uint8_t {
    Down,
    Move,
    Up,
    // The pointer went away without lifting (window lost focus, app sent to the background).
    Cancel,
};

// The mouse is one pointer with this id; touches use their finger id. A pointer is identified by the pair
// (id, touch), so a finger id that happens to equal the mouse id is still a different pointer.
inline constexpr std::int64_t kMousePointerId = 0;

struct PointerEvent {
    std::int64_t id = kMousePointerId;
    PointerPhase phase = PointerPhase::Down;
    // Pixels, origin at the bottom-left corner of the window, y up.
    glm::vec2 position{0.0f, 0.0f};
    bool touch = false;

    static PointerEvent mouse(PointerPhase phase, glm::vec2 position) {
        return {kMousePointerId, phase, position, false};
    }
    static PointerEvent finger(std::int64_t id, PointerPhase phase, glm::vec2 position) {
        return {id, phase, position, true};
    }
};

} // namespace engine::input
