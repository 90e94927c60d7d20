/*
 * Sets up the game's scene so that a test can play it frame by frame and look inside. load()
 * builds the services from the options, hands the engine pointers to them, creates the systems and
 * loads the scene by name. After that, time moves when a stepping method runs a frame, and a hook
 * passes that frame's time to the game service, the ads and the engagement analytics. Taps go in
 * through the input system; results are read from scene objects, the log file or the ad request
 * list.
 */
#pragma once
// The real "GameScene" on a headless engine with the local services, for the game-over, leaderboards and
// advertising flows. Configure `options` (and the store) before load(); then step frames with run().
#include "engine/audio/AudioDevice.h"
#include "engine/audio/Synth.h"
#include "engine/core/Display.h"
#include "engine/core/Engine.h"
#include "engine/input/TerrainGestures.h"
#include "engine/physics/Components.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/platform/ResourceTexts.h"
#include "engine/platform/Settings.h"
#include "engine/platform/WebLink.h"
#include "engine/render/Components.h"
#include "engine/render/NullRenderer.h"
#include "engine/services/LocalAdNetwork.h"
#include "engine/services/LocalAnalytics.h"
#include "engine/services/LocalGameService.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "game/records/EnumNames.h"
#include "game/services/AdsController.h"
#include "scene/GameScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace gametest {

namespace QV = COM::HALVORIN::QV;
using QV::GAME_STATES;
using QV::PLAYER_PREFS_KEYS;

inline constexpr float kDt = 1.f / 30.f;
// Must stay equal to "ads.test_device_id" in the default settings that load() merges, where the
// same text is written out by hand.
inline constexpr const char* kTestDevice = "test-device-42";

// A fresh data folder per test, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    // Needs a running test: current_test_info() is null outside one, and its names become part of
    // the path.
    TempDir() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterised tests have a slash in their names. Left in, it would nest folders, and the
        // destructor would remove just the innermost.
        for (char& ch : name)
            if (ch == '/') ch = '_';
        // The process id keeps test processes that run side by side out of each other's folders.
        path =
            std::filesystem::temp_directory_path() / ("gameover-" + std::to_string(::getpid()) + "-" + name);
        // A run that was killed may have left a folder under a reused process id, so start from an
        // empty one.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing, which in a
        // destructor would end the test process.
        std::filesystem::remove_all(path, ec);
    }
};

struct SceneOptions {
    engine::services::LocalAdSettings ads;
    engine::services::GameServiceOptions gameService;
    engine::services::EngagementSettings engagement;
    bool fileBackedPrefs = false; // prefs.db in the data folder instead of memory
    std::string settingsJson;     // merged over the defaults below
};

class GameScene {
public:
    // Declared first and so destroyed last: the services and a file-backed store are gone before
    // their folder is removed.
    TempDir dir;
    SceneOptions options;
    // Services (they outlive the scene: declared before the engine).
    std::optional<engine::platform::KeyValueStore> prefs;
    engine::platform::Settings settings;
    engine::platform::RecordingWebLink webLink;
    std::optional<engine::platform::ResourceTexts> resources;
    std::unique_ptr<engine::services::LocalAnalytics> analytics;
    std::unique_ptr<engine::services::LocalEngagementAnalytics> engagement;
    std::unique_ptr<engine::services::LocalGameService> gameService;
    std::unique_ptr<engine::services::LocalAdNetwork> ads;
    engine::audio::ClipLibrary clips;
    engine::audio::NullAudioDevice audio;
    engine::DisplayInfo display;
    // The engine and its systems.
    engine::Engine engine;
    engine::render::NullRenderer renderer;
    std::unique_ptr<engine::physics::PhysicsSystem> physics;
    std::unique_ptr<engine::ui::UiSystem> ui;
    std::unique_ptr<engine::input::InputSystem> input;
    std::unique_ptr<engine::render::RenderSystem> renderSystem;

    GameScene() {
        // Set in the constructor so that a test can still change them before load(). With kDt
        // steps an ad takes about 30 frames to load.
        options.ads.banner.loadDelay = options.ads.interstitial.loadDelay = options.ads.rewarded.loadDelay =
            1.f;
        options.ads.rewardedDuration = 3.f;
    }
    // Unloads while the systems and services still exist. The members then go in reverse order:
    // systems, engine, services, folder.
    ~GameScene() { engine.unloadScene(); }

    void setPref(PLAYER_PREFS_KEYS k, int v) { ensurePrefs().set(QV::PrefsKey(k), v); }
    int pref(PLAYER_PREFS_KEYS k) { return ensurePrefs().get(QV::PrefsKey(k)); }

    // Builds the services from `options` and loads the scene (start-up runs in the first frame).
    void load() {
        // The store may already exist from an earlier setPref(). It has to exist by now, because
        // its address is taken from the optional below.
        ensurePrefs();
        settings.mergeText(R"({"ads.app_id": "app-7", "ads.banner.unit_id": "banner-unit",
            "ads.interstitial.unit_id": "interstitial-unit", "ads.rewarded.unit_id": "rewarded-unit",
            "ads.test_device_id": "test-device-42", "store.host": "store.example.invalid",
            "store.developer_id": "Our Studio & Co"})",
                           "test defaults");
        if (!options.settingsJson.empty()) settings.mergeText(options.settingsJson, "test");
        resources.emplace(CANNONHOLD_ASSET_DIR);
        analytics = std::make_unique<engine::services::LocalAnalytics>(dir.path);
        analytics->initialise();
        engagement =
            std::make_unique<engine::services::LocalEngagementAnalytics>(dir.path, options.engagement);
        gameService = std::make_unique<engine::services::LocalGameService>(dir.path, options.gameService);
        ads = std::make_unique<engine::services::LocalAdNetwork>(options.ads);
        clips = engine::audio::buildGameClips();

        engine.provide(&*prefs);
        engine.provide(&*resources);
        engine.provide(&settings);
        // The explicit type argument hands the object over as its interface, so that game code can
        // ask for the interface without knowing the local class.
        engine.provide<engine::platform::WebLink>(&webLink);
        engine.provide<engine::services::Analytics>(analytics.get());
        engine.provide<engine::services::EngagementAnalytics>(engagement.get());
        engine.provide<engine::services::GameService>(gameService.get());
        // The same object goes in under its interface and under its concrete type, for callers of
        // either kind.
        engine.provide<engine::services::LocalGameService>(gameService.get());
        engine.provide<engine::services::AdNetwork>(ads.get());
        engine.provide<engine::services::AdSurface>(ads.get());
        engine.provide<engine::audio::AudioDevice>(&audio);
        engine.provide(&clips);
        engine.provide(&display);

        // The systems come after the services are provided and before the scene loads, so both are
        // in place when scene objects start. Input is built from the interface system, so that one
        // has to come first.
        physics = std::make_unique<engine::physics::PhysicsSystem>(engine);
        ui = std::make_unique<engine::ui::UiSystem>(engine);
        input = std::make_unique<engine::input::InputSystem>(engine, ui.get());
        renderSystem = std::make_unique<engine::render::RenderSystem>(engine, renderer);
        engine.provide(physics.get());
        engine.provide(ui.get());
        engine.provide(input.get());
        engine.provide(renderSystem.get());
        // Unscaled time keeps ad loading, rewarded playback and engagement timing going while the
        // game's own time is slowed or stopped. The lambda holds this fixture's address, so the
        // fixture must stay where it was built.
        engine.addHook(engine::Phase::Input, [this](engine::Engine& e, float) {
            const float dt = e.time().unscaledDeltaTime;
            gameService->update(dt);
            ads->update(dt);
            engagement->update(dt);
        });
        scene::registerScenes(engine);
        engine.loadScene(scene::kGameSceneName);
    }

    // Looked up by name at each call; null when the scene has no such object.
    QV::GameController* controller() const {
        engine::GameObject* o = engine.find("GameController");
        return o ? o->getComponent<QV::GameController>() : nullptr;
    }
    // Use after load(): the controller is dereferenced without a check.
    QV::AdsController* adsController() const { return controller()->_adsController.get(); }

    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i)
            engine.runFrame(dt);
    }
    void run(float seconds, float dt = kDt) {
        // The small slack absorbs rounding in the summed clock. Without it, run(1) could stand a
        // hair under 1 s after 30 frames of 1/30 s and take a 31st.
        const double end = engine.time().unscaledTime + seconds - 1e-6;
        while (engine.time().unscaledTime < end)
            engine.runFrame(dt);
    }
    // Runs until the condition holds or the time is up; true when it held.
    template <class F> bool runUntil(F&& done, float seconds, float dt = kDt) {
        const double end = engine.time().unscaledTime + seconds;
        // The condition is tested before the first frame and again after the last one, ahead of
        // the time check, so a condition that comes true in the final frame still counts.
        while (!done()) {
            if (engine.time().unscaledTime >= end) return false;
            engine.runFrame(dt);
        }
        return true;
    }

    // A touch on the visible control bound to the operation, through the same input path as a finger.
    bool tap(std::string_view operation) {
        ui->layout(); // the interface as it is now, not as the last frame laid it out
        engine::ui::Button* b = ui->findButton(operation);
        // No control found means no touch is injected, and the caller sees false. True says that a
        // touch was sent, not that the operation had an effect.
        if (!b) return false;
        const glm::vec2 p = b->gameObject()->getComponent<engine::ui::RectTransform>()->screenRect().centre();
        // Down and Up carry the same finger number and the same point, which makes them one press
        // without a drag.
        input->inject(engine::input::PointerEvent::finger(1, engine::input::PointerPhase::Down, p));
        input->inject(engine::input::PointerEvent::finger(1, engine::input::PointerPhase::Up, p));
        return true;
    }

    engine::ui::Text* textOf(std::string_view objectName) const {
        engine::GameObject* o = engine.find(objectName);
        return o ? o->getComponent<engine::ui::Text>() : nullptr;
    }
    // Asks for the whole parent chain, so an object under a hidden panel counts as inactive, and
    // so does a missing one.
    bool active(std::string_view objectName) const {
        engine::GameObject* o = engine.find(objectName);
        return o && o->activeInHierarchy();
    }

    // Puts a started game at game over with these results, as the base's fall does.
    void gameOverWith(int score, int killed, int waves) {
        // The results are written before the routine starts, so it finds them whenever it first
        // reads them. The score, the waves and the state are static and keep these values beyond
        // this scene until something sets them again.
        QV::GameController* c = controller();
        QV::GameController::_score = score;
        c->_killed = killed;
        QV::GameController::waves = waves;
        QV::GameController::_gameState = GAME_STATES::GAME_OVER;
        c->startRoutine(c->Defeated(), "Defeated");
    }

    // Reads the file afresh at each call; a log that does not exist yet gives an empty string.
    std::string analyticsLog() const {
        std::ifstream f(analytics->logPath());
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    std::size_t requestsOf(engine::services::AdKind kind) const {
        std::size_t n = 0;
        for (const auto& r : ads->requests())
            n += r.kind == kind;
        return n;
    }

private:
    // Creates the store at first use, from setPref(), pref() or load(), whichever comes first.
    // That moment fixes the choice between file and memory, so set fileBackedPrefs before storing
    // a value.
    engine::platform::KeyValueStore& ensurePrefs() {
        if (!prefs) {
            if (options.fileBackedPrefs)
                prefs.emplace(dir.path / "prefs.db");
            else
                prefs.emplace(engine::platform::KeyValueStore::inMemory());
        }
        return *prefs;
    }
};

} // namespace gametest
