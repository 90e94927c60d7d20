/*
 * Assembles a game around an existing engine and takes it apart again. Construction runs in
 * layers: stores first, then the services that write into the data folder and read the settings,
 * then the systems, which need the asset folder. Only then is everything published in the engine's
 * service table, where the scene finds it, and an input hook ticks the services each frame.
 * Teardown unloads the scene first, then withdraws the hook and the table entries before the
 * members are destroyed.
 */
#include "app/Host.h"

#include "app/AdOverlay.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/platform/SettingKeys.h"
#include "engine/render/NullRenderer.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "scene/GameClips.h"
#include "scene/GameScene.h"

#include <unistd.h>

#include <atomic>
#include <type_traits>

namespace app {

using namespace engine;

// The process id and a counter keep hosts apart, within one process and between processes: the
// second folder of process 4242 ends in "-4242-1". Ids are reused, so a folder left by a run that
// died is cleared before the new one is made.
ScratchDataFolder::ScratchDataFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("cannonhold-scratch-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_, ec);
}

// The error_code form is needed here: a filesystem exception leaving a destructor would end the
// process.
ScratchDataFolder::~ScratchDataFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

render::FontConfig gameFonts(const std::filesystem::path& assetDir) {
    return {(assetDir / "fonts/DejaVuSans.ttf").string(), (assetDir / "fonts/DejaVuSans-Bold.ttf").string(),
            true};
}

// Seeding comes before the set-up so that whatever is drawn from the random source while building
// already follows the seed. The set-up steps take `options` by reference and move the folder,
// renderer and audio device out of it, so those are gone from it afterwards.
Host::Host(Engine& engine, HostOptions options) : engine_(engine) {
    // Every host is a new run of the game, as a new process would be.
    COM::HALVORIN::QV::GameController::_AnalyticsInitialized = false;
    if (options.seed) seedRandom(*options.seed);
    setUpStores(options);
    setUpServices(options);
    setUpSystems(options);
    // Has to follow all three set-up steps, since the visit dereferences the optionals and takes
    // the pointers they fill.
    forEachService([this](auto* service) { engine_.provide(service); });
    // Unscaled time keeps the services and onInput independent of the game's time scale. The hook
    // captures `this`, so the destructor must remove it.
    inputHook_ = engine_.addHook(Phase::Input, [this](Engine&, float) {
        const float unscaled = engine_.time().unscaledDeltaTime;
        gameService_->update(unscaled);
        ads_->update(unscaled);
        engagement_->update(unscaled);
        if (onInput) onInput(unscaled);
    });
}

Host::~Host() {
    // The scene goes first: its components still talk to the services and systems.
    engine_.unloadScene();
    engine_.removeHook(inputHook_);
    // Replaces each entry with a null of the same type, so the engine, which lives on, keeps no
    // pointer into this host. A bare nullptr would not say which entry is meant, hence the cast.
    forEachService([this](auto* service) {
        engine_.provide(static_cast<std::remove_pointer_t<decltype(service)>*>(nullptr));
    });
}

// The one table of what the scene finds in the engine's service table, each entry under the type it is
// looked up by.
template <class Visit> void Host::forEachService(Visit&& visit) {
    // The static type of each argument picks the entry, so a cast here is part of the lookup key:
    // without it a service would be filed under its concrete class. A new service belongs in this
    // list, which serves both publishing and withdrawal.
    visit(&*data_);
    visit(prefs_);
    visit(&*resources_);
    visit(&settings_);
    visit(static_cast<platform::WebLink*>(webLink_.get()));
    visit(static_cast<services::Analytics*>(analytics_));
    visit(static_cast<services::EngagementAnalytics*>(engagement_.get()));
    visit(static_cast<services::GameService*>(gameService_));
    visit(localGameService_.get()); // the leaderboards screen of the stand-in
    // One object under two interfaces, so it needs two entries.
    visit(static_cast<services::AdNetwork*>(ads_.get()));
    visit(static_cast<services::AdSurface*>(ads_.get()));
    visit(physics_.get());
    visit(ui_.get());
    visit(input_.get());
    visit(renderSystem_.get());
    visit(audio_.get());
    visit(&clips_);
    visit(&display_);
}

void Host::setUpStores(HostOptions& o) {
    if (o.dataFolder) {
        data_ = std::move(o.dataFolder);
    } else {
        scratch_.emplace();
        // A folder just made for this run; failing to use it is a broken machine, not a user error.
        data_.emplace(platform::DataFolder::resolve(scratch_->path().string()).value());
    }
    const std::filesystem::path assetDir =
        o.assetDir.empty() ? std::filesystem::path(CANNONHOLD_ASSET_DIR) : o.assetDir;
    resources_.emplace(assetDir);
    settings_ = platform::Settings::load(assetDir, *data_);
    if (!o.settingsJson.empty()) settings_.mergeText(o.settingsJson, "host options");
    if (o.replace.prefs) {
        prefs_ = o.replace.prefs;
    } else {
        // A folder that cannot be written but already holds the store is still opened from file,
        // unless prefsInMemory is set. An error from exists() counts as no file.
        const auto prefsFile = data_->file(platform::kKeyValueStoreFileName);
        std::error_code ec;
        // A folder that keeps nothing: records there are read; without any, there is no file to wait for.
        if (o.prefsInMemory || (!data_->writable() && !std::filesystem::exists(prefsFile, ec)))
            ownPrefs_.emplace(platform::KeyValueStore::inMemory());
        else
            ownPrefs_.emplace(data_->file(platform::kKeyValueStoreFileName));
        prefs_ = &*ownPrefs_;
    }
    if (o.openLinks) {
        webLink_ = std::make_unique<platform::SystemWebLink>();
    } else {
        auto recording = std::make_unique<platform::RecordingWebLink>();
        // Taken before the move below empties `recording`; webLink_ stays the owner.
        recordedLinks_ = recording.get();
        webLink_ = std::move(recording);
    }
}

void Host::setUpServices(HostOptions& o) {
    namespace keys = platform::setting_keys;
    const std::filesystem::path dir(data_->path());
    if (o.replace.analytics) {
        analytics_ = o.replace.analytics;
    } else {
        localAnalytics_ = std::make_unique<services::LocalAnalytics>(dir);
        analytics_ = localAnalytics_.get();
    }
    engagement_ = std::make_unique<services::LocalEngagementAnalytics>(dir, o.engagement);
    if (o.replace.gameService) {
        gameService_ = o.replace.gameService;
    } else {
        services::GameServiceOptions gso = o.gameService;
        // Both sides must agree: the setting can turn a sign-in into a failure but cannot make one
        // succeed that the options refuse. The fills below combine in the same way.
        gso.signInSucceeds = gso.signInSucceeds && !settings_.flag(keys::kGameServiceSignInFail, false);
        localGameService_ = std::make_unique<services::LocalGameService>(dir, gso);
        gameService_ = localGameService_.get();
    }
    services::LocalAdSettings ads = o.ads;
    ads.banner.fill = ads.banner.fill && settings_.flag(keys::kAdsBannerFill, true);
    ads.interstitial.fill = ads.interstitial.fill && settings_.flag(keys::kAdsInterstitialFill, true);
    ads.rewarded.fill = ads.rewarded.fill && settings_.flag(keys::kAdsRewardedFill, true);
    ads_ = std::make_unique<services::LocalAdNetwork>(ads);
}

void Host::setUpSystems(HostOptions& o) {
    if (o.renderer) {
        renderer_ = std::move(o.renderer);
    } else {
        render::FontConfig fonts = gameFonts(resources_->assetDir());
        fonts.bakeAtlas = false; // layout needs the metrics only
        renderer_ = std::make_unique<render::NullRenderer>(fonts);
    }
    audio_ = o.audio ? std::move(o.audio) : std::make_unique<audio::NullAudioDevice>();
    // The clips are the same for every run and never change: one synthesis per process (tests make many
    // hosts).
    static const audio::ClipLibrary synthesised = scene::buildGameClips();
    // Assigned rather than referenced, because clips() hands out a library that can be changed
    // while the shared one is const.
    clips_ = synthesised;
    physics_ = std::make_unique<physics::PhysicsSystem>(engine_);
    ui_ = std::make_unique<ui::UiSystem>(engine_);
    input_ = std::make_unique<input::InputSystem>(engine_, ui_.get());
    renderSystem_ = std::make_unique<render::RenderSystem>(engine_, *renderer_);
    display_.dpi = o.dpi;
    // Last, because it calls into the UI, input and render systems made above.
    setScreenSize(o.screenSize);
}

void Host::loadGame() {
    scene::registerScenes(engine_);
    engine_.loadScene(scene::kGameSceneName);
}

// A pointer goes to the input system or to onAdPointer, never to both; one the ad takes is dropped
// when no onAdPointer is set.
void Host::injectPointer(const input::PointerEvent& e) {
    if (!adOverlayTakesPointer(*ads_, e, display_.width, display_.height))
        input_->inject(e);
    else if (onAdPointer)
        onAdPointer(e);
}

// True means the control was found, not that it was pressed: the tap passes through injectPointer,
// so an ad may still take it.
bool Host::tap(std::string_view operation) {
    ui::Button* b = ui_->findButton(operation);
    if (!b) return false;
    const glm::vec2 p = b->gameObject()->getComponent<ui::RectTransform>()->screenRect().centre();
    injectPointer(input::PointerEvent::finger(1, input::PointerPhase::Down, p));
    injectPointer(input::PointerEvent::finger(1, input::PointerPhase::Up, p));
    return true;
}

// display_ must follow the other three, as injectPointer tests the ad overlay against its size.
void Host::setScreenSize(glm::ivec2 size) {
    ui_->setScreenSize(glm::vec2(size));
    input_->setScreenSize(glm::vec2(size));
    renderSystem_->setViewport(size);
    display_.width = static_cast<float>(size.x);
    display_.height = static_cast<float>(size.y);
}

} // namespace app
