#include "app/Runtime.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/platform/ResourceTexts.h"
#include "engine/platform/Settings.h"
#include "scene/GameScene.h"

#include <chrono>
#include <cstdio>
#include <optional>

namespace app {

struct Runtime::Impl {
    Options opt;
    engine::Engine engine;
    std::optional<engine::platform::DataFolder> data;
    std::optional<engine::platform::KeyValueStore> prefs;
    std::optional<engine::platform::ResourceTexts> resources;
    engine::platform::Settings settings;
};

Runtime::Runtime(Options options) : impl_(std::make_unique<Impl>()) { impl_->opt = std::move(options); }
Runtime::~Runtime() = default;

int Runtime::run() {
    Impl& m = *impl_;
    engine::processRandom().setSeed(m.opt.seed);

    auto folder = engine::platform::DataFolder::resolve(m.opt.dataDir);
    if (!folder) {
        std::fprintf(stderr, "cannonhold: %s\n", folder.error().c_str());
        return 1;
    }
    m.data.emplace(std::move(folder).value());
    const std::string assetDir = m.opt.assetDir.empty() ? std::string(CANNONHOLD_ASSET_DIR) : m.opt.assetDir;
    m.resources.emplace(assetDir);
    m.settings = engine::platform::Settings::load(assetDir, *m.data);
    m.prefs.emplace(m.data->file(engine::platform::kKeyValueStoreFileName));

    m.engine.provide(&*m.data);
    m.engine.provide(&*m.prefs);
    m.engine.provide(&*m.resources);
    m.engine.provide(&m.settings);

    scene::registerScenes(m.engine);
    m.engine.loadScene(scene::kGameSceneName);

    const float dt = m.opt.fixedDt.value_or(1.f / 30.f);
    std::uint64_t frames = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    const bool bounded = m.opt.frames || m.opt.seconds;
    const double seconds = m.opt.seconds.value_or(bounded ? 1e300 : 10.0);
    while (true) {
        if (m.opt.frames && frames >= *m.opt.frames) break;
        if (m.engine.time().unscaledTime + 1e-9 >= seconds) break;
        m.engine.runFrame(dt);
        ++frames;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    engine::log::info("ran {} frames, {:.2f} simulated s in {:.3f} wall s", frames, m.engine.time().unscaledTime,
                      wall);
    return 0;
}

} // namespace app
