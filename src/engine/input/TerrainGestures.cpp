/*
 * Connects the pointer router to its two receivers: interface buttons and the terrain gesture
 * components in the scene. The constructor installs the callbacks; after that each pointer given
 * to the router may come back as a hit test, a button click or a press, release or drag. Gestures
 * are looked up in the scene each time one is needed, so none is held between events.
 */
#include "engine/input/TerrainGestures.h"

#include "engine/core/Engine.h"
#include "engine/ui/UiSystem.h"

namespace engine::input {

template <class G> G* InputSystem::findGesture() {
    G* found = nullptr;
    // The walk has no early way out, so once a match is found the remaining objects are skipped by
    // the first test. If several active objects carry the gesture, the first one visited gets the
    // event.
    engine_.forEachObject([&](const GameObject& o) {
        if (found || o.isTemplate() || !o.activeInHierarchy()) return;
        if (auto* g = o.getComponent<G>()) found = g;
    });
    return found;
}

InputSystem::InputSystem(Engine& engine, ui::UiSystem* ui) : engine_(engine), ui_(ui) {
    // The callbacks capture this, so the system must stay at one address while its router is in
    // use.
    router_.setHitTest([this](glm::vec2 p) -> ControlId {
        if (!ui_) return kNoControl;
        ui::Button* b = ui_->hitTest(p);
        // The button travels through the router as its packed id, not as a pointer. The control
        // handler unpacks it and looks the button up again, so one that no longer resolves is
        // simply not clicked.
        return b ? static_cast<ControlId>(b->id().packed()) : kNoControl;
    });
    router_.setControlHandler([](ControlId id) {
        const ObjectId oid = ObjectId::unpack(static_cast<std::uint64_t>(id));
        Ref<ui::Button> button;
        button.rebind(oid);
        if (ui::Button* b = button.get()) {
            b->click();
        }
    });
    router_.setPressHandler([this](const TerrainTouch& t) {
        if (auto* g = findGesture<PressGesture>()) {
            // Written before the event is raised, so a listener that reads the component sees the
            // same position as in the event.
            g->screenPosition = t.position;
            g->Pressed.raise(GestureEvent{t.position, t.touch, DragState::Began, t.control});
        }
    });
    router_.setReleaseHandler([this](const TerrainTouch& t) {
        if (auto* g = findGesture<ReleaseGesture>()) {
            g->screenPosition = t.position;
            g->Released.raise(GestureEvent{t.position, t.touch, DragState::Ended});
        }
    });
    router_.setDragHandler([this](const TerrainDrag& d) {
        if (auto* g = findGesture<TransformGesture>()) {
            g->screenPosition = d.position;
            g->state = d.state;
            g->StateChanged.raise(GestureEvent{d.position, d.touch, d.state});
        }
    });
}

} // namespace engine::input
