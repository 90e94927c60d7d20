/*
 * Loads a regular and a bold TrueType face, bakes their glyphs as distance fields into one
 * texture, and measures and lays out text with them. The constructor does all the loading: metrics
 * first, then the bitmaps on several threads, then packing, which gives each glyph its quad and
 * uv. After that measure and layout only read the faces. Metrics are kept for size 1 and
 * multiplied by the requested size at the end, and both methods split lines and choose glyphs
 * through the same helpers, so their widths agree.
 */
#include "engine/render/Font.h"

#include "engine/core/Log.h"
#include "engine/core/WebCompat.h"
#include "engine/render/FontFile.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace engine::render {

namespace {

// An entry left at its defaults means the font lacks the character. A space has an advance but is
// not visible, and so is every glyph when no atlas is baked.
struct Glyph {
    float advance = 0.f;
    glm::vec2 min{0.f}, max{0.f}; // y up, relative to the pen on the baseline, size-1 units
    glm::vec2 uvMin{0.f}, uvMax{0.f};
    bool visible = false;
};

// The offsets run from the pen to the top left corner with y down, the opposite of Glyph. A width
// of zero means no picture.
struct Bitmap {
    int w = 0, h = 0, xoff = 0, yoff = 0;
    std::vector<std::uint8_t> data;
};

// Printable ASCII and the upper half of Latin-1; the control codes at 127 to 159 between them are
// left out.
bool wanted(int cp) {
    return (cp >= 32 && cp <= 126) || (cp >= 160 && cp <= 255);
}

} // namespace

// info points into the bytes of ttf, so ttf must not be resized or freed once the parser has been
// initialised.
struct FontAtlas::Face {
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    float ascent = 0.f, descent = 0.f, lineGap = 0.f; // size-1 units
    std::array<Glyph, 256> glyphs{};
    std::array<Bitmap, 256> bitmaps{}; // only while baking
};

namespace {

std::unique_ptr<FontAtlas::Face> loadFace(const std::string& path, const char* what) {
    // No path means the style was not asked for, so this returns null without logging; the
    // failures below are logged.
    if (path.empty()) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log::error("font {} ({}): cannot open the file; text in this style will not be drawn", path, what);
        return nullptr;
    }
    auto face = std::make_unique<FontAtlas::Face>();
    // One read of the whole file: byte-wise stream iteration costs more than the font's parse.
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which would become an enormous size; it counts as an empty file
    // instead.
    face->ttf.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0, std::ios::beg);
    in.read(reinterpret_cast<char*>(face->ttf.data()), static_cast<std::streamsize>(face->ttf.size()));
    // A short read leaves part of the buffer unfilled, so the whole of it is dropped rather than
    // parsed.
    if (!in) face->ttf.clear();
    // The parser trusts every offset in the file: nothing reaches it unchecked.
    if (const std::string problem = trueTypeProblem(face->ttf); !problem.empty()) {
        log::error("font {} ({}): {}; text in this style will not be drawn", path, what, problem);
        return nullptr;
    }
    const int offset = face->ttf.empty() ? -1 : stbtt_GetFontOffsetForIndex(face->ttf.data(), 0);
    if (offset < 0 || stbtt_InitFont(&face->info, face->ttf.data(), offset) == 0) {
        log::error("font {} ({}): not a TrueType font; text in this style will not be drawn", path, what);
        return nullptr;
    }
    return face;
}

} // namespace

// Needs i < s.size() and moves i by at least one byte, so callers' loops end. C3 A9 gives (3 << 6)
// | 0x29 = 0xE9.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int extra = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks the sequence is not consumed: C3 41 gives U+FFFD, then 'A' on the
        // next call.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

FontAtlas::FontAtlas(const FontConfig& config) {
    faces_[0] = loadFace(config.regularPath, "regular");
    if (config.regularPath.empty()) log::warn("no font given: text will not be drawn");
    faces_[1] = loadFace(config.boldPath, "bold");

    const float bakeScaleFactor = kBakeSize;
    struct Job {
        Face* face;
        int cp;
        int glyph;
        float scale;
    };
    std::vector<Job> jobs;
    for (auto& f : faces_) {
        if (!f) continue;
        // This scale makes ascent minus descent equal 1. With 1900 and -500 font units it is
        // 1/2400, so ascent is about 0.79 and descent, which is negative, about -0.21.
        const float scale1 = stbtt_ScaleForPixelHeight(&f->info, 1.f);
        int asc = 0, desc = 0, gap = 0;
        stbtt_GetFontVMetrics(&f->info, &asc, &desc, &gap);
        f->ascent = static_cast<float>(asc) * scale1;
        f->descent = static_cast<float>(desc) * scale1;
        f->lineGap = static_cast<float>(gap) * scale1;
        for (int cp = 0; cp < 256; ++cp) {
            if (!wanted(cp)) continue;
            const int g = stbtt_FindGlyphIndex(&f->info, cp);
            // Glyph 0 is the font's missing-glyph box. Such characters keep an empty entry and are
            // shown as '?', which is therefore kept even when it is glyph 0 itself.
            if (g == 0 && cp != '?') continue;
            // A character map may name a glyph the font does not have; the parser would read past its tables.
            if (g < 0 || g >= f->info.numGlyphs) continue;
            int adv = 0, lsb = 0;
            stbtt_GetGlyphHMetrics(&f->info, g, &adv, &lsb);
            Glyph& gl = f->glyphs[static_cast<std::size_t>(cp)];
            gl.advance = static_cast<float>(adv) * scale1;
            // Spaces need only their advance, recorded above.
            if (config.bakeAtlas && cp != ' ' && cp != 0xA0)
                jobs.push_back({f.get(), cp, g, scale1 * bakeScaleFactor});
        }
    }
    // Distance fields are slow to make (about 0.5 ms a glyph): spread them over the cores.
    std::atomic<std::size_t> next{0};
    // Each thread claims the next job from the counter. A job writes only the bitmap of its own
    // face and character and the font data is only read, so no lock is needed.
    auto work = [&] {
        for (std::size_t j = next++; j < jobs.size(); j = next++) {
            const Job& job = jobs[j];
            Bitmap& bm = job.face->bitmaps[static_cast<std::size_t>(job.cp)];
            // The outline has the value 128, falling to 0 at kSdfPadding pixels outside and rising
            // towards 255 inside.
            unsigned char* sdf =
                stbtt_GetGlyphSDF(&job.face->info, job.scale, job.glyph, kSdfPadding, 128,
                                  128.f / static_cast<float>(kSdfPadding), &bm.w, &bm.h, &bm.xoff, &bm.yoff);
            if (!sdf) {
                bm.w = bm.h = 0;
                continue;
            }
            bm.data.assign(sdf, sdf + static_cast<std::size_t>(bm.w) * static_cast<std::size_t>(bm.h));
            stbtt_FreeSDF(sdf, nullptr);
        }
    };
    if (!jobs.empty()) {
        // The calling thread works too, hence one fewer: 4 cores ask for 3 helpers, 16 for the cap
        // of 7. An unknown core count reads as 0 and asks for none.
        const unsigned helpers =
            compat::helperThreads(std::min(std::max(std::thread::hardware_concurrency(), 1u) - 1u, 7u));
        std::vector<std::thread> threads;
        threads.reserve(helpers);
        for (unsigned t = 0; t < helpers; ++t)
            threads.emplace_back(work);
        work();
        // The packing below reads the bitmaps, so every helper must have finished.
        for (std::thread& t : threads)
            t.join();
    }
    // Advances and line metrics are already filled in, so measuring works without an atlas; layout
    // then yields no quads.
    if (!config.bakeAtlas) return;

    // Shelf packing: a white block and a soft dot first, then every glyph bitmap.
    constexpr int W = 1024;
    constexpr int kWhite = 8, kDot = 32;
    struct Placed {
        int face, cp, x, y;
    };
    std::vector<Placed> placed;
    // The white block covers columns 0 to 7 and the dot 9 to 40, so glyphs start at 42. The empty
    // pixel between neighbours keeps linear filtering from mixing them.
    int x = kWhite + kDot + 2, y = 0, rowH = kDot + 1;
    for (int fi = 0; fi < 2; ++fi) {
        if (!faces_[fi]) continue;
        for (int cp = 0; cp < 256; ++cp) {
            const Bitmap& bm = faces_[fi]->bitmaps[static_cast<std::size_t>(cp)];
            if (bm.w <= 0 || bm.h <= 0) continue;
            // At x = 1000 a bitmap 30 wide would end at 1030, so it opens a new row below the
            // tallest one so far.
            if (x + bm.w > W) {
                x = 0;
                y += rowH;
                rowH = 0;
            }
            placed.push_back({fi, cp, x, y});
            x += bm.w + 1;
            rowH = std::max(rowH, bm.h + 1);
        }
    }
    const int H = std::max(((y + rowH) + 3) / 4 * 4, kDot + 4);
    // The picture is white all over and starts transparent; only alpha carries the shapes.
    Image img(W, H, glm::vec4(1.f, 1.f, 1.f, 0.f));
    auto setAlpha = [&](int px, int py, std::uint8_t a) {
        img.rgba[(static_cast<std::size_t>(py) * W + static_cast<std::size_t>(px)) * 4 + 3] = a;
    };
    for (int py = 0; py < kWhite; ++py)
        for (int px = 0; px < kWhite; ++px)
            setAlpha(px, py, 255);
    const Image dot = circleImage(kDot, glm::vec4(1.f), 10.f);
    for (int py = 0; py < kDot; ++py)
        for (int px = 0; px < kDot; ++px)
            setAlpha(kWhite + 1 + px, py,
                     dot.rgba[(static_cast<std::size_t>(py) * kDot + static_cast<std::size_t>(px)) * 4 + 3]);
    // uv v = 0 is the bottom row of the picture (images are uploaded bottom row first).
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    // The middle of the block, where filtering meets nothing but white.
    whiteUv_ = {kWhite * 0.5f / fw, 1.f - kWhite * 0.5f / fh};
    dotUv_ = {(kWhite + 1) / fw, 1.f - kDot / fh, (kWhite + 1 + kDot) / fw, 1.f};
    for (const Placed& p : placed) {
        Face& f = *faces_[p.face];
        Bitmap& bm = f.bitmaps[static_cast<std::size_t>(p.cp)];
        for (int row = 0; row < bm.h; ++row)
            for (int col = 0; col < bm.w; ++col)
                setAlpha(p.x + col, p.y + row,
                         bm.data[static_cast<std::size_t>(row) * bm.w + static_cast<std::size_t>(col)]);
        Glyph& g = f.glyphs[static_cast<std::size_t>(p.cp)];
        g.visible = true;
        // Flips y from down to up: with yoff = -40 and height 50 the quad runs from 10 below the
        // baseline to 40 above it, in baked pixels, before the division to size 1.
        g.min = glm::vec2(static_cast<float>(bm.xoff), -static_cast<float>(bm.yoff + bm.h)) / kBakeSize;
        g.max = glm::vec2(static_cast<float>(bm.xoff + bm.w), -static_cast<float>(bm.yoff)) / kBakeSize;
        g.uvMin = {static_cast<float>(p.x) / fw, 1.f - static_cast<float>(p.y + bm.h) / fh};
        g.uvMax = {static_cast<float>(p.x + bm.w) / fw, 1.f - static_cast<float>(p.y) / fh};
        bm.data.clear();
        bm.data.shrink_to_fit();
    }
    texture_ = Texture(std::move(img), Texture::Filter::Linear, Texture::Wrap::Clamp);
    texture_.name = "font atlas";
}

// Defined here because Face is complete only in this file, and destroying the owned faces needs
// its full type.
FontAtlas::~FontAtlas() = default;

// Either style falls back to the other, so the result is null only when neither face loaded.
const FontAtlas::Face* FontAtlas::face(FontStyle style) const {
    if (style == FontStyle::Bold && faces_[1]) return faces_[1].get();
    return faces_[0] ? faces_[0].get() : faces_[1].get();
}

bool FontAtlas::hasFont(FontStyle style) const {
    return style == FontStyle::Bold ? (faces_[1] || faces_[0]) : faces_[0] != nullptr;
}

float FontAtlas::lineHeight(float size, FontStyle style) const {
    const Face* f = face(style);
    return f ? (f->ascent - f->descent + f->lineGap) * size : 0.f;
}

namespace {
// A tab is as wide as one space. Characters from 256 up, including the decoder's U+FFFD, and those
// the font lacks become '?'.
const Glyph& glyphFor(const FontAtlas::Face& f, char32_t cp) {
    if (cp == '\t') cp = ' ';
    if (cp < 256 && (f.glyphs[cp].advance > 0.f || f.glyphs[cp].visible)) return f.glyphs[cp];
    return f.glyphs['?'];
}

// Walks the lines of text: fn(lineStart, lineEnd) for each.
template <class Fn> void forEachLine(std::string_view text, Fn&& fn) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        fn(text.substr(start, end - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
}

float lineWidth(const FontAtlas::Face& f, std::string_view line) {
    float w = 0.f;
    for (std::size_t i = 0; i < line.size();) {
        const char32_t cp = decodeUtf8(line, i);
        // Skipped so that text with CRLF line ends shows no '?' there.
        if (cp == '\r') continue;
        w += glyphFor(f, cp).advance;
    }
    return w;
}
} // namespace

glm::vec2 FontAtlas::measure(std::string_view text, float size, FontStyle style) const {
    const Face* f = face(style);
    // Written as a negation so that a NaN size is refused as well.
    if (!f || !(size > 0.f)) return glm::vec2(0.f);
    float width = 0.f;
    int lines = 0;
    forEachLine(text, [&](std::string_view line) {
        width = std::max(width, lineWidth(*f, line));
        ++lines;
    });
    const float lh = f->ascent - f->descent + f->lineGap;
    // The line gap counts only between lines: two lines at size 20 in a font without a gap are (1
    // + 1) * 20 = 40 high.
    return glm::vec2(width, static_cast<float>(lines - 1) * lh + f->ascent - f->descent) * size;
}

// Appends to out without clearing it, so several texts can share one list. y is up, and the
// alignment point is the origin.
void FontAtlas::layout(std::string_view text, float size, TextAlign align, FontStyle style,
                       std::vector<GlyphQuad>& out) const {
    const Face* f = face(style);
    if (!f || !(size > 0.f) || !std::isfinite(size)) return;
    int lines = 0;
    forEachLine(text, [&](std::string_view) { ++lines; });
    const float lh = f->ascent - f->descent + f->lineGap;
    const float n1 = static_cast<float>(lines - 1);
    float baseline = 0.f;
    switch (align.v) {
    case VAlign::Baseline:
        baseline = 0.f;
        break;
    case VAlign::Top:
        baseline = -f->ascent;
        break;
    case VAlign::Bottom:
        baseline = n1 * lh - f->descent;
        break;
    case VAlign::Middle:
        // Centres the whole block: two lines with ascent 0.8, descent -0.2 and no gap start at
        // baseline 0.2, so the text spans from 1 down to -1.
        baseline = (n1 * lh - f->descent - f->ascent) * 0.5f;
        break;
    }
    forEachLine(text, [&](std::string_view line) {
        float pen = 0.f;
        if (align.h != HAlign::Left) {
            // Each line is aligned by its own width, not by that of the widest.
            const float w = lineWidth(*f, line);
            pen = align.h == HAlign::Center ? -w * 0.5f : -w;
        }
        for (std::size_t i = 0; i < line.size();) {
            const char32_t cp = decodeUtf8(line, i);
            if (cp == '\r') continue;
            const Glyph& g = glyphFor(*f, cp);
            if (g.visible) {
                const glm::vec2 origin(pen, baseline);
                out.push_back({(origin + g.min) * size, (origin + g.max) * size, g.uvMin, g.uvMax});
            }
            pen += g.advance;
        }
        baseline -= lh;
    });
}

} // namespace engine::render

namespace engine::render {
FontConfig shippedFonts(const std::string& fontFolder) {
    std::string dir = fontFolder;
    // An empty folder gets no slash, so the names stay relative to the working directory instead
    // of pointing at the root.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return {dir + "DejaVuSans.ttf", dir + "DejaVuSans-Bold.ttf", true};
}
} // namespace engine::render
