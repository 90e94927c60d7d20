/*
 * Builds a fixed scene from plain arithmetic, with no random numbers, and draws it. makeDemoScene
 * fills the object list with meshes, materials and transforms and totals the triangles as it goes.
 * frameParams then turns the scene's camera into frame settings, and submit takes those settings
 * back to draw the list, followed by text, particles and a trail computed on the spot, and last
 * the overlay. One height function both shapes the ground and sets the trees on it.
 */
#include "support/DemoScene.h"

#include "engine/render/MeshBuilders.h"
#include "engine/render/View.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <string>

namespace engine::render {

namespace {
// Returns a new material on each call, so the glow and glass settings below can be changed without
// touching the shared lit material.
MaterialPtr material(Shading shading, const glm::vec4& colour = glm::vec4(1.f)) {
    auto m = std::make_shared<Material>();
    m->shading = shading;
    m->colour = colour;
    return m;
}

float hills(float x, float z) {
    const float r = std::sqrt(x * x + z * z);
    // Distance from the origin fades the hills in: 0 up to r = 12, 0.5 at r = 17, and full height
    // from r = 22. The blocks in the middle rely on that flat part lying at y = 0.
    const float field = std::clamp((r - 12.f) / 10.f, 0.f, 1.f); // flat in the middle
    return field *
           (2.5f * std::sin(x * 0.15f) * std::cos(z * 0.12f) + 1.5f * std::sin(z * 0.31f + 1.f) + 1.5f);
}

// Trunk and two cones are merged into one mesh, so a tree is a single object with one material;
// the colours therefore go to the builders, not to the material.
Mesh tree() {
    Mesh t;
    append(t, makeCylinder(0.25f, 0.2f, 1.2f, 6, {0.45f, 0.3f, 0.18f, 1.f}),
           glm::translate(glm::mat4(1.f), {0.f, 0.6f, 0.f}));
    append(t, makeCone(1.2f, 2.2f, 7, {0.2f, 0.55f, 0.25f, 1.f}),
           glm::translate(glm::mat4(1.f), {0.f, 2.2f, 0.f}));
    append(t, makeCone(0.9f, 1.6f, 7, {0.25f, 0.62f, 0.3f, 1.f}),
           glm::translate(glm::mat4(1.f), {0.f, 3.2f, 0.f}));
    return t;
}
} // namespace

DemoScene makeDemoScene(std::size_t extraTriangles) {
    DemoScene s;
    auto add = [&](Mesh mesh, MaterialPtr mat, const glm::mat4& model, bool shadow = true) {
        auto ptr = std::make_shared<Mesh>(std::move(mesh));
        // Count before the push below, which moves ptr away and leaves it null.
        s.triangles += ptr->triangleCount();
        s.objects.push_back({std::move(ptr), std::move(mat), model, shadow});
    };
    // Many objects can hold the same mesh through this. Its triangles are counted again for each
    // object, so the total reflects what is drawn, not what is stored.
    auto addShared = [&](const MeshPtr& mesh, MaterialPtr mat, const glm::mat4& model) {
        s.triangles += mesh->triangleCount();
        s.objects.push_back({mesh, std::move(mat), model, true});
    };
    const auto lit = material(Shading::Lit);

    GridSpec ground;
    ground.size = {120.f, 120.f};
    ground.cellsX = ground.cellsZ = 48;
    ground.height = hills;
    ground.colour = [](const glm::vec3& p, const glm::vec3& n) {
        const glm::vec4 grass(0.42f, 0.66f, 0.32f, 1.f), rock(0.55f, 0.5f, 0.42f, 1.f);
        // Steep or high ground turns to rock: flat ground at height 0 gives t = 0, while n.y = 0.9
        // at height 2 gives 0.4 + 0.1 = 0.5. The clamp keeps hollows below zero at plain grass.
        const float t = std::clamp((1.f - n.y) * 4.f + p.y * 0.05f, 0.f, 1.f);
        return grass + (rock - grass) * t;
    };
    add(makeGrid(ground), lit, glm::mat4(1.f), false);

    // A base in the middle, a tower, and one marker on each side: yellow on +X (right), blue on -X (left).
    add(makeBox({4.f, 1.f, 4.f}, {0.7f, 0.7f, 0.72f, 1.f}), lit,
        glm::translate(glm::mat4(1.f), {0, 0.5f, 0}));
    add(makeCylinder(1.2f, 0.9f, 3.f, 8, {0.8f, 0.3f, 0.25f, 1.f}), lit,
        glm::translate(glm::mat4(1.f), {0, 2.5f, 0}));
    add(makeBox({2.f, 2.f, 2.f}, {0.95f, 0.8f, 0.2f, 1.f}), lit,
        glm::translate(glm::mat4(1.f), {8.f, 1.f, 4.f}));
    add(makeBox({2.f, 2.f, 2.f}, {0.25f, 0.4f, 0.9f, 1.f}), lit,
        glm::translate(glm::mat4(1.f), {-8.f, 1.f, 4.f}));
    add(makeSphere(1.2f, 1, {0.9f, 0.9f, 0.95f, 1.f}), lit,
        glm::translate(glm::mat4(1.f), {3.f, 1.2f, 10.f}));
    add(makeCapsule(0.6f, 2.4f, 8, 2, {0.6f, 0.35f, 0.7f, 1.f}), lit,
        glm::translate(glm::mat4(1.f), {-3.f, 1.2f, 10.f}));
    const glm::vec2 star[] = {{0, 1},     {0.3f, 0.3f}, {1, 0.2f},      {0.4f, -0.2f}, {0.6f, -1},
                              {0, -0.5f}, {-0.6f, -1},  {-0.4f, -0.2f}, {-1, 0.2f},    {-0.3f, 0.3f}};
    // The scale applies first and the translation second, so the star's position is not scaled
    // with it.
    add(makeExtrusion(star, 0.4f, {0.95f, 0.55f, 0.15f, 1.f}), lit,
        glm::translate(glm::mat4(1.f), {0.f, 6.f, 2.f}) * glm::scale(glm::mat4(1.f), glm::vec3(1.2f)));
    auto glow = material(Shading::AdditiveGlow, {1.f, 0.55f, 0.2f, 0.9f});
    glow->glowPower = 1.5f;
    add(makeSphere(0.6f, 2, glm::vec4(1.f), false), glow, glm::translate(glm::mat4(1.f), {0.f, 4.6f, 0.f}),
        false);
    auto glass = material(Shading::TransparentUnlit, {0.4f, 0.8f, 1.f, 0.4f});
    glass->cull = false;
    add(makePlane({4.f, 3.f}), glass,
        glm::translate(glm::mat4(1.f), {5.f, 2.f, 0.f}) *
            glm::rotate(glm::mat4(1.f), glm::radians(90.f), glm::vec3(0, 0, 1)),
        false);

    auto treeMesh = std::make_shared<Mesh>(tree());
    for (int i = 0; i < 14; ++i) {
        // Angles run from 0.3 to 6.15 radians, just short of a full turn, so the last tree does
        // not land on the first.
        const float a = static_cast<float>(i) * 0.45f + 0.3f;
        const float r = 18.f + 6.f * std::sin(static_cast<float>(i) * 1.7f);
        const float x = std::cos(a) * r, z = std::sin(a) * r + 8.f;
        addShared(treeMesh, lit, glm::translate(glm::mat4(1.f), {x, hills(x, z), z}));
    }
    // Extra load: rows of trees on the far side.
    for (std::size_t i = 0; s.triangles < extraTriangles + 4000 && extraTriangles > 0 && i < 100000; ++i) {
        // Rows of 40 trees, 2 apart in x and 2.5 apart in z: i = 85 is column 5 of row 2, at x =
        // -30, z = 25.
        const float x = -40.f + static_cast<float>(i % 40) * 2.f,
                    z = 20.f + static_cast<float>(i / 40) * 2.5f;
        // Each call raises s.triangles, which the loop condition reads; the limit on i ends the
        // loop regardless.
        addShared(treeMesh, lit, glm::translate(glm::mat4(1.f), {x, hills(x, z), z}));
    }
    s.ringTexture = std::make_shared<Texture>(ringImage(64, 0.6f, 0.95f, {1.f, 0.3f, 0.2f, 1.f}));
    return s;
}

FrameParams DemoScene::frameParams(glm::ivec2 viewport, ShadowQuality shadows) const {
    FrameParams p;
    p.viewport = viewport;
    p.view = lookAt(eye, target);
    // The height is raised to at least 1 so that a viewport of zero height does not divide by
    // zero.
    p.projection = perspective(
        60.f, static_cast<float>(viewport.x) / static_cast<float>(std::max(viewport.y, 1)), 0.3f, 150.f);
    p.cameraPosition = eye;
    p.light.direction = {0.5f, -1.f, 0.7f};
    p.shadows.quality = shadows;
    p.fog.start = 35.f;
    p.fog.end = 100.f;
    return p;
}

void DemoScene::submit(Renderer& r, glm::ivec2 viewport, const FrameParams& params) const {
    for (const Object& o : objects)
        r.drawMesh(*o.mesh, *o.material, o.model, o.castsShadow);
    // The label is turned using params.view, so params must hold the view this frame is drawn
    // with.
    r.drawText3D("123", billboard({8.f, 3.6f, 4.f}, params.view), {1.f, 1.f, 1.f, 1.f}, 1.2f);
    Particle ps[24];
    for (int i = 0; i < 24; ++i) {
        // Dividing by 24, not 23, spaces the points evenly round the circle without repeating the
        // first.
        const float a = static_cast<float>(i) / 24.f * 6.2831853f;
        ps[i] = {{-8.f + std::cos(a) * 2.f, 3.5f + std::sin(a * 2.f) * 0.3f, 4.f + std::sin(a) * 2.f},
                 0.5f,
                 {1.f, 0.8f, 0.3f, 0.9f}};
    }
    r.drawParticles(ps, {nullptr, true});
    glm::vec3 trail[16];
    for (int i = 0; i < 16; ++i) {
        // Here the divisor is 15, so t reaches exactly 1 at the last of the 16 points.
        const float t = static_cast<float>(i) / 15.f;
        // The height is 5 + 8t(1 - t): 5 at both ends and nearly 7 midway.
        trail[i] = {-2.f + 6.f * t, 5.f + 4.f * t * (1.f - t) * 2.f, 6.f};
    }
    r.drawTrail(trail, 0.05f, 0.5f, {1.f, 1.f, 1.f, 0.f}, {1.f, 0.9f, 0.6f, 0.9f});

    // Overlay: a hit-point bar, a radial reload ring, a textured marker and labels.
    const glm::vec2 vp(viewport);
    r.drawRect({{20.f, vp.y - 60.f}, {300.f, 30.f}}, {0.1f, 0.1f, 0.1f, 0.6f});
    // Inset by 4 on each side of the backing rectangle; the 0.7 fill matches the "7 / 10" label.
    r.drawRect({{24.f, vp.y - 56.f}, {292.f, 22.f}}, {0.85f, 0.2f, 0.2f, 1.f}, nullptr,
               {0.7f, FillMethod::Horizontal});
    r.drawText("HP 7 / 10", {30.f, vp.y - 45.f}, 18.f, {1.f, 1.f, 1.f, 1.f}, {HAlign::Left, VAlign::Middle},
               FontStyle::Bold);
    r.drawRect({{vp.x - 120.f, 20.f}, {100.f, 100.f}}, {0.2f, 0.8f, 1.f, 0.8f}, nullptr,
               {0.65f, FillMethod::Radial});
    r.drawRect({{vp.x - 240.f, 20.f}, {100.f, 100.f}}, {1.f, 1.f, 1.f, 1.f}, ringTexture.get());
    r.drawText("SCORE 12,345", {vp.x - 20.f, vp.y - 20.f}, 32.f, {1.f, 0.95f, 0.6f, 1.f},
               {HAlign::Right, VAlign::Top}, FontStyle::Bold);
    // The escapes are two-byte UTF-8 sequences. A hex escape swallows any hex digits that follow
    // it, so a letter from a to f straight after one would need a split string.
    r.drawText("Wave 7  \xc3\xa9t\xc3\xa9 \xc2\xbd", {vp.x * 0.5f, 40.f}, 24.f, {1.f, 1.f, 1.f, 1.f},
               {HAlign::Center, VAlign::Baseline});
}

} // namespace engine::render
