/*
 * Supplies the sizes and placements that the interface layout works from. A canvas joins UiSystem
 * when enabled, leaves it when disabled, and converts canvas units to pixels. Rectangles only
 * store anchors and offsets here; fitText shrinks or wraps a string with the caller's measuring
 * function, so it needs no font.
 */
#include "engine/ui/Widgets.h"

#include "engine/core/Engine.h"
#include "engine/ui/UiSystem.h"

#include <cmath>

namespace engine::ui {

float Canvas::scaleFor(glm::vec2 screen) const {
    if (referenceResolution.x <= 0.f || referenceResolution.y <= 0.f || screen.x <= 0.f || screen.y <= 0.f)
        return 1.f;
    if (matchShortSide)
        return std::min(screen.x, screen.y) / std::min(referenceResolution.x, referenceResolution.y);
    // Blend in log space, so a screen twice as wide and half as high keeps the scale.
    const float lw = std::log2(screen.x / referenceResolution.x);
    // On a 2560 x 720 screen against 1280 x 720, lw is 1 and lh is 0, so a match of 0.5 gives
    // 2^0.5, about 1.41.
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
    // Offsets are added to the far corner, so the right and top margins are negated to pull it
    // inwards.
    offsetMax = {-m.z, -m.w};
}

} // namespace engine::ui

namespace engine::ui {

namespace {
// Greedy line breaking at spaces; false when a single word is wider than the box.
bool wrapInto(std::string_view text, float width, float px,
              const std::function<glm::vec2(std::string_view, float)>& measure, std::string& out,
              int& lines) {
    out.clear();
    lines = 0;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size()) break;
        std::size_t j = text.find(' ', i);
        if (j == std::string_view::npos) j = text.size();
        const std::string_view word = text.substr(i, j - i);
        i = j;
        // A single word can't be broken, so the caller has to retry at a smaller size.
        if (measure(word, px).x > width) return false;
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && measure(candidate, px).x > width) {
            out += line;
            out += '\n';
            ++lines;
            line = std::string(word);
        } else {
            line = std::move(candidate);
        }
    }
    if (!line.empty()) {
        out += line;
        ++lines;
    }
    return true;
}
} // namespace

FittedText fitText(std::string_view text, glm::vec2 box, float pixels, bool wrap,
                   const std::function<glm::vec2(std::string_view, float)>& measure) {
    FittedText r{pixels, std::string(text)};
    if (!(pixels > 0.f) || box.x <= 0.f || box.y <= 0.f || text.empty()) return r;
    if (!wrap) {
        const float w = measure(text, pixels).x;
        // Takes width as proportional to size: a 300 pixel text in a 200 pixel box goes from 24 to
        // 16.
        if (w > box.x && w > 0.f) r.pixels = pixels * box.x / w;
        return r;
    }
    float px = pixels;
    std::string out;
    int lines = 0;
    // Each step is 6 % smaller. Lines that wrap at the fortieth, about 9 % of the requested size,
    // are accepted even when too tall, which bounds the search.
    for (int step = 0; step < 40; ++step, px *= 0.94f) {
        if (!wrapInto(text, box.x, px, measure, out, lines)) continue;
        if (measure(out, px).y <= box.y || step == 39) break;
    }
    r.pixels = px;
    r.lines = out;
    return r;
}

} // namespace engine::ui
