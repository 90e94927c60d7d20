/*
 * Counts what is submitted in a frame and hands each call on to the backend's matching do...
 * method. Counts gather in current_, which beginFrame clears except for its running frame total;
 * endFrame publishes them to stats_, so stats() keeps showing the previous frame while a new one
 * is recorded. Text measuring stands apart from this and needs only fonts_, not an open frame.
 */
#include "engine/render/Renderer.h"

namespace engine::render {

void Renderer::beginFrame(const FrameParams& params) {
    // Counts are cleared before the backend starts, so anything it adds to current_ in
    // doBeginFrame belongs to the new frame.
    beginFrameCounts();
    doBeginFrame(params);
}

void Renderer::drawMesh(const Mesh& mesh, const Material& material, const glm::mat4& model,
                        bool castsShadow) {
    ++current_.meshes;
    current_.triangles += static_cast<std::uint32_t>(mesh.triangleCount());
    doDrawMesh(mesh, material, model, castsShadow);
}

void Renderer::drawSkinned(const Mesh& mesh, const Material& material, std::span<const glm::mat4> bones,
                           bool castsShadow) {
    ++current_.skinned;
    current_.triangles += static_cast<std::uint32_t>(mesh.triangleCount());
    doDrawSkinned(mesh, material, bones, castsShadow);
}

void Renderer::drawText3D(std::string_view text, const glm::mat4& model, const glm::vec4& colour,
                          float height, TextAlign align, FontStyle style) {
    ++current_.texts3D;
    doDrawText3D(text, model, colour, height, align, style);
}

void Renderer::drawParticles(std::span<const Particle> particles, const ParticleStyle& style) {
    // Counts particles, not calls: calls with 100 and 50 particles give 150. An empty span adds
    // nothing but still reaches the backend.
    current_.particles += static_cast<std::uint32_t>(particles.size());
    doDrawParticles(particles, style);
}

void Renderer::drawTrail(std::span<const glm::vec3> points, float widthStart, float widthEnd,
                         const glm::vec4& colourStart, const glm::vec4& colourEnd) {
    ++current_.trails;
    doDrawTrail(points, widthStart, widthEnd, colourStart, colourEnd);
}

void Renderer::drawRect(const Rect& rect, const glm::vec4& colour, const Texture* texture, const Fill& fill) {
    ++current_.rects;
    doDrawRect(rect, colour, texture, fill);
}

void Renderer::drawText(std::string_view text, const glm::vec2& position, float pixelSize,
                        const glm::vec4& colour, TextAlign align, FontStyle style) {
    ++current_.texts;
    doDrawText(text, position, pixelSize, colour, align, style);
}

void Renderer::endFrame() {
    // The backend finishes first, so counts it adds to current_ while drawing are in the copy that
    // stats() returns.
    doEndFrame();
    ++current_.frames;
    stats_ = current_;
}

glm::vec2 Renderer::measureText(std::string_view text, float pixelSize, FontStyle style) const {
    // Without a font atlas the size is zero, so callers can lay out text without testing for a
    // font.
    return fonts_ ? fonts_->measure(text, pixelSize, style) : glm::vec2(0.f);
}

float Renderer::lineHeight(float pixelSize, FontStyle style) const {
    return fonts_ ? fonts_->lineHeight(pixelSize, style) : 0.f;
}

} // namespace engine::render
