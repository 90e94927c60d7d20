// GL renderer resources: GPU copies of meshes and textures, shader programs, offscreen targets.
#include "engine/core/Log.h"
#include "engine/render/GLRendererImpl.h"
#include "engine/render/GLShaders.h"

#include <cstdlib>
#include <limits>

namespace engine::render {
namespace gl {

// Returns the new shader name, which the caller must delete, or 0 after logging the driver's
// message. `what` only labels that message.
GLuint compile(GLenum type, const std::string& src, const char* what) {
    const GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    // A null length array makes GL read the source up to its terminating zero. GL copies the text
    // during the call, so `src` need not outlive it.
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The zero fill keeps the text a valid empty string if the driver writes nothing; a longer
        // log is cut to 2047 characters.
        char logText[2048] = {};
        glGetShaderInfoLog(s, sizeof logText, nullptr, logText);
        log::error("renderer: {} {} shader does not compile: {}", what,
                   type == GL_VERTEX_SHADER ? "vertex" : "fragment", logText);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Needs both the target VAO and its vertex buffer bound, because each pointer call records the
// currently bound GL_ARRAY_BUFFER in the VAO. Later glBufferData calls on the same buffer name
// need no new setup.
void setAttribs(std::span<const Attrib> attribs, std::size_t stride) {
    for (const Attrib& a : attribs) {
        glEnableVertexAttribArray(a.location);
        // With a buffer bound, the pointer argument is a byte offset: in MeshVertex the colour
        // follows eight floats, so it starts at 32. Only non-float types are normalised, so a
        // colour byte of 255 arrives as 1.0.
        glVertexAttribPointer(a.location, a.size, a.type, a.type == GL_FLOAT ? GL_FALSE : GL_TRUE,
                              static_cast<GLsizei>(stride), reinterpret_cast<void*>(a.offset));
    }
}

// `header` must come first since GLSL wants #version ahead of other code. Both stages see the same
// defines, but only the vertex stage gets the attribute inputs. On failure prog.id stays or
// returns to 0, which is what ready() tests.
bool build(Program& prog, const std::string& header, const std::string& defines,
           std::span<const Attrib> attribs, const char* vs, const char* fs, const char* what) {
    std::string inputs;
    // The first entry of kMeshAttribs, for example, becomes "layout(location = 0) in vec3 aPos;".
    for (const Attrib& a : attribs)
        inputs += "layout(location = " + std::to_string(a.location) + ") in " + a.declaration + ";\n";
    // Both stages are compiled before either result is checked, so one run logs the errors of
    // both.
    const GLuint v = compile(GL_VERTEX_SHADER, header + defines + inputs + vs, what);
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
    // Attached shaders are only marked for deletion here; GL frees them together with the program,
    // also when linking fails below.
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
    // A uniform that this variant lacks or never uses gets location -1, which glUniform calls
    // silently ignore, so shared code can set it regardless. The lookup relies on kUniformNames
    // having the same order as enum U.
    for (int i = 0; i < kUniformCount; ++i)
        prog.u[i] = glGetUniformLocation(prog.id, kUniformNames[i]);
    return true;
}

// Allocates level 0 only, with undefined contents until something is drawn into it. `filter`
// therefore has to be GL_NEAREST or GL_LINEAR: a mipmap filter would leave the texture incomplete.
// The texture stays bound to the active unit and belongs to the caller.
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
    // Clearing the names and flags turns a second call into a no-op and makes the next
    // ensureTarget build from scratch.
    t = {};
}

// A rebuild leaves the target's framebuffer bound, while an unchanged target returns without
// touching the binding, so callers must bind it themselves. `shallowDepth` takes effect only
// during a rebuild.
bool ensureTarget(Target& t, glm::ivec2 size, bool colour, bool depth, bool shallowDepth) {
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
        // With no colour attachment the draw and read buffers must be off, or desktop GL 3.3
        // reports the framebuffer as incomplete. glDrawBuffers is used because ES has no
        // glDrawBuffer.
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }
    if (depth) {
        // ES 3.0 accepts only certain pairs of internal format and type, so the 16-bit format goes
        // with unsigned short and the 24-bit one with unsigned int.
        t.depth =
            shallowDepth
                ? makeTexture(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, size, GL_NEAREST)
                : makeTexture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, size, GL_NEAREST);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.depth, 0);
    }
    // An incomplete target is kept, so the message appears once per rebuild rather than on each
    // call with the same size and attachments.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log::error("renderer: offscreen target {}x{} is incomplete", size.x, size.y);
    return true;
}

} // namespace gl

// Must run with the context current. Meshes and textures that outlive the renderer hold their own
// reference to the trash, so their destructors still have a list to push to.
GLRenderer::Impl::~Impl() {
    if (timedFrames > 0) {
        // passSeconds holds sums in seconds: 0.6 s over 300 frames gives 0.6 * 1000 / 300 = 2 ms
        // per frame.
        const double k = 1000.0 / static_cast<double>(timedFrames);
        log::info("renderer: ms per frame over {} frames: shadow map {:.2f}, opaque {:.2f}, sky {:.2f}, "
                  "transparent {:.2f}, post effects {:.2f}, overlay {:.2f}",
                  timedFrames, passSeconds[kPassShadows] * k, passSeconds[kPassOpaque] * k,
                  passSeconds[kPassSky] * k, passSeconds[kPassTransparent] * k, passSeconds[kPassPost] * k,
                  passSeconds[kPassOverlay] * k);
    }
    for (Program& p : mesh)
        if (p.id) glDeleteProgram(p.id);
    for (Program& p : composite)
        if (p.id) glDeleteProgram(p.id);
    for (Program* p : {&depth, &sky, &fx, &ui, &bright, &blur, &apply})
        if (p->id) glDeleteProgram(p->id);
    // After an init() that stopped early these names are still 0, which the glDelete calls ignore.
    const GLuint arrays[] = {emptyVao, fxVao, uiVao};
    glDeleteVertexArrays(3, arrays);
    const GLuint buffers[] = {fxVbo, uiVbo};
    glDeleteBuffers(2, buffers);
    glDeleteTextures(1, &white);
    for (Target* t : {&scene, &shadow, &half, &sceneQ, &blurB, &glowA, &glowB, &frame})
        destroyTarget(*t);
    drainTrash();
}

// GPU copies queue all their names, including those still 0, so zeros are dropped first and a list
// of nothing but zeros makes no GL call. clear() keeps the capacity for the next frame.
void GLRenderer::Impl::drainTrash() {
    auto del = [](std::vector<GLuint>& v, auto fn) {
        v.erase(std::remove(v.begin(), v.end(), 0u), v.end());
        if (!v.empty()) fn(static_cast<GLsizei>(v.size()), v.data());
        v.clear();
    };
    del(trash->buffers, [](GLsizei n, const GLuint* ids) { glDeleteBuffers(n, ids); });
    del(trash->arrays, [](GLsizei n, const GLuint* ids) { glDeleteVertexArrays(n, ids); });
    del(trash->textures, [](GLsizei n, const GLuint* ids) { glDeleteTextures(n, ids); });
}

// The order matters: the version check comes before any shader work, and `header` must be set
// before the first program is built. A false return may leave some objects created; the destructor
// handles that state.
bool GLRenderer::Impl::init() {
    // The variable only has to exist; even an empty value turns the timing on.
    timePasses = std::getenv("CANNONHOLD_PASS_TIMES") != nullptr;
    gles = !gl::isDesktopGl();
    // The version is packed as major * 10 + minor, so 33 means 3.3 and the message splits 32 into
    // 3 and 2.
    const int version = gl::contextVersion();
    if ((gles && version < 30) || (!gles && version < 33)) {
        log::error("renderer: OpenGL{} {}.{} is too old (needs 3.3 core or ES 3.0)", gles ? " ES" : "",
                   version / 10, version % 10);
        return false;
    }
    // ES fragment shaders have no default precision for floats, and sampler2DShadow has none in
    // either stage, so the header supplies them for all programs.
    header = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                    "precision highp sampler2DShadow;\n"
                  : "#version 330 core\n";
    // The everyday programs are built now, so a context that cannot run them fails here, not mid-game.
    if (!meshProgram(Variant{}) || !overlayProgram() || !skyProgram()) return false;

    // A core profile needs some VAO bound for every draw, even one that reads no vertex
    // attributes; this one has none enabled.
    glGenVertexArrays(1, &emptyVao);
    glGenVertexArrays(1, &fxVao);
    glGenBuffers(1, &fxVbo);
    glBindVertexArray(fxVao);
    glBindBuffer(GL_ARRAY_BUFFER, fxVbo);
    setAttribs(kFxAttribs, sizeof(FxVertex));
    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVbo);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    setAttribs(kUiAttribs, sizeof(UiVertex));
    // Unbinding keeps later index buffer bindings from being recorded in uiVao.
    glBindVertexArray(0);

    // textureId() hands out this single white texel when there is no picture. Sampling it gives 1
    // in each channel, so multiplying by it changes nothing.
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

// `tried` is set before building, so a broken shader is not compiled again on each draw. The
// returned pointer refers to a member of Impl and must not outlive it; nullptr means the build
// failed.
Program* GLRenderer::Impl::ready(Program& p, const char* defines, const char* vs, const char* fs,
                                 const char* what, std::span<const Attrib> attribs) {
    if (!p.tried) {
        p.tried = true;
        build(p, header, defines, attribs, vs, fs, what);
    }
    return p.id ? &p : nullptr;
}

Program* GLRenderer::Impl::meshProgram(const Variant& v) {
    Program& p = mesh[v.index()];
    // Returning here avoids assembling the define string on every draw. Each combination has its
    // own slot: skinned, kLit and textured gives ((1 * 3 + 1) * 2 + 1) * 2 * 2 = 36 of 0 to 47.
    if (p.tried) return p.id ? &p : nullptr;
    std::string d = v.skinned ? "#define SKINNED\n#define MAX_BONES " + std::to_string(kMaxBones) + "\n" : "";
    if (v.mode != kUnlit) d += "#define LIT\n";
    if (v.mode == kLitShadowed) d += "#define SHADOWS\n";
    if (v.textured) d += "#define TEXTURED\n";
    if (v.softShadows) d += "#define SOFT_SHADOWS\n";
    if (v.twoSided) d += "#define TWO_SIDED\n";
    // The common code is appended after the defines so that it can depend on them, and because it
    // travels in this string it reaches both stages.
    d += shaders::kMeshCommon;
    return ready(p, d.c_str(), shaders::kMeshVs, shaders::kMeshFs, "mesh", kMeshAttribs);
}

// The declarations come from kMeshAttribs, yet the shadow VAOs fit too: kShadowAttribs puts
// position and bone at the same locations, 0 and 4.
Program* GLRenderer::Impl::depthProgram() {
    return ready(depth, "#define DEPTH_ONLY\n", shaders::kMeshVs, shaders::kDepthFs, "shadow", kMeshAttribs);
}

Program* GLRenderer::Impl::skyProgram() {
    return ready(sky, "#define SKY\n", shaders::kFullscreenVs, shaders::kSkyFs, "sky");
}

Program* GLRenderer::Impl::fxProgram() {
    return ready(fx, "", shaders::kQuadVs, shaders::kQuadFs, "effects", kFxAttribs);
}

// Shares its shader sources with fxProgram(); OVERLAY selects the variant whose position is a vec2
// and whose location 3 is aExtra instead of aMode.
Program* GLRenderer::Impl::overlayProgram() {
    return ready(ui, "#define OVERLAY\n", shaders::kQuadVs, shaders::kQuadFs, "overlay", kUiAttribs);
}

// `bits` must be 0 to 31, as it indexes the array directly. A value of 5 (1 + 4) builds the
// variant with BLUR and AO.
Program* GLRenderer::Impl::compositeProgram(int bits) {
    Program& p = composite[bits];
    if (p.tried) return p.id ? &p : nullptr;
    std::string d;
    if (bits & 1) d += "#define BLUR\n";
    if (bits & 2) d += "#define GLOW\n";
    if (bits & 4) d += "#define AO\n";
    if (bits & 8) d += "#define GRADE\n";
    if (bits & 16) d += "#define HALF_SCENE\n";
    return ready(p, d.c_str(), shaders::kFullscreenVs, shaders::kCompositeFs, "composite");
}

GLuint GLRenderer::Impl::textureId(const Texture* tex) {
    if (!tex || tex->image().empty()) return white;
    auto* g = dynamic_cast<TextureGpu*>(tex->gpuData());
    // A different trash means the copy was made by another renderer, whose GL names mean nothing
    // in this context, so a new copy replaces it.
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
        // With a height of 4, y = 0 copies source row 3 and y = 3 copies source row 0.
        for (int y = 0; y < img.height; ++y)
            std::memcpy(texStage.data() + static_cast<std::size_t>(y) * row,
                        img.rgba.data() + static_cast<std::size_t>(img.height - 1 - y) * row, row);
        glBindTexture(GL_TEXTURE_2D, g->id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texStage.data());
        const bool mip = tex->filter() == Texture::Filter::Mipmapped;
        // Mipmaps are derived from the level 0 just uploaded, so each new upload has to generate
        // them again.
        if (mip) glGenerateMipmap(GL_TEXTURE_2D);
        // Magnification has no mipmap modes in GL, so a mipmapped texture uses plain linear there
        // and trilinear filtering only when shrunk.
        const GLint mag = tex->filter() == Texture::Filter::Nearest ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mip ? GL_LINEAR_MIPMAP_LINEAR : mag);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        const GLint wrap = tex->wrap() == Texture::Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
    return g->id;
}

// Returns nullptr for a mesh that cannot be drawn. upload() records the version even when it
// rejects the mesh, so the check and its warning are not repeated until the version changes.
MeshGpu* GLRenderer::Impl::meshGpu(const Mesh& m) {
    auto* g = dynamic_cast<MeshGpu*>(m.gpuData());
    if (!g || g->trash != trash) {
        auto fresh = std::make_unique<MeshGpu>(trash);
        glGenVertexArrays(1, &fresh->vao);
        glGenBuffers(1, &fresh->vbo);
        glGenBuffers(1, &fresh->ibo);
        glBindVertexArray(fresh->vao);
        glBindBuffer(GL_ARRAY_BUFFER, fresh->vbo);
        // The index buffer binding is stored in the VAO itself, so it has to happen while this VAO
        // is bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fresh->ibo);
        setAttribs(kMeshAttribs, sizeof(MeshVertex));
        glGenVertexArrays(1, &fresh->shadowVao);
        glGenBuffers(1, &fresh->shadowVbo);
        glGenBuffers(1, &fresh->shadowIbo);
        glBindVertexArray(fresh->shadowVao);
        glBindBuffer(GL_ARRAY_BUFFER, fresh->shadowVbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fresh->shadowIbo);
        setAttribs(kShadowAttribs, sizeof(ShadowVertex));
        glBindVertexArray(0);
        g = fresh.get();
        m.setGpuData(std::move(fresh));
    }
    if (g->version != m.version()) upload(m, *g);
    return g->valid ? g : nullptr;
}

void GLRenderer::Impl::upload(const Mesh& m, MeshGpu& g) {
    g.version = m.version();
    g.valid = false;
    const std::size_t n = m.vertexCount();
    const auto& idx = m.indices();
    // Drops an incomplete last triangle: 8 indices become 6.
    const std::size_t count = idx.size() - idx.size() % 3;
    if (n == 0 || count == 0) return; // legal: draws nothing
    // Checked before anything is sent to GL, since an index past the last vertex would make the
    // GPU read outside the buffer.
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
        // Optional arrays may be shorter than the positions. Vertices past their end get an upward
        // normal, uv (0, 0), white and bone 0.
        const glm::vec3 nn = i < nr.size() ? nr[i] : glm::vec3(0, 1, 0);
        const glm::vec2 tt = i < uv.size() ? uv[i] : glm::vec2(0);
        std::memcpy(v.pos, &pos, sizeof v.pos);
        std::memcpy(v.normal, &nn, sizeof v.normal);
        std::memcpy(v.uv, &tt, sizeof v.uv);
        packColour(v.colour, i < col.size() ? col[i] : glm::vec4(1.f));
        std::uint32_t b = i < bn.size() ? bn[i] : 0u;
        // Keeps the index below the MAX_BONES that skinned shaders are compiled with. maxBone is
        // taken afterwards, so it describes the indices really stored.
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
    // Without this, the index buffer bindings below would overwrite the one stored in whichever
    // VAO is bound. The mesh's own VAOs already refer to these buffer names and need no update.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(MeshVertex)), meshStage.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(std::uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    g.indexCount = static_cast<GLsizei>(count);

    shadowVerts.clear();
    shadowVerts.reserve(n);
    // A power of two lets `& (slots - 1)` replace a modulo, and at least 2 * n slots keeps the
    // table half empty, so every probe meets a free slot. For 24 vertices the size goes 16, 32,
    // 64.
    std::size_t slots = 16;
    while (slots < 2 * n)
        slots *= 2;
    dedupe.assign(slots, kNoVertex);
    shadowRemap.resize(n);
    const ShadowVertexHash hash;
    // Vertices merge only when position and bone match byte for byte; 0 and -0 stay apart, which
    // costs a duplicate but no error. A flat-shaded cube with 24 corners on one bone shrinks to 8.
    for (std::size_t i = 0; i < n; ++i) {
        ShadowVertex sv;
        std::memcpy(sv.pos, meshStage[i].pos, sizeof sv.pos);
        sv.bone = meshStage[i].bone;
        std::size_t at = hash(sv) & (slots - 1);
        // Linear probing: step past slots taken by other vertices, wrapping from the last slot to
        // 0, until an equal vertex or a free slot turns up.
        while (dedupe[at] != kNoVertex && !(shadowVerts[dedupe[at]] == sv))
            at = (at + 1) & (slots - 1);
        if (dedupe[at] == kNoVertex) {
            dedupe[at] = static_cast<std::uint32_t>(shadowVerts.size());
            shadowVerts.push_back(sv);
        }
        shadowRemap[i] = dedupe[at];
    }
    // Triangles keep their number, order and winding, so indexCount holds for both index buffers.
    shadowIdx.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        shadowIdx[i] = shadowRemap[idx[i]];
    glBindBuffer(GL_ARRAY_BUFFER, g.shadowVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadowVerts.size() * sizeof(ShadowVertex)),
                 shadowVerts.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.shadowIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(std::uint32_t)),
                 shadowIdx.data(), GL_STATIC_DRAW);
    // Set last, so each early return above leaves the mesh marked invalid and meshGpu() never
    // hands out the previous version's buffers for it.
    g.valid = true;
}

} // namespace engine::render
