#include "engine/ui/Widgets.h"

#include "engine/core/Engine.h"
#include "engine/ui/UiSystem.h"

#include <cmath>

namespace engine::ui {

float Canvas::scaleFor(glm::vec2 screen) const {
    if (referenceResolution.x <= 0.f || referenceResolution.y <= 0.f || screen.x <= 0.f || screen.y <= 0.f)
        return 1.f;
    // Blend in log space, so a screen twice as wide and half as high keeps the scale.
    const float lw = std::log2(screen.x / referenceResolution.x);
    const float lh = std::log2(screen.y / referenceResolution.y);
    return std::exp2(lw + (lh - lw) * matchWidthOrHeight);
}

void Canvas::onEnable() {
    if (auto* s = engine().service<UiSystem>()) s->addCanvas(this);
}
void Canvas::onDisable() {
    if (auto* s = engine().service<UiSystem>()) s->removeCanvas(this);
}

void RectTransform::place(glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
    anchorMin = anchorMax = anchor;
    offsetMin = position - size * 0.5f;
    offsetMax = position + size * 0.5f;
}

void RectTransform::stretch(glm::vec4 m) {
    anchorMin = {0.f, 0.f};
    anchorMax = {1.f, 1.f};
    offsetMin = {m.x, m.y};
    offsetMax = {-m.z, -m.w};
}

} // namespace engine::ui
