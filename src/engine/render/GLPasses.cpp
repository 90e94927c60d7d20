// GL renderer passes: shadow map, mesh draws, post effects, transparent things far to near, overlay.
#include "engine/core/Log.h"
#include "engine/render/GLRendererImpl.h"
#include "engine/render/GLShaders.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include <limits>

namespace engine::render {

void GLRenderer::Impl::useProgram(Program& p) {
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

void GLRenderer::Impl::drawItem(const DrawItem& it, const ShadowPass& sp, const glm::vec4* colourOverride) {
    MeshGpu* g = meshGpu(*it.mesh);
    if (!g) return;
    const Material& mat = *it.material;
    Variant v;
    v.skinned = it.skinned;
    // Skinned things take no part in the map (they have blob shadows), so they skip its lookups too.
    v.mode = colourOverride || mat.shading != Shading::Lit ? kUnlit
             : sp.on && !it.skinned                        ? kLitShadowed
                                                           : kLit;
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

void GLRenderer::Impl::bindTransform(Program& p, const DrawItem& it, const MeshGpu& g) {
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

void GLRenderer::Impl::drawFullscreen() {
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++current->drawCalls;
}

// Static casters only: the light never moves, so the map is drawn again only when a caster or the covered
// part of the view changes (a turning cannon, a falling slice). Skinned things get blob shadows instead.
GLRenderer::Impl::ShadowPass GLRenderer::Impl::renderShadows() {
    ShadowPass sp;
    const int size = static_cast<int>(params.shadows.quality);
    if (size <= 0) return sp;
    bool anyCaster = false;
    for (const DrawItem& it : items)
        anyCaster = anyCaster || (it.castsShadow && !it.skinned && !it.material->transparent());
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
    // The centre on a 2-unit grid (and the sphere grown to match): a shaking or slowly moving camera keeps
    // the same map.
    constexpr float kGrid = 2.f;
    centre = glm::round(centre / kGrid) * kGrid;
    float radius = 0.f;
    for (const glm::vec3& c : corners)
        radius = std::max(radius, glm::length(c - centre));
    radius = std::ceil(radius * 4.f) / 4.f + 0.5f + kGrid; // a steady size: no shimmer while the camera turns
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

    const glm::mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f - params.shadows.bias,
                         1.f);
    sp.on = true;
    sp.sampleMat = bias * lvp;
    sp.texel = 1.f / static_cast<float>(size);
    sp.normalOffset = 2.f * radius / static_cast<float>(size) * 1.5f;

    // 16-bit depth: half the memory traffic of 24-bit, and plenty over the light's short range.
    const bool fresh = ensureTarget(shadow, {size, size}, false, true, true);

    // What the map holds: the light's matrix and every caster that stands still, i.e. was drawn the same
    // way last frame (on a fresh map: every caster). Moving ones (missiles, a turning cannon) get blob
    // shadows until they stop, so they do not make the map be drawn again every frame.
    const std::array<Plane, 6> lightPlanes = frustumPlanes(lvp);
    casters.clear();
    movingCasters.clear();
    seenCasters.clear();
    auto fnv = [](std::uint64_t h, const void* data, std::size_t bytes) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
        return h;
    };
    std::uint64_t key = fnv(fnv(1469598103934665603ull, &lvp, sizeof lvp), &size, sizeof size);
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        const DrawItem& it = items[i];
        if (it.skinned || !it.castsShadow || it.material->transparent()) continue;
        MeshGpu* g = meshGpu(*it.mesh);
        if (!g) continue;
        const glm::vec3 c = glm::vec3(it.model * glm::vec4(g->bounds.center, 1.f));
        // Sides and far plane only: casters between the light and the box still throw shadows into it.
        if (!sphereVisible(lightPlanes, c, glm::length(g->bounds.extents) * maxScale(it.model), 4)) continue;
        const std::uint64_t version = it.mesh->version();
        const std::uint64_t mine =
            fnv(fnv(fnv(1469598103934665603ull, &g, sizeof g), &version, sizeof version), &it.model,
                sizeof it.model);
        seenCasters.push_back(mine);
        if (fresh || std::binary_search(stillCasters.begin(), stillCasters.end(), mine)) {
            casters.push_back(i);
            key = fnv(key, &mine, sizeof mine);
        } else {
            movingCasters.push_back(i);
        }
    }
    std::sort(seenCasters.begin(), seenCasters.end());
    std::swap(seenCasters, stillCasters);

    if (fresh) {
        glBindTexture(GL_TEXTURE_2D, shadow.depth);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); // hardware 2x2 comparison filter
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    } else if (key == shadowKey) {
        return sp;
    }
    shadowKey = key;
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
    if (Program* dp = depthProgram()) {
        glUseProgram(dp->id);
        glUniformMatrix4fv(dp->u[uViewProj], 1, GL_FALSE, glm::value_ptr(lvp));
        for (std::uint32_t i : casters) {
            const DrawItem& it = items[i];
            MeshGpu* g = meshGpu(*it.mesh);
            bindTransform(*dp, it, *g);
            glBindVertexArray(g->shadowVao);
            glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
            ++current->drawCalls;
            ++current->shadowCasters;
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    return sp;
}

// A soft dark patch on the ground where the shadow of each skinned or moving caster falls, all in one effect
// batch.
void GLRenderer::Impl::blobShadows() {
    if (params.shadows.quality == ShadowQuality::Off) return;
    glm::vec3 dir = params.light.direction;
    const float dl = glm::length(dir);
    if (!(dl > 1e-12f) || !std::isfinite(dl)) return;
    dir /= dl;
    if (dir.y > -0.2f) dir = glm::normalize(glm::vec3(dir.x, -0.2f, dir.z)); // low sun: keep the patch near
    glm::vec2 along(dir.x, dir.z);
    const float al = glm::length(along);
    along = al > 1e-4f ? along / al : glm::vec2(1, 0);
    const glm::vec2 across(-along.y, along.x);
    const float stretch = 1.f / std::max(-dir.y, 0.45f);
    auto ground = params.shadows.groundHeight;
    const float strength = std::clamp(params.shadows.strength, 0.f, 1.f);
    const auto first = static_cast<std::uint32_t>(fxStage.size());
    auto casting = [&](const DrawItem& it) {
        return it.skinned && it.castsShadow && !it.material->transparent();
    };
    for (std::size_t n = 0; n < items.size() + movingCasters.size(); ++n) {
        const DrawItem& it = n < items.size() ? items[n] : items[movingCasters[n - items.size()]];
        if (n < items.size() && !casting(it)) continue;
        const glm::vec3 c = it.centre;
        const float bottom = c.y - it.halfHeight;
        float g = ground ? ground(c.x, c.z) : bottom;
        if (!std::isfinite(g)) continue;
        const float lift = std::max(bottom - g, 0.f);
        // Where the light through the thing's middle meets the ground.
        glm::vec3 p = c + dir * ((c.y - g) / -dir.y);
        if (ground) g = ground(p.x, p.z);
        p.y = g;
        const float r = it.footprint;
        // Light enough that a crowd's patches, laid over each other, stay a shadow rather than a hole.
        const float alpha = strength * 0.32f * std::clamp(1.f - lift / 8.f, 0.3f, 1.f);
        if (!(r > 0.f) || !std::isfinite(p.x + p.y + p.z) || !sphereVisible(planes, p, r * stretch)) continue;
        const glm::vec2 a = along * (r * stretch), b = across * r;
        glm::vec3 quad[4];
        const glm::vec2 offs[4] = {-a - b, a - b, a + b, -a + b};
        for (int q = 0; q < 4; ++q) {
            const glm::vec2 xz = glm::vec2(p.x, p.z) + offs[q];
            const float h = ground ? ground(xz.x, xz.y) : g;
            quad[q] = {xz.x, (std::isfinite(h) ? h : g) + 0.12f, xz.y};
        }
        pushFxQuad(quad, glm::vec4(0, 0, 1, 1), glm::vec4(0.f, 0.f, 0.f, alpha), 2.f);
        ++current->blobShadows;
    }
    // Farther than anything else, so every other transparent thing draws over the patches.
    addFxItem(first, nullptr, false, std::numeric_limits<float>::max());
}

// `iterations` rounds of a horizontal and a vertical pass; taps `spread` texels apart.
void GLRenderer::Impl::blurChain(Target& a, Target& b, int iterations, float spread) {
    Program* bp = ready(blur, "#define BLUR\n", shaders::kFullscreenVs, shaders::kFilterFs, "blur");
    if (!bp) return;
    glUseProgram(bp->id);
    glUniform1i(bp->u[uSrc], 0);
    glActiveTexture(GL_TEXTURE0);
    const glm::vec2 texel = spread / glm::vec2(a.size);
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

// Glow: a soft additive halo around each glowing thing, in its glow colour, drawn with the transparent things
// (much cheaper than blurring a copy of them, and it looks alike on small glowing parts).
void GLRenderer::Impl::glowHalos() {
    if (glowing.empty()) return;
    for (std::uint32_t i : glowing) {
        const DrawItem& it = items[i];
        glm::vec3 c = it.centre;
        float r = it.footprint;
        if (!it.skinned) {
            const auto* g = dynamic_cast<const MeshGpu*>(it.mesh->gpuData());
            if (!g) continue;
            c = glm::vec3(it.model * glm::vec4(g->bounds.center, 1.f));
            r = glm::length(g->bounds.extents) * maxScale(it.model);
        }
        const Material& m = *it.material;
        const float power = m.glowPower > 0.f ? m.glowPower : 1.f;
        const glm::vec3 colour = glm::vec3(m.colour) * m.colour.a * power * params.post.glowIntensity;
        // Reaches about as far as the old blur did around small parts, less far around large ones.
        const float size = r * 1.3f + 0.5f;
        if (!std::isfinite(size + c.x + c.y + c.z)) continue;
        const glm::vec3 right = camRight * size, up = camUp * size;
        // Pulled towards the camera so the halo is not cut by the thing it surrounds.
        const glm::vec3 p = c - camForward * std::min(r, 1.5f);
        const glm::vec3 corners[4] = {p - right - up, p + right - up, p + right + up, p - right + up};
        const auto first = static_cast<std::uint32_t>(fxStage.size());
        pushFxQuad(corners, glm::vec4(0, 0, 1, 1), glm::vec4(glm::min(colour * 0.5f, glm::vec3(1.f)), 1.f),
                   2.f);
        addFxItem(first, nullptr, true, viewDepth(p));
    }
}

// Screen blur and bloom from quarter-size copies; with toTexture the scene is in `scene` and the final
// composite (with ambient occlusion and grading) writes the window; with halfScene the half-size scene in
// `half` and its blur are composed into the window in one pass; otherwise the window already holds the scene
// and the effects are blended onto it.
void GLRenderer::Impl::postEffects(bool toTexture, bool halfScene, bool blurOn, bool bloomOn) {
    const glm::ivec2 vp = params.viewport;
    const glm::ivec2 h = glm::max(vp / 2, glm::ivec2(1)), q = glm::max(vp / 4, glm::ivec2(1));
    const PostSettings& post = params.post;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    const GLuint source = toTexture ? scene.fbo : outFbo;

    if (blurOn || bloomOn) {
        // Two halvings with linear filtering: each quarter pixel is the mean of its 4x4 block.
        ensureTarget(sceneQ, q, true, false);
        if (!halfScene) {
            ensureTarget(half, h, true, true);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, half.fbo);
            glBlitFramebuffer(0, 0, vp.x, vp.y, 0, 0, h.x, h.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, half.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneQ.fbo);
        glBlitFramebuffer(0, 0, h.x, h.y, 0, 0, q.x, q.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    const bool chain = bloomOn;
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
            if (Program* bp =
                    ready(bright, "#define BRIGHT\n", shaders::kFullscreenVs, shaders::kFilterFs, "bloom")) {
                glUseProgram(bp->id);
                glUniform1i(bp->u[uSrc], 0);
                glUniform4f(bp->u[uBright], std::clamp(post.bloomThreshold, 0.f, 0.99f), post.bloomIntensity,
                            0.f, 0.f);
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, sceneQ.colour);
                drawFullscreen();
            }
        }
        blurChain(glowA, glowB, 2, 1.f);
    }
    if (blurOn) {
        ensureTarget(blurB, q, true, false);
        // One round with the taps 1.4 texels apart reaches as far as two rounds of the plain kernel, with two
        // passes (and framebuffer switches, which llvmpipe waits at) fewer.
        blurChain(sceneQ, blurB, 1, 1.4142f);
    }

    if (toTexture || halfScene) {
        // The composite reads its sources by texture coordinates, so it scales a smaller picture up as it
        // writes the window (cheaper than composing small and copying up).
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, windowSize.x, windowSize.y);
        frameInWindow = true;
        const int bits = (blurOn ? 1 : 0) | (chain ? 2 : 0) | (post.ambientOcclusion ? 4 : 0) |
                         (post.colourGrading ? 8 : 0) | (halfScene ? 16 : 0);
        Program* cp = compositeProgram(bits);
        if (!cp) return;
        Program& c = *cp;
        glUseProgram(c.id);
        glUniform1i(c.u[uScene], 0);
        glUniform1i(c.u[uBlurred], 1);
        glUniform1i(c.u[uGlowBlur], 2);
        glUniform1i(c.u[uDepth], 3);
        const GLuint tex[4] = {halfScene ? half.colour : scene.colour, blurOn ? sceneQ.colour : white,
                               chain ? glowA.colour : white, halfScene ? white : scene.depth};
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
    glBindFramebuffer(GL_FRAMEBUFFER, outFbo);
    glViewport(0, 0, vp.x, vp.y);
    Program* ap = ready(apply, "", shaders::kFullscreenVs, shaders::kFilterFs, "post");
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
        glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
        glBindTexture(GL_TEXTURE_2D, glowA.colour);
        drawFullscreen();
    }
    glDisable(GL_BLEND);
}

void GLRenderer::Impl::upscaleFrame() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowSize.x, windowSize.y);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE);
    Program* ap = ready(apply, "", shaders::kFullscreenVs, shaders::kFilterFs, "post");
    if (!ap) return;
    glUseProgram(ap->id);
    glUniform1i(ap->u[uSrc], 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, frame.colour);
    drawFullscreen();
    frameInWindow = true;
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

} // namespace engine::render
