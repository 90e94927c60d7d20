#pragma once
// Private to the GL renderer: GPU copies, programs, targets and the frame state shared by its three sources:
//   GLResources.cpp  GPU copies, programs, targets, uploads
//   GLPasses.cpp     shadows, opaque draws, post effects, transparent things, overlay
//   GLRenderer.cpp   the frame and the public draw calls (recording)
#include "engine/core/WebCompat.h"
#include "engine/render/GLApi.h"
#include "engine/render/GLRenderer.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine::render {
namespace gl {

// ---------------------------------------------------------------------------------------------------------
// [GPU copies] Their destructors only queue the GL names; the renderer deletes them at the next beginFrame
// with its context current (a mesh may die anywhere, e.g. at scene unload).
struct Trash {
    std::vector<GLuint> buffers, arrays, textures;
};

struct MeshGpu final : detail::GpuData {
    std::shared_ptr<Trash> trash;
    GLuint vao = 0, vbo = 0, ibo = 0;
    // Positions only, corners shared: flat-shaded meshes repeat each corner per face, the shadow map needs
    // each once.
    GLuint shadowVao = 0, shadowVbo = 0, shadowIbo = 0;
    std::uint64_t version = 0;
    GLsizei indexCount = 0;
    std::uint32_t maxBone = 0;
    Bounds bounds; // computed at upload, so culling never trusts stale mesh bounds
    bool valid = false;
    explicit MeshGpu(std::shared_ptr<Trash> t) : trash(std::move(t)) {}
    ~MeshGpu() override {
        trash->arrays.insert(trash->arrays.end(), {vao, shadowVao});
        trash->buffers.insert(trash->buffers.end(), {vbo, ibo, shadowVbo, shadowIbo});
    }
};

struct TextureGpu final : detail::GpuData {
    std::shared_ptr<Trash> trash;
    GLuint id = 0;
    std::uint64_t version = 0;
    explicit TextureGpu(std::shared_ptr<Trash> t) : trash(std::move(t)) {}
    ~TextureGpu() override { trash->textures.push_back(id); }
};

struct MeshVertex {
    float pos[3];
    float normal[3];
    float uv[2];
    std::uint8_t colour[4];
    float bone;
};

struct ShadowVertex {
    float pos[3];
    float bone;
    bool operator==(const ShadowVertex& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
struct ShadowVertexHash {
    std::size_t operator()(const ShadowVertex& v) const {
        std::uint32_t w[4];
        std::memcpy(w, &v, sizeof w);
        std::size_t h = compat::sizeConstant(1469598103934665603ull, 2166136261u);
        for (std::uint32_t x : w)
            h = (h ^ x) * compat::sizeConstant(1099511628211ull, 16777619u);
        return h;
    }
};

struct FxVertex {
    glm::vec3 pos;
    glm::vec2 uv;
    std::uint8_t colour[4];
    float mode; // 0 texture, 1 distance-field text, 2 soft round patch
};

struct UiVertex {
    glm::vec2 pos;
    glm::vec2 uv;
    std::uint8_t colour[4];
    glm::vec4 extra;
};

// One vertex attribute: how the VAO reads it and how the vertex shader declares it, from one table so the
// two cannot drift apart.
struct Attrib {
    GLuint location;
    GLint size;
    GLenum type;
    std::size_t offset;
    const char* declaration; // GLSL type and name
};
inline constexpr Attrib kMeshAttribs[] = {
    {0, 3, GL_FLOAT, offsetof(MeshVertex, pos), "vec3 aPos"},
    {1, 3, GL_FLOAT, offsetof(MeshVertex, normal), "vec3 aNormal"},
    {2, 2, GL_FLOAT, offsetof(MeshVertex, uv), "vec2 aUv"},
    {3, 4, GL_UNSIGNED_BYTE, offsetof(MeshVertex, colour), "vec4 aColour"},
    {4, 1, GL_FLOAT, offsetof(MeshVertex, bone), "float aBone"}};
inline constexpr Attrib kShadowAttribs[] = {{0, 3, GL_FLOAT, offsetof(ShadowVertex, pos), "vec3 aPos"},
                                            {4, 1, GL_FLOAT, offsetof(ShadowVertex, bone), "float aBone"}};
inline constexpr Attrib kFxAttribs[] = {{0, 3, GL_FLOAT, offsetof(FxVertex, pos), "vec3 aPos"},
                                        {1, 2, GL_FLOAT, offsetof(FxVertex, uv), "vec2 aUv"},
                                        {2, 4, GL_UNSIGNED_BYTE, offsetof(FxVertex, colour), "vec4 aColour"},
                                        {3, 1, GL_FLOAT, offsetof(FxVertex, mode), "float aMode"}};
inline constexpr Attrib kUiAttribs[] = {{0, 2, GL_FLOAT, offsetof(UiVertex, pos), "vec2 aPos"},
                                        {1, 2, GL_FLOAT, offsetof(UiVertex, uv), "vec2 aUv"},
                                        {2, 4, GL_UNSIGNED_BYTE, offsetof(UiVertex, colour), "vec4 aColour"},
                                        {3, 4, GL_FLOAT, offsetof(UiVertex, extra), "vec4 aExtra"}};
// Binds the attributes to the bound vertex buffer (bytes are read as 0..1).
void setAttribs(std::span<const Attrib> attribs, std::size_t stride);

inline void packColour(std::uint8_t out[4], const glm::vec4& c) {
    for (int i = 0; i < 4; ++i) {
        const float v = c[i];
        out[i] = !(v > 0.f) ? 0 : v >= 1.f ? 255 : static_cast<std::uint8_t>(v * 255.f + 0.5f);
    }
}

// ---------------------------------------------------------------------------------------------------------
// ---------------------------------------------------------------------------------------------------------
// [programs]
enum U : int {
    uViewProj,
    uModel,
    uNormalMat,
    uBones,
    uShadowMat,
    uNormalOffset,
    uShadowMap,
    uShadowTexel,
    uShadowStrength,
    uTex,
    uColour,
    uLightDir,
    uLightColour,
    uAmbient,
    uCameraPos,
    uFogColour,
    uFog,
    uInvViewProj,
    uTop,
    uHorizon,
    uAdditive,
    uScale,
    uSrc,
    uBright,
    uDir,
    uScene,
    uBlurred,
    uGlowBlur,
    uDepth,
    uBlurAmount,
    uAo,
    uLift,
    uGamma,
    uGain,
    uSaturation,
    kUniformCount
};
inline constexpr const char* kUniformNames[kUniformCount] = {
    "uViewProj",    "uModel",       "uNormalMat",      "uBones",     "uShadowMat", "uNormalOffset",
    "uShadowMap",   "uShadowTexel", "uShadowStrength", "uTex",       "uColour",    "uLightDir",
    "uLightColour", "uAmbient",     "uCameraPos",      "uFogColour", "uFog",       "uInvViewProj",
    "uTop",         "uHorizon",     "uAdditive",       "uScale",     "uSrc",       "uBright",
    "uDir",         "uScene",       "uBlurred",        "uGlowBlur",  "uDepth",     "uBlurAmount",
    "uAo",          "uLift",        "uGamma",          "uGain",      "uSaturation"};

struct Program {
    GLuint id = 0;
    bool tried = false; // built on first use; a failure is logged once and its draws are skipped
    std::array<GLint, kUniformCount> u{};
    std::uint64_t frameStamp = 0; // per-frame uniforms are set once per frame
};

// Mesh shader variants, compiled when first needed (llvmpipe compiles slowly, and most are never used).
enum MeshMode { kLitShadowed = 0, kLit = 1, kUnlit = 2 };
struct Variant {
    bool skinned = false;
    int mode = kLit;
    bool textured = false;
    bool softShadows = false;
    bool twoSided = false;
    int index() const {
        return ((((skinned ? 1 : 0) * 3 + mode) * 2 + (textured ? 1 : 0)) * 2 + (softShadows ? 1 : 0)) * 2 +
               (twoSided ? 1 : 0);
    }
};
constexpr int kVariantCount = 2 * 3 * 2 * 2 * 2;

GLuint compile(GLenum type, const std::string& src, const char* what);
// The vertex shader gets the attributes' declarations in front of `vs`.
bool build(Program& prog, const std::string& header, const std::string& defines,
           std::span<const Attrib> attribs, const char* vs, const char* fs, const char* what);

// ---------------------------------------------------------------------------------------------------------
// [targets] An offscreen framebuffer with an optional colour and depth texture.
struct Target {
    GLuint fbo = 0, colour = 0, depth = 0;
    glm::ivec2 size{0};
    bool hasColour = false, hasDepth = false;
};

GLuint makeTexture(GLenum internal, GLenum format, GLenum type, glm::ivec2 size, GLenum filter);
void destroyTarget(Target& t);
// Rebuilds the target when its size or attachments change; true when it had to.
bool ensureTarget(Target& t, glm::ivec2 size, bool colour, bool depth, bool shallowDepth = false);

struct Plane {
    glm::vec3 n;
    float d;
};

// Frustum planes of a view-projection matrix (pointing inwards): left, right, bottom, top, near, far.
inline std::array<Plane, 6> frustumPlanes(const glm::mat4& m) {
    std::array<Plane, 6> p{};
    const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]), r1(m[0][1], m[1][1], m[2][1], m[3][1]),
        r2(m[0][2], m[1][2], m[2][2], m[3][2]), r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    const glm::vec4 e[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (std::size_t i = 0; i < 6; ++i) {
        const float len = glm::length(glm::vec3(e[i]));
        p[i] = len > 0.f ? Plane{glm::vec3(e[i]) / len, e[i].w / len} : Plane{{0, 0, 0}, 1.f};
    }
    return p;
}

inline bool sphereVisible(const std::array<Plane, 6>& planes, const glm::vec3& c, float r,
                          std::size_t count = 6) {
    for (std::size_t i = 0; i < count; ++i)
        if (glm::dot(planes[i].n, c) + planes[i].d < -r) return false;
    return true;
}

inline float maxScale(const glm::mat4& m) {
    return std::sqrt(
        std::max({glm::dot(glm::vec3(m[0]), glm::vec3(m[0])), glm::dot(glm::vec3(m[1]), glm::vec3(m[1])),
                  glm::dot(glm::vec3(m[2]), glm::vec3(m[2]))}));
}

inline bool finiteMatrix(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

inline void blendAlpha() {
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
inline void blendAdd() {
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
}

} // namespace gl

using namespace gl; // this header is private to the renderer's sources

struct GLRenderer::Impl {
    std::shared_ptr<const FontAtlas> fonts;
    std::shared_ptr<Trash> trash = std::make_shared<Trash>();
    bool gles = false;
    std::string header; // GLSL version line (and precisions for ES)

    Program mesh[kVariantCount], depth, sky, fx, ui, bright, blur, apply, composite[32];
    GLuint emptyVao = 0, fxVao = 0, fxVbo = 0, uiVao = 0, uiVbo = 0;
    std::size_t fxCapacity = 0, uiCapacity = 0;
    GLuint white = 0;
    Target scene, shadow, half, sceneQ, blurB, glowA, glowB; // half: the scene behind a blur
    // frame: the 3D picture of a window larger than kMaxScenePixels, before it is scaled up; outFbo is where
    // the 3D passes finish (frame's, else the window's).
    Target frame;
    GLuint outFbo = 0;
    glm::ivec2 windowSize{0};
    bool frameInWindow = true; // the 3D picture has reached the window (the composite can write it there)
    static constexpr double kMaxScenePixels = 1.0e6;
    std::vector<GLenum> reportedErrors;

    // --- the frame being recorded
    FrameParams params;
    std::uint64_t frameNo = 0;
    glm::mat4 viewProj{1.f};
    std::array<Plane, 6> planes{};
    glm::vec3 camForward{0, 0, 1}, camRight{1, 0, 0}, camUp{0, 1, 0};
    FrameStats* current = nullptr;
    unsigned lastDepthTexture = 0;

    struct DrawItem {
        const Mesh* mesh;
        const Material* material;
        glm::mat4 model;
        std::uint32_t boneFirst, boneCount;
        bool skinned, castsShadow;
        bool visible; // false: outside the view, kept for the shadow map only
        float depth;
        // bounding sphere centre, half height and ground footprint radius (for blob shadows)
        glm::vec3 centre{0.f};
        float halfHeight = 0.f, footprint = 0.f;
    };
    std::vector<DrawItem> items;
    std::vector<glm::mat4> bones;

    struct FxItem {
        std::uint32_t first, count;
        const Texture* texture; // null: font atlas
        bool additive;
    };
    std::vector<FxVertex> fxStage, fxUpload;
    std::vector<FxItem> fxItems;

    struct Transparent {
        float depth;
        std::uint32_t index;
        bool fx;
    };
    std::vector<Transparent> transparent;
    std::vector<std::uint32_t> opaque, glowing, casters;
    std::vector<std::uint32_t> movingCasters;
    std::vector<std::uint64_t> stillCasters, seenCasters; // casters as drawn last frame / this frame, sorted
    std::uint64_t shadowKey = 0;                          // what the shadow map holds (see renderShadows)

    struct UiBatch {
        std::uint32_t first, count;
        const Texture* texture;
    };
    std::vector<UiVertex> uiVerts;
    std::vector<UiBatch> uiBatches;

    // scratch, kept between frames so steady frames do not allocate
    std::vector<GlyphQuad> glyphs;
    std::vector<MeshVertex> meshStage;
    std::vector<ShadowVertex> shadowVerts;
    std::vector<std::uint32_t> shadowIdx, shadowRemap, particleOrder;
    std::vector<float> particleDepth;
    std::vector<std::uint8_t> texStage;
    // Shared shadow vertices of the mesh being uploaded: open addressing over indices into shadowVerts
    // (kNoVertex: free), kept between uploads so a re-cut mesh allocates nothing.
    static constexpr std::uint32_t kNoVertex = 0xffffffffu;
    std::vector<std::uint32_t> dedupe;

    ~Impl();

    void drainTrash();

    bool init();

    // ----- programs (built on first use)
    Program* ready(Program& p, const char* defines, const char* vs, const char* fs, const char* what,
                   std::span<const Attrib> attribs = {});
    Program* meshProgram(const Variant& v);
    Program* depthProgram();
    Program* skyProgram();
    Program* fxProgram();
    Program* overlayProgram();
    Program* compositeProgram(int bits);

    // ----- uploads
    GLuint textureId(const Texture* tex);

    MeshGpu* meshGpu(const Mesh& m);

    void upload(const Mesh& m, MeshGpu& g);

    // ----- recording helpers
    float viewDepth(const glm::vec3& world) const {
        return glm::dot(world - params.cameraPosition, camForward);
    }

    void pushFx(const glm::vec3& p, const glm::vec2& uv, const glm::vec4& c, float mode);
    // corners: bottom-left, bottom-right, top-right, top-left; uvBox: min u, min v, max u, max v
    void pushFxQuad(const glm::vec3 corners[4], const glm::vec4& uvBox, const glm::vec4& c, float mode);
    void addFxItem(std::uint32_t first, const Texture* texture, bool additive, float depth);

    void pushUi(const glm::vec2& p, const glm::vec2& uv, const glm::vec4& c, const glm::vec4& extra);
    void uiQuad(const glm::vec2& lo, const glm::vec2& hi, const glm::vec2& uvLo, const glm::vec2& uvHi,
                const glm::vec4& c, const glm::vec2& localHi, float fill, float mode, const Texture* texture);

    // ----- drawing
    void useProgram(Program& p);

    struct ShadowPass {
        bool on = false;
        glm::mat4 sampleMat{1.f};
        float texel = 0.f, normalOffset = 0.f;
    };

    // colourOverride: draw in this flat colour (the glow pass) instead of the material's.
    void drawItem(const DrawItem& it, const ShadowPass& sp, const glm::vec4* colourOverride = nullptr);

    void bindTransform(Program& p, const DrawItem& it, const MeshGpu& g);

    void drawFullscreen();
    int skyStartRow(glm::ivec2 size) const;
    void addItem(DrawItem it, const glm::vec3& ext);

    // pass timing (see passMark)
    enum Pass { kPassShadows, kPassOpaque, kPassSky, kPassTransparent, kPassPost, kPassOverlay, kPassCount };
    bool timePasses = false;
    std::chrono::steady_clock::time_point passStart;
    double passSeconds[kPassCount] = {};
    std::uint64_t timedFrames = 0;
    void passMark(int pass);

    ShadowPass renderShadows();
    void blobShadows();
    void drawTransparent(const ShadowPass& sp);
    void drawOverlay();
    void glowHalos();
    void postEffects(bool toTexture, bool halfScene, bool blurOn, bool bloomOn);
    // The scaled-down 3D picture (frame) drawn over the whole window.
    void upscaleFrame();
    void blurChain(Target& a, Target& b, int iterations, float spread);
    void endFrame();
};

} // namespace engine::render
