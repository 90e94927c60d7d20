/*
 * Smooths the frame time in update() and draws it as text in onGui().
 */
#include "game/presentation/FPS_COUNTER.h"

#include "engine/ui/UiSystem.h"

#include <fmt/format.h>

namespace COM::HALVORIN::QV {

void FPS_COUNTER::start() {
    style.fontSize = 35.f;
}

void FPS_COUNTER::update() {
    // Moves a tenth of the way to the new value: from 10 ms, a 20 ms frame gives 11 ms. Unscaled
    // time keeps slow motion out of the reading.
    deltaTime += (engine().time().unscaledDeltaTime - deltaTime) * 0.1f;
}

std::string FPS_COUNTER::Label(float dt) {
    return fmt::format("{:.1f} ms ({:.0f} fps)", dt * 1000.f, 1.f / dt);
}

void FPS_COUNTER::onGui() {
    auto* ui = engine().service<engine::ui::UiSystem>();
    if (!ui) return;
    const int w = static_cast<int>(ui->screenSize().x);
    const int h = static_cast<int>(ui->screenSize().y);
    ui->immediate().label(static_cast<float>(w / 2 - 50), static_cast<float>(h - 100), 100.f, 50.f,
                          Label(deltaTime), style.fontSize, style.textColor);
}

} // namespace COM::HALVORIN::QV
