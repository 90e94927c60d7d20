#pragma once
// The immediate draw-list renderer. Each frame: beginFrame(params), any number of draw calls, endFrame().
// Draw calls only record; everything is drawn in endFrame(): shadow map, opaque meshes, sky, transparent
// things back to front, post effects, then the 2D overlay in submission order.
//
// Meshes, materials and textures passed to draw calls are referenced, not copied: keep them alive until
// endFrame() returns. Text, particle and trail data are copied at the call.
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/View.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace engine::render {

// Shadow map resolution steps; Off costs nothing. The map holds static (unskinned) casters and is drawn
// again only when they or the covered view change; skinned things cast blob shadows.
enum class ShadowQuality { Off = 0, Low = 512, Medium = 1024, High = 2048 };

struct DirectionalLight {
    glm::vec3 direction{0.3f, -1.f, 0.5f}; // the way the light travels (need not be unit length)
    glm::vec3 colour{1.f, 0.96f, 0.9f};    // times intensity
    glm::vec3 ambient{0.35f, 0.38f, 0.45f};
};

struct ShadowSettings {
    ShadowQuality quality = ShadowQuality::Off;
    float distance = 60.f; // shadows cover the view out to this distance from the camera
    float strength = 0.8f; // 1: shadowed parts get ambient light only
    float bias = 0.0015f;  // depth bias in light-space depth units (0..1)
    bool soft = false;     // four filtered taps instead of one: softer edges, four times the lookups
    // Height of the ground under (x, z), where skinned things' blob shadows lie; none: under their feet.
    float (*groundHeight)(float x, float z) = nullptr;
};

struct Fog {
    bool enabled = true;
    glm::vec3 colour{0.75f, 0.82f, 0.9f};
    float start = 40.f; // distance from the camera where fog begins
    float end = 110.f;  // fully fogged from here on
};

struct Sky {
    glm::vec3 top{0.35f, 0.55f, 0.85f};
    glm::vec3 horizon{0.75f, 0.82f, 0.9f};
};

// Full-screen effects. Each one costs nothing while disabled; with none enabled the scene is drawn straight
// into the window.
struct PostSettings {
    bool blur = false;    // screen blur (menus behind)
    float blurAmount = 0; // 0..1
    bool glow = false;    // camera glow: materials with glowPower and additive glow spread light
    float glowIntensity = 1.f;
    bool ambientOcclusion = false; // cheap depth-based darkening of creases and screen edges
    float aoIntensity = 0.6f;
    bool bloom = false;          // bright parts bleed
    float bloomThreshold = 0.9f; // of the brightest channel
    float bloomIntensity = 0.6f;
    bool colourGrading = false; // lift / gamma / gain and saturation
    glm::vec3 lift{0.f};
    glm::vec3 gamma{1.f};
    glm::vec3 gain{1.f};
    float saturation = 1.f;
};

struct FrameParams {
    glm::ivec2 viewport{1280, 720}; // drawable size in pixels
    glm::mat4 view{1.f};            // from View.h: viewMatrix() / lookAt()
    glm::mat4 projection{1.f};      // from View.h: perspective()
    glm::vec3 cameraPosition{0.f};
    DirectionalLight light;
    ShadowSettings shadows;
    Fog fog;
    Sky sky;
    PostSettings post;
    bool depthTexture = false; // keep the scene depth as a texture (GLRenderer::depthTexture())
};

struct Particle {
    glm::vec3 position{0.f};
    float size = 0.1f; // world units, full width
    glm::vec4 colour{1.f};
};

struct ParticleStyle {
    const Texture* texture = nullptr; // none: a soft round dot
    bool additive = false;
};

// 2D overlay: pixels, origin bottom-left, y up.
struct Rect {
    glm::vec2 position{0.f}; // bottom-left corner
    glm::vec2 size{0.f};
};

enum class FillMethod {
    Horizontal, // shows the left `amount` part
    Vertical,   // shows the bottom `amount` part
    Radial,     // shows a clockwise sector starting at the top
};
struct Fill {
    float amount = 1.f; // 0..1
    FillMethod method = FillMethod::Horizontal;
};

// Counts of what was submitted (and, for GLRenderer, drawn) in the last finished frame.
struct FrameStats {
    std::uint64_t frames = 0;        // frames finished since creation
    std::uint32_t meshes = 0;        // drawMesh calls
    std::uint32_t skinned = 0;       // drawSkinned calls
    std::uint32_t triangles = 0;     // triangles submitted by mesh calls
    std::uint32_t texts3D = 0;       // drawText3D calls
    std::uint32_t particles = 0;     // particles submitted
    std::uint32_t trails = 0;        // drawTrail calls
    std::uint32_t rects = 0;         // drawRect calls
    std::uint32_t texts = 0;         // drawText calls
    std::uint32_t culled = 0;        // mesh calls outside the view (GL only)
    std::uint32_t drawCalls = 0;     // GL draw calls (GL only)
    std::uint32_t shadowCasters = 0; // meshes drawn into the shadow map (GL only; 0 when it was kept)
    std::uint32_t blobShadows = 0;   // skinned things given a blob shadow (GL only)
};

class Renderer {
public:
    // Most bones one drawSkinned call may use; more are ignored (their vertices use the first bone).
    static constexpr int kMaxBones = 48;

    virtual ~Renderer() = default;

    void beginFrame(const FrameParams& params);
    void drawMesh(const Mesh& mesh, const Material& material, const glm::mat4& model,
                  bool castsShadow = true);
    // bones[i] takes the mesh's rest-pose vertices of bone i to world space (one bone per vertex).
    void drawSkinned(const Mesh& mesh, const Material& material, std::span<const glm::mat4> bones,
                     bool castsShadow = true);
    // Text in the model's XY plane (+X reading direction, +Y up), `height` world units tall, alpha blended
    // and seen from both sides. billboard() in View.h gives a model that faces the camera.
    void drawText3D(std::string_view text, const glm::mat4& model, const glm::vec4& colour, float height,
                    TextAlign align = kAlignCentre, FontStyle style = FontStyle::Bold);
    // Camera-facing quads.
    void drawParticles(std::span<const Particle> particles, const ParticleStyle& style = {});
    // Camera-facing ribbon through the points, width and colour interpolated from the first to the last.
    void drawTrail(std::span<const glm::vec3> points, float widthStart, float widthEnd,
                   const glm::vec4& colourStart, const glm::vec4& colourEnd);
    void drawTrail(std::span<const glm::vec3> points, float widthStart, float widthEnd,
                   const glm::vec4& colour) {
        drawTrail(points, widthStart, widthEnd, colour, colour);
    }

    // 2D overlay, drawn over everything in call order. texture none: solid colour.
    void drawRect(const Rect& rect, const glm::vec4& colour, const Texture* texture = nullptr,
                  const Fill& fill = {});
    // position is the anchor chosen by align; pixelSize is the line's height in pixels.
    void drawText(std::string_view text, const glm::vec2& position, float pixelSize, const glm::vec4& colour,
                  TextAlign align = {}, FontStyle style = FontStyle::Regular);
    // Width of the widest line and height of the block, in pixels (zero without a font).
    glm::vec2 measureText(std::string_view text, float pixelSize, FontStyle style = FontStyle::Regular) const;
    float lineHeight(float pixelSize, FontStyle style = FontStyle::Regular) const;
    bool hasFont() const { return fonts_ && fonts_->hasFont(); }

    void endFrame();
    // A frame that is only counted: beginCount(), then count() for each mesh drawMesh()/drawSkinned() would
    // get, then endFrame(). Nothing reaches the backend but its end of frame.
    void beginCount() { beginFrameCounts(); }
    void count(const Mesh& mesh, bool skinned) {
        ++(skinned ? current_.skinned : current_.meshes);
        current_.triangles += static_cast<std::uint32_t>(mesh.triangleCount());
    }

    // Counts of the last finished frame.
    const FrameStats& stats() const { return stats_; }

protected:
    void beginFrameCounts() {
        const std::uint64_t frames = current_.frames;
        current_ = {};
        current_.frames = frames;
    }
    explicit Renderer(std::shared_ptr<const FontAtlas> fonts) : fonts_(std::move(fonts)) {}
    // The backends; the public calls above count submissions, then hand over.
    virtual void doBeginFrame(const FrameParams& params) = 0;
    virtual void doDrawMesh(const Mesh& mesh, const Material& material, const glm::mat4& model,
                            bool castsShadow) = 0;
    virtual void doDrawSkinned(const Mesh& mesh, const Material& material, std::span<const glm::mat4> bones,
                               bool castsShadow) = 0;
    virtual void doDrawText3D(std::string_view text, const glm::mat4& model, const glm::vec4& colour,
                              float height, TextAlign align, FontStyle style) = 0;
    virtual void doDrawParticles(std::span<const Particle> particles, const ParticleStyle& style) = 0;
    virtual void doDrawTrail(std::span<const glm::vec3> points, float widthStart, float widthEnd,
                             const glm::vec4& colourStart, const glm::vec4& colourEnd) = 0;
    virtual void doDrawRect(const Rect& rect, const glm::vec4& colour, const Texture* texture,
                            const Fill& fill) = 0;
    virtual void doDrawText(std::string_view text, const glm::vec2& position, float pixelSize,
                            const glm::vec4& colour, TextAlign align, FontStyle style) = 0;
    virtual void doEndFrame() = 0;

    std::shared_ptr<const FontAtlas> fonts_;
    FrameStats stats_;   // last finished frame
    FrameStats current_; // frame being recorded
};

} // namespace engine::render
