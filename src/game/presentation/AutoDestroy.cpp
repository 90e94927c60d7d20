#include "game/presentation/AutoDestroy.h"

#include "engine/physics/Components.h"

namespace COM::HALVORIN::QV {

void AutoDestroy::onEnable() {
    startRoutine(Countdown(), "AutoDestroy");
}

engine::Routine AutoDestroy::Countdown() {
    const engine::Ref<engine::GameObject> self(gameObject());
    co_await engine::Wait(_destroyAfter);
    if (!self || self->isPendingDestroy()) co_return;
    if (_fadeOut) {
        // The object stays visible for a moment but no longer touches anything (it sinks or falls through).
        if (auto* col = self->getComponent<engine::physics::Collider>()) col->setEnabled(false);
        co_await engine::Wait(_fadeOutDuration);
        if (!self || self->isPendingDestroy()) co_return;
    }
    if (_hideOnly)
        self->setActive(false);
    else
        engine().destroy(self.get());
}

} // namespace COM::HALVORIN::QV
