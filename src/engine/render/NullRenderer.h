#pragma once
// Renderer that draws nothing and counts what it is given: for headless runs and tests. Text is measured
// with the real font metrics when a font is given, so layout matches the GL renderer.
#include "engine/render/Renderer.h"

namespace engine::render {

class NullRenderer final : public Renderer {
public:
    explicit NullRenderer(const FontConfig& fonts = {});

    void beginFrame(const FrameParams& params) override;
    void drawMesh(const Mesh& mesh, const Material& material, const glm::mat4& model, bool castsShadow) override;
    void drawSkinned(const Mesh& mesh, const Material& material, std::span<const glm::mat4> bones,
                     bool castsShadow) override;
    void drawText3D(std::string_view text, const glm::mat4& model, const glm::vec4& colour, float height,
                    TextAlign align, FontStyle style) override;
    void drawParticles(std::span<const Particle> particles, const ParticleStyle& style) override;
    using Renderer::drawTrail;
    void drawTrail(std::span<const glm::vec3> points, float widthStart, float widthEnd,
                   const glm::vec4& colourStart, const glm::vec4& colourEnd) override;
    void drawRect(const Rect& rect, const glm::vec4& colour, const Texture* texture, const Fill& fill) override;
    void drawText(std::string_view text, const glm::vec2& position, float pixelSize, const glm::vec4& colour,
                  TextAlign align, FontStyle style) override;
    void endFrame() override;

    // Parameters of the last beginFrame (for tests of what the game asked for).
    const FrameParams& lastParams() const { return params_; }
    bool inFrame() const { return inFrame_; }

private:
    FrameParams params_;
    bool inFrame_ = false;
};

} // namespace engine::render
