/*
 * Lays out UI rectangles for the current screen: pixels become canvas units, the canvas shape
 * picks a form, and each registered rectangle gets its placement for that form.
 * AdaptiveLayout::apply drives it, calling fittingScale to try interface scales from the wanted
 * one down, with fitsAt judging each on computed boxes before anything moves. placeAll then stores
 * the chosen scale and moves the rectangles, for the layout and for its overlay. The slot
 * functions at the end supply the coordinates that callers hand to adapt.
 */
#include "scene/Layout.h"

#include "engine/render/Components.h"
#include "engine/render/View.h"
#include "engine/ui/UiSystem.h"
#include "game/flow/CameraFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace scene::layout {

// At scale 1, 1920x1080 gives 1280x720; at 1.25 the same screen gives 1024x576.
glm::vec2 canvasSize(glm::vec2 screen, float interfaceScale) {
    const float shortSide = std::min(screen.x, screen.y);
    const float k = interfaceScale > 0.f ? interfaceScale : 1.f;
    // A screen with no size yet gets a 16:9 canvas instead of a division by zero.
    if (!(shortSide > 0.f)) return glm::vec2(1280.f, kShortSide) / k;
    return screen * (kShortSide / shortSide) / k;
}

// The form follows the scaled canvas, so the scale alone can change it: 1920x1080 is Wide at 1,
// but at 1.1 the canvas is about 1164 wide, under 1180, and becomes Medium.
Form formFor(glm::vec2 screen, float interfaceScale) {
    const glm::vec2 c = canvasSize(screen, interfaceScale);
    if (c.y > c.x) return Form::Tall;
    return c.x >= kWideFromWidth ? Form::Wide : Form::Medium;
}

namespace {

struct Box {
    glm::vec2 lo, hi;
};

// The position is the offset from the anchor to the rectangle's centre. Anchored bottom-left at
// (305, 300) with size (120, 96), it spans (245, 252) to (365, 348).
Box boxOf(const Placement& p, glm::vec2 canvas) {
    const glm::vec2 c = p.anchor * canvas + p.position;
    return {c - p.size * 0.5f, c + p.size * 0.5f};
}

// Touching edges are fine; a shared strip is not.
bool overlap(const Box& a, const Box& b) {
    // Boxes must share more than half a unit on both axes to count, so rounding cannot turn
    // touching edges into an overlap.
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
        // Uses the placement for the form under test, not the object's current rectangle, so a
        // scale can be tried without moving anything.
        out.push_back(boxOf(e.placements[f], canvas));
    }
}

} // namespace

std::vector<ScreenBox> fieldInSight(engine::Engine& engine, glm::vec2 screen) {
    return onScreen(engine, screen, kKeptInSight);
}

std::vector<ScreenBox> onScreen(engine::Engine& engine, glm::vec2 screen, std::span<const WorldBox> boxes) {
    std::vector<ScreenBox> out;
    engine::GameObject* camObject = engine.find("Main Camera");
    engine::GameObject* home = engine.find("CAMERA_VIEW_0");
    auto* cam = camObject ? camObject->getComponent<engine::render::Camera>() : nullptr;
    auto* fit = camObject ? camObject->getComponent<COM::HALVORIN::QV::CameraFit>() : nullptr;
    // With an empty result fitsAt has no field boxes to compare, so its sight check passes.
    if (!cam || !fit || !home || !(screen.x > 0.f && screen.y > 0.f)) return out;
    const float aspect = screen.x / screen.y;
    const glm::vec3 at = home->position();
    const glm::quat turn = home->rotation();
    // Fitted from the home object's transform, not the camera's own, so the answer does not depend
    // on where the camera is at the moment.
    const auto f = COM::HALVORIN::QV::FitCamera(at, turn, aspect, fit->settings, fit->fieldPoints);
    glm::quat look = turn;
    if (f.tilt != 0.f)
        look = glm::normalize(turn * glm::angleAxis(glm::radians(f.tilt), glm::vec3(1.f, 0.f, 0.f)));
    // Backs away along the tilted view direction, so the tilt has to be applied first. A negative
    // pull-back counts as none.
    const glm::vec3 eye = at - (look * glm::vec3(0.f, 0.f, 1.f)) * std::max(f.pullBack, 0.f);
    const glm::mat4 view = engine::render::viewMatrix(eye, look);
    const glm::mat4 proj = engine::render::perspective(f.fieldOfView, aspect, cam->nearClip,
                                                       cam->farClip + std::max(f.pullBack, 0.f));
    for (const WorldBox& w : boxes) {
        // Starts inside out, so the first corner sets both bounds.
        ScreenBox b{glm::vec2(1e9f), glm::vec2(-1e9f)};
        for (int k = 0; k < 8; ++k) {
            // The three bits of k choose low or high per axis: k = 5 takes high x, low y, high z.
            // All eight corners are needed because perspective can make any of them the outermost.
            const glm::vec3 p((k & 1) ? w.hi.x : w.lo.x, (k & 2) ? w.hi.y : w.lo.y,
                              (k & 4) ? w.hi.z : w.lo.z);
            const glm::vec2 s(engine::render::worldToScreen(p, screen, view, proj));
            b.lo = glm::min(b.lo, s);
            b.hi = glm::max(b.hi, s);
        }
        out.push_back(b);
    }
    return out;
}

bool fitsAt(const AdaptiveLayout& layout, const AdaptiveLayout* overlay, glm::vec2 screen, float scale) {
    const glm::vec2 canvas = canvasSize(screen, scale);
    const Form f = formFor(screen, scale);
    std::vector<Box> own, over;
    solidBoxes(layout, f, canvas, own);
    if (overlay) solidBoxes(*overlay, f, canvas, over);
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (!onCanvas(own[i], canvas)) return false;
        // Entries shown one at a time skip only the comparison with each other; each must still
        // lie on the canvas.
        if (!layout.oneAtATime)
            for (std::size_t j = i + 1; j < own.size(); ++j)
                if (overlap(own[i], own[j])) return false;
    }
    for (const Box& b : over) {
        if (!onCanvas(b, canvas)) return false;
        for (const Box& a : own)
            if (overlap(a, b)) return false;
    }
    if (layout.keepFieldInSight && layout.gameObject()) {
        // Pixels per canvas unit at the tried scale. For 1920x1080 at 1.25 it is 1.875, so pixel
        // 750 becomes unit 400, comparable with the layout boxes.
        const glm::vec2 perUnit = screen / canvas;
        engine::Engine& e = layout.gameObject()->engine();
        for (const ScreenBox& s : fieldInSight(e, screen)) {
            const Box sight{s.lo / perUnit, s.hi / perUnit};
            for (const Box& a : own)
                if (overlap(a, sight)) return false;
        }
        const WorldBox forOverlay[] = {kBaseBox, kTutorialShot};
        if (!over.empty())
            for (const ScreenBox& s : onScreen(e, screen, forOverlay)) {
                const Box sight{s.lo / perUnit, s.hi / perUnit};
                for (const Box& b : over)
                    if (overlap(b, sight)) return false;
            }
    }
    return true;
}

float fittingScale(const AdaptiveLayout& layout, const AdaptiveLayout* overlay, glm::vec2 screen,
                   float wanted) {
    // Scales up to 1 are returned untested, and zero or less becomes 1. Above that, 1.12 tries
    // 1.12, 1.07 and 1.02, then settles for 1 unchecked. Counting in whole percent keeps rounding
    // errors from building up.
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
    // From now on the overlay's own apply returns at once, so two layouts never place the same
    // rectangles at different scales.
    b->led_ = true;
}

void AdaptiveLayout::apply(bool force) {
    if (led_) return; // placed with the layout it lies over
    auto* ui = engine().service<engine::ui::UiSystem>();
    if (!ui) return;
    const glm::vec2 screen = ui->screenSize();
    const float wanted = ui->interfaceScale();
    // update calls this constantly, and the scale search below projects boxes and compares
    // rectangles, so it runs only on a change or when forced.
    if (!force && screen == screen_ && wanted == wanted_) return;
    screen_ = screen;
    wanted_ = wanted;
    auto* canvas = gameObject()->getComponent<engine::ui::Canvas>();
    engine::GameObject* overRoot = overlay.get();
    AdaptiveLayout* over = overRoot ? overRoot->getComponent<AdaptiveLayout>() : nullptr;
    const float s = canvas && canvas->followsInterfaceScale ? fittingScale(*this, over, screen, wanted) : 1.f;
    // Taken from the fitted scale, not the wanted one, so the form matches the one fitsAt
    // accepted.
    const Form f = formFor(screen, s);
    placeAll(f, s, force);
    if (over) over->placeAll(f, s, force);
}

void AdaptiveLayout::placeAll(Form f, float scale, bool force) {
    // Stored before the early return below, because the scale can change while the form stays the
    // same.
    scale_ = scale;
    if (auto* canvas = gameObject()->getComponent<engine::ui::Canvas>())
        canvas->maxInterfaceScale = canvas->followsInterfaceScale ? scale : 1e9f;
    // applied_ starts at -1, which matches no form, so the first call always places.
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
    // Placed here directly because placeAll skips its entries while the form is unchanged. Without
    // a UI service the Wide placement is used.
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
    // Centres fall at x = 62, 164, 266 and 368 for slots 0 to 3, leaving 6 units between the
    // squares.
    const Placement bottomRow{kBottomLeft, {14.f + kTouchMin * 0.5f + (kTouchMin + 6.f) * i, 58.f}, size};
    return {bottomRow, bottomRow, {kBottom, {-159.f + 106.f * i, 248.f}, size}};
}

Placements callWaveSlot() {
    // Beside the wave panel, over the end of hit points and gold, in landscape; in portrait in the gap
    // between the wave panel and the next-wave line, on the same row.
    const Placement low{kBottomLeft, {305.f, 300.f}, {120.f, kTouchMin}};
    // On a 720-wide portrait canvas this spans x 237 to 333, just short of the next-wave preview,
    // which starts at 335 on the same row.
    return {low, low, {kBottom, {-75.f, 481.f}, {kTouchMin, kTouchMin}}};
}

Placements waveBannerSlot() {
    // Between the base and the far spawn line in landscape, over the hills beyond the field in portrait: the
    // base stays in sight while it shows.
    return {{kCentre, {0.f, 130.f}, {600.f, 90.f}},
            {kCentre, {0.f, 110.f}, {560.f, 84.f}},
            {kTop, {0.f, -110.f}, {560.f, 84.f}}};
}

Placements nextWavePreviewSlot() {
    return {{kBottomRight, {-200.f, 317.f}, {370.f, 56.f}},
            {kBottomLeft, {200.f, 352.f}, {370.f, 56.f}},
            {kBottomRight, {-200.f, 481.f}, {370.f, 56.f}}};
}

Placement menuEntry(int row) {
    return {kTop, {0.f, -62.f - 100.f * static_cast<float>(row)}, {360.f, kTouchMin}};
}

// Takes the row right after the last entry, as rows count from 0; menuPanel adds a row's height
// for it.
Placement difficultySelectorSlot(int entries) {
    return {kTop, {0.f, -62.f - 100.f * static_cast<float>(entries)}, {360.f, kTouchMin}};
}

Placements menuPanel(int entries, bool selector) {
    // The 24 units plus the 4-unit gap in each 100-unit row leave 14 at the top and bottom: five
    // entries and the selector give 624, with the last row ending at 610.
    const glm::vec2 size{400.f, 24.f + 100.f * static_cast<float>(entries + (selector ? 1 : 0))};
    const Placement side{kLeft, {250.f, -30.f}, size};
    return {side, side, {kCentre, {0.f, -90.f}, size}};
}

Placement pauseEntry(int row) {
    return {kTop, {0.f, -150.f - 106.f * static_cast<float>(row)}, {340.f, kTouchMin}};
}

} // namespace scene::layout
