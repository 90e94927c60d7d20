#pragma once
// Scene components that put things on screen, and the system that submits them to a Renderer each frame.
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace engine::render {

// The mesh an object draws (its own instance: edits change this object only once it has been made unique).
class MeshFilter : public Cloneable<MeshFilter> {
public:
    std::shared_ptr<Mesh> mesh;
    // Makes the mesh this object's own copy before editing it.
    Mesh* uniqueMesh();
    void onKept() override { mesh.reset(); }
};

class MeshRenderer : public Cloneable<MeshRenderer, Behaviour> {
public:
    std::shared_ptr<Material> material;
    bool castShadows = true;
    // This renderer's own material (copied from the shared one on first use), for per-object colour changes.
    Material* instanceMaterial();
    void onKept() override { material.reset(); }

private:
    bool ownsMaterial_ = false;
};

// A mesh deformed by bone objects: vertex i follows bones[boneIndex[i]] (rest pose given by bindPoses).
class SkinnedMeshRenderer : public Cloneable<SkinnedMeshRenderer, Behaviour> {
public:
    std::shared_ptr<Mesh> sharedMesh;
    std::shared_ptr<Material> material;
    std::vector<Ref<GameObject>> bones;
    std::vector<glm::mat4> bindPoses; // inverse of each bone's rest world matrix, relative to the root
    bool castShadows = true;
    Material* instanceMaterial();
    void remap(const Remap& r) override { r(bones); }
    void onKept() override {
        sharedMesh.reset();
        material.reset();
    }

private:
    bool ownsMaterial_ = false;
};

// Merges every skinned renderer under `root` into one on `root` itself, drawn with `material`; the merged
// ones are removed. Bind poses are kept per bone, so the animation still applies.
SkinnedMeshRenderer* combineSkinnedMeshes(GameObject* root, std::shared_ptr<Material> material);

// 3D text in the scene (hit-point labels, floating numbers). Drawn in the object's XY plane.
class TextMesh : public Cloneable<TextMesh, Behaviour> {
public:
    std::string text;
    glm::vec4 color{1.f};
    float characterSize = 1.f; // world height of a line at scale 1
    TextAlign align = kAlignCentre;
    bool faceCamera = false; // draw as a billboard instead of in the object's plane
};

class TrailRenderer : public Cloneable<TrailRenderer, Behaviour> {
public:
    float time = 0.35f; // seconds a point lives
    float startWidth = 0.35f, endWidth = 0.f;
    glm::vec4 startColor{1.f, 0.9f, 0.6f, 0.9f}, endColor{1.f, 0.5f, 0.2f, 0.f};
    float minVertexDistance = 0.2f;
    void Clear();
    void onEnable() override;
    void lateUpdate() override;
    std::span<const glm::vec3> points() const { return points_; }
    static constexpr std::size_t kMaxPoints = 64;

private:
    std::vector<glm::vec3> points_;
    std::vector<float> ages_;
};

// A burst of particles emitted when the object is activated (explosions, muzzle smoke).
class ParticleBurst : public Cloneable<ParticleBurst, Behaviour> {
public:
    int count = 40;
    float lifetime = 0.8f;
    float speedMin = 2.f, speedMax = 8.f;
    float sizeStart = 0.8f, sizeEnd = 2.f;
    glm::vec4 colorStart{1.f, 0.8f, 0.3f, 1.f}, colorEnd{0.3f, 0.3f, 0.3f, 0.f};
    float gravity = -2.f;
    bool additive = false;
    void onEnable() override;
    void update() override;
    std::span<const Particle> particles() const { return drawn_; }

private:
    struct P {
        glm::vec3 pos, vel;
        float age;
    };
    std::vector<P> live_;
    std::vector<Particle> drawn_;
};

class Camera : public Cloneable<Camera, Behaviour> {
public:
    float fieldOfView = 60.f; // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.f;
    bool depthTextureMode = false;
    // The eye sits this far behind the object along its own backward axis, and the far plane moves back with
    // it, so a screen that needs a wider look can get one without touching the placement that tweens move.
    float pullBack = 0.f;
    // The eye looks this many degrees further down than the object (about its right axis), for the same
    // reason: a tall screen sees more ground and less sky.
    float tilt = 0.f;
    glm::quat eyeRotation() const;
    glm::vec3 eyePosition() const;
    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix(glm::vec2 viewport) const;
    // Ray from the camera through a screen point (pixels, origin bottom-left).
    Ray screenPointToRay(glm::vec2 screen, glm::vec2 viewport) const;
};

// The full-screen blur on a camera (home, pause and game-over screens).
class ScreenBlur : public Cloneable<ScreenBlur, Behaviour> {
public:
    float blurAmount = 1.f; // 0..1
};

// The camera glow effect; destroying the component switches it off for good.
class GlowEffect : public Cloneable<GlowEffect, Behaviour> {
public:
    float intensity = 1.f;
};

// Post-processing volume: each setting has its own enabled parameter; an absent setting does nothing.
class PostVolume : public Cloneable<PostVolume> {
public:
    struct Setting {
        bool present = true;
        bool enabled = true;
    };
    Setting ambientOcclusion;
    Setting bloom;
    Setting colorGrading;
};

class Light : public Cloneable<Light> {
public:
    glm::vec3 color{1.f, 0.96f, 0.9f};
    float intensity = 1.f;
    glm::vec3 ambient{0.35f, 0.38f, 0.45f};
};

// Scene-wide settings of the picture.
struct RenderSettings {
    ShadowQuality shadowQuality = ShadowQuality::High;
    float (*groundHeight)(float x, float z) = nullptr; // see ShadowSettings
    // Off switches the camera's glow and screen blur components out of the picture (they stay in the scene).
    bool glow = true;
    bool blur = true;
    Fog fog;
    Sky sky;
};

// Collects every visible renderer each frame and submits it.
class RenderSystem {
public:
    RenderSystem(Engine& engine, Renderer& renderer);
    Renderer& renderer() { return renderer_; }
    RenderSettings& settings() { return settings_; }
    void setViewport(glm::ivec2 v) { viewport_ = v; }
    glm::ivec2 viewport() const { return viewport_; }
    // The main camera: the first live, active Camera found, cached until it goes away.
    Camera* mainCamera();
    // Draws the 3D scene (not the interface): beginFrame + draws. The caller adds 2D and calls endFrame().
    void drawScene();
    // A whole frame that only counts what drawScene() would submit (meshes, skinned meshes and their
    // triangles), for a run nothing is shown from; the renderer's stats() then read as after a drawn frame.
    void countScene();
    // Whether the last drawScene() put the screen blur over the scene (a menu in front of it).
    bool sceneBlurred() const { return blurred_; }

    // What a component is to this system, read by its dynamic type once and then looked up by address.
    enum class Kind : std::uint8_t {
        Other,
        MeshFilter,
        MeshRenderer,
        Skinned,
        Text,
        Trail,
        Particles,
        Light,
        PostVolume
    };
    Kind kindOf(const Component& c);

private:
    // Open addressing over type_info addresses: a handful of component types, so it never fills in
    // practice; a full table still answers (by the cast), only slower.
    struct KindSlot {
        const std::type_info* type = nullptr;
        Kind kind = Kind::Other;
    };
    static constexpr std::size_t kKindSlots = 256;
    std::array<KindSlot, kKindSlots> kinds_{};

    Engine& engine_;
    Renderer& renderer_;
    RenderSettings settings_;
    glm::ivec2 viewport_{1280, 720};
    Ref<Camera> camera_;
    std::vector<glm::mat4> boneScratch_;
    bool blurred_ = false;
};

} // namespace engine::render
