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
// GPU copies of meshes and textures. Their destructors only queue the GL names; the renderer deletes them at
// the next beginFrame with its context current (a mesh may die anywhere, e.g. at scene unload).
struct Trash {
    std::vector<GLuint> buffers, arrays, textures;
};

struct MeshGpu final : detail::GpuData {
    std::shared_ptr<Trash> trash;
    GLuint vao = 0, vbo = 0, ibo = 0;
    // Positions only, corners shared: flat-shaded meshes repeat each corner per face, the shadow map needs
    // each once (llvmpipe shades a shared index once).
    GLuint shadowVao = 0, shadowVbo = 0, shadowIbo = 0;
    std::uint64_t version = 0;
    GLsizei indexCount = 0;
    std::uint32_t maxBone = 0;
    Bounds bounds; // computed at upload, so culling never trusts stale mesh bounds
    bool valid = false;
    explicit MeshGpu(std::shared_ptr<Trash> t) : trash(std::move(t)) {}
    ~MeshGpu() override {
        trash->arrays.push_back(vao);
        trash->arrays.push_back(shadowVao);
        trash->buffers.insert(trash->buffers.end(), {vbo, ibo, shadowVbo, shadowIbo});
    }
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
        for (std::uint32_t x : w) h = (h ^ x) * 1099511628211ull;
        return h;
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
// Programs and their uniforms.
enum U : int {
    uViewProj, uModel, uNormalMat, uBones, uShadowMat, uNormalOffset, uShadowMap, uShadowTexel, uShadowStrength,
    uTex, uColour, uLightDir, uLightColour, uAmbient, uCameraPos, uFogColour, uFog, uGlow, uInvViewProj, uTop,
    uHorizon, uAdditive, uScale, uSrc, uGlowSrc, uTexel, uBright, uDir, uScene, uBlurred, uGlowBlur, uDepth,
    uBlurAmount, uGlowOn, uAo, uGradeOn, uLift, uGamma, uGain, uSaturation, kUniformCount
};
constexpr const char* kUniformNames[kUniformCount] = {
    "uViewProj", "uModel", "uNormalMat", "uBones", "uShadowMat", "uNormalOffset", "uShadowMap", "uShadowTexel",
    "uShadowStrength", "uTex", "uColour", "uLightDir", "uLightColour", "uAmbient", "uCameraPos", "uFogColour",
    "uFog", "uGlow", "uInvViewProj", "uTop", "uHorizon", "uAdditive", "uScale", "uSrc", "uGlowSrc", "uTexel",
    "uBright", "uDir", "uScene", "uBlurred", "uGlowBlur", "uDepth", "uBlurAmount", "uGlowOn", "uAo", "uGradeOn",
    "uLift", "uGamma", "uGain", "uSaturation"};

struct Program {
    GLuint id = 0;
    bool tried = false; // built on first use; a failure is logged once and its draws are skipped
    std::array<GLint, kUniformCount> u{};
    std::uint64_t frameStamp = 0; // per-frame uniforms are set once per frame
};

// Scene shader variants, compiled when first needed (llvmpipe compiles slowly, and most are never used).
enum MeshMode { kLitShadowed = 0, kLit = 1, kUnlit = 2 };
struct Variant {
    bool skinned = false;
    int mode = kLit;
    bool textured = false;
    bool glow = false;
    bool softShadows = false;
    bool twoSided = false;
    int index() const {
        return (((((skinned ? 1 : 0) * 3 + mode) * 2 + (textured ? 1 : 0)) * 2 + (glow ? 1 : 0)) * 2 +
                (softShadows ? 1 : 0)) * 2 + (twoSided ? 1 : 0);
    }
};
constexpr int kVariantCount = 2 * 3 * 2 * 2 * 2 * 2;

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
        log::error("renderer: {} {} shader does not compile: {}", what, type == GL_VERTEX_SHADER ? "vertex" : "fragment",
                   logText);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool build(Program& prog, const std::string& header, const std::string& defines, const char* vs, const char* fs,
           const char* what) {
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
        return false;
    }
    for (int i = 0; i < kUniformCount; ++i) prog.u[i] = glGetUniformLocation(prog.id, kUniformNames[i]);
    return true;
}

// Offscreen target: up to two colour textures and an optional depth texture.
struct Target {
    GLuint fbo = 0, colour = 0, glow = 0, depth = 0;
    glm::ivec2 size{0};
    bool hasGlow = false, hasDepth = false;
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
    const GLuint tex[3] = {t.colour, t.glow, t.depth};
    for (GLuint id : tex)
        if (id) glDeleteTextures(1, &id);
    t = {};
}

// Rebuilds the target when its size or attachments change.
void ensureTarget(Target& t, glm::ivec2 size, bool colour, bool glow, bool depth) {
    if (t.fbo && t.size == size && t.hasGlow == glow && t.hasDepth == depth && (t.colour != 0) == colour) return;
    destroyTarget(t);
    t.size = size;
    t.hasGlow = glow;
    t.hasDepth = depth;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (colour) {
        t.colour = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, size, GL_LINEAR);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colour, 0);
    }
    if (glow) {
        t.glow = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, size, GL_LINEAR);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, t.glow, 0);
    }
    if (depth) {
        t.depth = makeTexture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, size, GL_NEAREST);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.depth, 0);
    }
    if (!colour) {
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log::error("renderer: offscreen target {}x{} is incomplete", size.x, size.y);
}

struct Plane {
    glm::vec3 n;
    float d;
};

// Frustum planes of a view-projection matrix (pointing inwards).
std::array<Plane, 6> frustumPlanes(const glm::mat4& m) {
    std::array<Plane, 6> p{};
    const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]), r1(m[0][1], m[1][1], m[2][1], m[3][1]),
        r2(m[0][2], m[1][2], m[2][2], m[3][2]), r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    const glm::vec4 e[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) {
        const float len = glm::length(glm::vec3(e[i]));
        p[static_cast<std::size_t>(i)] = len > 0.f ? Plane{glm::vec3(e[i]) / len, e[i].w / len} : Plane{{0, 0, 0}, 1.f};
    }
    return p;
}

bool sphereVisible(const std::array<Plane, 6>& planes, const glm::vec3& c, float r) {
    for (const Plane& p : planes)
        if (glm::dot(p.n, c) + p.d < -r) return false;
    return true;
}

float maxScale(const glm::mat4& m) {
    return std::sqrt(std::max({glm::dot(glm::vec3(m[0]), glm::vec3(m[0])), glm::dot(glm::vec3(m[1]), glm::vec3(m[1])),
                               glm::dot(glm::vec3(m[2]), glm::vec3(m[2]))}));
}

bool finiteMatrix(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

} // namespace

// -------------------------------------------------------------------------------------------------------------
struct GLRenderer::Impl {
    std::shared_ptr<const FontAtlas> fonts;
    std::shared_ptr<Trash> trash = std::make_shared<Trash>();
    bool gles = false;

    std::string header; // GLSL version line (and precisions for ES)
    Program mesh[kVariantCount], depth[2], sky[2], fx[2], ui, down, bright, blur, composite[16];
    GLuint emptyVao = 0, fxVao = 0, fxVbo = 0, uiVao = 0, uiVbo = 0;
    std::size_t fxCapacity = 0, uiCapacity = 0;
    GLuint white = 0;
    Target scene, shadow, blurA, blurB, glowA, glowB;
    int shadowSize = 0;

    // --- the frame being recorded
    FrameParams params;
    std::uint64_t frameNo = 0;
    glm::mat4 viewProj{1.f};
    std::array<Plane, 6> planes{};
    glm::vec3 camForward{0, 0, 1}, camRight{1, 0, 0}, camUp{0, 1, 0};

    struct DrawItem {
        const Mesh* mesh;
        const Material* material;
        glm::mat4 model;
        std::uint32_t boneFirst, boneCount;
        bool skinned, castsShadow;
        bool visible; // false: outside the view, kept for the shadow map only
        float depth;
        int program; // mode index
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
    std::vector<std::uint32_t> opaque, order;

    struct UiBatch {
        std::uint32_t first, count;
        const Texture* texture;
    };
    std::vector<UiVertex> uiVerts;
    std::vector<UiBatch> uiBatches;
    std::vector<GlyphQuad> glyphs;
    std::vector<MeshVertex> meshStage;
    std::vector<ShadowVertex> shadowVerts;
    std::vector<std::uint32_t> shadowIdx, shadowRemap;
    std::unordered_map<ShadowVertex, std::uint32_t, ShadowVertexHash> dedupe;
    std::vector<std::uint8_t> texStage;
    std::vector<std::uint32_t> particleOrder;
    std::vector<float> particleDepth;

    bool softShadows = false;
    FrameStats* current = nullptr;
    std::vector<GLenum> reportedErrors;
    unsigned lastDepthTexture = 0, lastShadowMap = 0;

    ~Impl() {
        for (Program& p : mesh)
            if (p.id) glDeleteProgram(p.id);
        for (Program& p : composite)
            if (p.id) glDeleteProgram(p.id);
        for (Program* p : {&depth[0], &depth[1], &sky[0], &sky[1], &fx[0], &fx[1], &ui, &down, &bright, &blur})
            if (p->id) glDeleteProgram(p->id);
        const GLuint arrays[] = {emptyVao, fxVao, uiVao};
        glDeleteVertexArrays(3, arrays);
        const GLuint buffers[] = {fxVbo, uiVbo};
        glDeleteBuffers(2, buffers);
        glDeleteTextures(1, &white);
        for (Target* t : {&scene, &shadow, &blurA, &blurB, &glowA, &glowB}) destroyTarget(*t);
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
            log::error("renderer: OpenGL {} {}.{} is too old (needs 3.3 core or ES 3.0)", gles ? "ES" : "", version / 10,
                       version % 10);
            return false;
        }
        header = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                        "precision highp sampler2DShadow;\n"
                      : "#version 330 core\n";
        // The common programs are built now, so a context that cannot run them fails here and not mid-game.
        if (!meshProgram(Variant{}) || !overlayProgram() || !skyProgram(false)) return false;

        glGenVertexArrays(1, &emptyVao);
        glGenVertexArrays(1, &fxVao);
        glGenBuffers(1, &fxVbo);
        glBindVertexArray(fxVao);
        glBindBuffer(GL_ARRAY_BUFFER, fxVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FxVertex),
                              reinterpret_cast<void*>(offsetof(FxVertex, pos)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(FxVertex), reinterpret_cast<void*>(offsetof(FxVertex, uv)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(FxVertex),
                              reinterpret_cast<void*>(offsetof(FxVertex, colour)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(FxVertex),
                              reinterpret_cast<void*>(offsetof(FxVertex, mode)));
        glGenVertexArrays(1, &uiVao);
        glGenBuffers(1, &uiVbo);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, pos)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex),
                              reinterpret_cast<void*>(offsetof(UiVertex, colour)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                              reinterpret_cast<void*>(offsetof(UiVertex, extra)));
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

    // ----- programs (built on first use)
    Program* ready(Program& p, const std::string& defines, const char* vs, const char* fs, const char* what) {
        if (!p.tried) {
            p.tried = true;
            if (!build(p, header, defines, vs, fs, what)) {
                if (p.id) glDeleteProgram(p.id);
                p.id = 0;
            }
        }
        return p.id ? &p : nullptr;
    }
    static std::string bonesDefine(bool skinned) {
        return skinned ? "#define SKINNED\n#define MAX_BONES " + std::to_string(kMaxBones) + "\n" : std::string();
    }
    Program* meshProgram(const Variant& v) {
        Program& p = mesh[v.index()];
        if (p.tried) return p.id ? &p : nullptr;
        std::string d = bonesDefine(v.skinned);
        if (v.mode != kUnlit) d += "#define LIT\n";
        if (v.mode == kLitShadowed) d += "#define SHADOWS\n";
        if (v.textured) d += "#define TEXTURED\n";
        if (v.glow) d += "#define GLOW\n";
        if (v.softShadows) d += "#define SOFT_SHADOWS\n";
        if (v.twoSided) d += "#define TWO_SIDED\n";
        d += shaders::kMeshCommon;
        return ready(p, d, shaders::kMeshVs, shaders::kMeshFs, "mesh");
    }
    Program* depthProgram(bool skinned) {
        return ready(depth[skinned ? 1 : 0], bonesDefine(skinned), shaders::kDepthVs, shaders::kDepthFs, "shadow");
    }
    Program* skyProgram(bool glow) {
        return ready(sky[glow ? 1 : 0], glow ? "#define GLOW\n" : "", shaders::kSkyVs, shaders::kSkyFs, "sky");
    }
    Program* fxProgram(bool glow) {
        return ready(fx[glow ? 1 : 0], glow ? "#define GLOW\n" : "", shaders::kFxVs, shaders::kFxFs, "effects");
    }
    Program* overlayProgram() { return ready(ui, "", shaders::kUiVs, shaders::kUiFs, "overlay"); }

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
            const GLint min = mip ? GL_LINEAR_MIPMAP_LINEAR : mag;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
            const GLint wrap = tex->wrap() == Texture::Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
            g->version = tex->version();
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
            const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, pos)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
            glEnableVertexAttribArray(3);
            glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                  reinterpret_cast<void*>(offsetof(MeshVertex, colour)));
            glEnableVertexAttribArray(4);
            glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, bone)));
            glGenVertexArrays(1, &fresh->shadowVao);
            glGenBuffers(1, &fresh->shadowVbo);
            glGenBuffers(1, &fresh->shadowIbo);
            glBindVertexArray(fresh->shadowVao);
            glBindBuffer(GL_ARRAY_BUFFER, fresh->shadowVbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fresh->shadowIbo);
            const auto sstride = static_cast<GLsizei>(sizeof(ShadowVertex));
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sstride, reinterpret_cast<void*>(offsetof(ShadowVertex, pos)));
            glEnableVertexAttribArray(4);
            glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, sstride,
                                  reinterpret_cast<void*>(offsetof(ShadowVertex, bone)));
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
                log::warn("renderer: mesh '{}' has triangle index {} but {} vertices; it is not drawn", m.name,
                          idx[i], n);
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
        g.bounds = Bounds::fromMinMax(lo, hi);
        g.maxBone = maxBone;
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(MeshVertex)), meshStage.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(std::uint32_t)), idx.data(),
                     GL_STATIC_DRAW);
        g.indexCount = static_cast<GLsizei>(count);

        shadowVerts.clear();
        shadowIdx.clear();
        dedupe.clear();
        std::vector<std::uint32_t>& remap = shadowRemap;
        remap.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            ShadowVertex sv;
            std::memcpy(sv.pos, meshStage[i].pos, sizeof sv.pos);
            sv.bone = meshStage[i].bone;
            auto [it, fresh] = dedupe.try_emplace(sv, static_cast<std::uint32_t>(shadowVerts.size()));
            if (fresh) shadowVerts.push_back(sv);
            remap[i] = it->second;
        }
        shadowIdx.resize(count);
        for (std::size_t i = 0; i < count; ++i) shadowIdx[i] = remap[idx[i]];
        glBindBuffer(GL_ARRAY_BUFFER, g.shadowVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadowVerts.size() * sizeof(ShadowVertex)),
                     shadowVerts.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.shadowIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(std::uint32_t)), shadowIdx.data(),
                     GL_STATIC_DRAW);

        g.valid = std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z);
        if (!g.valid) log::warn("renderer: mesh '{}' has non-finite positions; it is not drawn", m.name);
    }

    // ----- recording helpers
    float viewDepth(const glm::vec3& world) const { return glm::dot(world - params.cameraPosition, camForward); }

    void pushFx(const glm::vec3& p, const glm::vec2& uv, const glm::vec4& c, float mode) {
        FxVertex v;
        v.pos = p;
        v.uv = uv;
        packColour(v.colour, c);
        v.mode = mode;
        fxStage.push_back(v);
    }
    void pushFxQuad(const glm::vec3 corners[4], const glm::vec4& uvBox, const glm::vec4& c, float mode) {
        // corners: bottom-left, bottom-right, top-right, top-left
        const glm::vec2 uv[4] = {{uvBox.x, uvBox.y}, {uvBox.z, uvBox.y}, {uvBox.z, uvBox.w}, {uvBox.x, uvBox.w}};
        for (int k : {0, 1, 2, 0, 2, 3}) pushFx(corners[k], uv[k], c, mode);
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
                const glm::vec4& c, const glm::vec2& localLo, const glm::vec2& localHi, float fill, float mode,
                const Texture* texture) {
        if (uiBatches.empty() || uiBatches.back().texture != texture)
            uiBatches.push_back({static_cast<std::uint32_t>(uiVerts.size()), 0, texture});
        const glm::vec2 pos[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
        const glm::vec2 uv[4] = {uvLo, {uvHi.x, uvLo.y}, uvHi, {uvLo.x, uvHi.y}};
        const glm::vec2 lc[4] = {localLo, {localHi.x, localLo.y}, localHi, {localLo.x, localHi.y}};
        for (int k : {0, 1, 2, 0, 2, 3}) pushUi(pos[k], uv[k], c, glm::vec4(lc[k], fill, mode));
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

    void setFogColour(Program& p, const glm::vec3& c) { glUniform3fv(p.u[uFogColour], 1, glm::value_ptr(c)); }

    static int modeFor(const Material& m, bool shadows) {
        if (m.shading != Shading::Lit) return kUnlit;
        return shadows ? kLitShadowed : kLit;
    }

    void drawItem(const DrawItem& it, bool shadows, GLuint shadowTex, const glm::mat4& shadowMat, float texel,
                  float normalOffset, float strength) {
        MeshGpu* g = meshGpu(*it.mesh);
        if (!g) return;
        const Material& mat = *it.material;
        Variant v;
        v.skinned = it.skinned;
        v.mode = modeFor(mat, shadows);
        v.textured = mat.mainTexture && !mat.mainTexture->image().empty();
        static int EXP2 = getenv("RENDER_EXP") ? atoi(getenv("RENDER_EXP")) : 0;
        v.glow = params.post.glow && !(EXP2 & 64);
        v.softShadows = v.mode == kLitShadowed && softShadows;
        v.twoSided = v.mode != kUnlit && !mat.cull;
        Program* prog = meshProgram(v);
        if (!prog) return;
        Program& p = *prog;
        useProgram(p);
        if (v.mode == kLitShadowed) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, shadowTex);
            glActiveTexture(GL_TEXTURE0);
            glUniformMatrix4fv(p.u[uShadowMat], 1, GL_FALSE, glm::value_ptr(shadowMat));
            glUniform2f(p.u[uShadowTexel], texel, texel);
            glUniform1f(p.u[uNormalOffset], normalOffset);
            glUniform1f(p.u[uShadowStrength], strength);
        }
        setUniformsAndDraw(p, it, *g);
    }

    void setUniformsAndDraw(Program& p, const DrawItem& it, MeshGpu& g) {
        const Material& mat = *it.material;
        if (mat.mainTexture) glBindTexture(GL_TEXTURE_2D, textureId(mat.mainTexture.get()));
        glUniform4fv(p.u[uColour], 1, glm::value_ptr(mat.colour));
        float glow = params.post.glow ? std::max(mat.glowPower, 0.f) : 0.f;
        if (mat.shading == Shading::AdditiveGlow && params.post.glow && glow == 0.f) glow = 1.f;
        glUniform1f(p.u[uGlow], glow);
        setFogColour(p, mat.shading == Shading::AdditiveGlow ? glm::vec3(0.f) : params.fog.colour);
        if (mat.cull)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        bindTransform(p, it, g);
        glBindVertexArray(g.vao);
        glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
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
                glUniformMatrix4fv(p.u[uBones] + static_cast<GLint>(b), 1, GL_FALSE, glm::value_ptr(bones[it.boneFirst]));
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

    struct ShadowPass {
        bool on = false;
        glm::mat4 sampleMat{1.f};
        float texel = 0.f, normalOffset = 0.f;
    };

    ShadowPass renderShadows() {
        ShadowPass sp;
        const int size = static_cast<int>(params.shadows.quality);
        if (size <= 0) return sp;
        bool anyCaster = false;
        for (const DrawItem& it : items) anyCaster = anyCaster || (it.castsShadow && !it.material->transparent());
        if (!anyCaster) return sp;
        glm::vec3 dir = params.light.direction;
        const float dl = glm::length(dir);
        if (!(dl > 1e-12f) || !std::isfinite(dl)) return sp;
        dir /= dl;

        // Sphere around the part of the view frustum that gets shadows.
        const glm::mat4 inv = glm::inverse(viewProj);
        glm::vec3 corners[8];
        float nearD = 0.f, farD = 0.f;
        int k = 0;
        for (float x : {-1.f, 1.f})
            for (float y : {-1.f, 1.f}) {
                glm::vec4 a = inv * glm::vec4(x, y, -1.f, 1.f), b = inv * glm::vec4(x, y, 1.f, 1.f);
                const glm::vec3 pa = glm::vec3(a) / a.w, pb = glm::vec3(b) / b.w;
                nearD = viewDepth(pa);
                farD = viewDepth(pb);
                const float reach = std::min(params.shadows.distance, farD);
                const float t = farD - nearD > 1e-6f ? std::clamp((reach - nearD) / (farD - nearD), 0.f, 1.f) : 1.f;
                corners[k++] = pa;
                corners[k++] = pa + (pb - pa) * t;
            }
        glm::vec3 centre(0.f);
        for (const glm::vec3& c : corners) centre += c;
        centre /= 8.f;
        float radius = 0.f;
        for (const glm::vec3& c : corners) radius = std::max(radius, glm::length(c - centre));
        radius = std::ceil(radius * 4.f) / 4.f + 0.5f; // steady size: no shimmer while the camera turns
        if (!std::isfinite(radius) || !std::isfinite(centre.x + centre.y + centre.z)) return sp;

        const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        const float back = radius * 2.f; // room for casters outside the sphere towards the light
        const glm::mat4 lightView = glm::lookAt(centre - dir * back, centre, up);
        glm::mat4 lightProj = glm::ortho(-radius, radius, -radius, radius, 0.f, back + radius);
        // Snap to whole texels so edges do not crawl when the camera moves.
        glm::mat4 lvp = lightProj * lightView;
        glm::vec4 origin = lvp * glm::vec4(0, 0, 0, 1);
        const float half = static_cast<float>(size) * 0.5f;
        const glm::vec2 o(origin.x * half, origin.y * half);
        const glm::vec2 snapped = glm::round(o);
        lightProj[3][0] += (snapped.x - o.x) / half;
        lightProj[3][1] += (snapped.y - o.y) / half;
        lvp = lightProj * lightView;

        if (shadowSize != size || !shadow.fbo) {
            destroyTarget(shadow);
            ensureTarget(shadow, {size, size}, false, false, true);
            glBindTexture(GL_TEXTURE_2D, shadow.depth);
            static GLint F = getenv("NEAREST") ? GL_NEAREST : GL_LINEAR;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, F);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, F);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            shadowSize = size;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, shadow.fbo);
        glViewport(0, 0, size, size);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.f);
        glClear(GL_DEPTH_BUFFER_BIT);
        const std::array<Plane, 6> lightPlanes = frustumPlanes(lvp);
        for (int s = 0; s < 2; ++s) {
            Program* dp = depthProgram(s == 1);
            if (!dp) continue;
            Program& p = *dp;
            glUseProgram(p.id);
            glUniformMatrix4fv(p.u[uViewProj], 1, GL_FALSE, glm::value_ptr(lvp));
            for (const DrawItem& it : items) {
                if (it.skinned != (s == 1) || !it.castsShadow || it.material->transparent()) continue;
                MeshGpu* g = meshGpu(*it.mesh);
                if (!g) continue;
                if (!it.skinned) {
                    const glm::vec3 c = glm::vec3(it.model * glm::vec4(g->bounds.center, 1.f));
                    // Near plane is not a limit for casters: they may stand between the light and the box.
                    bool visible = true;
                    for (std::size_t i = 0; i < 5; ++i)
                        if (glm::dot(lightPlanes[i].n, c) + lightPlanes[i].d <
                            -glm::length(g->bounds.extents) * maxScale(it.model))
                            visible = false;
                    if (!visible) continue;
                }
                static int EXP1 = getenv("RENDER_EXP") ? atoi(getenv("RENDER_EXP")) : 0;
                if (EXP1 & 32) continue;
                bindTransform(p, it, *g);
                glBindVertexArray(g->shadowVao);
                glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
                ++current->drawCalls;
                ++current->shadowCasters;
            }
        }
        glDisable(GL_POLYGON_OFFSET_FILL);

        const glm::mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f - params.shadows.bias, 1.f);
        sp.on = true;
        softShadows = getenv("SOFT") ? atoi(getenv("SOFT")) : 0;
        sp.sampleMat = bias * lvp;
        sp.texel = 1.f / static_cast<float>(size);
        sp.normalOffset = 2.f * radius / static_cast<float>(size) * 1.5f;
        lastShadowMap = shadow.depth;
        return sp;
    }

    void blurChain(Target& a, Target& b, int iterations) {
        ready(blur, "", shaders::kFullscreenVs, shaders::kBlurFs, "blur");
        glUseProgram(blur.id);
        glUniform1i(blur.u[uSrc], 0);
        const glm::vec2 texel = 1.f / glm::vec2(a.size);
        for (int i = 0; i < iterations; ++i) {
            glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
            glBindTexture(GL_TEXTURE_2D, a.colour);
            glUniform2f(blur.u[uDir], texel.x, 0.f);
            drawFullscreen();
            glBindFramebuffer(GL_FRAMEBUFFER, a.fbo);
            glBindTexture(GL_TEXTURE_2D, b.colour);
            glUniform2f(blur.u[uDir], 0.f, texel.y);
            drawFullscreen();
        }
    }

    void endFrame();
    void drawTransparent(const ShadowPass& sp);
    void drawOverlay();
};

// -------------------------------------------------------------------------------------------------------------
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

unsigned GLRenderer::depthTexture() const { return impl_->lastDepthTexture; }
unsigned GLRenderer::shadowMap() const { return impl_->lastShadowMap; }

void GLRenderer::beginFrame(const FrameParams& params) {
    Impl& m = *impl_;
    m.drainTrash();
    m.params = params;
    m.params.post.blurAmount = std::isfinite(params.post.blurAmount) ? std::clamp(params.post.blurAmount, 0.f, 1.f) : 0.f;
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
    const std::uint64_t frames = current_.frames;
    current_ = {};
    current_.frames = frames;
}

void GLRenderer::drawMesh(const Mesh& mesh, const Material& material, const glm::mat4& model, bool castsShadow) {
    Impl& m = *impl_;
    ++current_.meshes;
    current_.triangles += static_cast<std::uint32_t>(mesh.triangleCount());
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
    m.items.push_back({&mesh, &material, model, 0, 0, false, castsShadow, visible, m.viewDepth(c),
                       m.modeFor(material, false)});
    if (visible && material.transparent())
        m.transparent.push_back({m.items.back().depth, static_cast<std::uint32_t>(m.items.size() - 1), false});
}

void GLRenderer::drawSkinned(const Mesh& mesh, const Material& material, std::span<const glm::mat4> bones,
                             bool castsShadow) {
    Impl& m = *impl_;
    ++current_.skinned;
    current_.triangles += static_cast<std::uint32_t>(mesh.triangleCount());
    if (mesh.empty() || bones.empty()) return;
    const auto first = static_cast<std::uint32_t>(m.bones.size());
    const std::size_t count = std::min<std::size_t>(bones.size(), kMaxBones);
    m.bones.insert(m.bones.end(), bones.begin(), bones.begin() + static_cast<std::ptrdiff_t>(count));
    const glm::vec3 c = glm::vec3(bones[0] * glm::vec4(mesh.bounds().center, 1.f));
    Impl::DrawItem it{&mesh, &material, bones[0], first, static_cast<std::uint32_t>(count), true, castsShadow,
                      true, m.viewDepth(c), m.modeFor(material, false)};
    m.items.push_back(it);
    if (material.transparent())
        m.transparent.push_back({it.depth, static_cast<std::uint32_t>(m.items.size() - 1), false});
}

void GLRenderer::drawText3D(std::string_view text, const glm::mat4& model, const glm::vec4& colour, float height,
                            TextAlign align, FontStyle style) {
    Impl& m = *impl_;
    ++current_.texts3D;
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

void GLRenderer::drawParticles(std::span<const Particle> particles, const ParticleStyle& style) {
    Impl& m = *impl_;
    current_.particles += static_cast<std::uint32_t>(particles.size());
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
    const glm::vec4 uvBox = style.texture ? glm::vec4(0, 0, 1, 1) : fonts_ ? fonts_->dotUv() : glm::vec4(0, 0, 1, 1);
    const auto first = static_cast<std::uint32_t>(m.fxStage.size());
    for (std::uint32_t i : m.particleOrder) {
        const Particle& p = particles[i];
        if (!std::isfinite(p.size) || !std::isfinite(p.position.x + p.position.y + p.position.z)) continue;
        const glm::vec3 r = m.camRight * (p.size * 0.5f), u = m.camUp * (p.size * 0.5f);
        const glm::vec3 corners[4] = {p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u};
        m.pushFxQuad(corners, uvBox, p.colour, 0.f);
    }
    m.addFxItem(first, style.texture, style.additive, m.viewDepth(centre));
}

void GLRenderer::drawTrail(std::span<const glm::vec3> points, float widthStart, float widthEnd,
                           const glm::vec4& colourStart, const glm::vec4& colourEnd) {
    Impl& m = *impl_;
    ++current_.trails;
    if (points.size() < 2) return;
    const glm::vec2 white = fonts_ ? fonts_->whiteUv() : glm::vec2(0.5f);
    const auto first = static_cast<std::uint32_t>(m.fxStage.size());
    const std::size_t n = points.size();
    glm::vec3 prevL(0.f), prevR(0.f), centre(0.f);
    glm::vec4 prevC(0.f);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        const glm::vec3 along = points[std::min(i + 1, n - 1)] - points[i > 0 ? i - 1 : 0];
        glm::vec3 side = glm::cross(along, points[i] - m.params.cameraPosition);
        const float len = glm::length(side);
        side = len > 1e-12f ? side / len : m.camRight;
        const float w = (widthStart + (widthEnd - widthStart) * t) * 0.5f;
        const glm::vec3 l = points[i] - side * w, r = points[i] + side * w;
        const glm::vec4 c = colourStart + (colourEnd - colourStart) * t;
        if (i > 0) {
            const glm::vec3 corners[4] = {prevL, prevR, r, l};
            const glm::vec2 uv[4] = {white, white, white, white};
            const glm::vec4 cols[4] = {prevC, prevC, c, c};
            for (int k : {0, 1, 2, 0, 2, 3}) m.pushFx(corners[k], uv[k], cols[k], 0.f);
        }
        prevL = l;
        prevR = r;
        prevC = c;
        centre += points[i];
    }
    m.addFxItem(first, nullptr, false, m.viewDepth(centre / static_cast<float>(n)));
}

void GLRenderer::drawRect(const Rect& rect, const glm::vec4& colour, const Texture* texture, const Fill& fill) {
    Impl& m = *impl_;
    ++current_.rects;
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
    m.uiQuad(lo, hi, uvLo, uvHi, colour, glm::vec2(0.f), localHi, amount, mode, batchTex);
}

void GLRenderer::drawText(std::string_view text, const glm::vec2& position, float pixelSize, const glm::vec4& colour,
                          TextAlign align, FontStyle style) {
    Impl& m = *impl_;
    ++current_.texts;
    if (!fonts_ || !fonts_->hasFont(style)) return;
    m.glyphs.clear();
    fonts_->layout(text, pixelSize, align, style, m.glyphs);
    const glm::vec2 anchor = glm::round(position);
    for (const GlyphQuad& q : m.glyphs)
        m.uiQuad(anchor + q.min, anchor + q.max, q.uvMin, q.uvMax, colour, glm::vec2(0.f), glm::vec2(1.f), 1.f, 1.f,
                 &fonts_->texture());
}

void GLRenderer::endFrame() {
    impl_->endFrame();
    ++current_.frames;
    stats_ = current_;
}

// -------------------------------------------------------------------------------------------------------------
void GLRenderer::Impl::endFrame() {
    const glm::ivec2 vp = params.viewport;
    lastDepthTexture = 0;
    lastShadowMap = 0;
    if (vp.x <= 0 || vp.y <= 0) return;
    const PostSettings& post = params.post;
    const bool blurOn = post.blur && post.blurAmount > 0.f;
    const bool glowChainOn = post.glow || post.bloom;
    const bool usePost = blurOn || glowChainOn || post.ambientOcclusion || post.colourGrading || params.depthTexture;

    glFrontFace(GL_CW); // see View.h: the view matrix mirrors, so outward faces are clockwise on screen
    glCullFace(GL_BACK);

    static int EXP0 = getenv("RENDER_EXP") ? atoi(getenv("RENDER_EXP")) : 0;
    ShadowPass sp = renderShadows();
    if (EXP0 & 16) sp.on = false;

    if (usePost) {
        ensureTarget(scene, vp, true, post.glow, true);
        glBindFramebuffer(GL_FRAMEBUFFER, scene.fbo);
        const GLenum bufs[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(post.glow && !(EXP0 & 128) ? 2 : 1, bufs);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glViewport(0, 0, vp.x, vp.y);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(params.sky.horizon.r, params.sky.horizon.g, params.sky.horizon.b, 1.f);
    glClearDepthf(1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Opaque, grouped by program, texture, material and mesh to save state changes.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    opaque.clear();
    for (std::uint32_t i = 0; i < items.size(); ++i)
        if (items[i].visible && !items[i].material->transparent()) opaque.push_back(i);
    auto key = [&](std::uint32_t i) {
        const DrawItem& it = items[i];
        return std::make_tuple(it.skinned, it.program, it.material->mainTexture.get(), it.material, it.mesh);
    };
    std::sort(opaque.begin(), opaque.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    glActiveTexture(GL_TEXTURE0);
    static int EXP = getenv("RENDER_EXP") ? atoi(getenv("RENDER_EXP")) : 0;
    for (std::uint32_t i : opaque) if (!(EXP & 2))
        drawItem(items[i], sp.on, shadow.depth, sp.sampleMat, sp.texel, sp.normalOffset, params.shadows.strength);

    // Sky behind everything: only where nothing was drawn.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    if (Program* skyP = skyProgram(post.glow)) {
        glUseProgram(skyP->id);
        const glm::mat4 invVp = glm::inverse(viewProj);
        glUniformMatrix4fv(skyP->u[uInvViewProj], 1, GL_FALSE, glm::value_ptr(invVp));
        glUniform3fv(skyP->u[uTop], 1, glm::value_ptr(params.sky.top));
        glUniform3fv(skyP->u[uHorizon], 1, glm::value_ptr(params.sky.horizon));
        if (!(EXP & 1)) drawFullscreen();
    }
    glDepthFunc(GL_LESS);

    if (!(EXP & 8)) drawTransparent(sp);

    if (usePost) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        const glm::ivec2 q = glm::max(vp / 4, glm::ivec2(1));
        const glm::vec2 sceneTexel = 1.f / glm::vec2(vp);
        if (blurOn) {
            ensureTarget(blurA, q, true, false, false);
            ensureTarget(blurB, q, true, false, false);
            glViewport(0, 0, q.x, q.y);
            glBindFramebuffer(GL_FRAMEBUFFER, blurA.fbo);
            ready(down, "", shaders::kFullscreenVs, shaders::kDownFs, "downsample");
            glUseProgram(down.id);
            glUniform1i(down.u[uSrc], 0);
            glUniform2f(down.u[uTexel], sceneTexel.x, sceneTexel.y);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, scene.colour);
            drawFullscreen();
            blurChain(blurA, blurB, 2);
        }
        if (glowChainOn) {
            ensureTarget(glowA, q, true, false, false);
            ensureTarget(glowB, q, true, false, false);
            glViewport(0, 0, q.x, q.y);
            glBindFramebuffer(GL_FRAMEBUFFER, glowA.fbo);
            ready(bright, "#define BRIGHT\n", shaders::kFullscreenVs, shaders::kDownFs, "glow");
            glUseProgram(bright.id);
            glUniform1i(bright.u[uSrc], 0);
            glUniform1i(bright.u[uGlowSrc], 1);
            glUniform2f(bright.u[uTexel], sceneTexel.x, sceneTexel.y);
            glUniform4f(bright.u[uBright], post.glow ? 1.f : 0.f, post.glow ? post.glowIntensity : 0.f,
                        std::clamp(post.bloomThreshold, 0.f, 0.99f), post.bloom ? post.bloomIntensity : 0.f);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, post.glow ? scene.glow : white);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, scene.colour);
            drawFullscreen();
            blurChain(glowA, glowB, 2);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, vp.x, vp.y);
        const int bits = (blurOn ? 1 : 0) | (glowChainOn ? 2 : 0) | (post.ambientOcclusion ? 4 : 0) |
                         (post.colourGrading ? 8 : 0);
        std::string defines;
        if (bits & 1) defines += "#define BLUR\n";
        if (bits & 2) defines += "#define GLOW\n";
        if (bits & 4) defines += "#define AO\n";
        if (bits & 8) defines += "#define GRADE\n";
        Program* cp = composite[bits].tried ? (composite[bits].id ? &composite[bits] : nullptr)
                                             : ready(composite[bits], defines, shaders::kFullscreenVs,
                                                     shaders::kCompositeFs, "composite");
        if (!cp) return;
        Program& c = *cp;
        glUseProgram(c.id);
        glUniform1i(c.u[uScene], 0);
        glUniform1i(c.u[uBlurred], 1);
        glUniform1i(c.u[uGlowBlur], 2);
        glUniform1i(c.u[uDepth], 3);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scene.colour);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, blurOn ? blurA.colour : white);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, glowChainOn ? glowA.colour : white);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, scene.depth);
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
        if (params.depthTexture) lastDepthTexture = scene.depth;
    }

    if (!(EXP & 4)) drawOverlay();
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
    // Effect vertices are copied in draw order, so neighbours with the same texture and blending are one call.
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
        if (bytes > fxCapacity) {
            fxCapacity = std::max(bytes, fxCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(fxCapacity), nullptr, GL_STREAM_DRAW);
        } else {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(fxCapacity), nullptr, GL_STREAM_DRAW); // orphan
        }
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
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            else
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            drawItem(it, sp.on, shadow.depth, sp.sampleMat, sp.texel, sp.normalOffset, params.shadows.strength);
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
        Program* fp = fxProgram(params.post.glow);
        if (!fp) break;
        useProgram(*fp);
        glUniform1f(fp->u[uAdditive], f.additive ? 1.f : 0.f);
        if (f.additive)
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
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
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, params.viewport.x, params.viewport.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    const std::size_t bytes = uiVerts.size() * sizeof(UiVertex);
    if (bytes > uiCapacity) uiCapacity = std::max(bytes, uiCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), uiVerts.data());
    if (!overlayProgram()) return;
    glUseProgram(ui.id);
    glUniform2f(ui.u[uScale], 2.f / static_cast<float>(params.viewport.x), 2.f / static_cast<float>(params.viewport.y));
    glUniform1i(ui.u[uTex], 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(uiVao);
    for (const UiBatch& b : uiBatches) {
        glBindTexture(GL_TEXTURE_2D, textureId(b.texture));
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        ++current->drawCalls;
    }
    glDisable(GL_BLEND);
}

} // namespace engine::render
