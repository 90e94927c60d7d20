#include "engine/render/Font.h"

#include "engine/core/Log.h"
#include "engine/core/WebCompat.h"

#include <fmt/format.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

namespace engine::render {

namespace {

struct Glyph {
    float advance = 0.f;
    glm::vec2 min{0.f}, max{0.f}; // y up, relative to the pen on the baseline, size-1 units
    glm::vec2 uvMin{0.f}, uvMax{0.f};
    bool visible = false;
};

struct Bitmap {
    int w = 0, h = 0, xoff = 0, yoff = 0;
    std::vector<std::uint8_t> data;
};

bool wanted(int cp) {
    return (cp >= 32 && cp <= 126) || (cp >= 160 && cp <= 255);
}

} // namespace

struct FontAtlas::Face {
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    float ascent = 0.f, descent = 0.f, lineGap = 0.f; // size-1 units
    std::array<Glyph, 256> glyphs{};
    std::array<Bitmap, 256> bitmaps{}; // only while baking
};

namespace {

std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
}
std::uint16_t be16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

struct Table {
    std::size_t offset = 0, length = 0;
    bool present = false;
};

// One glyph's outline within [at, end): every count and offset it holds stays inside its own bytes.
// Composite glyphs name glyphs in range and make no cycle (the parser follows them recursively).
std::string glyphProblem(const std::vector<unsigned char>& b, const std::vector<std::size_t>& loca,
                         std::size_t glyf, std::size_t g, int depth) {
    const std::size_t at = glyf + loca[g], end = glyf + loca[g + 1];
    if (at == end) return {};
    if (end - at < 10) return fmt::format("glyph {} is shorter than its header", g);
    if (depth > 8) return fmt::format("glyph {} nests components too deeply", g);
    const auto contours = static_cast<std::int16_t>(be16(b, at));
    std::size_t p = at + 10;
    if (contours >= 0) {
        if (p + 2u * static_cast<std::size_t>(contours) + 2 > end) return fmt::format("glyph {} is cut", g);
        std::size_t points = 0, last = 0;
        for (int c = 0; c < contours; ++c) {
            const std::size_t e = be16(b, p + 2u * static_cast<std::size_t>(c));
            if (c > 0 && e < last) return fmt::format("glyph {}: contours out of order", g);
            last = e;
            points = e + 1;
        }
        p += 2u * static_cast<std::size_t>(contours);
        p += 2u + be16(b, p);
        std::size_t xBytes = 0, yBytes = 0;
        for (std::size_t n = 0; n < points;) {
            if (p >= end) return fmt::format("glyph {}: flags are cut", g);
            const unsigned flag = b[p++];
            std::size_t repeat = 1;
            if (flag & 8) {
                if (p >= end) return fmt::format("glyph {}: flags are cut", g);
                repeat += b[p++];
            }
            const std::size_t xs = (flag & 2) ? 1 : ((flag & 16) ? 0 : 2);
            const std::size_t ys = (flag & 4) ? 1 : ((flag & 32) ? 0 : 2);
            xBytes += xs * repeat;
            yBytes += ys * repeat;
            n += repeat;
        }
        if (p + xBytes + yBytes > end) return fmt::format("glyph {}: coordinates are cut", g);
        return {};
    }
    for (;;) {
        if (p + 4 > end) return fmt::format("glyph {}: component is cut", g);
        const unsigned flags = be16(b, p);
        const std::size_t child = be16(b, p + 2);
        p += 4 + ((flags & 1) ? 4 : 2);
        p += (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
        if (p > end) return fmt::format("glyph {}: component is cut", g);
        if (child + 1 >= loca.size() || child == g) return fmt::format("glyph {}: component out of range", g);
        if (std::string inner = glyphProblem(b, loca, glyf, child, depth + 1); !inner.empty()) return inner;
        if (!(flags & 0x20)) return {};
    }
}

} // namespace

std::string trueTypeProblem(const std::vector<unsigned char>& b) {
    const std::size_t size = b.size();
    if (size < 12) return "the file is too short to be a font";
    const std::uint32_t version = be32(b, 0);
    if (version != 0x00010000u && version != 0x74727565u) return "not a TrueType font";
    const std::size_t tables = be16(b, 4);
    if (tables == 0 || 12 + 16 * tables > size) return "the table directory is cut";
    std::map<std::string, Table> found;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t at = 12 + 16 * i;
        const std::string tag(reinterpret_cast<const char*>(&b[at]), 4);
        const std::size_t offset = be32(b, at + 8), length = be32(b, at + 12);
        if (offset > size || length > size - offset)
            return fmt::format("table '{}' ends past the end of the file (the file is cut)", tag);
        found[tag] = {offset, length, true};
    }
    const std::pair<const char*, std::size_t> required[] = {
        {"cmap", 4}, {"head", 54}, {"hhea", 36}, {"hmtx", 0}, {"loca", 0}, {"glyf", 0}, {"maxp", 6}};
    for (const auto& [tag, least] : required) {
        const Table& t = found[tag];
        if (!t.present) return fmt::format("table '{}' is missing", tag);
        if (t.length < least) return fmt::format("table '{}' is too short", tag);
    }
    // The whole file sums to this fixed value: any damaged byte shows.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < size ? b[i + k] : 0u);
        sum += word;
    }
    if (sum != 0xB1B0AFBAu) return "the file's checksum does not match (the file is damaged)";

    const std::size_t glyphs = be16(b, found["maxp"].offset + 4);
    const std::size_t metrics = be16(b, found["hhea"].offset + 34);
    if (metrics == 0 || metrics > glyphs || found["hmtx"].length < 4 * metrics)
        return "the horizontal metrics do not fit the glyph count";
    const bool longOffsets = be16(b, found["head"].offset + 50) != 0;
    const Table& loca = found["loca"];
    if (loca.length < (glyphs + 1) * (longOffsets ? 4u : 2u)) return "the glyph index is cut";
    std::vector<std::size_t> offsets(glyphs + 1);
    for (std::size_t g = 0; g <= glyphs; ++g) {
        offsets[g] = longOffsets ? be32(b, loca.offset + 4 * g) : 2u * be16(b, loca.offset + 2 * g);
        if (offsets[g] > found["glyf"].length || (g > 0 && offsets[g] < offsets[g - 1]))
            return fmt::format("glyph {} lies outside the glyph table", g);
    }
    for (std::size_t g = 0; g < glyphs; ++g)
        if (std::string problem = glyphProblem(b, offsets, found["glyf"].offset, g, 0); !problem.empty())
            return problem;

    const Table& cmap = found["cmap"];
    const std::size_t subtables = be16(b, cmap.offset + 2);
    if (4 + 8 * subtables > cmap.length) return "the character map is cut";
    for (std::size_t i = 0; i < subtables; ++i) {
        const std::size_t rel = be32(b, cmap.offset + 4 + 8 * i + 4);
        if (rel + 4 > cmap.length) return "a character map lies outside its table";
        const std::size_t at = cmap.offset + rel, room = cmap.length - rel;
        const unsigned format = be16(b, at);
        std::size_t length = be16(b, at + 2);
        if (format >= 8) {
            if (room < 16) return "a character map is cut";
            length = be32(b, at + 4);
            if (format == 12 || format == 13)
                if (16 + 12 * std::size_t{be32(b, at + 12)} > length) return "a character map is cut";
        } else if (format == 4) {
            if (length < 16 || 16 + 4 * std::size_t{be16(b, at + 6)} > length)
                return "a character map is cut";
        } else if (format == 6) {
            if (length < 10 || 10 + 2 * std::size_t{be16(b, at + 8)} > length)
                return "a character map is cut";
        }
        if (length > room) return "a character map ends past its table";
    }
    return {};
}

namespace {

std::unique_ptr<FontAtlas::Face> loadFace(const std::string& path, const char* what) {
    if (path.empty()) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log::error("font {} ({}): cannot open the file; text in this style will not be drawn", path, what);
        return nullptr;
    }
    auto face = std::make_unique<FontAtlas::Face>();
    // One read of the whole file: byte-wise stream iteration costs more than the font's parse.
    in.seekg(0, std::ios::end);
    face->ttf.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0, std::ios::beg);
    in.read(reinterpret_cast<char*>(face->ttf.data()), static_cast<std::streamsize>(face->ttf.size()));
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
        const float scale1 = stbtt_ScaleForPixelHeight(&f->info, 1.f);
        int asc = 0, desc = 0, gap = 0;
        stbtt_GetFontVMetrics(&f->info, &asc, &desc, &gap);
        f->ascent = static_cast<float>(asc) * scale1;
        f->descent = static_cast<float>(desc) * scale1;
        f->lineGap = static_cast<float>(gap) * scale1;
        for (int cp = 0; cp < 256; ++cp) {
            if (!wanted(cp)) continue;
            const int g = stbtt_FindGlyphIndex(&f->info, cp);
            if (g == 0 && cp != '?') continue;
            int adv = 0, lsb = 0;
            stbtt_GetGlyphHMetrics(&f->info, g, &adv, &lsb);
            Glyph& gl = f->glyphs[static_cast<std::size_t>(cp)];
            gl.advance = static_cast<float>(adv) * scale1;
            if (config.bakeAtlas && cp != ' ' && cp != 0xA0)
                jobs.push_back({f.get(), cp, g, scale1 * bakeScaleFactor});
        }
    }
    // Distance fields are slow to make (about 0.5 ms a glyph): spread them over the cores.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t j = next++; j < jobs.size(); j = next++) {
            const Job& job = jobs[j];
            Bitmap& bm = job.face->bitmaps[static_cast<std::size_t>(job.cp)];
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
        const unsigned helpers =
            compat::helperThreads(std::min(std::max(std::thread::hardware_concurrency(), 1u) - 1u, 7u));
        std::vector<std::thread> threads;
        threads.reserve(helpers);
        for (unsigned t = 0; t < helpers; ++t)
            threads.emplace_back(work);
        work();
        for (std::thread& t : threads)
            t.join();
    }
    if (!config.bakeAtlas) return;

    // Shelf packing: a white block and a soft dot first, then every glyph bitmap.
    constexpr int W = 1024;
    constexpr int kWhite = 8, kDot = 32;
    struct Placed {
        int face, cp, x, y;
    };
    std::vector<Placed> placed;
    int x = kWhite + kDot + 2, y = 0, rowH = kDot + 1;
    for (int fi = 0; fi < 2; ++fi) {
        if (!faces_[fi]) continue;
        for (int cp = 0; cp < 256; ++cp) {
            const Bitmap& bm = faces_[fi]->bitmaps[static_cast<std::size_t>(cp)];
            if (bm.w <= 0 || bm.h <= 0) continue;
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

FontAtlas::~FontAtlas() = default;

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
        if (cp == '\r') continue;
        w += glyphFor(f, cp).advance;
    }
    return w;
}
} // namespace

glm::vec2 FontAtlas::measure(std::string_view text, float size, FontStyle style) const {
    const Face* f = face(style);
    if (!f || !(size > 0.f)) return glm::vec2(0.f);
    float width = 0.f;
    int lines = 0;
    forEachLine(text, [&](std::string_view line) {
        width = std::max(width, lineWidth(*f, line));
        ++lines;
    });
    const float lh = f->ascent - f->descent + f->lineGap;
    return glm::vec2(width, static_cast<float>(lines - 1) * lh + f->ascent - f->descent) * size;
}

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
        baseline = (n1 * lh - f->descent - f->ascent) * 0.5f;
        break;
    }
    forEachLine(text, [&](std::string_view line) {
        float pen = 0.f;
        if (align.h != HAlign::Left) {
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
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return {dir + "DejaVuSans.ttf", dir + "DejaVuSans-Bold.ttf", true};
}
} // namespace engine::render
