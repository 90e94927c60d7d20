#include "engine/render/Renderer.h"

namespace engine::render {

glm::vec2 Renderer::measureText(std::string_view text, float pixelSize, FontStyle style) const {
    return fonts_ ? fonts_->measure(text, pixelSize, style) : glm::vec2(0.f);
}

float Renderer::lineHeight(float pixelSize, FontStyle style) const {
    return fonts_ ? fonts_->lineHeight(pixelSize, style) : 0.f;
}

} // namespace engine::render
