/*
 * Measures text in screen pixels through the main camera, so that distant text can be enlarged and
 * overlapping numbers moved apart. Both behaviours work in lateUpdate and share the same camera
 * snapshot and line-height estimate. Enabled numbers register in one static list; a number picks
 * its offset once per enabling, against those of its own engine already placed, and then reapplies
 * that offset each frame. Leaving the list on disable and destroy keeps its raw pointers from
 * outliving their objects.
 */
#include "scene/ReadableText.h"

#include "engine/render/Components.h"
#include "engine/render/View.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace scene {

using namespace engine;

namespace {

struct View {
    render::Camera* camera = nullptr;
    glm::vec2 viewport{0.f};
    glm::vec3 eye{0.f}, forward{0.f, 0.f, 1.f}, up{0.f, 1.f, 0.f};
    float focal = 0.f; // pixels per unit at depth 1
};

View viewOf(Engine& e) {
    View v;
    auto* rs = e.service<render::RenderSystem>();
    v.camera = rs ? rs->mainCamera() : nullptr;
    if (!v.camera) return v;
    v.viewport = glm::vec2(rs->viewport());
    GameObject* o = v.camera->gameObject();
    v.eye = v.camera->eyePosition();
    v.forward = o->forward();
    v.up = o->up();
    // Half the viewport height over the tangent of half the vertical field of view: 720 pixels at
    // 60 degrees gives about 624.
    v.focal = v.viewport.y * 0.5f / std::tan(glm::radians(v.camera->fieldOfView) * 0.5f);
    return v;
}

// The screen height of one line of the text at this object's place, in pixels (0 when behind the camera).
float linePixels(const View& v, const GameObject& o, const render::TextMesh& t) {
    const float depth = glm::dot(o.position() - v.eye, v.forward);
    // Written as negations so that NaN is rejected too; focal stays 0 when there is no camera.
    if (!(depth > 0.1f) || !(v.focal > 0.f)) return 0.f;
    return t.characterSize * o.lossyScale().y * v.focal / depth;
}

// The live fanned-out numbers of each engine.
struct Live {
    Engine* engine;
    FanOut* number;
};
std::vector<Live>& live() {
    static std::vector<Live> all;
    return all;
}
void forget(FanOut* f) {
    std::erase_if(live(), [f](const Live& l) { return l.number == f; });
}

struct Box {
    glm::vec2 lo, hi;
};
// Where a number shows on screen, from its anchor point, its size and its alignment.
bool boxOf(const View& v, const GameObject& o, Box& out) {
    auto* t = o.getComponent<render::TextMesh>();
    if (!t || !v.camera) return false;
    const float h = linePixels(v, o, *t);
    if (!(h > 0.f)) return false;
    const glm::vec3 s = render::worldToScreen(o.position(), v.viewport, v.camera->viewMatrix(),
                                              v.camera->projectionMatrix(v.viewport));
    // An estimate, not a measurement: each byte of text counts as 0.62 of the line height, and
    // empty text counts as one character.
    const float w = std::max<float>(1.f, static_cast<float>(t->text.size())) * h * 0.62f;
    float x0 = s.x - w * 0.5f;
    if (t->align.h == render::HAlign::Left) x0 = s.x;
    if (t->align.h == render::HAlign::Right) x0 = s.x - w;
    out = {{x0, s.y - h * 0.5f}, {x0 + w, s.y + h * 0.5f}};
    return true;
}
bool overlap(const Box& a, const Box& b) {
    return a.lo.x < b.hi.x && b.lo.x < a.hi.x && a.lo.y < b.hi.y && b.lo.y < a.hi.y;
}

} // namespace

void MinScreenSize::start() {
    made_ = gameObject()->localScale();
    known_ = true;
}

void MinScreenSize::lateUpdate() {
    GameObject* o = gameObject();
    auto* t = o->getComponent<render::TextMesh>();
    if (!t || !known_) return;
    const View v = viewOf(engine());
    // Measure at the original scale, because the ratio below multiplies made_. Without this reset,
    // text once grown would stay large when the camera comes closer.
    o->setLocalScale(made_);
    const float px = linePixels(v, *o, *t);
    // With a minimum of 13, a line of 6.5 pixels doubles the scale.
    if (px > 0.f && px < minPixels) o->setLocalScale(made_ * (minPixels / px));
}

void FanOut::onEnable() {
    placed_ = false;
    set_ = false;
    offset_ = glm::vec3(0.f);
    forget(this);
    live().push_back({&engine(), this});
}

void FanOut::onDisable() {
    forget(this);
}

void FanOut::onDestroy() {
    forget(this);
}

void FanOut::findPlace() {
    // Set before the early returns, so a failed search is not retried until the next enabling.
    placed_ = true;
    const View v = viewOf(engine());
    GameObject* self = gameObject();
    auto* t = self->getComponent<render::TextMesh>();
    if (!t || !v.camera) return;
    // Kept between calls: a warm game allocates nothing per blast.
    static std::vector<Box> others;
    others.clear();
    for (const Live& l : live()) {
        // Unplaced numbers are skipped: of two appearing together, the first to update keeps its
        // spot and the second moves.
        if (l.engine != &engine() || l.number == this || !l.number->placed_) continue;
        Box b;
        if (boxOf(v, *l.number->gameObject(), b)) others.push_back(b);
    }
    const glm::vec3 at = self->position();
    const float lineWorld = t->characterSize * self->lossyScale().y * 1.1f;
    constexpr int kSteps = 6;
    for (int step = 0; step <= kSteps; ++step) {
        // boxOf reads the object's real position, so each candidate is tried by moving the object
        // there.
        self->setPosition(at + v.up * (lineWorld * static_cast<float>(step)));
        Box mine;
        if (!boxOf(v, *self, mine)) break;
        const bool clear =
            std::none_of(others.begin(), others.end(), [&](const Box& b) { return overlap(mine, b); });
        // The sixth step up is accepted even if it still overlaps.
        if (clear || step == kSteps) {
            offset_ = v.up * (lineWorld * static_cast<float>(step));
            break;
        }
    }
    // Undo the trial moves; lateUpdate adds the offset itself.
    self->setPosition(at);
}

void FanOut::lateUpdate() {
    GameObject* o = gameObject();
    // Where the number would be without its offset: what moved it this frame left it there; if nothing did,
    // it is where the offset was last added.
    const glm::vec3 base = set_ && o->position() == lastSet_ ? lastSet_ - offset_ : o->position();
    if (!placed_) {
        o->setPosition(base);
        findPlace();
    }
    // Base height 5 with offset 1 stores 6; if nothing moves the object, the next frame recovers 5
    // instead of climbing to 7.
    lastSet_ = base + offset_;
    o->setPosition(lastSet_);
    set_ = true;
}

} // namespace scene
