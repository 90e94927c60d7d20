#pragma once
// RGBA8 images and textures. Image rows run top to bottom (row 0 is the top of the picture).
#include "engine/render/Mesh.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::render {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes

    Image() = default;
    Image(int w, int h, const glm::vec4& fill = glm::vec4(0.f));
    bool empty() const { return width <= 0 || height <= 0; }
    glm::vec4 pixel(int x, int y) const; // 0..1; outside the image: transparent black
    void setPixel(int x, int y, const glm::vec4& colour);
    // Mirrors the rows (GL reads bottom row first).
    void flipRows();
};

// Writes a PNG; false (and one log line) on failure.
bool savePng(const Image& image, const std::string& path);

class Texture {
public:
    enum class Filter { Nearest, Linear, Mipmapped };
    enum class Wrap { Clamp, Repeat };

    Texture() = default;
    explicit Texture(Image image, Filter filter = Filter::Linear, Wrap wrap = Wrap::Clamp);
    Texture(const Texture& o) : name(o.name), image_(o.image_), filter_(o.filter_), wrap_(o.wrap_) {}
    Texture& operator=(const Texture& o);
    Texture(Texture&&) noexcept = default;
    Texture& operator=(Texture&&) noexcept = default;
    ~Texture() = default;

    std::string name;
    const Image& image() const { return image_; }
    Filter filter() const { return filter_; }
    Wrap wrap() const { return wrap_; }

    std::uint64_t version() const { return version_; }
    detail::GpuData* gpuData() const { return gpu_.get(); }
    void setGpuData(std::unique_ptr<detail::GpuData> d) const { gpu_ = std::move(d); }

private:
    Image image_;
    Filter filter_ = Filter::Linear;
    Wrap wrap_ = Wrap::Clamp;
    std::uint64_t version_ = 1;
    mutable std::unique_ptr<detail::GpuData> gpu_;
};

using TexturePtr = std::shared_ptr<Texture>;

// Procedural images (colours 0..1, alpha included).
Image solidImage(int width, int height, const glm::vec4& colour);
// Filled disc with a soft edge of `softness` pixels, transparent outside.
Image circleImage(int size, const glm::vec4& colour, float softness = 1.5f);
// Ring between innerRadius and outerRadius, both as fractions of half the size (0..1).
Image ringImage(int size, float innerRadius, float outerRadius, const glm::vec4& colour,
                float softness = 1.5f);
// Vertical gradient, bottom colour to top colour.
Image gradientImage(int width, int height, const glm::vec4& bottom, const glm::vec4& top);

} // namespace engine::render
