// The aim aid on the field and the feedback widgets of the in-game interface: the wave banner, the next-wave
// preview, the gold pulse and the purchase flash. Built after the interface and the templates, whose objects
// they point at.
#include "engine/audio/AudioSource.h"
#include "engine/audio/Synth.h"
#include "game/flow/GameController.h"
#include "game/presentation/AimAid.h"
#include "game/presentation/HudFeedback.h"
#include "scene/Layout.h"
#include "scene/SceneBuild.h"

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
    if (auto* lib = b.engine.service<audio::ClipLibrary>()) sound->clip = lib->find(audio::clips::kChest);
    sound->pitch = 1.3f;
    sound->volume = 0.7f;
    fb->purchaseSound = sound;
}

} // namespace

void buildHudExtras(SceneBuild& b) {
    buildAimAid(b);
    buildFeedback(b);
}

} // namespace scene
