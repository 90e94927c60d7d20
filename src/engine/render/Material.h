#pragma once
// What a mesh looks like: a colour, an optional texture, a shading kind and named float properties.
#include "engine/render/Texture.h"

#include <glm/vec4.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine::render {

enum class Shading {
    Lit,              // directional light, ambient, shadows, fog
    Unlit,            // colour as is, fog
    TransparentUnlit, // alpha blended, drawn after opaque things, back to front
    AdditiveGlow,     // added to the picture (light-like), and feeds the camera glow
};

class Material {
public:
    // The property the renderer reads as glow strength; other names are kept for game code.
    static constexpr std::string_view kGlowPower = "_GlowPower";

    std::string name;
    glm::vec4 colour{1.f};
    std::shared_ptr<Texture> mainTexture;
    Shading shading = Shading::Lit;
    bool cull = true; // false draws both sides
    // Strength with which this material feeds the camera glow (0: none). Same value as kGlowPower.
    float glowPower = 0.f;

    float getFloat(std::string_view property, float fallback = 0.f) const;
    void setFloat(std::string_view property, float value);
    bool hasFloat(std::string_view property) const;

    bool transparent() const {
        return shading == Shading::TransparentUnlit || shading == Shading::AdditiveGlow;
    }

private:
    std::map<std::string, float, std::less<>> floats_;
};

using MaterialPtr = std::shared_ptr<Material>;

} // namespace engine::render
