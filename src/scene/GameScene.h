#pragma once
// Builds the scene "GameScene" by code: terrain, base and cannon, templates, widgets and every setting.
namespace engine {
class Engine;
}

namespace scene {

inline constexpr const char* kGameSceneName = "GameScene";

// Registers the scene builders with the engine. The builders take their services (renderer, physics, stores)
// from the engine's service table.
void registerScenes(engine::Engine& engine);

} // namespace scene
