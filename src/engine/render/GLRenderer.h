#pragma once
// OpenGL 3.3 core / OpenGL ES 3.0 renderer (libepoxy; WebGL2 in a browser). Needs a current context (Window)
// for its whole life; GPU copies of meshes and textures are made on first use and refreshed when their
// version changes.
#include "engine/render/Renderer.h"

#include <memory>

namespace engine::render {

struct GLRendererConfig {
    FontConfig fonts; // e.g. assets/fonts/DejaVuSans.ttf and DejaVuSans-Bold.ttf
};

class GLRenderer final : public Renderer {
public:
    // nullptr (with log lines) when the context is too old or a shader does not build.
    static std::unique_ptr<GLRenderer> create(const GLRendererConfig& config);
    ~GLRenderer() override;

    // GL name of the scene depth texture of the last frame drawn with FrameParams::depthTexture (else 0).
    unsigned depthTexture() const;

    struct Impl;

protected:
    void doBeginFrame(const FrameParams& params) override;
    void doDrawMesh(const Mesh& mesh, const Material& material, const glm::mat4& model,
                    bool castsShadow) override;
    void doDrawSkinned(const Mesh& mesh, const Material& material, std::span<const glm::mat4> bones,
                       bool castsShadow) override;
    void doDrawText3D(std::string_view text, const glm::mat4& model, const glm::vec4& colour, float height,
                      TextAlign align, FontStyle style) override;
    void doDrawParticles(std::span<const Particle> particles, const ParticleStyle& style) override;
    void doDrawTrail(std::span<const glm::vec3> points, float widthStart, float widthEnd,
                     const glm::vec4& colourStart, const glm::vec4& colourEnd) override;
    void doDrawRect(const Rect& rect, const glm::vec4& colour, const Texture* texture,
                    const Fill& fill) override;
    void doDrawText(std::string_view text, const glm::vec2& position, float pixelSize,
                    const glm::vec4& colour, TextAlign align, FontStyle style) override;
    void doEndFrame() override;

private:
    GLRenderer(std::shared_ptr<const FontAtlas> fonts, std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace engine::render
