#pragma once
// Gesture components on the terrain (press, release, drag), fed by the InputSystem, and the system itself:
// one router per engine that sends every pointer to the interface and to these gestures in a fixed order.
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/input/GestureRouter.h"

#include <glm/vec2.hpp>

namespace engine {
class Engine;
}
namespace engine::ui {
class UiSystem;
class Button;
} // namespace engine::ui

namespace engine::input {

struct GestureEvent {
    glm::vec2 screenPosition{0.f}; // pixels, origin bottom-left
    bool touch = false;            // a finger (true) or the mouse
    DragState state = DragState::Began;
    bool control = false; // a press that went down on an interface control: the control's, not an aim
};

class PressGesture : public Cloneable<PressGesture> {
public:
    Event<const GestureEvent&> Pressed;
    glm::vec2 screenPosition{0.f};
};

class ReleaseGesture : public Cloneable<ReleaseGesture> {
public:
    Event<const GestureEvent&> Released;
    glm::vec2 screenPosition{0.f};
};

// Reports state changes of a drag; the aim acts on DragState::Changed.
class TransformGesture : public Cloneable<TransformGesture> {
public:
    Event<const GestureEvent&> StateChanged;
    glm::vec2 screenPosition{0.f};
    DragState state = DragState::Began;
};

class InputSystem {
public:
    InputSystem(Engine& engine, ui::UiSystem* ui);
    // The one entry point for pointers (SDL, control script, autoplay).
    void inject(const PointerEvent& e) {
        if (onInject) onInject(e);
        router_.inject(e);
    }
    void cancel() {
        if (onCancel) onCancel();
        router_.cancel();
    }
    // Told of every pointer and cancel as it comes in (a recorder of the game's input).
    std::function<void(const PointerEvent&)> onInject;
    std::function<void()> onCancel;
    void setScreenSize(glm::vec2 s) { router_.setScreenSize(s); }
    GestureRouter& router() { return router_; }

private:
    template <class G> G* findGesture();
    Engine& engine_;
    ui::UiSystem* ui_;
    GestureRouter router_;
};

} // namespace engine::input
