/*
 * Flattens the canvas trees into one back-to-front list of rectangles, and answers hit tests,
 * searches by operation and drawing from it. Every query goes through collect(), which lays out at
 * most once per frame number, while draw() always lays out afresh. The list holds raw object and
 * rectangle pointers that stand only until the next layout, so loops over it check again that an
 * object is still active. Immediate-mode labels bypass the list: they are queued separately, drawn
 * last and then dropped.
 */
#include "engine/ui/UiSystem.h"

#include "engine/core/Engine.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

void ImmediateGui::label(float x, float y, float w, float h, std::string_view text, float fontSize,
                         glm::vec4 color) {
    // The text is copied, so the caller's view need only last for the call.
    labels_.push_back({Rect{{x, y}, {x + w, y + h}}, std::string(text), fontSize, color});
}

UiSystem::UiSystem(Engine& engine) : engine_(engine) {}
UiSystem::~UiSystem() = default;

void UiSystem::addCanvas(Canvas* c) {
    // A canvas listed twice would have its whole tree laid out and drawn twice.
    for (auto& r : canvases_)
        if (r.get() == c) return;
    canvases_.emplace_back(c);
}

void UiSystem::removeCanvas(Canvas* c) {
    std::erase_if(canvases_, [c](const Ref<Canvas>& r) { return r.get() == c || !r; });
}

// Parents are listed before their children and earlier siblings before later ones, which makes the
// list back to front. An inactive object drops its whole subtree, and its rectangles keep their
// former values. An object without a RectTransform hands its parent's rectangle on unchanged.
void UiSystem::layoutTree(GameObject* o, const Rect& parent, float scale) {
    if (!o->activeInHierarchy()) return;
    Rect r = parent;
    RectTransform* rt = o->getComponent<RectTransform>();
    if (rt) {
        const glm::vec2 ps = parent.size();
        // Only offsets are scaled; anchors are fractions of the parent. In a parent 1280 wide from
        // 0, anchors of 0.5 with offsets -50 and 50 span 590 to 690 at scale 1, and 540 to 740 at
        // scale 2.
        r.min = parent.min + ps * rt->anchorMin + rt->offsetMin * scale;
        r.max = parent.min + ps * rt->anchorMax + rt->offsetMax * scale;
        rt->screenRect_ = r;
        rt->scale_ = scale;
        drawOrder_.push_back({o, rt});
    }
    for (std::size_t i = 0; i < o->children().size(); ++i)
        layoutTree(o->children()[i], r, scale);
}

void UiSystem::layout() {
    std::erase_if(canvases_, [](const Ref<Canvas>& r) { return !r; });
    // Stable insertion sort: a handful of canvases, almost always in order already, and unlike
    // std::stable_sort it needs no buffer (layout runs every frame).
    for (std::size_t i = 1; i < canvases_.size(); ++i)
        for (std::size_t j = i; j > 0 && canvases_[j]->sortOrder < canvases_[j - 1]->sortOrder; --j)
            std::swap(canvases_[j], canvases_[j - 1]);
    drawOrder_.clear();
    for (auto& c : canvases_) {
        GameObject* o = c->gameObject();
        if (!o || !o->activeInHierarchy()) continue;
        const float fit = c->scaleFor(screen_);
        // The lower bound of 0.01 keeps a zero or negative maximum from collapsing or flipping the
        // offsets.
        const float wanted =
            c->followsInterfaceScale ? std::min(interfaceScale_, std::max(c->maxInterfaceScale, 0.01f)) : 1.f;
        const Rect screen{{0.f, 0.f}, screen_};
        layoutTree(o, screen, fit * onScreenScale(*o, fit, wanted));
    }
    // From here on, queries in this frame reuse the list, so a widget moved after this point is
    // found at its old place until the next layout.
    laidOutFrame_ = engine_.time().frameCount;
}

float UiSystem::onScreenScale(const GameObject& root, float fit, float wanted) const {
    if (!(wanted > 1.f)) return wanted;
    // Half a pixel of tolerance, so that float rounding does not reject a rectangle lying flush
    // with the screen's edge.
    constexpr float kSlack = 0.5f;
    // Counting in whole percent keeps the steps exact. With a screen 720 high, fit 1 and a centred
    // child with vertical offsets of -300 and 300, a wanted 1.5 comes down to 1.2, where the child
    // spans 0 to 720; at 1.25 its top would be at 735.
    for (int percent = static_cast<int>(std::lround(wanted * 100.f)); percent > 100; percent -= 5) {
        const float s = static_cast<float>(percent) / 100.f;
        bool fits = true;
        for (const GameObject* child : root.children()) {
            const RectTransform* rt = child->activeSelf() ? child->getComponent<RectTransform>() : nullptr;
            if (!rt) continue;
            const glm::vec2 lo = screen_ * rt->anchorMin + rt->offsetMin * (fit * s);
            const glm::vec2 hi = screen_ * rt->anchorMax + rt->offsetMax * (fit * s);
            if (lo.x < -kSlack || lo.y < -kSlack || hi.x > screen_.x + kSlack || hi.y > screen_.y + kSlack) {
                fits = false;
                break;
            }
        }
        if (fits) return s;
    }
    // 100 % is the floor, even if the content overruns the screen at that size.
    return 1.f;
}

void UiSystem::collect() {
    if (laidOutFrame_ != engine_.time().frameCount) layout();
}

Button* UiSystem::hitTest(glm::vec2 p) {
    collect();
    // Walks from the front. Objects without an interactable button are passed over, so a caption
    // lying over a button does not keep the touch from it.
    for (auto it = drawOrder_.rbegin(); it != drawOrder_.rend(); ++it) {
        GameObject* o = it->object;
        if (!o->activeInHierarchy() || !it->rect->screenRect().contains(p)) continue;
        if (auto* b = o->getComponent<Button>(); b && b->interactable) return b;
    }
    return nullptr;
}

bool UiSystem::overInterface(glm::vec2 p) {
    collect();
    for (auto& it : drawOrder_) {
        if (!it.object->activeInHierarchy() || !it.rect->screenRect().contains(p)) continue;
        // A button counts here even when it is not interactable, unlike in hitTest().
        if (it.object->getComponent<Button>()) return true;
        if (auto* g = it.object->getComponent<Graphic>();
            g && g->enabled && g->raycastTarget && g->color.a > 0.f)
            return true;
    }
    return false;
}

std::vector<Button*> UiSystem::visibleButtons() {
    collect();
    std::vector<Button*> out;
    for (auto& it : drawOrder_) {
        if (!it.object->activeInHierarchy()) continue;
        if (auto* b = it.object->getComponent<Button>(); b && b->interactable && !b->operation.empty())
            out.push_back(b);
    }
    return out;
}

Button* UiSystem::findButton(std::string_view operation) {
    collect();
    for (auto& it : drawOrder_) {
        if (!it.object->activeInHierarchy()) continue;
        // Interactability is not checked, so the result may be a disabled button. If several share
        // the operation, the rearmost is returned.
        if (auto* b = it.object->getComponent<Button>(); b && b->operation == operation) return b;
    }
    return nullptr;
}

} // namespace engine::ui

#include "engine/render/Renderer.h"

namespace engine::ui {

namespace {
render::TextAlign alignOf(TextAnchor a) {
    switch (a) {
    case TextAnchor::Left:
        return {render::HAlign::Left, render::VAlign::Middle};
    case TextAnchor::Right:
        return {render::HAlign::Right, render::VAlign::Middle};
    case TextAnchor::Center:
        break;
    }
    return render::kAlignCentre;
}
} // namespace

void UiSystem::draw(render::Renderer& r) {
    // Laid out even if a query already did so in this frame, so that changes made since then are
    // shown.
    layout();
    for (const Item& it : drawOrder_) {
        GameObject* o = it.object;
        if (!o->activeInHierarchy()) continue;
        const Rect& rc = it.rect->screenRect();
        const glm::vec2 size = rc.size();
        // Crossed offsets can give a negative size. Only this object is skipped; its children have
        // entries of their own.
        if (size.x <= 0.f || size.y <= 0.f) continue;
        // Components draw in the order the object holds them, so an image placed before a text
        // lies beneath it.
        for (const auto& c : o->components()) {
            if (auto* img = dynamic_cast<Image*>(c.get())) {
                if (!img->enabled || img->color.a <= 0.f) continue;
                render::Fill fill;
                fill.amount = img->filled ? std::clamp(img->fillAmount, 0.f, 1.f) : 1.f;
                fill.method = img->fillMethod == FillMethod::Radial     ? render::FillMethod::Radial
                              : img->fillMethod == FillMethod::Vertical ? render::FillMethod::Vertical
                                                                        : render::FillMethod::Horizontal;
                glm::vec4 colour = img->color;
                // The pressed look brightens the colour by 30 %, for example 0.5 to 0.65, and
                // leaves alpha alone.
                if (auto* b = o->getComponent<Button>(); b && b->pressed)
                    colour = glm::vec4(glm::vec3(colour) * 1.3f, colour.a);
                r.drawRect(render::Rect{rc.min, size}, colour, img->sprite.get(), fill);
            } else if (auto* t = dynamic_cast<Text*>(c.get())) {
                if (!t->enabled || t->text.empty() || t->color.a <= 0.f) continue;
                float px = t->fontSize * it.rect->scale();
                const auto fitStyle = t->bold ? render::FontStyle::Bold : render::FontStyle::Regular;
                const std::string* shown = &t->text;
                // Fitting needs a font to measure with; without one the text goes out unwrapped at
                // its plain size.
                if ((t->shrinkToFit || t->wrap) && r.hasFont()) {
                    Text::Fitted& f = t->fittedCache;
                    if (f.source != t->text || f.box != size || f.pixels != px) {
                        const FittedText fit =
                            fitText(t->text, size, px, t->wrap, [&](std::string_view s, float p) {
                                return r.measureText(s, p, fitStyle);
                            });
                        f.source = t->text;
                        f.box = size;
                        f.pixels = px;
                        f.fitted = fit.pixels;
                        f.lines = fit.lines;
                    }
                    px = f.fitted;
                    shown = &f.lines;
                }
                const render::TextAlign al = alignOf(t->anchor);
                glm::vec2 at{al.h == render::HAlign::Left    ? rc.min.x
                             : al.h == render::HAlign::Right ? rc.max.x
                                                             : rc.centre().x,
                             rc.centre().y};
                const auto style = t->bold ? render::FontStyle::Bold : render::FontStyle::Regular;
                if (t->outline) {
                    // The shadow's shift is 6 % of the text size but at least one pixel: 2.16 at
                    // 36 pixels, 1 at 10.
                    const float o2 = std::max(1.f, px * 0.06f);
                    // Drawn first so that it lies under the text, shifted right and down (y points
                    // up). Its alpha follows the text's, so both fade together.
                    r.drawText(*shown, at + glm::vec2(o2, -o2), px,
                               glm::vec4(0.f, 0.f, 0.f, 0.55f * t->color.a), al, style);
                }
                r.drawText(*shown, at, px, t->color, al, style);
            }
        }
    }
    for (const auto& l : immediate_.labels()) {
        // Immediate-mode rectangles are top-left based; the renderer's overlay is bottom-left based.
        const glm::vec2 topLeft{l.rect.min.x, screen_.y - l.rect.min.y};
        // Only the label's top-left corner is used; its width and height neither wrap nor clip the
        // text here.
        r.drawText(l.text, topLeft, l.fontSize, l.color, {render::HAlign::Left, render::VAlign::Top});
    }
    // Labels last for one draw, so callers queue them again each frame.
    immediate_.clear();
}

} // namespace engine::ui
