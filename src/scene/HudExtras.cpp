// The aim aid on the field and the feedback widgets of the in-game interface: the wave banner, the next-wave
// preview, the gold pulse and the purchase flash. Built after the interface and the templates, whose objects
// they point at.
#include "engine/audio/AudioSource.h"
#include "engine/audio/Synth.h"
#include "engine/render/Components.h"
#include "engine/render/View.h"
#include "game/flow/GameController.h"
#include "game/presentation/AimAid.h"
#include "game/presentation/HudFeedback.h"
#include "game/waves/CallWaveEarly.h"
#include "game/waves/MonsterController.h"
#include "scene/GameClips.h"
#include "scene/Layout.h"
#include "scene/SceneBuild.h"

#include <algorithm>
#include <array>

namespace scene {

using namespace engine;
using namespace COM::HALVORIN::QV;

namespace {

constexpr int kArcDots = 18;

std::shared_ptr<render::Texture> tex(render::Image img) {
    return std::make_shared<render::Texture>(std::move(img));
}

void buildAimAid(SceneBuild& b) {
    Engine& e = b.engine;
    GameObject* root = e.create("AIM_AID");
    auto* aid = root->addComponent<AimAid>();
    aid->controller = b.controller;

    auto dotMat = b.material(glm::vec4(1.f, 0.95f, 0.7f, 0.85f), render::Shading::Unlit);
    for (int i = 0; i < kArcDots; ++i) {
        GameObject* dot =
            b.meshObject("AIM_ARC_DOT", root, render::makeSphere(0.26f, 1, glm::vec4(1.f)), dotMat);
        dot->getComponent<render::MeshRenderer>()->castShadows = false;
        aid->dots.emplace_back(dot);
    }
    // The blast's reach: a thin ring whose outer edge is one unit out at scale 1.
    auto ringMat = b.material(glm::vec4(1.f, 0.93f, 0.35f, 0.9f), render::Shading::TransparentUnlit);
    ringMat->mainTexture = tex(render::ringImage(256, 0.93f, 1.f, glm::vec4(1.f)));
    ringMat->cull = false;
    GameObject* ring = b.meshObject("AIM_BLAST_RING", root, render::makePlane({2.f, 2.f}), ringMat);
    ring->getComponent<render::MeshRenderer>()->castShadows = false;
    aid->ring = ring;
    // No blast yet: a pin on the marker, since only the monster touched is hit.
    GameObject* pin = e.create("AIM_PIN", root);
    GameObject* post =
        b.meshObject("AIM_PIN_POST", pin, render::makeCylinder(0.07f, 0.07f, 1.6f, 6, glm::vec4(1.f)),
                     b.material(glm::vec4(1.f, 0.93f, 0.35f, 1.f), render::Shading::Unlit), {0.f, 0.8f, 0.f});
    post->getComponent<render::MeshRenderer>()->castShadows = false;
    GameObject* head =
        b.meshObject("AIM_PIN_HEAD", pin, render::makeSphere(0.28f, 1, glm::vec4(1.f)),
                     b.material(glm::vec4(1.f, 0.35f, 0.25f, 1.f), render::Shading::Unlit), {0.f, 1.7f, 0.f});
    head->getComponent<render::MeshRenderer>()->castShadows = false;
    aid->pin = pin;
}

// A marker on the screen's edge for each monster out of sight (off the screen or behind the camera),
// where it is and tinted by its class, so a threat the view does not show is still announced.
class ThreatMarkers : public Cloneable<ThreatMarkers, Behaviour> {
public:
    static constexpr std::size_t kMarkers = 16;
    Ref<GameController> controller;
    std::array<Ref<GameObject>, kMarkers> markers;
    void remap(const Remap& r) override {
        r(controller);
        for (auto& m : markers)
            r(m);
    }
    void lateUpdate() override {
        GameController* c = controller.get();
        auto* rs = engine().service<render::RenderSystem>();
        render::Camera* cam = c ? c->mainCameraComponent() : nullptr;
        std::size_t used = 0;
        if (c && rs && cam && GameController::_gameState == GAME_STATES::STARTED) {
            const glm::vec2 vp(rs->viewport());
            const glm::mat4 view = cam->viewMatrix(), proj = cam->projectionMatrix(vp);
            for (const auto& ref : c->_allMonsters) {
                if (used == kMarkers) break;
                GameObject* m = ref.get();
                if (!m) continue;
                // One just past the edge steps into view in a moment (the spawn lines lie at the edges of the
                // home view): only those farther out are announced, and the marker never sits on a monster
                // stepping in.
                const float slack = 60.f * std::min(vp.x, vp.y) / layout::kShortSide;
                auto inside = [&](const glm::vec3& w) {
                    const glm::vec3 q = render::worldToScreen(w, vp, view, proj);
                    return q.z > 0.f && q.x >= -slack && q.y >= -slack && q.x <= vp.x + slack &&
                           q.y <= vp.y + slack;
                };
                // Any part of it in view (its feet or its body) is a monster the player sees.
                if (inside(m->position()) || inside(m->position() + glm::vec3(0.f, 1.5f, 0.f))) continue;
                const glm::vec3 s = render::worldToScreen(m->position(), vp, view, proj);
                glm::vec2 p(s);
                if (!(s.z > 0.f)) p = vp - p; // behind the eye the projection mirrors
                GameObject* marker = markers[used].get();
                if (!marker) continue;
                ++used;
                // Onto the edge, a little inside it.
                const float unit = std::min(vp.x, vp.y) / layout::kShortSide;
                const float inset = 22.f * unit;
                const glm::vec2 centre = vp * 0.5f, d = p - centre;
                const float k = std::min(std::abs(d.x) > 1e-3f ? (centre.x - inset) / std::abs(d.x) : 1e9f,
                                         std::abs(d.y) > 1e-3f ? (centre.y - inset) / std::abs(d.y) : 1e9f);
                const glm::vec2 at = centre + d * std::min(k, 1.f);
                if (auto* rt = marker->getComponent<ui::RectTransform>(); rt && rt->scale() > 0.f)
                    rt->place({0.f, 0.f}, at / rt->scale(), glm::vec2(30.f));
                auto* mc = m->getComponent<MonsterController>();
                const int k2 = mc && mc->_info ? static_cast<int>(mc->_info->type) : 0;
                static constexpr glm::vec4 kTint[] = {{0.55f, 0.85f, 0.35f, 1.f},
                                                      {0.75f, 0.78f, 0.85f, 1.f},
                                                      {0.95f, 0.55f, 0.25f, 1.f},
                                                      {0.98f, 0.82f, 0.2f, 1.f},
                                                      {0.9f, 0.25f, 0.25f, 1.f}};
                if (auto* img = marker->getComponent<ui::Image>()) img->color = kTint[std::clamp(k2, 0, 4)];
                if (!marker->activeSelf()) marker->setActive(true);
            }
        }
        for (std::size_t i = used; i < kMarkers; ++i)
            if (GameObject* o = markers[i].get(); o && o->activeSelf()) o->setActive(false);
    }
};

void buildThreatMarkers(SceneBuild& b) {
    GameController* c = b.controller;
    GameObject* hud = c->_ingameUI.get();
    if (!hud) return;
    // A layer over the whole screen of its own, so the markers on the edges are no part of the HUD's layout.
    GameObject* layer = b.stretched("THREAT_MARKERS", hud);
    auto* tm = layer->addComponent<ThreatMarkers>();
    tm->controller = c;
    auto dot = tex(render::circleImage(64, glm::vec4(1.f)));
    for (std::size_t i = 0; i < ThreatMarkers::kMarkers; ++i) {
        GameObject* m = b.rect("THREAT_MARKER", layer, {0.f, 0.f}, {0.f, 0.f}, {30.f, 30.f});
        auto* img = b.image(m, glm::vec4(1.f), dot);
        img->raycastTarget = false;
        // A dark ring under the tint reads on grass as on sky, whatever the class's colour.
        GameObject* ring = b.stretched("THREAT_MARKER_EDGE", m, {-3.f, -3.f, -3.f, -3.f});
        auto* edge = b.image(ring, glm::vec4(0.05f, 0.05f, 0.08f, 0.9f),
                             tex(render::ringImage(64, 0.78f, 1.f, glm::vec4(1.f))));
        edge->raycastTarget = false;
        m->setActive(false);
        tm->markers[i] = m;
    }
}

void buildFeedback(SceneBuild& b) {
    GameController* c = b.controller;
    GameObject* hud = c->_ingameUI.get();
    if (!hud) return;
    GameObject* host = b.engine.create("HUD_FEEDBACK", hud);
    auto* fb = host->addComponent<HudFeedback>();
    fb->controller = c;

    // The banner across the field and the preview line, each on a dark plate (they lie over grass), in the
    // slots the layout keeps.
    constexpr glm::vec4 kPlate{0.06f, 0.07f, 0.10f, 0.85f};
    GameObject* banner = b.rect("WAVE_BANNER", hud, {0.5f, 1.f}, {0.f, -140.f}, {600.f, 90.f});
    fb->bannerPlate = b.image(banner, kPlate);
    fb->bannerPlate->cornerRadius = 16.f;
    fb->banner = b.text(b.stretched("WAVE_BANNER_TEXT", banner), "", 64.f, palette::kUiAccent,
                        ui::TextAnchor::Center, true);
    layout::adapt(hud, banner, layout::waveBannerSlot(), false);
    GameObject* preview = b.rect("WAVE_PREVIEW", hud, {0.5f, 1.f}, {0.f, -90.f}, {400.f, 26.f});
    fb->previewPlate = b.image(preview, kPlate);
    fb->previewPlate->cornerRadius = 8.f;
    fb->preview = b.text(b.rect("WAVE_PREVIEW_TEXT", preview, {0.5f, 1.f}, {0.f, -15.f}, {354.f, 26.f}), "",
                         20.f, palette::kUiText, ui::TextAnchor::Center, true);
    fb->previewWhen = b.text(b.rect("WAVE_PREVIEW_WHEN", preview, {0.5f, 0.f}, {0.f, 15.f}, {354.f, 26.f}),
                             "", 18.f, palette::kUiAccent, ui::TextAnchor::Center, true);
    // Solid: it stays clear of the panels, the base and the approaches like them.
    layout::adapt(hud, preview, layout::nextWavePreviewSlot());
    for (auto* t : {fb->banner.get(), fb->preview.get(), fb->previewWhen.get()})
        t->raycastTarget = false;
    for (auto* p : {fb->bannerPlate.get(), fb->previewPlate.get()})
        p->raycastTarget = false;

    if (GameObject* level = hud->findInChildren("WAVE_DIFFICULTY"))
        fb->difficulty = level->getComponent<ui::Text>();
    const char* buttons[] = {"UPGRADE_DAMAGE", "UPGRADE_FIRERATE", "UPGRADE_RADIUS"};
    for (std::size_t i = 0; i < 3; ++i)
        if (GameObject* btn = hud->findInChildren(buttons[i])) {
            fb->upgradeButtons[i] = btn->getComponent<ui::Image>();
            if (GameObject* next = btn->findInChildren(std::string(buttons[i]) + "_NEXT"))
                fb->upgradeNext[i] = next->getComponent<ui::Text>();
        }

    auto* sound = host->addComponent<audio::AudioSource>();
    if (auto* lib = b.engine.service<audio::ClipLibrary>()) sound->clip = lib->find(clips::kChest);
    sound->pitch = 1.3f;
    sound->volume = 0.7f;
    fb->purchaseSound = sound;
}

// The "next wave now" control and the behaviour that keeps its bonus up to date.
void buildCallWave(SceneBuild& b) {
    GameController* c = b.controller;
    GameObject* hud = c->_ingameUI.get();
    if (!hud) return;
    GameObject* host = b.engine.create("CALL_WAVE");
    auto* call = host->addComponent<CallWaveEarlyControl>();
    call->_controller = c;
    const layout::Placements slot = layout::callWaveSlot();
    GameObject* btn = b.button(
        "CALL_WAVE_BUTTON", hud, slot.wide.anchor, slot.wide.position, slot.wide.size, "NEXT", "CallNextWave",
        [call] { call->CallNextWave(); }, 22.f);
    layout::adapt(hud, btn, slot);
    call->_buttonImage = btn->getComponent<ui::Image>();
    if (GameObject* label = btn->findInChildren("CALL_WAVE_BUTTON_LABEL")) {
        call->_label = label->getComponent<ui::Text>();
        if (auto* t = call->_label.get()) t->wrap = true;
    }
}

} // namespace

void buildHudExtras(SceneBuild& b) {
    buildAimAid(b);
    buildFeedback(b);
    buildCallWave(b);
    buildThreatMarkers(b);
}

} // namespace scene
