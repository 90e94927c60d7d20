// Fuzz target for the font check (trueTypeProblem) and the font parser behind it: whatever the check lets
// through, the parser must read without a fault, for every glyph the game bakes. The input's whole-file
// checksum is put right first (a damaged checksum alone is refused at once), so mutations reach the
// structure checks and the parser.
#include "engine/render/FontFile.h"

// The parser's own code compiled in, so the sanitizers see every byte it reads.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
}

void fixChecksum(std::vector<unsigned char>& b) {
    if (b.size() < 12) return;
    const std::size_t tables = (std::size_t{b[4]} << 8) | b[5];
    for (std::size_t i = 0; i < tables && 12 + 16 * (i + 1) <= b.size(); ++i) {
        const std::size_t at = 12 + 16 * i;
        if (b[at] != 'h' || b[at + 1] != 'e' || b[at + 2] != 'a' || b[at + 3] != 'd') continue;
        const std::size_t head = be32(b, at + 8);
        if (head > b.size() || b.size() - head < 12) return;
        for (int k = 0; k < 4; ++k)
            b[head + 8 + static_cast<std::size_t>(k)] = 0;
        std::uint32_t sum = 0;
        for (std::size_t j = 0; j < b.size(); j += 4) {
            std::uint32_t word = 0;
            for (std::size_t k = 0; k < 4; ++k)
                word = (word << 8) | (j + k < b.size() ? b[j + k] : 0u);
            sum += word;
        }
        const std::uint32_t adjust = 0xB1B0AFBAu - sum;
        for (int k = 0; k < 4; ++k)
            b[head + 8 + static_cast<std::size_t>(k)] = static_cast<unsigned char>(adjust >> (24 - 8 * k));
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    fixChecksum(bytes);
    if (!engine::render::trueTypeProblem(bytes).empty()) return 0;
    stbtt_fontinfo info{};
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    if (offset < 0 || stbtt_InitFont(&info, bytes.data(), offset) == 0) return 0;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const float scale = stbtt_ScaleForPixelHeight(&info, 32.f);
    // The characters the game bakes (Basic Latin and Latin-1).
    for (int cp = 32; cp < 256; ++cp) {
        if (cp > 126 && cp < 160) continue;
        const int glyph = stbtt_FindGlyphIndex(&info, cp);
        if (glyph < 0 || glyph >= info.numGlyphs) continue; // as the game does
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
        int w = 0, h = 0, x = 0, y = 0;
        if (unsigned char* sdf = stbtt_GetGlyphSDF(&info, scale, glyph, 4, 128, 32.f, &w, &h, &x, &y))
            stbtt_FreeSDF(sdf, nullptr);
    }
    return 0;
}
