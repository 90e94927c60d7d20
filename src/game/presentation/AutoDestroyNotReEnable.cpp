/*
 * Waits in a routine begun from start(), then hides or destroys the object.
 */
#include "game/presentation/AutoDestroyNotReEnable.h"

namespace COM::HALVORIN::QV {

void AutoDestroyNotReEnable::start() {
    startRoutine(Countdown(), "AutoDestroyNotReEnable");
}

engine::Routine AutoDestroyNotReEnable::Countdown() {
    const engine::Ref<engine::GameObject> self(gameObject());
    co_await engine::Wait(_destroyAfter);
    // The object may have gone during the wait, so the reference is tested again.
    if (!self || self->isPendingDestroy()) co_return;
    if (_hideOnly)
        self->setActive(false);
    else
        engine().destroy(self.get());
}

} // namespace COM::HALVORIN::QV
