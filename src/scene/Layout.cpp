#include "scene/Layout.h"

#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace scene::layout {

glm::vec2 canvasSize(glm::vec2 screen, float interfaceScale) {
    const float shortSide = std::min(screen.x, screen.y);
    const float k = interfaceScale > 0.f ? interfaceScale : 1.f;
    if (!(shortSide > 0.f)) return glm::vec2(1280.f, kShortSide) / k;
    return screen * (kShortSide / shortSide) / k;
}

Form formFor(glm::vec2 screen, float interfaceScale) {
    const glm::vec2 c = canvasSize(screen, interfaceScale);
    if (c.y > c.x) return Form::Tall;
    return c.x >= kWideFromWidth ? Form::Wide : Form::Medium;
}

namespace {

struct Box {
    glm::vec2 lo, hi;
};

Box boxOf(const Placement& p, glm::vec2 canvas) {
    const glm::vec2 c = p.anchor * canvas + p.position;
    return {c - p.size * 0.5f, c + p.size * 0.5f};
}

// Touching edges are fine; a shared strip is not.
bool overlap(const Box& a, const Box& b) {
    constexpr float kSlack = 0.5f;
    return a.lo.x + kSlack < b.hi.x && b.lo.x + kSlack < a.hi.x && a.lo.y + kSlack < b.hi.y &&
           b.lo.y + kSlack < a.hi.y;
}

bool onCanvas(const Box& b, glm::vec2 canvas) {
    constexpr float kSlack = 0.5f;
    return b.lo.x >= -kSlack && b.lo.y >= -kSlack && b.hi.x <= canvas.x + kSlack &&
           b.hi.y <= canvas.y + kSlack;
}

// The solid entries that sit straight on the canvas root (nested ones move with their parent).
void solidBoxes(const AdaptiveLayout& l, Form f, glm::vec2 canvas, std::vector<Box>& out) {
    const engine::GameObject* root = l.gameObject();
    for (const AdaptiveLayout::Entry& e : l.entries) {
        const engine::GameObject* o = e.object.get();
        if (!e.solid || !o || o->parent() != root) continue;
        out.push_back(boxOf(e.placements[f], canvas));
    }
}

} // namespace

bool fitsAt(const AdaptiveLayout& layout, const AdaptiveLayout* overlay, glm::vec2 screen, float scale) {
    const glm::vec2 canvas = canvasSize(screen, scale);
    const Form f = formFor(screen, scale);
    std::vector<Box> own, over;
    solidBoxes(layout, f, canvas, own);
    if (overlay) solidBoxes(*overlay, f, canvas, over);
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (!onCanvas(own[i], canvas)) return false;
        if (!layout.oneAtATime)
            for (std::size_t j = i + 1; j < own.size(); ++j)
                if (overlap(own[i], own[j])) return false;
    }
    for (const Box& b : over) {
        if (!onCanvas(b, canvas)) return false;
        for (const Box& a : own)
            if (overlap(a, b)) return false;
    }
    return true;
}

float fittingScale(const AdaptiveLayout& layout, const AdaptiveLayout* overlay, glm::vec2 screen,
                   float wanted) {
    if (!(wanted > 1.f)) return wanted > 0.f ? wanted : 1.f;
    // Whole 5 % steps from the wanted one down.
    for (int percent = static_cast<int>(std::lround(wanted * 100.f)); percent > 100; percent -= 5) {
        const float s = static_cast<float>(percent) / 100.f;
        if (fitsAt(layout, overlay, screen, s)) return s;
    }
    return 1.f;
}

void layOver(engine::GameObject* under, engine::GameObject* over) {
    auto* a = under->getComponent<AdaptiveLayout>();
    if (!a) a = under->addComponent<AdaptiveLayout>();
    auto* b = over->getComponent<AdaptiveLayout>();
    if (!b) b = over->addComponent<AdaptiveLayout>();
    a->overlay = over;
    b->led_ = true;
}

void AdaptiveLayout::apply(bool force) {
    if (led_) return; // placed with the layout it lies over
    auto* ui = engine().service<engine::ui::UiSystem>();
    if (!ui) return;
    const glm::vec2 screen = ui->screenSize();
    const float wanted = ui->interfaceScale();
    if (!force && screen == screen_ && wanted == wanted_) return;
    screen_ = screen;
    wanted_ = wanted;
    auto* canvas = gameObject()->getComponent<engine::ui::Canvas>();
    engine::GameObject* overRoot = overlay.get();
    AdaptiveLayout* over = overRoot ? overRoot->getComponent<AdaptiveLayout>() : nullptr;
    const float s = canvas && canvas->followsInterfaceScale ? fittingScale(*this, over, screen, wanted) : 1.f;
    const Form f = formFor(screen, s);
    placeAll(f, s, force);
    if (over) over->placeAll(f, s, force);
}

void AdaptiveLayout::placeAll(Form f, float scale, bool force) {
    scale_ = scale;
    if (auto* canvas = gameObject()->getComponent<engine::ui::Canvas>())
        canvas->maxInterfaceScale = canvas->followsInterfaceScale ? scale : 1e9f;
    if (!force && static_cast<int>(f) == applied_) return;
    applied_ = static_cast<int>(f);
    for (const Entry& e : entries)
        if (engine::GameObject* o = e.object.get())
            if (auto* rt = o->getComponent<engine::ui::RectTransform>()) {
                const Placement& p = e.placements[f];
                rt->place(p.anchor, p.position, p.size);
            }
}

void adapt(engine::GameObject* canvasRoot, engine::GameObject* o, const Placements& p, bool solid) {
    auto* al = canvasRoot->getComponent<AdaptiveLayout>();
    if (!al) al = canvasRoot->addComponent<AdaptiveLayout>();
    const engine::Ref<engine::GameObject> ref(o);
    auto it =
        std::find_if(al->entries.begin(), al->entries.end(), [&](const auto& e) { return e.object == ref; });
    if (it != al->entries.end()) {
        it->placements = p;
        it->solid = solid;
    } else {
        al->entries.push_back({ref, p, solid});
    }
    Form f = Form::Wide;
    if (auto* ui = canvasRoot->engine().service<engine::ui::UiSystem>())
        f = formFor(ui->screenSize(), al->scale());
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

Placements callWaveSlot() {
    const Placement stacked{kTopLeft, {390.f, -190.f}, {120.f, kTouchMin}};
    return {{kTopLeft, {310.f, -183.f}, {120.f, kTouchMin}}, stacked, stacked};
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
