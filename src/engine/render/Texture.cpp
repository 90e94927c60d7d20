/*
 * Builds RGBA8 images in memory, edits their pixels and writes them as PNG; Texture wraps an Image
 * with its sampling settings. The shape functions start from an Image and fill it through
 * setPixel, which turns float colours into bytes. Pixel (x, y) starts at byte (y * width + x) * 4,
 * with row 0 at the top. A Texture's version_ goes up when its contents are replaced by copy
 * assignment.
 */
#include "engine/render/Texture.h"

#include "engine/core/Log.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::render {

namespace {
// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5, stored as 128.
std::uint8_t toByte(float v) {
    if (!(v > 0.f)) return 0; // NaN too
    if (v >= 1.f) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.f));
}
// Coverage from 0 to 1 across a band of softness pixels centred on the edge. With softness 2, a
// distance of -1 gives 0, 0 gives 0.5 and 1 gives 1. The early return avoids dividing by zero and
// gives a hard edge.
float smoothEdge(float distanceInside, float softness) {
    if (softness <= 0.f) return distanceInside >= 0.f ? 1.f : 0.f;
    return std::clamp(distanceInside / softness + 0.5f, 0.f, 1.f);
}
} // namespace

// Negative sizes become 0, giving an empty image. The sizes are widened before multiplying so that
// the byte count is not computed in int.
Image::Image(int w, int h, const glm::vec4& fill) : width(std::max(w, 0)), height(std::max(h, 0)) {
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const std::uint8_t px[4] = {toByte(fill.r), toByte(fill.g), toByte(fill.b), toByte(fill.a)};
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        std::memcpy(&rgba[i], px, 4);
}

glm::vec4 Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return glm::vec4(0.f);
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return glm::vec4(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]) / 255.f;
}

void Image::setPixel(int x, int y, const glm::vec4& c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    rgba[i] = toByte(c.r);
    rgba[i + 1] = toByte(c.g);
    rgba[i + 2] = toByte(c.b);
    rgba[i + 3] = toByte(c.a);
}

// Swaps rows from the outside in; with an odd height the middle row stays put. For 5 rows it swaps
// 0 with 4 and 1 with 3.
void Image::flipRows() {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = rgba.data() + static_cast<std::size_t>(y) * row;
        std::uint8_t* b = rgba.data() + static_cast<std::size_t>(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

bool savePng(const Image& image, const std::string& path) {
    // width, height and rgba are public and can disagree, so the buffer length is checked too; the
    // PNG writer would otherwise read past its end.
    if (image.empty() || image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
        log::error("savePng: empty image, nothing written to {}", path);
        return false;
    }
    if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) == 0) {
        log::error("savePng: cannot write {}", path);
        return false;
    }
    return true;
}

Texture::Texture(Image image, Filter filter, Wrap wrap)
    : image_(std::move(image)), filter_(filter), wrap_(wrap) {}

Texture& Texture::operator=(const Texture& o) {
    if (this == &o) return *this;
    name = o.name;
    image_ = o.image_;
    filter_ = o.filter_;
    wrap_ = o.wrap_;
    // The number is bumped, not copied: two fresh textures both have version 1, and copying that
    // would hide the change. gpu_ stays with this object, so a version remembered from before the
    // assignment shows that its data is out of date.
    ++version_;
    return *this;
}

Image solidImage(int width, int height, const glm::vec4& colour) {
    return Image(width, height, colour);
}

Image circleImage(int size, const glm::vec4& colour, float softness) {
    return ringImage(size, 0.f, 1.f, colour, softness);
}

// Measures each pixel centre's distance from the image centre and scales the colour's alpha by
// edge coverage. For size 4, outer radius 1 and softness 1.5, the corner pixel is 2.12 from the
// centre, 0.12 outside the edge, and gets about 0.42 of the alpha.
Image ringImage(int size, float innerRadius, float outerRadius, const glm::vec4& colour, float softness) {
    Image img(size, size);
    const float half = static_cast<float>(size) * 0.5f;
    const float rin = innerRadius * half, rout = outerRadius * half;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - half, dy = static_cast<float>(y) + 0.5f - half;
            const float d = std::sqrt(dx * dx + dy * dy);
            float a = smoothEdge(rout - d, softness);
            // Skipped for a full disc: with an inner radius of 0 the soft inner edge would make
            // the centre partly transparent.
            if (rin > 0.f) a = std::min(a, smoothEdge(d - rin, softness));
            img.setPixel(x, y, glm::vec4(colour.r, colour.g, colour.b, colour.a * a));
        }
    }
    return img;
}

Image gradientImage(int width, int height, const glm::vec4& bottom, const glm::vec4& top) {
    Image img(width, height);
    for (int y = 0; y < img.height; ++y) {
        // Row 0 is the top, so t falls from 1 to 0 going down: 5 rows get 1, 0.75, 0.5, 0.25 and
        // 0. A single row takes the midpoint, which also avoids dividing by zero.
        const float t =
            img.height > 1 ? 1.f - static_cast<float>(y) / static_cast<float>(img.height - 1) : 0.5f;
        const glm::vec4 c = bottom + (top - bottom) * t;
        for (int x = 0; x < img.width; ++x)
            img.setPixel(x, y, c);
    }
    return img;
}

} // namespace engine::render
