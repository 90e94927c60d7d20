// GL renderer: the frame and the recording of draw calls. Resources (GPU copies, programs, targets, uploads)
// are in GLResources.cpp, the passes in GLPasses.cpp; GLRendererImpl.h holds what they share.
//
// Frame: shadow map → scene (straight into the window, or into a texture when ambient occlusion, grading or a
// depth texture is asked for, or at half size behind a screen blur) → sky where nothing was drawn →
// transparent things far to near, glow halos among them → bloom and screen blur from quarter-size copies →
// overlay. Effects that are off cost nothing.
#include "engine/render/GLRenderer.h"

#include "engine/core/Log.h"
#include "engine/render/GLRendererImpl.h"
#include "engine/render/View.h"

#include <glm/gtc/type_ptr.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace engine::render {

void GLRenderer::Impl::endFrame() {
    const glm::ivec2 full = params.viewport;
    lastDepthTexture = 0;
    if (full.x <= 0 || full.y <= 0) return;
    // A large window gets its 3D picture at no more than kMaxScenePixels, scaled up, and the interface at
    // full size over it: past about a megapixel the extra scene pixels cost far more than they show (on a
    // phone's screen, or on a CPU rasteriser), while sharp text and edges of the interface still do.
    const double pixels = static_cast<double>(full.x) * static_cast<double>(full.y);
    const bool scaled = pixels > kMaxScenePixels;
    glm::ivec2 vp = full;
    if (scaled) {
        const double k = std::sqrt(kMaxScenePixels / pixels);
        vp = glm::max(glm::ivec2(static_cast<int>(full.x * k), static_cast<int>(full.y * k)), glm::ivec2(1));
        ensureTarget(frame, vp, true, true);
        params.viewport = vp;
    }
    outFbo = scaled ? frame.fbo : 0;
    windowSize = full;
    frameInWindow = !scaled;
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
    // The scene goes to a texture only for effects that need it whole (its depth, or every pixel changed).
    const bool toTexture = post.ambientOcclusion || post.colourGrading || params.depthTexture;
    // Behind a blur the scene's own detail hardly shows: it is drawn at half size and composed with its blur.
    const bool halfScene = blurOn && !toTexture;
    const glm::ivec2 sceneSize = halfScene ? glm::max(vp / 2, glm::ivec2(1)) : vp;

    glFrontFace(GL_CW); // see View.h: the view matrix mirrors, so outward faces are clockwise on screen
    glCullFace(GL_BACK);
    glDisable(GL_SCISSOR_TEST);

    passMark(-1);
    const ShadowPass sp = renderShadows();
    passMark(kPassShadows);
    blobShadows();

    glowHalos();

    if (toTexture) {
        ensureTarget(scene, vp, true, true);
        glBindFramebuffer(GL_FRAMEBUFFER, scene.fbo);
    } else if (halfScene) {
        ensureTarget(half, sceneSize, true, true);
        glBindFramebuffer(GL_FRAMEBUFFER, half.fbo);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, outFbo);
    }
    glViewport(0, 0, sceneSize.x, sceneSize.y);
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
    bool flushed = false;
    for (std::uint32_t n = 0; n < opaque.size(); ++n) {
        const DrawItem& it = items[opaque[n]];
        // Skinned things sort last and are the frame's heaviest vertex work. Handing the drawing so far to
        // the GPU first lets it fill the ground while their vertices are processed: on llvmpipe, which
        // shades vertices on this thread and starts rasterising only at a flush, a full field of monsters
        // runs about a quarter faster.
        if (it.skinned && !flushed && n > 0) {
            glFlush();
            flushed = true;
        }
        drawItem(it, sp);
    }

    passMark(kPassOpaque);
    // Sky behind everything: only where nothing was drawn, and only above the horizon (below it the sky is
    // the horizon colour the frame was cleared to).
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    const int skyFrom = skyStartRow(sceneSize);
    if (skyFrom > 0) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, skyFrom, sceneSize.x, sceneSize.y - skyFrom);
    }
    if (Program* skyP = skyFrom >= sceneSize.y ? nullptr : skyProgram()) {
        glUseProgram(skyP->id);
        const glm::mat4 invVp = glm::inverse(viewProj);
        glUniformMatrix4fv(skyP->u[uInvViewProj], 1, GL_FALSE, glm::value_ptr(invVp));
        glUniform3fv(skyP->u[uTop], 1, glm::value_ptr(params.sky.top));
        glUniform3fv(skyP->u[uHorizon], 1, glm::value_ptr(params.sky.horizon));
        drawFullscreen();
    }
    glDisable(GL_SCISSOR_TEST);
    glDepthFunc(GL_LESS);

    passMark(kPassSky);
    drawTransparent(sp);
    passMark(kPassTransparent);

    if (toTexture || blurOn || bloomOn) postEffects(toTexture, halfScene, blurOn, bloomOn);
    if (params.depthTexture) lastDepthTexture = scene.depth;

    // A textured triangle, not a scaling blit: llvmpipe's blit takes several times as long.
    if (!frameInWindow) upscaleFrame();
    params.viewport = full;
    outFbo = 0;
    frameInWindow = true;

    passMark(kPassPost);
    drawOverlay();
    passMark(kPassOverlay);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    // One line per new kind of GL error: a broken state shows up in the log without flooding it.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        if (std::find(reportedErrors.begin(), reportedErrors.end(), e) != reportedErrors.end()) continue;
        reportedErrors.push_back(e);
        log::error("renderer: GL error 0x{:x} in frame {}", static_cast<unsigned>(e), frameNo);
    }
}

void GLRenderer::Impl::pushFx(const glm::vec3& p, const glm::vec2& uv, const glm::vec4& c, float mode) {
    FxVertex v;
    v.pos = p;
    v.uv = uv;
    packColour(v.colour, c);
    v.mode = mode;
    fxStage.push_back(v);
}

void GLRenderer::Impl::pushFxQuad(const glm::vec3 corners[4], const glm::vec4& uvBox, const glm::vec4& c,
                                  float mode) {
    const glm::vec2 uv[4] = {{uvBox.x, uvBox.y}, {uvBox.z, uvBox.y}, {uvBox.z, uvBox.w}, {uvBox.x, uvBox.w}};
    for (int k : {0, 1, 2, 0, 2, 3})
        pushFx(corners[k], uv[k], c, mode);
}

void GLRenderer::Impl::addFxItem(std::uint32_t first, const Texture* texture, bool additive, float depth) {
    const auto count = static_cast<std::uint32_t>(fxStage.size()) - first;
    if (count == 0) return;
    transparent.push_back({depth, static_cast<std::uint32_t>(fxItems.size()), true});
    fxItems.push_back({first, count, texture, additive});
}

void GLRenderer::Impl::pushUi(const glm::vec2& p, const glm::vec2& uv, const glm::vec4& c,
                              const glm::vec4& extra) {
    UiVertex v;
    v.pos = p;
    v.uv = uv;
    packColour(v.colour, c);
    v.extra = extra;
    uiVerts.push_back(v);
}

void GLRenderer::Impl::uiQuad(const glm::vec2& lo, const glm::vec2& hi, const glm::vec2& uvLo,
                              const glm::vec2& uvHi, const glm::vec4& c, const glm::vec2& localHi, float fill,
                              float mode, const Texture* texture) {
    if (uiBatches.empty() || uiBatches.back().texture != texture)
        uiBatches.push_back({static_cast<std::uint32_t>(uiVerts.size()), 0, texture});
    const glm::vec2 pos[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    const glm::vec2 uv[4] = {uvLo, {uvHi.x, uvLo.y}, uvHi, {uvLo.x, uvHi.y}};
    const glm::vec2 lc[4] = {{0.f, 0.f}, {localHi.x, 0.f}, localHi, {0.f, localHi.y}};
    for (int k : {0, 1, 2, 0, 2, 3})
        pushUi(pos[k], uv[k], c, glm::vec4(lc[k], fill, mode));
    uiBatches.back().count += 6;
}

// With CANNONHOLD_PASS_TIMES set, each pass is waited for and timed (the waits make the frame slower, so
// this is for finding where the time goes, not for frame rates); the means are logged at the end.
void GLRenderer::Impl::passMark(int pass) {
    if (!timePasses) return;
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    if (pass >= 0) passSeconds[pass] += std::chrono::duration<double>(now - passStart).count();
    if (pass == kPassOverlay) ++timedFrames;
    passStart = now;
}

// Keeps a recorded draw, with the sphere and footprint its blob shadow would take (ext: its half size).
void GLRenderer::Impl::addItem(DrawItem it, const glm::vec3& ext) {
    it.halfHeight = ext.y;
    it.footprint = std::sqrt(ext.x * ext.x + ext.z * ext.z) * 0.45f;
    items.push_back(it);
    if (it.visible && it.material->transparent())
        transparent.push_back({it.depth, static_cast<std::uint32_t>(items.size() - 1), false});
}

// The lowest pixel row the horizon reaches on screen (0: take the whole screen).
int GLRenderer::Impl::skyStartRow(glm::ivec2 size) const {
    glm::vec3 f = camForward;
    f.y = 0.f;
    if (glm::length(f) < 1e-3f) return 0; // looking straight up or down
    f = glm::normalize(f);
    const glm::vec3 r = glm::normalize(glm::cross(f, glm::vec3(0, 1, 0)));
    float lowest = 1.f;
    // Directions along the horizon across a wide fan (points at infinity: w = 0).
    for (float k : {-4.f, -1.f, 0.f, 1.f, 4.f}) {
        const glm::vec4 clip = viewProj * glm::vec4(f + r * k, 0.f);
        if (!(clip.w > 1e-6f)) return 0;
        lowest = std::min(lowest, clip.y / clip.w);
    }
    if (!std::isfinite(lowest)) return 0;
    const float row = (lowest * 0.5f + 0.5f) * static_cast<float>(size.y) - 2.f;
    return std::clamp(static_cast<int>(std::floor(row)), 0, size.y);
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
    Impl::DrawItem it{&mesh, &material, model, 0, 0, false, castsShadow, visible, m.viewDepth(c), c};
    const glm::vec3 ext = g->bounds.extents * maxScale(model);
    m.addItem(it, ext);
}

void GLRenderer::doDrawSkinned(const Mesh& mesh, const Material& material, std::span<const glm::mat4> bones,
                               bool castsShadow) {
    Impl& m = *impl_;
    MeshGpu* g = mesh.empty() || bones.empty() ? nullptr : m.meshGpu(mesh);
    if (!g) return;
    const auto first = static_cast<std::uint32_t>(m.bones.size());
    const std::size_t count = std::min<std::size_t>(bones.size(), kMaxBones);
    m.bones.insert(m.bones.end(), bones.begin(), bones.begin() + static_cast<std::ptrdiff_t>(count));
    // A sphere that holds every posed vertex: each bone moves the rest-pose box by a rigid motion, so the
    // box's centre as each used bone places it, plus the box's reach at the largest scale.
    const std::size_t used = std::min<std::size_t>(count, g->maxBone + 1);
    glm::vec3 c(0.f);
    float scale = 0.f;
    for (std::size_t b = 0; b < used; ++b) {
        c += glm::vec3(bones[b] * glm::vec4(g->bounds.center, 1.f));
        scale = std::max(scale, maxScale(bones[b]));
    }
    c /= static_cast<float>(used);
    float spread = 0.f;
    for (std::size_t b = 0; b < used; ++b)
        spread = std::max(spread, glm::length(glm::vec3(bones[b] * glm::vec4(g->bounds.center, 1.f)) - c));
    const glm::vec3 ext = g->bounds.extents * scale;
    const float r = glm::length(ext) + spread;
    if (!std::isfinite(r + c.x + c.y + c.z)) return;
    const bool visible = sphereVisible(m.planes, c, r);
    if (!visible) {
        ++current_.culled;
        if (!castsShadow || m.params.shadows.quality == ShadowQuality::Off) return;
    }
    const Impl::DrawItem it{&mesh, &material,   bones[0], first,          static_cast<std::uint32_t>(count),
                            true,  castsShadow, visible,  m.viewDepth(c), c};
    m.addItem(it, ext);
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
