// GL renderer. Index:
//   [GPU copies]   MeshGpu / TextureGpu and the trash queue
//   [programs]     uniform table, shader variants built on first use
//   [targets]      offscreen framebuffers
//   [Impl]         frame state, uploads, passes: shadows, opaque, sky, transparent, post, overlay
//   [recording]    the public draw calls
//
// Frame: shadow map → scene (straight into the window, or into a texture when ambient occlusion, grading or a
// depth texture is asked for) → sky where nothing was drawn → transparent things far to near → glow, bloom
// and screen blur from quarter-size copies → overlay. Effects that are off cost nothing.
#include "engine/render/GLRenderer.h"

#include "engine/core/Log.h"
#include "engine/render/GLShaders.h"
#include "engine/render/View.h"

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <unordered_map>

namespace engine::render {

namespace {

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
        std::size_t h = 1469598103934665603ull;
        for (std::uint32_t x : w)
            h = (h ^ x) * 1099511628211ull;
        return h;
    }
};

struct FxVertex {
    glm::vec3 pos;
    glm::vec2 uv;
    std::uint8_t colour[4];
    float mode; // 0 texture, 1 distance-field text
};

struct UiVertex {
    glm::vec2 pos;
    glm::vec2 uv;
    std::uint8_t colour[4];
    glm::vec4 extra;
};

void packColour(std::uint8_t out[4], const glm::vec4& c) {
    for (int i = 0; i < 4; ++i) {
        const float v = c[i];
        out[i] = !(v > 0.f) ? 0 : v >= 1.f ? 255 : static_cast<std::uint8_t>(v * 255.f + 0.5f);
    }
}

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
constexpr const char* kUniformNames[kUniformCount] = {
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

GLuint compile(GLenum type, const std::string& src, const char* what) {
    const GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char logText[2048] = {};
        glGetShaderInfoLog(s, sizeof logText, nullptr, logText);
        log::error("renderer: {} {} shader does not compile: {}", what,
                   type == GL_VERTEX_SHADER ? "vertex" : "fragment", logText);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool build(Program& prog, const std::string& header, const std::string& defines, const char* vs,
           const char* fs, const char* what) {
    const GLuint v = compile(GL_VERTEX_SHADER, header + defines + vs, what);
    const GLuint f = compile(GL_FRAGMENT_SHADER, header + defines + fs, what);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return false;
    }
    prog.id = glCreateProgram();
    glAttachShader(prog.id, v);
    glAttachShader(prog.id, f);
    glLinkProgram(prog.id);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(prog.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char logText[2048] = {};
        glGetProgramInfoLog(prog.id, sizeof logText, nullptr, logText);
        log::error("renderer: {} program does not link: {}", what, logText);
        glDeleteProgram(prog.id);
        prog.id = 0;
        return false;
    }
    for (int i = 0; i < kUniformCount; ++i)
        prog.u[i] = glGetUniformLocation(prog.id, kUniformNames[i]);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// [targets] An offscreen framebuffer with an optional colour and depth texture.
struct Target {
    GLuint fbo = 0, colour = 0, depth = 0;
    glm::ivec2 size{0};
    bool hasColour = false, hasDepth = false;
};

GLuint makeTexture(GLenum internal, GLenum format, GLenum type, glm::ivec2 size, GLenum filter) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), size.x, size.y, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

void destroyTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.colour) glDeleteTextures(1, &t.colour);
    if (t.depth) glDeleteTextures(1, &t.depth);
    t = {};
}

// Rebuilds the target when its size or attachments change; true when it had to.
bool ensureTarget(Target& t, glm::ivec2 size, bool colour, bool depth, bool shallowDepth = false) {
    if (t.fbo && t.size == size && t.hasColour == colour && t.hasDepth == depth) return false;
    destroyTarget(t);
    t.size = size;
    t.hasColour = colour;
    t.hasDepth = depth;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (colour) {
        t.colour = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, size, GL_LINEAR);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colour, 0);
    } else {
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }
    if (depth) {
        t.depth =
            shallowDepth
                ? makeTexture(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, size, GL_NEAREST)
                : makeTexture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, size, GL_NEAREST);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.depth, 0);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log::error("renderer: offscreen target {}x{} is incomplete", size.x, size.y);
    return true;
}

struct Plane {
    glm::vec3 n;
    float d;
};

// Frustum planes of a view-projection matrix (pointing inwards): left, right, bottom, top, near, far.
std::array<Plane, 6> frustumPlanes(const glm::mat4& m) {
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

bool sphereVisible(const std::array<Plane, 6>& planes, const glm::vec3& c, float r, std::size_t count = 6) {
    for (std::size_t i = 0; i < count; ++i)
        if (glm::dot(planes[i].n, c) + planes[i].d < -r) return false;
    return true;
}

float maxScale(const glm::mat4& m) {
    return std::sqrt(
        std::max({glm::dot(glm::vec3(m[0]), glm::vec3(m[0])), glm::dot(glm::vec3(m[1]), glm::vec3(m[1])),
                  glm::dot(glm::vec3(m[2]), glm::vec3(m[2]))}));
}

bool finiteMatrix(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

void blendAlpha() {
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
void blendAdd() {
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
}

} // namespace

// -------------------------------------------------------------------------------------------------------------
// [Impl]
struct GLRenderer::Impl {
    std::shared_ptr<const FontAtlas> fonts;
    std::shared_ptr<Trash> trash = std::make_shared<Trash>();
    bool gles = false;
    std::string header; // GLSL version line (and precisions for ES)

    Program mesh[kVariantCount], depth[2], sky, fx, ui, bright, blur, apply, composite[16];
    GLuint emptyVao = 0, fxVao = 0, fxVbo = 0, uiVao = 0, uiVbo = 0;
    std::size_t fxCapacity = 0, uiCapacity = 0;
    GLuint white = 0;
    Target scene, shadow, half, sceneQ, blurB, glowA, glowB;
    std::vector<GLenum> reportedErrors;

    // --- the frame being recorded
    FrameParams params;
    std::uint64_t frameNo = 0;
    glm::mat4 viewProj{1.f};
    std::array<Plane, 6> planes{};
    glm::vec3 camForward{0, 0, 1}, camRight{1, 0, 0}, camUp{0, 1, 0};
    FrameStats* current = nullptr;
    unsigned lastDepthTexture = 0, lastShadowMap = 0;

    struct DrawItem {
        const Mesh* mesh;
        const Material* material;
        glm::mat4 model;
        std::uint32_t boneFirst, boneCount;
        bool skinned, castsShadow;
        bool visible; // false: outside the view, kept for the shadow map only
        float depth;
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
    std::vector<std::uint32_t> opaque, glowing;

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
    std::unordered_map<ShadowVertex, std::uint32_t, ShadowVertexHash> dedupe;

    ~Impl() {
        for (Program& p : mesh)
            if (p.id) glDeleteProgram(p.id);
        for (Program& p : composite)
            if (p.id) glDeleteProgram(p.id);
        for (Program* p : {&depth[0], &depth[1], &sky, &fx, &ui, &bright, &blur, &apply})
            if (p->id) glDeleteProgram(p->id);
        const GLuint arrays[] = {emptyVao, fxVao, uiVao};
        glDeleteVertexArrays(3, arrays);
        const GLuint buffers[] = {fxVbo, uiVbo};
        glDeleteBuffers(2, buffers);
        glDeleteTextures(1, &white);
        for (Target* t : {&scene, &shadow, &half, &sceneQ, &blurB, &glowA, &glowB})
            destroyTarget(*t);
        drainTrash();
    }

    void drainTrash() {
        auto del = [](std::vector<GLuint>& v, auto fn) {
            v.erase(std::remove(v.begin(), v.end(), 0u), v.end());
            if (!v.empty()) fn(static_cast<GLsizei>(v.size()), v.data());
            v.clear();
        };
        del(trash->buffers, [](GLsizei n, const GLuint* ids) { glDeleteBuffers(n, ids); });
        del(trash->arrays, [](GLsizei n, const GLuint* ids) { glDeleteVertexArrays(n, ids); });
        del(trash->textures, [](GLsizei n, const GLuint* ids) { glDeleteTextures(n, ids); });
    }

    bool init() {
        gles = !epoxy_is_desktop_gl();
        const int version = epoxy_gl_version();
        if ((gles && version < 30) || (!gles && version < 33)) {
            log::error("renderer: OpenGL{} {}.{} is too old (needs 3.3 core or ES 3.0)", gles ? " ES" : "",
                       version / 10, version % 10);
            return false;
        }
        header = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                        "precision highp sampler2DShadow;\n"
                      : "#version 330 core\n";
        // The everyday programs are built now, so a context that cannot run them fails here, not mid-game.
        if (!meshProgram(Variant{}) || !overlayProgram() || !skyProgram()) return false;

        glGenVertexArrays(1, &emptyVao);
        glGenVertexArrays(1, &fxVao);
        glGenBuffers(1, &fxVbo);
        glBindVertexArray(fxVao);
        glBindBuffer(GL_ARRAY_BUFFER, fxVbo);
        attrib(0, 3, GL_FLOAT, GL_FALSE, sizeof(FxVertex), offsetof(FxVertex, pos));
        attrib(1, 2, GL_FLOAT, GL_FALSE, sizeof(FxVertex), offsetof(FxVertex, uv));
        attrib(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(FxVertex), offsetof(FxVertex, colour));
        attrib(3, 1, GL_FLOAT, GL_FALSE, sizeof(FxVertex), offsetof(FxVertex, mode));
        glGenVertexArrays(1, &uiVao);
        glGenBuffers(1, &uiVbo);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        attrib(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), offsetof(UiVertex, pos));
        attrib(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), offsetof(UiVertex, uv));
        attrib(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex), offsetof(UiVertex, colour));
        attrib(3, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), offsetof(UiVertex, extra));
        glBindVertexArray(0);

        const std::uint8_t px[4] = {255, 255, 255, 255};
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        items.reserve(1024);
        bones.reserve(1024);
        fxStage.reserve(4096);
        fxUpload.reserve(4096);
        uiVerts.reserve(4096);
        return true;
    }

    static void attrib(GLuint loc, GLint n, GLenum type, GLboolean norm, std::size_t stride,
                       std::size_t offset) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, n, type, norm, static_cast<GLsizei>(stride),
                              reinterpret_cast<void*>(offset));
    }

    // ----- programs (built on first use)
    Program* ready(Program& p, const char* defines, const char* vs, const char* fs, const char* what) {
        if (!p.tried) {
            p.tried = true;
            build(p, header, defines, vs, fs, what);
        }
        return p.id ? &p : nullptr;
    }
    Program* meshProgram(const Variant& v) {
        Program& p = mesh[v.index()];
        if (p.tried) return p.id ? &p : nullptr;
        std::string d =
            v.skinned ? "#define SKINNED\n#define MAX_BONES " + std::to_string(kMaxBones) + "\n" : "";
        if (v.mode != kUnlit) d += "#define LIT\n";
        if (v.mode == kLitShadowed) d += "#define SHADOWS\n";
        if (v.textured) d += "#define TEXTURED\n";
        if (v.softShadows) d += "#define SOFT_SHADOWS\n";
        if (v.twoSided) d += "#define TWO_SIDED\n";
        d += shaders::kMeshCommon;
        return ready(p, d.c_str(), shaders::kMeshVs, shaders::kMeshFs, "mesh");
    }
    Program* depthProgram(bool skinned) {
        Program& p = depth[skinned ? 1 : 0];
        if (p.tried) return p.id ? &p : nullptr;
        const std::string d = skinned
                                  ? "#define SKINNED\n#define MAX_BONES " + std::to_string(kMaxBones) + "\n"
                                  : std::string();
        return ready(p, d.c_str(), shaders::kDepthVs, shaders::kDepthFs, "shadow");
    }
    Program* skyProgram() { return ready(sky, "", shaders::kSkyVs, shaders::kSkyFs, "sky"); }
    Program* fxProgram() { return ready(fx, "", shaders::kFxVs, shaders::kFxFs, "effects"); }
    Program* overlayProgram() { return ready(ui, "", shaders::kUiVs, shaders::kUiFs, "overlay"); }
    Program* compositeProgram(int bits) {
        Program& p = composite[bits];
        if (p.tried) return p.id ? &p : nullptr;
        std::string d;
        if (bits & 1) d += "#define BLUR\n";
        if (bits & 2) d += "#define GLOW\n";
        if (bits & 4) d += "#define AO\n";
        if (bits & 8) d += "#define GRADE\n";
        return ready(p, d.c_str(), shaders::kFullscreenVs, shaders::kCompositeFs, "composite");
    }

    // ----- uploads
    GLuint textureId(const Texture* tex) {
        if (!tex || tex->image().empty()) return white;
        auto* g = dynamic_cast<TextureGpu*>(tex->gpuData());
        if (!g || g->trash != trash) {
            auto fresh = std::make_unique<TextureGpu>(trash);
            glGenTextures(1, &fresh->id);
            g = fresh.get();
            tex->setGpuData(std::move(fresh));
        }
        if (g->version != tex->version()) {
            g->version = tex->version();
            const Image& img = tex->image();
            const std::size_t row = static_cast<std::size_t>(img.width) * 4;
            if (img.rgba.size() < row * static_cast<std::size_t>(img.height)) return white;
            // Bottom row first, so uv (0, 0) is the picture's bottom-left corner.
            texStage.resize(img.rgba.size());
            for (int y = 0; y < img.height; ++y)
                std::memcpy(texStage.data() + static_cast<std::size_t>(y) * row,
                            img.rgba.data() + static_cast<std::size_t>(img.height - 1 - y) * row, row);
            glBindTexture(GL_TEXTURE_2D, g->id);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         texStage.data());
            const bool mip = tex->filter() == Texture::Filter::Mipmapped;
            if (mip) glGenerateMipmap(GL_TEXTURE_2D);
            const GLint mag = tex->filter() == Texture::Filter::Nearest ? GL_NEAREST : GL_LINEAR;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mip ? GL_LINEAR_MIPMAP_LINEAR : mag);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
            const GLint wrap = tex->wrap() == Texture::Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        }
        return g->id;
    }

    MeshGpu* meshGpu(const Mesh& m) {
        auto* g = dynamic_cast<MeshGpu*>(m.gpuData());
        if (!g || g->trash != trash) {
            auto fresh = std::make_unique<MeshGpu>(trash);
            glGenVertexArrays(1, &fresh->vao);
            glGenBuffers(1, &fresh->vbo);
            glGenBuffers(1, &fresh->ibo);
            glBindVertexArray(fresh->vao);
            glBindBuffer(GL_ARRAY_BUFFER, fresh->vbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fresh->ibo);
            attrib(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offsetof(MeshVertex, pos));
            attrib(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offsetof(MeshVertex, normal));
            attrib(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offsetof(MeshVertex, uv));
            attrib(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex), offsetof(MeshVertex, colour));
            attrib(4, 1, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offsetof(MeshVertex, bone));
            glGenVertexArrays(1, &fresh->shadowVao);
            glGenBuffers(1, &fresh->shadowVbo);
            glGenBuffers(1, &fresh->shadowIbo);
            glBindVertexArray(fresh->shadowVao);
            glBindBuffer(GL_ARRAY_BUFFER, fresh->shadowVbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fresh->shadowIbo);
            attrib(0, 3, GL_FLOAT, GL_FALSE, sizeof(ShadowVertex), offsetof(ShadowVertex, pos));
            attrib(4, 1, GL_FLOAT, GL_FALSE, sizeof(ShadowVertex), offsetof(ShadowVertex, bone));
            glBindVertexArray(0);
            g = fresh.get();
            m.setGpuData(std::move(fresh));
        }
        if (g->version != m.version()) upload(m, *g);
        return g->valid ? g : nullptr;
    }

    void upload(const Mesh& m, MeshGpu& g) {
        g.version = m.version();
        g.valid = false;
        const std::size_t n = m.vertexCount();
        const auto& idx = m.indices();
        const std::size_t count = idx.size() - idx.size() % 3;
        if (n == 0 || count == 0) return; // legal: draws nothing
        for (std::size_t i = 0; i < count; ++i) {
            if (idx[i] >= n) {
                log::warn("renderer: mesh '{}' has triangle index {} but {} vertices; it is not drawn",
                          m.name, idx[i], n);
                return;
            }
        }
        const auto& p = m.positions();
        const auto& nr = m.normals();
        const auto& uv = m.uvs();
        const auto& col = m.colours();
        const auto& bn = m.boneIndices();
        meshStage.resize(n);
        glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
        std::uint32_t maxBone = 0;
        for (std::size_t i = 0; i < n; ++i) {
            MeshVertex& v = meshStage[i];
            const glm::vec3 pos = p[i];
            lo = glm::min(lo, pos);
            hi = glm::max(hi, pos);
            const glm::vec3 nn = i < nr.size() ? nr[i] : glm::vec3(0, 1, 0);
            const glm::vec2 tt = i < uv.size() ? uv[i] : glm::vec2(0);
            std::memcpy(v.pos, &pos, sizeof v.pos);
            std::memcpy(v.normal, &nn, sizeof v.normal);
            std::memcpy(v.uv, &tt, sizeof v.uv);
            packColour(v.colour, i < col.size() ? col[i] : glm::vec4(1.f));
            std::uint32_t b = i < bn.size() ? bn[i] : 0u;
            if (b >= static_cast<std::uint32_t>(kMaxBones)) b = 0;
            maxBone = std::max(maxBone, b);
            v.bone = static_cast<float>(b);
        }
        if (!std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z)) {
            log::warn("renderer: mesh '{}' has non-finite positions; it is not drawn", m.name);
            return;
        }
        g.bounds = Bounds::fromMinMax(lo, hi);
        g.maxBone = maxBone;
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(MeshVertex)), meshStage.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(std::uint32_t)),
                     idx.data(), GL_STATIC_DRAW);
        g.indexCount = static_cast<GLsizei>(count);

        shadowVerts.clear();
        dedupe.clear();
        shadowRemap.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            ShadowVertex sv;
            std::memcpy(sv.pos, meshStage[i].pos, sizeof sv.pos);
            sv.bone = meshStage[i].bone;
            auto [it, added] = dedupe.try_emplace(sv, static_cast<std::uint32_t>(shadowVerts.size()));
            if (added) shadowVerts.push_back(sv);
            shadowRemap[i] = it->second;
        }
        shadowIdx.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            shadowIdx[i] = shadowRemap[idx[i]];
        glBindBuffer(GL_ARRAY_BUFFER, g.shadowVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadowVerts.size() * sizeof(ShadowVertex)),
                     shadowVerts.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.shadowIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(std::uint32_t)),
                     shadowIdx.data(), GL_STATIC_DRAW);
        g.valid = true;
    }

    // ----- recording helpers
    float viewDepth(const glm::vec3& world) const {
        return glm::dot(world - params.cameraPosition, camForward);
    }

    void pushFx(const glm::vec3& p, const glm::vec2& uv, const glm::vec4& c, float mode) {
        FxVertex v;
        v.pos = p;
        v.uv = uv;
        packColour(v.colour, c);
        v.mode = mode;
        fxStage.push_back(v);
    }
    // corners: bottom-left, bottom-right, top-right, top-left; uvBox: min u, min v, max u, max v
    void pushFxQuad(const glm::vec3 corners[4], const glm::vec4& uvBox, const glm::vec4& c, float mode) {
        const glm::vec2 uv[4] = {
            {uvBox.x, uvBox.y}, {uvBox.z, uvBox.y}, {uvBox.z, uvBox.w}, {uvBox.x, uvBox.w}};
        for (int k : {0, 1, 2, 0, 2, 3})
            pushFx(corners[k], uv[k], c, mode);
    }
    void addFxItem(std::uint32_t first, const Texture* texture, bool additive, float depth) {
        const auto count = static_cast<std::uint32_t>(fxStage.size()) - first;
        if (count == 0) return;
        transparent.push_back({depth, static_cast<std::uint32_t>(fxItems.size()), true});
        fxItems.push_back({first, count, texture, additive});
    }

    void pushUi(const glm::vec2& p, const glm::vec2& uv, const glm::vec4& c, const glm::vec4& extra) {
        UiVertex v;
        v.pos = p;
        v.uv = uv;
        packColour(v.colour, c);
        v.extra = extra;
        uiVerts.push_back(v);
    }
    void uiQuad(const glm::vec2& lo, const glm::vec2& hi, const glm::vec2& uvLo, const glm::vec2& uvHi,
                const glm::vec4& c, const glm::vec2& localHi, float fill, float mode,
                const Texture* texture) {
        if (uiBatches.empty() || uiBatches.back().texture != texture)
            uiBatches.push_back({static_cast<std::uint32_t>(uiVerts.size()), 0, texture});
        const glm::vec2 pos[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
        const glm::vec2 uv[4] = {uvLo, {uvHi.x, uvLo.y}, uvHi, {uvLo.x, uvHi.y}};
        const glm::vec2 lc[4] = {{0.f, 0.f}, {localHi.x, 0.f}, localHi, {0.f, localHi.y}};
        for (int k : {0, 1, 2, 0, 2, 3})
            pushUi(pos[k], uv[k], c, glm::vec4(lc[k], fill, mode));
        uiBatches.back().count += 6;
    }

    // ----- drawing
    void useProgram(Program& p) {
        glUseProgram(p.id);
        if (p.frameStamp == frameNo) return;
        p.frameStamp = frameNo;
        const FrameParams& f = params;
        glUniformMatrix4fv(p.u[uViewProj], 1, GL_FALSE, glm::value_ptr(viewProj));
        glm::vec3 toLight = -f.light.direction;
        const float len = glm::length(toLight);
        toLight = len > 1e-12f && std::isfinite(len) ? toLight / len : glm::vec3(0, 1, 0);
        glUniform3fv(p.u[uLightDir], 1, glm::value_ptr(toLight));
        glUniform3fv(p.u[uLightColour], 1, glm::value_ptr(f.light.colour));
        glUniform3fv(p.u[uAmbient], 1, glm::value_ptr(f.light.ambient));
        glUniform3fv(p.u[uCameraPos], 1, glm::value_ptr(f.cameraPosition));
        glUniform3fv(p.u[uFogColour], 1, glm::value_ptr(f.fog.colour));
        const float range = f.fog.end - f.fog.start;
        const glm::vec3 fog(f.fog.start, range > 1e-4f ? 1.f / range : 1e4f, f.fog.enabled ? 1.f : 0.f);
        glUniform3fv(p.u[uFog], 1, glm::value_ptr(fog));
        glUniform1i(p.u[uTex], 0);
        glUniform1i(p.u[uShadowMap], 1);
    }

    struct ShadowPass {
        bool on = false;
        glm::mat4 sampleMat{1.f};
        float texel = 0.f, normalOffset = 0.f;
    };

    // colourOverride: draw in this flat colour (the glow pass) instead of the material's.
    void drawItem(const DrawItem& it, const ShadowPass& sp, const glm::vec4* colourOverride = nullptr) {
        MeshGpu* g = meshGpu(*it.mesh);
        if (!g) return;
        const Material& mat = *it.material;
        Variant v;
        v.skinned = it.skinned;
        v.mode = colourOverride || mat.shading != Shading::Lit ? kUnlit : sp.on ? kLitShadowed : kLit;
        v.textured = mat.mainTexture && !mat.mainTexture->image().empty();
        v.softShadows = v.mode == kLitShadowed && params.shadows.soft;
        v.twoSided = v.mode != kUnlit && !mat.cull;
        Program* prog = meshProgram(v);
        if (!prog) return;
        Program& p = *prog;
        useProgram(p);
        if (v.mode == kLitShadowed) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, shadow.depth);
            glActiveTexture(GL_TEXTURE0);
            glUniformMatrix4fv(p.u[uShadowMat], 1, GL_FALSE, glm::value_ptr(sp.sampleMat));
            glUniform2f(p.u[uShadowTexel], sp.texel, sp.texel);
            glUniform1f(p.u[uNormalOffset], sp.normalOffset);
            glUniform1f(p.u[uShadowStrength], std::clamp(params.shadows.strength, 0.f, 1.f));
        }
        if (v.textured) glBindTexture(GL_TEXTURE_2D, textureId(mat.mainTexture.get()));
        glUniform4fv(p.u[uColour], 1, glm::value_ptr(colourOverride ? *colourOverride : mat.colour));
        // Additive things fade out in fog rather than turning fog-coloured.
        const bool fadeToBlack = colourOverride || mat.shading == Shading::AdditiveGlow;
        glUniform3fv(p.u[uFogColour], 1, glm::value_ptr(fadeToBlack ? glm::vec3(0.f) : params.fog.colour));
        if (mat.cull && !colourOverride)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        bindTransform(p, it, *g);
        glBindVertexArray(g->vao);
        glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
        ++current->drawCalls;
    }

    void bindTransform(Program& p, const DrawItem& it, const MeshGpu& g) {
        if (it.skinned) {
            // Vertices of bones past the given ones follow the first bone.
            const std::uint32_t need = std::min<std::uint32_t>(g.maxBone + 1, kMaxBones);
            const std::uint32_t have = std::min(it.boneCount, need);
            glUniformMatrix4fv(p.u[uBones], static_cast<GLsizei>(have), GL_FALSE,
                               glm::value_ptr(bones[it.boneFirst]));
            for (std::uint32_t b = have; b < need; ++b)
                glUniformMatrix4fv(p.u[uBones] + static_cast<GLint>(b), 1, GL_FALSE,
                                   glm::value_ptr(bones[it.boneFirst]));
        } else {
            glUniformMatrix4fv(p.u[uModel], 1, GL_FALSE, glm::value_ptr(it.model));
            if (p.u[uNormalMat] >= 0) {
                const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
                glUniformMatrix3fv(p.u[uNormalMat], 1, GL_FALSE, glm::value_ptr(nm));
            }
        }
    }

    void drawFullscreen() {
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++current->drawCalls;
    }

    ShadowPass renderShadows();
    void drawTransparent(const ShadowPass& sp);
    void drawOverlay();
    void postEffects(bool toTexture, bool blurOn, bool bloomOn, bool glowOn);
    bool glowScissor(glm::ivec4& box) const;
    void blurChain(Target& a, Target& b, int iterations);
    void endFrame();
};

GLRenderer::Impl::ShadowPass GLRenderer::Impl::renderShadows() {
    ShadowPass sp;
    const int size = static_cast<int>(params.shadows.quality);
    if (size <= 0) return sp;
    bool anyCaster = false;
    for (const DrawItem& it : items)
        anyCaster = anyCaster || (it.castsShadow && !it.material->transparent());
    if (!anyCaster) return sp;
    glm::vec3 dir = params.light.direction;
    const float dl = glm::length(dir);
    if (!(dl > 1e-12f) || !std::isfinite(dl)) return sp;
    dir /= dl;

    // Sphere around the part of the view frustum that gets shadows.
    const glm::mat4 inv = glm::inverse(viewProj);
    glm::vec3 corners[8];
    int k = 0;
    for (float x : {-1.f, 1.f})
        for (float y : {-1.f, 1.f}) {
            const glm::vec4 a = inv * glm::vec4(x, y, -1.f, 1.f), b = inv * glm::vec4(x, y, 1.f, 1.f);
            const glm::vec3 pa = glm::vec3(a) / a.w, pb = glm::vec3(b) / b.w;
            const float nearD = viewDepth(pa), farD = viewDepth(pb);
            const float reach = std::min(params.shadows.distance, farD);
            const float t =
                farD - nearD > 1e-6f ? std::clamp((reach - nearD) / (farD - nearD), 0.f, 1.f) : 1.f;
            corners[k++] = pa;
            corners[k++] = pa + (pb - pa) * t;
        }
    glm::vec3 centre(0.f);
    for (const glm::vec3& c : corners)
        centre += c;
    centre /= 8.f;
    float radius = 0.f;
    for (const glm::vec3& c : corners)
        radius = std::max(radius, glm::length(c - centre));
    radius = std::ceil(radius * 4.f) / 4.f + 0.5f; // a steady size: no shimmer while the camera turns
    if (!std::isfinite(radius) || !std::isfinite(centre.x + centre.y + centre.z)) return sp;

    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const float back = radius * 2.f; // room for casters outside the sphere, towards the light
    const glm::mat4 lightView = glm::lookAt(centre - dir * back, centre, up);
    glm::mat4 lightProj = glm::ortho(-radius, radius, -radius, radius, 0.f, back + radius);
    // Snap to whole texels so shadow edges do not crawl when the camera moves.
    const glm::vec4 origin = lightProj * lightView * glm::vec4(0, 0, 0, 1);
    const float halfSize = static_cast<float>(size) * 0.5f;
    const glm::vec2 o(origin.x * halfSize, origin.y * halfSize);
    lightProj[3][0] += (std::round(o.x) - o.x) / halfSize;
    lightProj[3][1] += (std::round(o.y) - o.y) / halfSize;
    const glm::mat4 lvp = lightProj * lightView;

    // 16-bit depth: half the memory traffic of 24-bit, and plenty over the light's short range.
    if (ensureTarget(shadow, {size, size}, false, true, true)) {
        glBindTexture(GL_TEXTURE_2D, shadow.depth);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); // hardware 2x2 comparison filter
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, shadow.fbo);
    glViewport(0, 0, size, size);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE); // open meshes (planes, slices) cast too
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.f);
    glClear(GL_DEPTH_BUFFER_BIT);
    const std::array<Plane, 6> lightPlanes = frustumPlanes(lvp);
    for (int s = 0; s < 2; ++s) {
        Program* dp = depthProgram(s == 1);
        if (!dp) continue;
        glUseProgram(dp->id);
        glUniformMatrix4fv(dp->u[uViewProj], 1, GL_FALSE, glm::value_ptr(lvp));
        for (const DrawItem& it : items) {
            if (it.skinned != (s == 1) || !it.castsShadow || it.material->transparent()) continue;
            MeshGpu* g = meshGpu(*it.mesh);
            if (!g) continue;
            if (!it.skinned) {
                const glm::vec3 c = glm::vec3(it.model * glm::vec4(g->bounds.center, 1.f));
                // Sides and far plane only: casters between the light and the box still throw shadows into
                // it.
                if (!sphereVisible(lightPlanes, c, glm::length(g->bounds.extents) * maxScale(it.model), 4))
                    continue;
            }
            bindTransform(*dp, it, *g);
            glBindVertexArray(g->shadowVao);
            glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
            ++current->drawCalls;
            ++current->shadowCasters;
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);

    const glm::mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f - params.shadows.bias,
                         1.f);
    sp.on = true;
    sp.sampleMat = bias * lvp;
    sp.texel = 1.f / static_cast<float>(size);
    sp.normalOffset = 2.f * radius / static_cast<float>(size) * 1.5f;
    lastShadowMap = shadow.depth;
    return sp;
}

void GLRenderer::Impl::blurChain(Target& a, Target& b, int iterations) {
    Program* bp = ready(blur, "", shaders::kFullscreenVs, shaders::kBlurFs, "blur");
    if (!bp) return;
    glUseProgram(bp->id);
    glUniform1i(bp->u[uSrc], 0);
    glActiveTexture(GL_TEXTURE0);
    const glm::vec2 texel = 1.f / glm::vec2(a.size);
    glViewport(0, 0, a.size.x, a.size.y);
    for (int i = 0; i < iterations; ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
        glBindTexture(GL_TEXTURE_2D, a.colour);
        glUniform2f(bp->u[uDir], texel.x, 0.f);
        drawFullscreen();
        glBindFramebuffer(GL_FRAMEBUFFER, a.fbo);
        glBindTexture(GL_TEXTURE_2D, b.colour);
        glUniform2f(bp->u[uDir], 0.f, texel.y);
        drawFullscreen();
    }
}

// Pixel box around the glowing things plus the blur's reach; false when none is on screen.
bool GLRenderer::Impl::glowScissor(glm::ivec4& box) const {
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    const glm::vec2 vp(params.viewport);
    for (std::uint32_t i : glowing) {
        const DrawItem& it = items[i];
        const auto* g = dynamic_cast<const MeshGpu*>(it.mesh->gpuData());
        if (!g) continue;
        for (int c = 0; c < 8; ++c) {
            const glm::vec3 corner =
                g->bounds.center +
                g->bounds.extents * glm::vec3(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1);
            const glm::vec4 clip = viewProj * (it.model * glm::vec4(corner, 1.f));
            if (clip.w <= 1e-4f) { // reaches behind the camera: take the whole window
                box = {0, 0, params.viewport.x, params.viewport.y};
                return true;
            }
            const glm::vec2 s = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * vp;
            lo = glm::min(lo, s);
            hi = glm::max(hi, s);
        }
    }
    const float reach = 48.f; // two blur rounds at quarter size
    lo = glm::clamp(lo - reach, glm::vec2(0.f), vp);
    hi = glm::clamp(hi + reach, glm::vec2(0.f), vp);
    if (!(hi.x > lo.x && hi.y > lo.y)) return false;
    box = {static_cast<int>(lo.x), static_cast<int>(lo.y), static_cast<int>(std::ceil(hi.x - lo.x)),
           static_cast<int>(std::ceil(hi.y - lo.y))};
    return true;
}

// Screen blur, bloom and glow from quarter-size copies; with toTexture the scene is in `scene` and the final
// composite (with ambient occlusion and grading) writes the window, otherwise the window already holds the
// scene and the effects are blended onto it.
void GLRenderer::Impl::postEffects(bool toTexture, bool blurOn, bool bloomOn, bool glowOn) {
    const glm::ivec2 vp = params.viewport;
    const glm::ivec2 h = glm::max(vp / 2, glm::ivec2(1)), q = glm::max(vp / 4, glm::ivec2(1));
    const PostSettings& post = params.post;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    const GLuint source = toTexture ? scene.fbo : 0;

    if (blurOn || bloomOn) {
        // Two halvings with linear filtering: each quarter pixel is the mean of its 4x4 block.
        ensureTarget(half, h, true, false);
        ensureTarget(sceneQ, q, true, false);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, half.fbo);
        glBlitFramebuffer(0, 0, vp.x, vp.y, 0, 0, h.x, h.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, half.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneQ.fbo);
        glBlitFramebuffer(0, 0, h.x, h.y, 0, 0, q.x, q.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    const bool chain = bloomOn || glowOn;
    if (chain) {
        ensureTarget(glowA, q, true, true);
        ensureTarget(glowB, q, true, false);
        glBindFramebuffer(GL_FRAMEBUFFER, glowA.fbo);
        glViewport(0, 0, q.x, q.y);
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glDepthMask(GL_TRUE); // or the depth clear is masked
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthMask(GL_FALSE);
        if (bloomOn) {
            if (Program* bp = ready(bright, "", shaders::kFullscreenVs, shaders::kBrightFs, "bloom")) {
                glUseProgram(bp->id);
                glUniform1i(bp->u[uSrc], 0);
                glUniform4f(bp->u[uBright], std::clamp(post.bloomThreshold, 0.f, 0.99f), post.bloomIntensity,
                            0.f, 0.f);
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, sceneQ.colour);
                drawFullscreen();
            }
        }
        if (glowOn) {
            // The glowing things again, in their glow colour, added up (they hide each other, not the rest).
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
            const ShadowPass none;
            for (std::uint32_t i : glowing) {
                const DrawItem& it = items[i];
                const Material& m = *it.material;
                const float power = m.glowPower > 0.f ? m.glowPower : 1.f;
                const glm::vec4 c(glm::vec3(m.colour) * m.colour.a * power * post.glowIntensity, 1.f);
                drawItem(it, none, &c);
            }
            glDisable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            glDepthMask(GL_FALSE);
        }
        blurChain(glowA, glowB, 2);
    }
    if (blurOn) {
        ensureTarget(blurB, q, true, false);
        blurChain(sceneQ, blurB, 2);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, vp.x, vp.y);
    if (toTexture) {
        const int bits = (blurOn ? 1 : 0) | (chain ? 2 : 0) | (post.ambientOcclusion ? 4 : 0) |
                         (post.colourGrading ? 8 : 0);
        Program* cp = compositeProgram(bits);
        if (!cp) return;
        Program& c = *cp;
        glUseProgram(c.id);
        glUniform1i(c.u[uScene], 0);
        glUniform1i(c.u[uBlurred], 1);
        glUniform1i(c.u[uGlowBlur], 2);
        glUniform1i(c.u[uDepth], 3);
        const GLuint tex[4] = {scene.colour, blurOn ? sceneQ.colour : white, chain ? glowA.colour : white,
                               scene.depth};
        for (GLuint unit = 0; unit < 4; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, tex[unit]);
        }
        glActiveTexture(GL_TEXTURE0);
        glUniform1f(c.u[uBlurAmount], post.blurAmount);
        // Near and far planes from the projection, for linear depth.
        const glm::mat4& P = params.projection;
        float nearP = 0.1f, farP = 100.f;
        if (std::abs(P[2][2] - 1.f) > 1e-6f && std::abs(P[2][2] + 1.f) > 1e-6f && P[2][3] != 0.f) {
            nearP = P[3][2] / (P[2][2] - 1.f);
            farP = P[3][2] / (P[2][2] + 1.f);
        }
        glUniform4f(c.u[uAo], 1.f, post.aoIntensity, nearP, farP);
        glUniform3fv(c.u[uLift], 1, glm::value_ptr(post.lift));
        const glm::vec3 invGamma = 1.f / glm::max(post.gamma, glm::vec3(0.01f));
        glUniform3fv(c.u[uGamma], 1, glm::value_ptr(invGamma));
        glUniform3fv(c.u[uGain], 1, glm::value_ptr(post.gain));
        glUniform1f(c.u[uSaturation], post.saturation);
        drawFullscreen();
        return;
    }
    Program* ap = ready(apply, "", shaders::kFullscreenVs, shaders::kApplyFs, "post");
    if (!ap) return;
    glUseProgram(ap->id);
    glUniform1i(ap->u[uSrc], 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    if (blurOn) {
        glBlendColor(0.f, 0.f, 0.f, post.blurAmount);
        glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_ZERO, GL_ONE);
        glBindTexture(GL_TEXTURE_2D, sceneQ.colour);
        drawFullscreen();
    }
    if (chain) {
        glm::ivec4 box{0, 0, vp.x, vp.y};
        const bool any = bloomOn || glowScissor(box);
        if (any) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(box.x, box.y, box.z, box.w);
            glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
            glBindTexture(GL_TEXTURE_2D, glowA.colour);
            drawFullscreen();
            glDisable(GL_SCISSOR_TEST);
        }
    }
    glDisable(GL_BLEND);
}

void GLRenderer::Impl::endFrame() {
    const glm::ivec2 vp = params.viewport;
    lastDepthTexture = 0;
    lastShadowMap = 0;
    if (vp.x <= 0 || vp.y <= 0) return;
    const PostSettings& post = params.post;
    const bool blurOn = post.blur && post.blurAmount > 0.f;
    const bool bloomOn = post.bloom && post.bloomIntensity > 0.f;
    glowing.clear();
    if (post.glow)
        for (std::uint32_t i = 0; i < items.size(); ++i) {
            const Material& m = *items[i].material;
            if (items[i].visible && (m.glowPower > 0.f || m.shading == Shading::AdditiveGlow))
                glowing.push_back(i);
        }
    const bool glowOn = !glowing.empty();
    // The scene goes to a texture only for effects that need it whole (its depth, or every pixel changed).
    const bool toTexture = post.ambientOcclusion || post.colourGrading || params.depthTexture;

    glFrontFace(GL_CW); // see View.h: the view matrix mirrors, so outward faces are clockwise on screen
    glCullFace(GL_BACK);
    glDisable(GL_SCISSOR_TEST);

    const ShadowPass sp = renderShadows();

    if (toTexture) {
        ensureTarget(scene, vp, true, true);
        glBindFramebuffer(GL_FRAMEBUFFER, scene.fbo);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glViewport(0, 0, vp.x, vp.y);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(params.sky.horizon.r, params.sky.horizon.g, params.sky.horizon.b, 1.f);
    glClearDepthf(1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Opaque, grouped by shader, texture, material and mesh to save state changes.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    opaque.clear();
    for (std::uint32_t i = 0; i < items.size(); ++i)
        if (items[i].visible && !items[i].material->transparent()) opaque.push_back(i);
    auto key = [&](std::uint32_t i) {
        const DrawItem& it = items[i];
        const Material* m = it.material;
        return std::make_tuple(it.skinned, m->shading, !m->cull, m->mainTexture.get(), m, it.mesh);
    };
    std::sort(opaque.begin(), opaque.end(),
              [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    glActiveTexture(GL_TEXTURE0);
    for (std::uint32_t i : opaque)
        drawItem(items[i], sp);

    // Sky behind everything: only where nothing was drawn.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    if (Program* skyP = skyProgram()) {
        glUseProgram(skyP->id);
        const glm::mat4 invVp = glm::inverse(viewProj);
        glUniformMatrix4fv(skyP->u[uInvViewProj], 1, GL_FALSE, glm::value_ptr(invVp));
        glUniform3fv(skyP->u[uTop], 1, glm::value_ptr(params.sky.top));
        glUniform3fv(skyP->u[uHorizon], 1, glm::value_ptr(params.sky.horizon));
        drawFullscreen();
    }
    glDepthFunc(GL_LESS);

    drawTransparent(sp);

    if (toTexture || blurOn || bloomOn || glowOn) postEffects(toTexture, blurOn, bloomOn, glowOn);
    if (params.depthTexture) lastDepthTexture = scene.depth;

    drawOverlay();
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    // One line per new kind of GL error: a broken state shows up in the log without flooding it.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        if (std::find(reportedErrors.begin(), reportedErrors.end(), e) != reportedErrors.end()) continue;
        reportedErrors.push_back(e);
        log::error("renderer: GL error 0x{:x} in frame {}", static_cast<unsigned>(e), frameNo);
    }
}

void GLRenderer::Impl::drawTransparent(const ShadowPass& sp) {
    if (transparent.empty()) return;
    // Far to near; ties keep submission order.
    std::sort(transparent.begin(), transparent.end(), [](const Transparent& a, const Transparent& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        if (a.fx != b.fx) return a.fx < b.fx;
        return a.index < b.index;
    });
    // Effect vertices are copied in draw order, so neighbours with the same texture and blending are one
    // call.
    fxUpload.clear();
    for (const Transparent& t : transparent) {
        if (!t.fx) continue;
        FxItem& f = fxItems[t.index];
        const auto start = static_cast<std::uint32_t>(fxUpload.size());
        fxUpload.insert(fxUpload.end(), fxStage.begin() + f.first, fxStage.begin() + f.first + f.count);
        f.first = start;
    }
    if (!fxUpload.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, fxVbo);
        const std::size_t bytes = fxUpload.size() * sizeof(FxVertex);
        fxCapacity = std::max(bytes, fxCapacity);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(fxCapacity), nullptr, GL_STREAM_DRAW); // orphan
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), fxUpload.data());
    }
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    std::size_t i = 0;
    while (i < transparent.size()) {
        const Transparent& t = transparent[i];
        if (!t.fx) {
            const DrawItem& it = items[t.index];
            if (it.material->shading == Shading::AdditiveGlow)
                blendAdd();
            else
                blendAlpha();
            drawItem(it, sp);
            ++i;
            continue;
        }
        const FxItem& f = fxItems[t.index];
        std::uint32_t count = f.count;
        std::size_t j = i + 1;
        while (j < transparent.size() && transparent[j].fx) {
            const FxItem& g = fxItems[transparent[j].index];
            if (g.texture != f.texture || g.additive != f.additive || g.first != f.first + count) break;
            count += g.count;
            ++j;
        }
        Program* fp = fxProgram();
        if (!fp) break;
        useProgram(*fp);
        glUniform1f(fp->u[uAdditive], f.additive ? 1.f : 0.f);
        if (f.additive)
            blendAdd();
        else
            blendAlpha();
        glDisable(GL_CULL_FACE);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textureId(f.texture ? f.texture : fonts ? &fonts->texture() : nullptr));
        glBindVertexArray(fxVao);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(f.first), static_cast<GLsizei>(count));
        ++current->drawCalls;
        i = j;
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void GLRenderer::Impl::drawOverlay() {
    if (uiVerts.empty()) return;
    Program* up = overlayProgram();
    if (!up) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, params.viewport.x, params.viewport.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    blendAlpha();
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    const std::size_t bytes = uiVerts.size() * sizeof(UiVertex);
    uiCapacity = std::max(bytes, uiCapacity);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), uiVerts.data());
    glUseProgram(up->id);
    glUniform2f(up->u[uScale], 2.f / static_cast<float>(params.viewport.x),
                2.f / static_cast<float>(params.viewport.y));
    glUniform1i(up->u[uTex], 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(uiVao);
    for (const UiBatch& b : uiBatches) {
        glBindTexture(GL_TEXTURE_2D, textureId(b.texture));
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        ++current->drawCalls;
    }
    glDisable(GL_BLEND);
}

// -------------------------------------------------------------------------------------------------------------
// [recording]
std::unique_ptr<GLRenderer> GLRenderer::create(const GLRendererConfig& config) {
    FontConfig fc = config.fonts;
    fc.bakeAtlas = true;
    auto fonts = std::make_shared<const FontAtlas>(fc);
    auto impl = std::make_unique<Impl>();
    impl->fonts = fonts;
    if (!impl->init()) return nullptr;
    return std::unique_ptr<GLRenderer>(new GLRenderer(std::move(fonts), std::move(impl)));
}

GLRenderer::GLRenderer(std::shared_ptr<const FontAtlas> fonts, std::unique_ptr<Impl> impl)
    : Renderer(std::move(fonts)), impl_(std::move(impl)) {
    impl_->current = &current_;
}

GLRenderer::~GLRenderer() = default;

unsigned GLRenderer::depthTexture() const {
    return impl_->lastDepthTexture;
}
unsigned GLRenderer::shadowMap() const {
    return impl_->lastShadowMap;
}

void GLRenderer::doBeginFrame(const FrameParams& params) {
    Impl& m = *impl_;
    m.drainTrash();
    m.params = params;
    PostSettings& post = m.params.post;
    post.blurAmount = std::isfinite(post.blurAmount) ? std::clamp(post.blurAmount, 0.f, 1.f) : 0.f;
    ++m.frameNo;
    m.viewProj = params.projection * params.view;
    if (!finiteMatrix(m.viewProj)) m.viewProj = glm::mat4(1.f);
    m.planes = frustumPlanes(m.viewProj);
    m.camForward = cameraForward(params.view);
    m.camRight = cameraRight(params.view);
    m.camUp = cameraUp(params.view);
    m.items.clear();
    m.bones.clear();
    m.fxStage.clear();
    m.fxItems.clear();
    m.transparent.clear();
    m.uiVerts.clear();
    m.uiBatches.clear();
}

void GLRenderer::doDrawMesh(const Mesh& mesh, const Material& material, const glm::mat4& model,
                            bool castsShadow) {
    Impl& m = *impl_;
    if (mesh.empty() || !finiteMatrix(model)) return;
    // Uploading here gives bounds that match the current positions, whatever the mesh's own bounds say.
    MeshGpu* g = m.meshGpu(mesh);
    if (!g) return;
    const glm::vec3 c = glm::vec3(model * glm::vec4(g->bounds.center, 1.f));
    const float r = glm::length(g->bounds.extents) * maxScale(model);
    const bool visible = sphereVisible(m.planes, c, r);
    if (!visible) {
        ++current_.culled;
        if (!castsShadow || m.params.shadows.quality == ShadowQuality::Off) return;
    }
    m.items.push_back({&mesh, &material, model, 0, 0, false, castsShadow, visible, m.viewDepth(c)});
    if (visible && material.transparent())
        m.transparent.push_back(
            {m.items.back().depth, static_cast<std::uint32_t>(m.items.size() - 1), false});
}

void GLRenderer::doDrawSkinned(const Mesh& mesh, const Material& material, std::span<const glm::mat4> bones,
                               bool castsShadow) {
    Impl& m = *impl_;
    if (mesh.empty() || bones.empty() || !m.meshGpu(mesh)) return;
    const auto first = static_cast<std::uint32_t>(m.bones.size());
    const std::size_t count = std::min<std::size_t>(bones.size(), kMaxBones);
    m.bones.insert(m.bones.end(), bones.begin(), bones.begin() + static_cast<std::ptrdiff_t>(count));
    const glm::vec3 c = glm::vec3(bones[0] * glm::vec4(mesh.bounds().center, 1.f));
    m.items.push_back({&mesh, &material, bones[0], first, static_cast<std::uint32_t>(count), true,
                       castsShadow, true, m.viewDepth(c)});
    if (material.transparent())
        m.transparent.push_back(
            {m.items.back().depth, static_cast<std::uint32_t>(m.items.size() - 1), false});
}

void GLRenderer::doDrawText3D(std::string_view text, const glm::mat4& model, const glm::vec4& colour,
                              float height, TextAlign align, FontStyle style) {
    Impl& m = *impl_;
    if (!fonts_ || !finiteMatrix(model)) return;
    m.glyphs.clear();
    fonts_->layout(text, height, align, style, m.glyphs);
    const auto first = static_cast<std::uint32_t>(m.fxStage.size());
    for (const GlyphQuad& q : m.glyphs) {
        const glm::vec3 corners[4] = {glm::vec3(model * glm::vec4(q.min.x, q.min.y, 0, 1)),
                                      glm::vec3(model * glm::vec4(q.max.x, q.min.y, 0, 1)),
                                      glm::vec3(model * glm::vec4(q.max.x, q.max.y, 0, 1)),
                                      glm::vec3(model * glm::vec4(q.min.x, q.max.y, 0, 1))};
        m.pushFxQuad(corners, glm::vec4(q.uvMin, q.uvMax), colour, 1.f);
    }
    m.addFxItem(first, nullptr, false, m.viewDepth(glm::vec3(model[3])));
}

void GLRenderer::doDrawParticles(std::span<const Particle> particles, const ParticleStyle& style) {
    Impl& m = *impl_;
    if (particles.empty()) return;
    // Alpha-blended particles are sorted far to near within the call; additive ones need no order.
    m.particleOrder.resize(particles.size());
    m.particleDepth.resize(particles.size());
    glm::vec3 centre(0.f);
    for (std::size_t i = 0; i < particles.size(); ++i) {
        m.particleOrder[i] = static_cast<std::uint32_t>(i);
        m.particleDepth[i] = m.viewDepth(particles[i].position);
        centre += particles[i].position;
    }
    centre /= static_cast<float>(particles.size());
    if (!style.additive)
        std::sort(m.particleOrder.begin(), m.particleOrder.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return m.particleDepth[a] > m.particleDepth[b]; });
    const glm::vec4 uvBox = style.texture ? glm::vec4(0, 0, 1, 1)
                            : fonts_      ? fonts_->dotUv()
                                          : glm::vec4(0, 0, 1, 1);
    const auto first = static_cast<std::uint32_t>(m.fxStage.size());
    for (std::uint32_t i : m.particleOrder) {
        const Particle& p = particles[i];
        if (!std::isfinite(p.size) || !std::isfinite(p.position.x + p.position.y + p.position.z)) continue;
        const glm::vec3 r = m.camRight * (p.size * 0.5f), u = m.camUp * (p.size * 0.5f);
        const glm::vec3 corners[4] = {p.position - r - u, p.position + r - u, p.position + r + u,
                                      p.position - r + u};
        m.pushFxQuad(corners, uvBox, p.colour, 0.f);
    }
    m.addFxItem(first, style.texture, style.additive, m.viewDepth(centre));
}

void GLRenderer::doDrawTrail(std::span<const glm::vec3> points, float widthStart, float widthEnd,
                             const glm::vec4& colourStart, const glm::vec4& colourEnd) {
    Impl& m = *impl_;
    if (points.size() < 2) return;
    const glm::vec2 white = fonts_ ? fonts_->whiteUv() : glm::vec2(0.5f);
    const auto first = static_cast<std::uint32_t>(m.fxStage.size());
    const std::size_t n = points.size();
    glm::vec3 prevL(0.f), prevR(0.f), centre(0.f);
    glm::vec4 prevC(0.f);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        // The ribbon turns its face to the camera around the direction of travel.
        const glm::vec3 along = points[std::min(i + 1, n - 1)] - points[i > 0 ? i - 1 : 0];
        glm::vec3 side = glm::cross(along, points[i] - m.params.cameraPosition);
        const float len = glm::length(side);
        side = len > 1e-12f && std::isfinite(len) ? side / len : m.camRight;
        const float w = (widthStart + (widthEnd - widthStart) * t) * 0.5f;
        const glm::vec3 l = points[i] - side * w, r = points[i] + side * w;
        const glm::vec4 c = colourStart + (colourEnd - colourStart) * t;
        if (i > 0) {
            const glm::vec3 corners[4] = {prevL, prevR, r, l};
            const glm::vec4 cols[4] = {prevC, prevC, c, c};
            for (int k : {0, 1, 2, 0, 2, 3})
                m.pushFx(corners[k], white, cols[k], 0.f);
        }
        prevL = l;
        prevR = r;
        prevC = c;
        centre += points[i];
    }
    m.addFxItem(first, nullptr, false, m.viewDepth(centre / static_cast<float>(n)));
}

void GLRenderer::doDrawRect(const Rect& rect, const glm::vec4& colour, const Texture* texture,
                            const Fill& fill) {
    Impl& m = *impl_;
    const float amount = std::isfinite(fill.amount) ? std::clamp(fill.amount, 0.f, 1.f) : 0.f;
    if (amount <= 0.f || !(rect.size.x > 0.f) || !(rect.size.y > 0.f)) return;
    glm::vec2 lo = rect.position, hi = rect.position + rect.size;
    glm::vec2 uvLo(0.f), uvHi(1.f), localHi(1.f);
    float mode = 0.f;
    if (fill.method == FillMethod::Horizontal) {
        hi.x = lo.x + rect.size.x * amount;
        uvHi.x = localHi.x = amount;
    } else if (fill.method == FillMethod::Vertical) {
        hi.y = lo.y + rect.size.y * amount;
        uvHi.y = localHi.y = amount;
    } else if (amount < 1.f) {
        mode = 2.f;
    }
    const Texture* batchTex = texture;
    if (!texture) {
        // Solid rectangles sample the atlas's white block so they batch with text.
        batchTex = fonts_ ? &fonts_->texture() : nullptr;
        uvLo = uvHi = fonts_ ? fonts_->whiteUv() : glm::vec2(0.5f);
    }
    m.uiQuad(lo, hi, uvLo, uvHi, colour, localHi, amount, mode, batchTex);
}

void GLRenderer::doDrawText(std::string_view text, const glm::vec2& position, float pixelSize,
                            const glm::vec4& colour, TextAlign align, FontStyle style) {
    Impl& m = *impl_;
    if (!fonts_ || !fonts_->hasFont(style)) return;
    m.glyphs.clear();
    fonts_->layout(text, pixelSize, align, style, m.glyphs);
    const glm::vec2 anchor = glm::round(position);
    for (const GlyphQuad& q : m.glyphs)
        m.uiQuad(anchor + q.min, anchor + q.max, q.uvMin, q.uvMax, colour, glm::vec2(1.f), 1.f, 1.f,
                 &fonts_->texture());
}

void GLRenderer::doEndFrame() {
    impl_->endFrame();
}

} // namespace engine::render
