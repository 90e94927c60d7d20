#include "engine/render/NullRenderer.h"

namespace engine::render {

namespace {
std::shared_ptr<const FontAtlas> metricsOnly(FontConfig c) {
    if (c.regularPath.empty() && c.boldPath.empty()) return nullptr;
    c.bakeAtlas = false; // nothing is drawn: the metrics are enough
    return std::make_shared<const FontAtlas>(c);
}
} // namespace

NullRenderer::NullRenderer(const FontConfig& fonts) : Renderer(metricsOnly(fonts)) {}

} // namespace engine::render
