/*
 * Walks a TrueType file in memory from the outside in: header, table directory, checksum, metrics,
 * glyph index, outlines, character maps. Each stage takes its counts and offsets from tables that
 * earlier stages have found and measured, so the order of the stages matters. The helpers answer
 * as the public function does, with a sentence naming the first problem or an empty string, and
 * that first problem ends the whole check. Nothing is kept between calls; the glyph checks of one
 * call share a single table of nesting depths.
 */
#include "engine/render/FontFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace engine::render {

namespace {

// TrueType stores numbers high byte first. There is no bounds check here: the caller must know
// that at + 4 bytes exist. Each byte is widened before its shift, so a high byte of 0x80 or more
// does not land in an int's sign bit.
std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
}
// The result is unsigned, so signed fields need a cast to int16_t at the call: bytes FF FE read as
// 65534 here and become -2 after it.
std::uint16_t be16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

struct Table {
    std::size_t offset = 0, length = 0;
    // Looking up a tag the directory lacks creates an empty entry in the map; this flag tells that
    // apart from a table that is there with zero length.
    bool present = false;
};

// One glyph's outline within [at, end): every count and offset it holds stays inside its own bytes.
// Composite glyphs name glyphs in range, make no cycle and nest at most kMaxNesting deep (the parser follows
// them recursively). `depth` memoises each glyph's nesting: -1 not yet seen, -2 being checked.
constexpr int kMaxNesting = 8;

// Needs g + 1 < loca.size() and offsets that never decrease, or end - at would wrap. An empty
// result leaves the glyph's nesting in depth[g]: 0 for a simple or empty glyph, one more than its
// deepest component for a composite.
std::string glyphProblem(const std::vector<unsigned char>& b, const std::vector<std::size_t>& loca,
                         std::size_t glyf, std::size_t g, std::vector<int>& depth, int maxExtent) {
    // Meeting a glyph still marked -2 means the recursion came back to one it has not finished. A
    // glyph already finished is not walked again, however many composites use it.
    if (depth[g] == -2) return fmt::format("glyph {}: its components loop", g);
    if (depth[g] >= 0) return {};
    depth[g] = 0;
    const std::size_t at = glyf + loca[g], end = glyf + loca[g + 1];
    // Two equal offsets are how the index stores a glyph without an outline, such as a space.
    if (at == end) return {};
    if (end - at < 10) return fmt::format("glyph {} is shorter than its header", g);
    const auto contours = static_cast<std::int16_t>(be16(b, at));
    // The box sizes the glyph's bitmap: the right way round, and within a few lines of text.
    const int xMin = static_cast<std::int16_t>(be16(b, at + 2)),
              yMin = static_cast<std::int16_t>(be16(b, at + 4));
    const int xMax = static_cast<std::int16_t>(be16(b, at + 6)),
              yMax = static_cast<std::int16_t>(be16(b, at + 8));
    if (xMin > xMax || yMin > yMax) return fmt::format("glyph {}: its box is inverted", g);
    if (xMax - xMin > maxExtent || yMax - yMin > maxExtent)
        return fmt::format("glyph {}: its box is too large", g);
    std::size_t p = at + 10;
    // A negative contour count marks a composite glyph, handled after this block.
    if (contours >= 0) {
        // Room for one end point per contour plus the two-byte instruction length read further
        // down.
        if (p + 2u * static_cast<std::size_t>(contours) + 2 > end) return fmt::format("glyph {} is cut", g);
        const std::size_t endPoints = p;
        std::size_t points = 0, last = 0;
        for (int c = 0; c < contours; ++c) {
            const std::size_t e = be16(b, p + 2u * static_cast<std::size_t>(c));
            // Equal end points pass, falling ones do not. The last end point is therefore the
            // highest, and the point count is that plus one: ends 3 and 7 give 8 points.
            if (c > 0 && e < last) return fmt::format("glyph {}: contours out of order", g);
            last = e;
            points = e + 1;
        }
        p += 2u * static_cast<std::size_t>(contours);
        // Skips the instruction length and the instructions. This may carry p past the end; the
        // flag loop or the coordinate check then reports it.
        p += 2u + be16(b, p);
        std::size_t xBytes = 0, yBytes = 0;
        std::vector<unsigned char> onCurve; // each point's on-curve bit, as the parser will read it
        onCurve.reserve(points);
        for (std::size_t n = 0; n < points;) {
            if (p >= end) return fmt::format("glyph {}: flags are cut", g);
            const unsigned flag = b[p++];
            std::size_t repeat = 1;
            if (flag & 8) {
                if (p >= end) return fmt::format("glyph {}: flags are cut", g);
                repeat += b[p++];
            }
            // A coordinate takes one byte if its short bit is set, none if it repeats the previous
            // value, otherwise two. With flag 0x12, x takes one byte and y two.
            const std::size_t xs = (flag & 2) ? 1 : ((flag & 16) ? 0 : 2);
            const std::size_t ys = (flag & 4) ? 1 : ((flag & 32) ? 0 : 2);
            xBytes += xs * repeat;
            yBytes += ys * repeat;
            // A repeat count may run past the last point. The list stops at the point count, while
            // the byte totals above include the whole repeat.
            for (std::size_t k = 0; k < repeat && onCurve.size() < points; ++k)
                onCurve.push_back(static_cast<unsigned char>(flag & 1));
            n += repeat;
        }
        if (p + xBytes + yBytes > end) return fmt::format("glyph {}: coordinates are cut", g);
        // The parser looks one point past a contour that starts off the curve: that must not be past the last
        // point. Its contours start where it reads the next end point, one end point per start (a repeated
        // end point starts no contour of its own), so walk the starts as it does.
        std::size_t next = 0, j = 0;
        // With end points 3 and 7 the starts are 0 and 4: point 0 sets next to 4, point 4 sets it
        // to 8, and the loop runs out. Only a start on the very last point can fail.
        for (std::size_t i = 0; i < points; ++i) {
            if (i != next) continue;
            if (!onCurve[i] && i + 1 >= points)
                return fmt::format("glyph {}: its last contour starts with its only point, off the curve", g);
            if (j >= static_cast<std::size_t>(contours)) break;
            next = 1 + std::size_t{be16(b, endPoints + 2u * j)};
            ++j;
        }
        return {};
    }
    // Marks the glyph as in progress; the final nesting replaces the mark once its components are
    // done.
    depth[g] = -2;
    int deepest = 0;
    for (;;) {
        if (p + 4 > end) return fmt::format("glyph {}: component is cut", g);
        const unsigned flags = be16(b, p);
        const std::size_t child = be16(b, p + 2);
        // A component is its flags and glyph number, two offsets as words or bytes, then a scale
        // of 0, 2, 4 or 8 bytes. Flags 0x0009 give 4 + 4 + 2 = 10 bytes.
        p += 4 + ((flags & 1) ? 4 : 2);
        p += (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
        if (p > end) return fmt::format("glyph {}: component is cut", g);
        // The index has one entry more than there are glyphs, so the last valid child is
        // loca.size() - 2.
        if (child + 1 >= loca.size()) return fmt::format("glyph {}: component out of range", g);
        if (std::string inner = glyphProblem(b, loca, glyf, child, depth, maxExtent); !inner.empty())
            return inner;
        deepest = std::max(deepest, depth[child] + 1);
        if (deepest > kMaxNesting) return fmt::format("glyph {} nests components too deeply", g);
        // This bit says another component follows.
        if (!(flags & 0x20)) break;
    }
    depth[g] = deepest;
    return {};
}

// A segment map (character map format 4) at `at`, `length` bytes: the parser binary-searches it with the
// header's search fields and follows each segment's glyph-array offset, so those must agree with the
// segment count and stay inside the map.
std::string segmentMapProblem(const std::vector<unsigned char>& b, std::size_t at, std::size_t length) {
    // The caller has already made sure that the header and all four segment arrays fit in length,
    // so only the glyph-array offsets can still lead outside.
    const std::size_t segX2 = be16(b, at + 6), search = be16(b, at + 8), selector = be16(b, at + 10),
                      shift = be16(b, at + 12);
    if (segX2 == 0 || segX2 % 2 != 0) return "a character map has no segments";
    std::size_t power = 1, log = 0;
    // Finds the largest power of two within the segment count. For 5 segments segX2 is 10, power 4
    // and log 2, so the header must hold search 8, selector 2 and shift 2.
    while (power * 2 <= segX2 / 2) {
        power *= 2;
        ++log;
    }
    if (search != 2 * power || selector != log || shift != segX2 - search)
        return "a character map's search fields do not fit its segments";
    // Two padding bytes follow the end codes, and the array of deltas between starts and offsets
    // is stepped over.
    const std::size_t ends = at + 14, starts = ends + segX2 + 2, offsets = starts + 2 * segX2;
    for (std::size_t i = 0; i < segX2 / 2; ++i) {
        const std::size_t end = be16(b, ends + 2 * i), start = be16(b, starts + 2 * i);
        const std::size_t rangeOffset = be16(b, offsets + 2 * i);
        if (end < start) return "a character map segment runs backwards";
        // Zero means the segment maps by its delta alone and reads no glyph array.
        if (rangeOffset == 0) continue;
        // The offset counts from its own position in the file. An entry at 100 holding 6, for
        // characters 65 to 67, has its last glyph number at 100 + 6 + 4 = 110.
        const std::size_t last = offsets + 2 * i + rangeOffset + 2 * (end - start);
        if (last + 2 > at + length) return "a character map points past its end";
    }
    return {};
}

} // namespace

std::string trueTypeProblem(const std::vector<unsigned char>& b) {
    const std::size_t size = b.size();
    if (size < 12) return "the file is too short to be a font";
    const std::uint32_t version = be32(b, 0);
    if (version != 0x00010000u && version != 0x74727565u) return "not a TrueType font";
    const std::size_t tables = be16(b, 4);
    // Each directory entry takes 16 bytes after the 12-byte header: 10 tables need 172 bytes.
    if (tables == 0 || 12 + 16 * tables > size) return "the table directory is cut";
    std::map<std::string, Table> found;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t at = 12 + 16 * i;
        const std::string tag(reinterpret_cast<const char*>(&b[at]), 4);
        const std::size_t offset = be32(b, at + 8), length = be32(b, at + 12);
        // Comparing length with what is left after offset avoids a sum that could overflow; the
        // first test keeps the subtraction from wrapping.
        if (offset > size || length > size - offset)
            return fmt::format("table '{}' ends past the end of the file (the file is cut)", tag);
        found[tag] = {offset, length, true};
    }
    // The minimum lengths cover the fixed fields read below. Tables listed with 0 depend on the
    // glyph count and are measured once it is known.
    const std::pair<const char*, std::size_t> required[] = {
        {"cmap", 4}, {"head", 54}, {"hhea", 36}, {"hmtx", 0}, {"loca", 0}, {"glyf", 0}, {"maxp", 6}};
    for (const auto& [tag, least] : required) {
        const Table& t = found[tag];
        if (!t.present) return fmt::format("table '{}' is missing", tag);
        if (t.length < least) return fmt::format("table '{}' is too short", tag);
    }
    // The whole file sums to this fixed value: any damaged byte shows.
    std::uint32_t sum = 0;
    // Adds the file as big-endian words, wrapping at 32 bits, with a short last word filled up
    // with zeros. A field in 'head' is set to make the total come out, so a tool that edits a font
    // must recompute it or the font is refused here.
    for (std::size_t i = 0; i < size; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < size ? b[i + k] : 0u);
        sum += word;
    }
    if (sum != 0xB1B0AFBAu) return "the file's checksum does not match (the file is damaged)";

    // Text is scaled by the line's height: ascent above descent.
    const int ascent = static_cast<std::int16_t>(be16(b, found["hhea"].offset + 4));
    // Descent is normally negative: 800 and -200 give a line height of 1000.
    const int descent = static_cast<std::int16_t>(be16(b, found["hhea"].offset + 6));
    if (ascent - descent <= 0) return "the font's line height is not positive";
    const std::size_t glyphs = be16(b, found["maxp"].offset + 4);
    const std::size_t metrics = be16(b, found["hhea"].offset + 34);
    // The first glyphs have four bytes each, the rest two: 4 full metrics for 10 glyphs need 16 +
    // 12 = 28 bytes. A font with no glyphs fails here too.
    if (metrics == 0 || metrics > glyphs || found["hmtx"].length < 4 * metrics + 2 * (glyphs - metrics))
        return "the horizontal metrics do not fit the glyph count";
    const bool longOffsets = be16(b, found["head"].offset + 50) != 0;
    const Table& loca = found["loca"];
    if (loca.length < (glyphs + 1) * (longOffsets ? 4u : 2u)) return "the glyph index is cut";
    std::vector<std::size_t> offsets(glyphs + 1);
    for (std::size_t g = 0; g <= glyphs; ++g) {
        // Short offsets are stored halved. The extra last entry gives the end of the last glyph.
        offsets[g] = longOffsets ? be32(b, loca.offset + 4 * g) : 2u * be16(b, loca.offset + 2 * g);
        if (offsets[g] > found["glyf"].length || (g > 0 && offsets[g] < offsets[g - 1]))
            return fmt::format("glyph {} lies outside the glyph table", g);
    }
    std::vector<int> depth(glyphs, -1);
    // The box limit passed on is eight line heights.
    for (std::size_t g = 0; g < glyphs; ++g)
        if (std::string problem =
                glyphProblem(b, offsets, found["glyf"].offset, g, depth, 8 * (ascent - descent));
            !problem.empty())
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
            // A 14-byte header, 2 bytes of padding and four arrays of segX2 bytes: 5 segments need
            // 16 + 40 = 56 bytes.
            if (length < 16 || 16 + 4 * std::size_t{be16(b, at + 6)} > length || length > room)
                return "a character map is cut";
            if (std::string problem = segmentMapProblem(b, at, length); !problem.empty()) return problem;
        } else if (format == 6) {
            if (length < 10 || 10 + 2 * std::size_t{be16(b, at + 8)} > length)
                return "a character map is cut";
        }
        if (length > room) return "a character map ends past its table";
    }
    return {};
}

} // namespace engine::render
