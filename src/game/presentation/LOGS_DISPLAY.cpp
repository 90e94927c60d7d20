/*
 * Sets the label style once at start, then draws the log text anew on each GUI pass, or nothing
 * without a UI service.
 */
#include "game/presentation/LOGS_DISPLAY.h"

#include "engine/ui/UiSystem.h"
#include "game/presentation/LOGS.h"

namespace COM::HALVORIN::QV {

void LOGS_DISPLAY::start() {
    style.fontSize = 20.f;
    style.textColor = glm::vec4(0.f, 0.f, 0.f, 0.5f);
}

void LOGS_DISPLAY::onGui() {
    auto* ui = engine().service<engine::ui::UiSystem>();
    if (!ui) return;
    // The box starts 700 left of the right edge: x 1220 on a 1920-wide screen.
    ui->immediate().label(ui->screenSize().x - 700.f, 5.f, 700.f, 1000.f, LOGS::GetLog(), style.fontSize,
                          style.textColor);
}

} // namespace COM::HALVORIN::QV
