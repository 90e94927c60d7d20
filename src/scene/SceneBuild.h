#pragma once
// Shared helpers and state for building "GameScene" by code. Each part of the scene has its own file
// (environment, base and cannon, interface, templates, monsters); GameScene.cpp runs them in order and wires
// the controller's settings.
#include "engine/core/Engine.h"
#include "engine/render/Components.h"
#include "engine/render/MeshBuilders.h"
#include "engine/ui/Widgets.h"

#include <glm/vec4.hpp>

#include <functional>
#include <memory>
#include <string>

namespace COM::HALVORIN::QV {
class GameController;
}

namespace scene {

using engine::GameObject;
using MeshPtr = std::shared_ptr<engine::render::Mesh>;
using MaterialPtr = std::shared_ptr<engine::render::Material>;

// One palette for the whole game.
namespace palette {
inline constexpr glm::vec4 kGrass{0.42f, 0.62f, 0.32f, 1.f};
inline constexpr glm::vec4 kGrassDark{0.30f, 0.48f, 0.26f, 1.f};
inline constexpr glm::vec4 kDirt{0.62f, 0.50f, 0.34f, 1.f};
inline constexpr glm::vec4 kRock{0.52f, 0.50f, 0.48f, 1.f};
inline constexpr glm::vec4 kStone{0.66f, 0.64f, 0.62f, 1.f};
inline constexpr glm::vec4 kMetal{0.24f, 0.26f, 0.30f, 1.f};
inline constexpr glm::vec4 kWood{0.50f, 0.34f, 0.20f, 1.f};
inline constexpr glm::vec4 kGold{0.98f, 0.78f, 0.20f, 1.f};
inline constexpr glm::vec4 kGlow{1.00f, 0.55f, 0.15f, 1.f};
inline constexpr glm::vec4 kUiPanel{0.08f, 0.10f, 0.14f, 0.72f};
inline constexpr glm::vec4 kUiAccent{0.98f, 0.78f, 0.20f, 1.f};
inline constexpr glm::vec4 kUiText{0.96f, 0.96f, 0.94f, 1.f};
inline constexpr glm::vec4 kUiDim{0.70f, 0.72f, 0.76f, 1.f};
inline constexpr glm::vec4 kActiveRed{226.f / 255.f, 25.f / 255.f, 25.f / 255.f, 1.f};
} // namespace palette

struct SceneBuild {
    engine::Engine& engine;
    COM::HALVORIN::QV::GameController* controller = nullptr;
    GameObject* controllerObject = nullptr;
    GameObject* mainCamera = nullptr;
    int terrainLayer = 0;
    int fragmentsLayer = 0;
    int monsterLayer = 0;
    int projectileLayer = 0;

    // --- 3D helpers
    MaterialPtr material(const glm::vec4& colour,
                         engine::render::Shading shading = engine::render::Shading::Lit);
    // An object drawing `mesh` with `mat`, as a child of parent (or a root).
    GameObject* meshObject(const std::string& name, GameObject* parent, engine::render::Mesh mesh,
                           MaterialPtr mat, const glm::vec3& localPos = glm::vec3(0.f),
                           const glm::vec3& localEuler = glm::vec3(0.f));

    // --- interface helpers (canvas units, 1280 x 720 reference)
    GameObject* canvas(const std::string& name, int sortOrder);
    GameObject* rect(const std::string& name, GameObject* parent, glm::vec2 anchor, glm::vec2 pos,
                     glm::vec2 size);
    GameObject* stretched(const std::string& name, GameObject* parent, glm::vec4 margins = glm::vec4(0.f));
    engine::ui::Image* image(GameObject* o, const glm::vec4& colour,
                             std::shared_ptr<engine::render::Texture> sprite = {});
    engine::ui::Text* text(GameObject* o, const std::string& s, float size, const glm::vec4& colour,
                           engine::ui::TextAnchor anchor = engine::ui::TextAnchor::Center, bool bold = false);
    // A labelled button bound to an operation of the controller.
    GameObject* button(const std::string& name, GameObject* parent, glm::vec2 anchor, glm::vec2 pos,
                       glm::vec2 size, const std::string& label, const std::string& operation,
                       std::function<void()> onClick, float fontSize = 28.f,
                       const glm::vec4& fill = palette::kUiPanel);
};

// Parts of the scene, each in its own file.
void buildEnvironment(SceneBuild& b);  // camera, light, sky, terrain, scenery
void buildBase(SceneBuild& b);         // base, trigger volume, cannon
void buildInterface(SceneBuild& b);    // home, HUD, pause, game over, damage overlay, guides
void buildTemplates(SceneBuild& b);    // projectile, explosion, coin, indicators, marker, chest
void buildMonsters(SceneBuild& b);     // the eleven monster templates in MONSTER_TYPES order
void buildChest(SceneBuild& b);        // the bonus chest template
void buildServicesUi(SceneBuild& b);   // leaderboards screen and other service screens
void buildHudExtras(SceneBuild& b);    // aim aid, wave banner and preview, gold pulse, purchase flash
void buildPresentation(SceneBuild& b); // frame-rate watchdog and debug overlays
void buildSettingsUi(SceneBuild& b);   // settings screen and its entries, difficulty buttons, fast-forward
// Runs last: gives the objects that break apart (monsters, projectile, chest, cannon) their slicing settings.
void attachDestruction(SceneBuild& b);

} // namespace scene
