#include "engine/render/NullRenderer.h"

namespace engine::render {

namespace {
FontConfig metricsOnly(FontConfig c) {
    c.bakeAtlas = false;
    return c;
}
} // namespace

NullRenderer::NullRenderer(const FontConfig& fonts)
    : Renderer(fonts.regularPath.empty() && fonts.boldPath.empty()
                   ? nullptr
                   : std::make_shared<const FontAtlas>(metricsOnly(fonts))) {}

void NullRenderer::beginFrame(const FrameParams& params) {
    params_ = params;
    const std::uint64_t frames = current_.frames;
    current_ = {};
    current_.frames = frames;
    inFrame_ = true;
}

void NullRenderer::drawMesh(const Mesh& mesh, const Material&, const glm::mat4&, bool) {
    ++current_.meshes;
    current_.triangles += static_cast<std::uint32_t>(mesh.triangleCount());
}

void NullRenderer::drawSkinned(const Mesh& mesh, const Material&, std::span<const glm::mat4>, bool) {
    ++current_.skinned;
    current_.triangles += static_cast<std::uint32_t>(mesh.triangleCount());
}

void NullRenderer::drawText3D(std::string_view, const glm::mat4&, const glm::vec4&, float, TextAlign, FontStyle) {
    ++current_.texts3D;
}

void NullRenderer::drawParticles(std::span<const Particle> particles, const ParticleStyle&) {
    current_.particles += static_cast<std::uint32_t>(particles.size());
}

void NullRenderer::drawTrail(std::span<const glm::vec3>, float, float, const glm::vec4&, const glm::vec4&) {
    ++current_.trails;
}

void NullRenderer::drawRect(const Rect&, const glm::vec4&, const Texture*, const Fill&) { ++current_.rects; }

void NullRenderer::drawText(std::string_view, const glm::vec2&, float, const glm::vec4&, TextAlign, FontStyle) {
    ++current_.texts;
}

void NullRenderer::endFrame() {
    ++current_.frames;
    stats_ = current_;
    inFrame_ = false;
}

} // namespace engine::render
