// The frame-rate watchdog and its "LOW FPS" label. The frame counter and the log overlay are debug aids and
// stay out of the scene.
#include "engine/audio/AudioSource.h"
#include "engine/render/Components.h"
#include "game/presentation/BackgroundMusic.h"
#include "game/presentation/LOW_FPS_INDICATOR.h"
#include "scene/GameClips.h"
#include "scene/SceneBuild.h"

namespace scene {

using namespace engine;
using COM::HALVORIN::QV::BackgroundMusic;
using COM::HALVORIN::QV::LOW_FPS_INDICATOR;

void buildPresentation(SceneBuild& b) {
    GameObject* canvas = b.canvas("LOW_FPS_CANVAS", 40);
    // A small label under the top-left corner, out of the way of the HUD; hidden until the watchdog acts.
    GameObject* o = b.rect("LOW_FPS_INDICATOR", canvas, {0.f, 1.f}, {95.f, -152.f}, {160.f, 32.f});
    ui::Text* label = b.text(o, "LOW FPS", 22.f, palette::kActiveRed, ui::TextAnchor::Center, true);
    LOW_FPS_INDICATOR::SetLabelEnabled(*label, false);
    auto* watchdog = o->addComponent<LOW_FPS_INDICATOR>();
    // Objects are not live yet while the scene is built, so look the volume up among everything built so far.
    b.engine.forEachObject([&](const GameObject& x) {
        if (!watchdog->_ppvol && x.name() == "PostProcessVolume")
            watchdog->_ppvol = x.getComponent<render::PostVolume>();
    });

    // Quiet music under everything; its volume is the player's music setting.
    GameObject* music = b.engine.create("MUSIC");
    auto* source = music->addComponent<audio::AudioSource>();
    if (auto* library = b.engine.service<audio::ClipLibrary>()) source->clip = library->find(clips::kMusic);
    source->group = audio::SoundGroup::Music;
    source->loop = true;
    source->volume = 0.5f;
    music->addComponent<BackgroundMusic>();
}

} // namespace scene
