#pragma once
// The one place a running game is put together: the data folder, the stores and settings, the local service
// stand-ins, the engine systems and the input hook that keeps the services ticking. The executable, every
// whole-game test and every benchmark build their game with a Host, so they all run the game that ships;
// HostOptions says what a caller replaces (a renderer with a window, a sound device, a recording service).
//
// Lifetime: the engine outlives the host. The host unloads the scene before its services go, because the
// scene's objects hold pointers into them.
#include "engine/audio/AudioDevice.h"
#include "engine/audio/Synth.h"
#include "engine/core/Display.h"
#include "engine/input/Pointer.h"
#include "engine/input/TerrainGestures.h"
#include "engine/physics/Components.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/platform/ResourceTexts.h"
#include "engine/platform/Settings.h"
#include "engine/platform/WebLink.h"
#include "engine/render/Components.h"
#include "engine/render/Font.h"
#include "engine/services/LocalAdNetwork.h"
#include "engine/services/LocalAnalytics.h"
#include "engine/services/LocalGameService.h"
#include "engine/ui/UiSystem.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Engine;
}

namespace app {

// A fresh, empty data folder, removed again when this goes away: an autoplay run or a test starts from
// nothing (a person's records, or an earlier run's, would change what it does).
class ScratchDataFolder {
public:
    ScratchDataFolder();
    ~ScratchDataFolder();
    ScratchDataFolder(const ScratchDataFolder&) = delete;
    ScratchDataFolder& operator=(const ScratchDataFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The regular and bold faces under <assetDir>/fonts.
engine::render::FontConfig gameFonts(const std::filesystem::path& assetDir);

struct HostOptions {
    // Seeds the process random source before anything is built; unset leaves it as it is.
    std::optional<std::uint64_t> seed;
    // Where records, the store and the service logs go. Unset: a fresh scratch folder, removed with the host.
    std::optional<engine::platform::DataFolder> dataFolder;
    // Empty: the asset folder of the source tree.
    std::filesystem::path assetDir;
    // Merged over the shipped settings and the data folder's own (a test's tweaks).
    std::string settingsJson;
    // The key-value store lives in the data folder unless a test keeps it in memory.
    bool prefsInMemory = false;
    // Off: links are recorded instead of opened (headless runs, tests).
    bool openLinks = false;

    // The local stand-ins. A fill or a sign-in happens only when both these and the settings allow it.
    engine::services::LocalAdSettings ads;
    engine::services::GameServiceOptions gameService;
    engine::services::EngagementSettings engagement;

    // What the caller replaces (not owned; must outlive the host). Null: the host's own.
    struct Replace {
        engine::platform::KeyValueStore* prefs = nullptr;
        engine::services::Analytics* analytics = nullptr;
        engine::services::GameService* gameService = nullptr;
    } replace;

    // Null: a renderer that draws nothing (font metrics only) and a silent device.
    std::unique_ptr<engine::render::Renderer> renderer;
    std::unique_ptr<engine::audio::AudioDevice> audio;

    glm::ivec2 screenSize{1280, 720}; // drawable pixels
    float dpi = 0.f;                  // 0: unknown
};

class Host {
public:
    Host(engine::Engine& engine, HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Registers the game's scenes and loads "GameScene" (its start-up runs in the next frame).
    void loadGame();

    // Runs at the end of every frame's input phase, after the services' updates (window events, a control
    // script, the built-in player).
    std::function<void(float unscaledDt)> onInput;

    // Every pointer goes past the ad overlay first: a full-screen ad takes the touches meant for it.
    void injectPointer(const engine::input::PointerEvent& e);
    // Told of each pointer the ad overlay took (the input system tells of the others).
    std::function<void(const engine::input::PointerEvent&)> onAdPointer;
    // A finger tap on the visible control bound to `operation`; false when none is.
    bool tap(std::string_view operation);
    // The drawable size changed (a window resize).
    void setScreenSize(glm::ivec2 size);

    engine::Engine& engine() { return engine_; }
    const engine::platform::DataFolder& dataFolder() const { return *data_; }
    engine::platform::KeyValueStore& prefs() { return *prefs_; }
    engine::platform::ResourceTexts& resources() { return *resources_; }
    engine::platform::Settings& settings() { return settings_; }
    engine::platform::WebLink& webLink() { return *webLink_; }
    // The links a headless run "opened"; null when links really open.
    engine::platform::RecordingWebLink* recordedLinks() { return recordedLinks_; }

    engine::services::Analytics& analytics() { return *analytics_; }
    engine::services::GameService& gameService() { return *gameService_; }
    // The host's own stand-ins; null where the caller replaced the service.
    engine::services::LocalAnalytics* localAnalytics() { return localAnalytics_.get(); }
    engine::services::LocalGameService* localGameService() { return localGameService_.get(); }
    engine::services::LocalEngagementAnalytics& engagement() { return *engagement_; }
    engine::services::LocalAdNetwork& ads() { return *ads_; }

    engine::render::Renderer& renderer() { return *renderer_; }
    engine::audio::AudioDevice& audio() { return *audio_; }
    engine::audio::ClipLibrary& clips() { return clips_; }
    engine::DisplayInfo& display() { return display_; }
    engine::physics::PhysicsSystem& physics() { return *physics_; }
    engine::ui::UiSystem& ui() { return *ui_; }
    engine::input::InputSystem& input() { return *input_; }
    engine::render::RenderSystem& renderSystem() { return *renderSystem_; }

private:
    void setUpStores(HostOptions& o);
    void setUpServices(HostOptions& o);
    void setUpSystems(HostOptions& o);
    // Hands `visit` every service the scene looks up, each as the type it is looked up by.
    template <class Visit> void forEachService(Visit&& visit);

    engine::Engine& engine_;
    // Declared first, destroyed last: everything writing into the folder has closed by then.
    std::optional<ScratchDataFolder> scratch_;
    std::optional<engine::platform::DataFolder> data_;
    std::optional<engine::platform::ResourceTexts> resources_;
    engine::platform::Settings settings_;
    std::optional<engine::platform::KeyValueStore> ownPrefs_;
    engine::platform::KeyValueStore* prefs_ = nullptr;
    std::unique_ptr<engine::platform::WebLink> webLink_;
    engine::platform::RecordingWebLink* recordedLinks_ = nullptr;

    std::unique_ptr<engine::services::LocalAnalytics> localAnalytics_;
    std::unique_ptr<engine::services::LocalEngagementAnalytics> engagement_;
    std::unique_ptr<engine::services::LocalGameService> localGameService_;
    std::unique_ptr<engine::services::LocalAdNetwork> ads_;
    engine::services::Analytics* analytics_ = nullptr;
    engine::services::GameService* gameService_ = nullptr;

    std::unique_ptr<engine::render::Renderer> renderer_;
    std::unique_ptr<engine::audio::AudioDevice> audio_;
    engine::audio::ClipLibrary clips_;
    engine::DisplayInfo display_;
    std::unique_ptr<engine::physics::PhysicsSystem> physics_;
    std::unique_ptr<engine::ui::UiSystem> ui_;
    std::unique_ptr<engine::input::InputSystem> input_;
    std::unique_ptr<engine::render::RenderSystem> renderSystem_;
    int inputHook_ = 0;
};

} // namespace app
