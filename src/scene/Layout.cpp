#include "scene/Layout.h"

#include "engine/ui/UiSystem.h"

#include <algorithm>

namespace scene::layout {

glm::vec2 canvasSize(glm::vec2 screen) {
    const float shortSide = std::min(screen.x, screen.y);
    if (!(shortSide > 0.f)) return {1280.f, kShortSide};
    return screen * (kShortSide / shortSide);
}

Form formFor(glm::vec2 screen) {
    const glm::vec2 c = canvasSize(screen);
    if (c.y > c.x) return Form::Tall;
    return c.x >= kWideFromWidth ? Form::Wide : Form::Medium;
}

void AdaptiveLayout::apply(bool force) {
    auto* ui = engine().service<engine::ui::UiSystem>();
    if (!ui) return;
    const glm::vec2 screen = ui->screenSize();
    if (!force && screen == screen_) return;
    screen_ = screen;
    const Form f = formFor(screen);
    if (!force && static_cast<int>(f) == applied_) return;
    applied_ = static_cast<int>(f);
    for (const Entry& e : entries)
        if (engine::GameObject* o = e.object.get())
            if (auto* rt = o->getComponent<engine::ui::RectTransform>()) {
                const Placement& p = e.placements[f];
                rt->place(p.anchor, p.position, p.size);
            }
}

void adapt(engine::GameObject* canvasRoot, engine::GameObject* o, const Placements& p) {
    auto* al = canvasRoot->getComponent<AdaptiveLayout>();
    if (!al) al = canvasRoot->addComponent<AdaptiveLayout>();
    const engine::Ref<engine::GameObject> ref(o);
    auto it =
        std::find_if(al->entries.begin(), al->entries.end(), [&](const auto& e) { return e.object == ref; });
    if (it != al->entries.end())
        it->placements = p;
    else
        al->entries.push_back({ref, p});
    Form f = Form::Wide;
    if (auto* ui = canvasRoot->engine().service<engine::ui::UiSystem>()) f = formFor(ui->screenSize());
    if (auto* rt = o->getComponent<engine::ui::RectTransform>()) {
        const Placement& q = p[f];
        rt->place(q.anchor, q.position, q.size);
    }
}

Placements controlSlot(int slot) {
    const float i = static_cast<float>(slot);
    const glm::vec2 size{kTouchMin, kTouchMin};
    return {{kTop, {159.f - 106.f * i, -62.f}, size},
            {kTopRight, {-62.f - 106.f * i, -62.f}, size},
            {kTopRight, {-62.f, -62.f - 106.f * i}, size}};
}

Placements waveBannerSlot() {
    return {{kCentre, {0.f, -60.f}, {600.f, 90.f}},
            {kCentre, {0.f, -60.f}, {560.f, 84.f}},
            {kCentre, {0.f, -60.f}, {560.f, 84.f}}};
}

Placements nextWavePreviewSlot() {
    const Placement compact{kTopLeft, {200.f, -345.f}, {370.f, 30.f}};
    return {{kTop, {0.f, -140.f}, {420.f, 30.f}}, compact, compact};
}

Placement menuEntry(int row) {
    return {kTop, {0.f, -62.f - 100.f * static_cast<float>(row)}, {360.f, kTouchMin}};
}

Placement difficultySelectorSlot(int entries) {
    return {kTop, {0.f, -62.f - 100.f * static_cast<float>(entries)}, {360.f, kTouchMin}};
}

Placements menuPanel(int entries, bool selector) {
    const glm::vec2 size{400.f, 24.f + 100.f * static_cast<float>(entries + (selector ? 1 : 0))};
    const Placement side{kLeft, {250.f, -30.f}, size};
    return {side, side, {kCentre, {0.f, -90.f}, size}};
}

Placement pauseEntry(int row) {
    return {kTop, {0.f, -150.f - 106.f * static_cast<float>(row)}, {340.f, kTouchMin}};
}

} // namespace scene::layout
