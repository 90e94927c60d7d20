#pragma once
// A self-contained test scene (hilly ground, blocks, trees, glow, text, particles, a trail and overlay
// widgets) for renderer checks, screenshots and benchmarks. Not game content.
#include "engine/render/Renderer.h"

#include <vector>

namespace engine::render {

struct DemoScene {
    struct Object {
        MeshPtr mesh;
        MaterialPtr material;
        glm::mat4 model{1.f};
        bool castsShadow = true;
    };
    std::vector<Object> objects;
    TexturePtr ringTexture;
    glm::vec3 eye{0.f, 16.f, -30.f};
    glm::vec3 target{0.f, 0.f, 6.f};
    std::size_t triangles = 0; // in objects

    // Frame settings for a viewport: the camera above the ground looking along +Z.
    FrameParams frameParams(glm::ivec2 viewport, ShadowQuality shadows) const;
    // Submits one frame's draws (between beginFrame and endFrame).
    void submit(Renderer& renderer, glm::ivec2 viewport, const FrameParams& params) const;
};

// extraTriangles: rows of additional trees until about that many more triangles are in the scene.
DemoScene makeDemoScene(std::size_t extraTriangles = 0);

} // namespace engine::render
