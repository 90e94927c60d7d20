#pragma once
// Text: fonts read with stb_truetype, their glyphs baked as signed distance fields into one RGBA atlas
// (white RGB, distance in alpha) that also holds a white block and a soft dot, so solid rectangles, text,
// trails and plain particles share one texture and batch together. Basic Latin and Latin-1 only; other
// characters show as '?'. Text is UTF-8.
#include "engine/render/FontFile.h"
#include "engine/render/Texture.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::render {

enum class FontStyle { Regular, Bold };
enum class HAlign { Left, Center, Right };
// Which part of the text block sits on the anchor's y: the first line's baseline, the bottom of the last
// line, the middle of the block or the top of the first line.
enum class VAlign { Baseline, Bottom, Middle, Top };
struct TextAlign {
    HAlign h = HAlign::Left;
    VAlign v = VAlign::Baseline;
};
inline constexpr TextAlign kAlignCentre{HAlign::Center, VAlign::Middle};

// One glyph's quad, y up, in the units of the requested size, relative to the anchor.
struct GlyphQuad {
    glm::vec2 min, max;
    glm::vec2 uvMin, uvMax;
};

struct FontConfig {
    std::string regularPath; // empty or missing: no text (one log line)
    std::string boldPath;    // empty or missing: bold falls back to regular
    bool bakeAtlas = true;   // false: metrics only (headless layout)
};

class FontAtlas {
public:
    explicit FontAtlas(const FontConfig& config);
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    bool hasFont(FontStyle style = FontStyle::Regular) const;
    // The atlas: white RGB, SDF or coverage in alpha. Empty when not baked.
    const Texture& texture() const { return texture_; }
    // A uv inside the fully white block, and the soft dot's uv box.
    glm::vec2 whiteUv() const { return whiteUv_; }
    glm::vec4 dotUv() const { return dotUv_; } // (min u, min v, max u, max v)

    // Size of the text block (width of the widest line, lines × line height); zero without a font.
    glm::vec2 measure(std::string_view text, float size, FontStyle style = FontStyle::Regular) const;
    // Appends the glyph quads of the text placed at anchor (0, 0). Keeps out's capacity: no allocation once
    // warm.
    void layout(std::string_view text, float size, TextAlign align, FontStyle style,
                std::vector<GlyphQuad>& out) const;
    // Line height for the given size.
    float lineHeight(float size, FontStyle style = FontStyle::Regular) const;

    // The SDF was baked at this size; its alpha ramps 0.5 per kSdfSpread pixels at that size.
    static constexpr float kBakeSize = 40.f;
    static constexpr int kSdfPadding = 5;

    struct Face; // one loaded font (defined in Font.cpp)

private:
    const Face* face(FontStyle style) const;
    std::unique_ptr<Face> faces_[2];
    Texture texture_;
    glm::vec2 whiteUv_{0.f};
    glm::vec4 dotUv_{0.f};
};

// Decodes one UTF-8 character from text at i (advancing i); malformed bytes give U+FFFD.
char32_t decodeUtf8(std::string_view text, std::size_t& i);

} // namespace engine::render

namespace engine::render {
// The shipped fonts in a folder (assets/fonts): DejaVuSans.ttf and DejaVuSans-Bold.ttf.
FontConfig shippedFonts(const std::string& fontFolder);
} // namespace engine::render
