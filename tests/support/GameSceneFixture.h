#pragma once
// The real "GameScene" on the runtime's host (headless, local services in a fresh folder), for the game-over,
// leaderboards and advertising flows. Configure `options` (and the store) before load(); then step frames
// with run().
#include "app/Host.h"
#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "game/records/EnumNames.h"
#include "game/services/AdsController.h"
#include "scene/GameScene.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
inline constexpr const char* kTestDevice = "test-device-42";

// A fresh data folder per test, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        path = std::filesystem::temp_directory_path() /
               ("cannonhold-scene-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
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
    TempDir dir;
    SceneOptions options;
    // The store is the fixture's own, so a test can set records before load(); it outlives the scene.
    std::optional<engine::platform::KeyValueStore> prefs;
    engine::Engine engine;
    std::optional<app::Host> host;
    // The host's services and systems, once loaded.
    engine::services::LocalAnalytics* analytics = nullptr;
    engine::services::LocalEngagementAnalytics* engagement = nullptr;
    engine::services::LocalGameService* gameService = nullptr;
    engine::services::LocalAdNetwork* ads = nullptr;
    engine::ui::UiSystem* ui = nullptr;
    engine::input::InputSystem* input = nullptr;

    GameScene() {
        options.ads.banner.loadDelay = options.ads.interstitial.loadDelay = options.ads.rewarded.loadDelay =
            1.f;
        options.ads.rewardedDuration = 3.f;
    }

    void setPref(PLAYER_PREFS_KEYS k, int v) { ensurePrefs().set(QV::PrefsKey(k), v); }
    int pref(PLAYER_PREFS_KEYS k) { return ensurePrefs().get(QV::PrefsKey(k)); }

    // Builds the host from `options` and loads the scene (start-up runs in the first frame).
    void load() {
        app::HostOptions o;
        o.dataFolder.emplace(engine::platform::DataFolder::resolve(dir.path.string()).value());
        nlohmann::json settings = nlohmann::json::parse(R"({"ads.app_id": "app-7",
            "ads.banner.unit_id": "banner-unit", "ads.interstitial.unit_id": "interstitial-unit",
            "ads.rewarded.unit_id": "rewarded-unit", "ads.test_device_id": "test-device-42",
            "store.host": "store.example.invalid", "store.developer_id": "Our Studio & Co"})");
        if (!options.settingsJson.empty()) settings.update(nlohmann::json::parse(options.settingsJson));
        o.settingsJson = settings.dump();
        o.replace.prefs = &ensurePrefs();
        o.ads = options.ads;
        o.gameService = options.gameService;
        o.engagement = options.engagement;
        host.emplace(engine, std::move(o));
        analytics = host->localAnalytics();
        engagement = &host->engagement();
        gameService = host->localGameService();
        ads = &host->ads();
        ui = &host->ui();
        input = &host->input();
        host->loadGame();
    }

    engine::platform::Settings& settings() { return host->settings(); }
    engine::platform::RecordingWebLink& webLink() { return *host->recordedLinks(); }

    QV::GameController* controller() const {
        engine::GameObject* o = engine.find("GameController");
        return o ? o->getComponent<QV::GameController>() : nullptr;
    }
    QV::AdsController* adsController() const { return controller()->_adsController.get(); }

    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i)
            engine.runFrame(dt);
    }
    void run(float seconds, float dt = kDt) {
        const double end = engine.time().unscaledTime + seconds - 1e-6;
        while (engine.time().unscaledTime < end)
            engine.runFrame(dt);
    }
    // Runs until the condition holds or the time is up; true when it held.
    template <class F> bool runUntil(F&& done, float seconds, float dt = kDt) {
        const double end = engine.time().unscaledTime + seconds;
        while (!done()) {
            if (engine.time().unscaledTime >= end) return false;
            engine.runFrame(dt);
        }
        return true;
    }

    // A touch on the visible control bound to the operation, through the same input path as a finger.
    bool tap(std::string_view operation) {
        ui->layout(); // the interface as it is now, not as the last frame laid it out
        return host->tap(operation);
    }

    engine::ui::Text* textOf(std::string_view objectName) const {
        engine::GameObject* o = engine.find(objectName);
        return o ? o->getComponent<engine::ui::Text>() : nullptr;
    }
    bool active(std::string_view objectName) const {
        engine::GameObject* o = engine.find(objectName);
        return o && o->activeInHierarchy();
    }

    // Puts a started game at game over with these results, as the base's fall does.
    void gameOverWith(int score, int killed, int waves) {
        QV::GameController* c = controller();
        QV::GameController::_score = score;
        c->_killed = killed;
        QV::GameController::waves = waves;
        QV::GameController::_gameState = GAME_STATES::GAME_OVER;
        c->startRoutine(c->Defeated(), "Defeated");
    }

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
