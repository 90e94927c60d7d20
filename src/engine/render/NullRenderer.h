#pragma once
// Renderer that draws nothing and counts what it is given: for headless runs and tests. Text is measured
// with the real font metrics when a font is given, so layout matches the GL renderer.
#include "engine/render/Renderer.h"

namespace engine::render {

class NullRenderer final : public Renderer {
public:
    explicit NullRenderer(const FontConfig& fonts = {});

    // Parameters of the last beginFrame (for tests of what the game asked for).
    const FrameParams& lastParams() const { return params_; }
    bool inFrame() const { return inFrame_; }

protected:
    void doBeginFrame(const FrameParams& params) override {
        params_ = params;
        inFrame_ = true;
    }
    void doDrawMesh(const Mesh&, const Material&, const glm::mat4&, bool) override {}
    void doDrawSkinned(const Mesh&, const Material&, std::span<const glm::mat4>, bool) override {}
    void doDrawText3D(std::string_view, const glm::mat4&, const glm::vec4&, float, TextAlign,
                      FontStyle) override {}
    void doDrawParticles(std::span<const Particle>, const ParticleStyle&) override {}
    void doDrawTrail(std::span<const glm::vec3>, float, float, const glm::vec4&, const glm::vec4&) override {}
    void doDrawRect(const Rect&, const glm::vec4&, const Texture*, const Fill&) override {}
    void doDrawText(std::string_view, const glm::vec2&, float, const glm::vec4&, TextAlign,
                    FontStyle) override {}
    void doEndFrame() override { inFrame_ = false; }

private:
    FrameParams params_;
    bool inFrame_ = false;
};

} // namespace engine::render
