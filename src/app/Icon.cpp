/*
 * Draws the game icon from shapes laid out in a 256-unit square with y running down. iconShapes()
 * lists them back to front, and both outputs walk that list in order: svg() writes each shape as
 * an element for a viewer to paint, while pixels() asks Shape::contains and Paint::at about sample
 * points and blends the answers itself. The two have to agree on geometry, colour and clipping, so
 * a change to how a shape or a paint behaves must be made on both sides.
 */
#include "app/Icon.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app::icon {

namespace {

constexpr float kSize = 256.f; // design units: the SVG's view box and the 256 px icon
constexpr float kPi = 3.14159265358979f;

struct Colour {
    float r, g, b, a = 1.f;
};

// Takes 0xRRGGBB: 0x3f8fd8 gives red 63/255, green 143/255 and blue 216/255.
Colour hex(std::uint32_t rgb, float a = 1.f) {
    return {((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, a};
}

// Alpha is left out, as #rrggbb has no room for it; svg() writes it separately as fill-opacity.
std::string svgColour(const Colour& c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(c.r * 255)),
                  static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)));
    return buf;
}

// A fill that runs from `top` at y0 to `bottom` at y1 (solid when both are the same).
struct Paint {
    Colour top, bottom;
    float y0 = 0.f, y1 = kSize;
    Colour at(float y) const {
        // Clamping holds the end colours beyond y0 and y1, as an SVG gradient does by default. The
        // sky runs from 8 to 170, so y = 89 gives t = 81/162 = 0.5. A gradient needs y0 and y1 to
        // differ; solid paints keep the defaults 0 and 256, so the division holds for them too.
        const float t = std::clamp((y - y0) / (y1 - y0), 0.f, 1.f);
        return {top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                top.b + (bottom.b - top.b) * t, top.a + (bottom.a - top.a) * t};
    }
    bool solid() const {
        return top.r == bottom.r && top.g == bottom.g && top.b == bottom.b && top.a == bottom.a;
    }
};

Paint solid(Colour c) {
    return {c, c};
}

enum class Kind { RoundRect, Ellipse, Polygon };

struct Shape {
    Kind kind;
    Paint paint;
    float cx = 0, cy = 0, w = 0, h = 0; // centre and size (ellipse: diameters)
    float radius = 0;                   // corner radius of a rounded rectangle
    float degrees = 0;                  // rotation about the centre, clockwise on screen
    std::vector<float> points;          // polygon: x0 y0 x1 y1 ...

    bool contains(float x, float y) const {
        if (kind == Kind::Polygon) {
            bool in = false;
            const std::size_t n = points.size() / 2;
            // Even-odd test: counts the edges crossed by a ray going right from the point. For the
            // tower at (110, 190), the left edge lies at x = 66.1 and is not counted, the right
            // edge at 153.9 is, so one crossing means inside.
            for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                const float xi = points[2 * i], yi = points[2 * i + 1], xj = points[2 * j],
                            yj = points[2 * j + 1];
                // The first half is true only when the edge's ends lie on different sides of y,
                // which skips horizontal edges and so keeps yj - yi from being zero.
                if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
            }
            return in;
        }
        // Into the shape's own frame.
        const float a = -degrees * kPi / 180.f;
        // The point is turned by the opposite angle instead of turning the shape, so the tests
        // below can treat the shape as upright and centred on the origin.
        const float dx = x - cx, dy = y - cy;
        const float lx = dx * std::cos(a) - dy * std::sin(a), ly = dx * std::sin(a) + dy * std::cos(a);
        if (kind == Kind::Ellipse) {
            const float ex = lx / (w / 2), ey = ly / (h / 2);
            return ex * ex + ey * ey <= 1.f;
        }
        const float qx = std::fabs(lx) - (w / 2 - radius), qy = std::fabs(ly) - (h / 2 - radius);
        const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) <= radius;
    }
};

Shape roundRect(Paint p, float cx, float cy, float w, float h, float r, float degrees = 0) {
    return {Kind::RoundRect, p, cx, cy, w, h, r, degrees, {}};
}
Shape ellipse(Paint p, float cx, float cy, float w, float h) {
    return {Kind::Ellipse, p, cx, cy, w, h, 0, 0, {}};
}
Shape circle(Paint p, float cx, float cy, float r) {
    return ellipse(p, cx, cy, 2 * r, 2 * r);
}
// Centre, size and rotation stay zero because neither contains() nor svg() reads them for a
// polygon; the points are already in design units.
Shape polygon(Paint p, std::vector<float> pts) {
    return {Kind::Polygon, p, 0, 0, 0, 0, 0, 0, std::move(pts)};
}

// The tile every other shape is clipped to.
const Shape kTile = roundRect(solid(hex(0x000000)), 128, 128, 240, 240, 44);

// Later shapes cover earlier ones, so the order here is part of the picture. The opaque sky comes
// first and fills the whole tile, which leaves no transparent sample inside it.
std::vector<Shape> iconShapes() {
    const Colour stone = hex(0x8c929c), stoneDark = hex(0x6b717b), iron = hex(0x2b2f36);
    std::vector<Shape> s;
    s.push_back(roundRect({hex(0x3f8fd8), hex(0xbfe3f5), 8, 170}, 128, 128, 240, 240, 44)); // sky
    // Reaches from x = -72 to 328, well past the tile, and relies on the clipping to cut it off.
    s.push_back(ellipse({hex(0x5cae45), hex(0x3b7f2d), 150, 250}, 128, 250, 400, 200));     // field
    // The flight of the shot: a dotted arc from the muzzle to the ball.
    for (int i = 0; i < 5; ++i) {
        // t runs from 0.16 to 0.72 while the radius grows from 3.5 to 5.9. The last dot lands at
        // about (200.4, 62.6), partly under the ball, which is drawn after it.
        const float t = 0.16f + 0.14f * static_cast<float>(i);
        const float x = 150 + 70 * t, y = 92 - 120 * t + 110 * t * t;
        s.push_back(circle(solid(hex(0xffffff, 0.75f)), x, y, 3.5f + 1.2f * static_cast<float>(i) / 2));
    }
    s.push_back(circle(solid(iron), 212, 58, 13));         // ball
    s.push_back(circle(solid(hex(0x5a6270)), 208, 54, 4)); // its shine
    // A monster on the field, marching on the base.
    s.push_back(ellipse(solid(hex(0xc0392b)), 212, 196, 40, 34));
    s.push_back(circle(solid(hex(0xffffff)), 204, 190, 5.5f));
    s.push_back(circle(solid(hex(0xffffff)), 219, 190, 5.5f));
    s.push_back(circle(solid(iron), 205, 191, 2.5f));
    s.push_back(circle(solid(iron), 220, 191, 2.5f));
    // The base: a round tower with battlements.
    s.push_back(polygon(solid(stone), {62, 232, 70, 150, 150, 150, 158, 232}));
    // Centres at 76, 99, 122 and 145 leave gaps of 7 units. Each block reaches down to y = 152,
    // two units into the tower, so no seam shows, and the ledge then covers that overlap.
    for (int i = 0; i < 4; ++i)
        s.push_back(roundRect(solid(stone), 76 + 23 * static_cast<float>(i), 142, 16, 20, 2));
    s.push_back(roundRect(solid(stoneDark), 110, 154, 88, 8, 2));   // ledge
    s.push_back(roundRect(solid(stoneDark), 110, 200, 22, 34, 11)); // door
    // The cannon on top, aimed up and to the right.
    s.push_back(roundRect(solid(iron), 132, 112, 104, 30, 10, -38));       // barrel
    s.push_back(roundRect(solid(hex(0x444a54)), 166, 86, 18, 38, 5, -38)); // muzzle ring
    // Drawn after the barrel so that it hides the barrel's lower end.
    s.push_back(circle(solid(hex(0x7a4f2c)), 112, 132, 20));               // wheel
    s.push_back(circle(solid(hex(0xb07a45)), 112, 132, 7));                // hub
    return s;
}

} // namespace

std::string svg() {
    const std::vector<Shape> shapes = iconShapes();
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 256 256\">\n  <defs>\n"
        "    <clipPath id=\"tile\"><rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"44\"/>"
        "</clipPath>\n";
    // Elements gather here while gradient definitions go straight to `out`, so a single pass over
    // the shapes still puts the definitions inside <defs>. The clip rectangle written above
    // repeats kTile's numbers (128 - 240 / 2 = 8) and must change with it.
    std::string body;
    int gradients = 0;
    char buf[512];
    for (const Shape& sh : shapes) {
        std::string fill;
        if (sh.paint.solid()) {
            fill = "fill=\"" + svgColour(sh.paint.top) + "\"";
            if (sh.paint.top.a < 1.f) {
                std::snprintf(buf, sizeof buf, " fill-opacity=\"%.2f\"", sh.paint.top.a);
                fill += buf;
            }
        } else {
            // userSpaceOnUse makes y1 and y2 design units, the same as Paint's y0 and y1. The
            // stops carry no opacity, and a rotated shape would turn its gradient with it, which
            // Paint::at does not do; gradients therefore belong on opaque, unrotated shapes, as
            // the sky and the field are.
            const std::string id = fmt::format("g{}", gradients++);
            std::snprintf(buf, sizeof buf,
                          "    <linearGradient id=\"%s\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"%g\" "
                          "x2=\"0\" y2=\"%g\"><stop offset=\"0\" stop-color=\"%s\"/>"
                          "<stop offset=\"1\" stop-color=\"%s\"/></linearGradient>\n",
                          id.c_str(), sh.paint.y0, sh.paint.y1, svgColour(sh.paint.top).c_str(),
                          svgColour(sh.paint.bottom).c_str());
            out += buf;
            fill = "fill=\"url(#" + id + ")\"";
        }
        switch (sh.kind) {
        case Kind::RoundRect:
            std::snprintf(buf, sizeof buf,
                          "    <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" "
                          "transform=\"rotate(%g %g %g)\" %s/>\n",
                          sh.cx - sh.w / 2, sh.cy - sh.h / 2, sh.w, sh.h, sh.radius, sh.degrees, sh.cx, sh.cy,
                          fill.c_str());
            body += buf;
            break;
        case Kind::Ellipse:
            std::snprintf(buf, sizeof buf, "    <ellipse cx=\"%g\" cy=\"%g\" rx=\"%g\" ry=\"%g\" %s/>\n",
                          sh.cx, sh.cy, sh.w / 2, sh.h / 2, fill.c_str());
            body += buf;
            break;
        case Kind::Polygon: {
            std::string pts;
            for (std::size_t i = 0; i < sh.points.size(); i += 2) {
                std::snprintf(buf, sizeof buf, "%s%g,%g", i ? " " : "", sh.points[i], sh.points[i + 1]);
                pts += buf;
            }
            body += "    <polygon points=\"" + pts + "\" " + fill + "/>\n";
            break;
        }
        }
    }
    out += "  </defs>\n  <g clip-path=\"url(#tile)\">\n" + body + "  </g>\n</svg>\n";
    return out;
}

// 4x4 samples a pixel; straight (not premultiplied) alpha out.
std::vector<std::uint8_t> pixels(int px) {
    const std::vector<Shape> shapes = iconShapes();
    constexpr int kSub = 4;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(px) * px * 4);
    const float scale = kSize / static_cast<float>(px);
    for (int y = 0; y < px; ++y)
        for (int x = 0; x < px; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid within the pixel. At px = 64 the
                    // scale is 4, so the first pixel is sampled at 0.5, 1.5, 2.5 and 3.5 units.
                    const float ux = (static_cast<float>(x) + (sx + 0.5f) / kSub) * scale;
                    const float uy = (static_cast<float>(y) + (sy + 0.5f) / kSub) * scale;
                    // A skipped sample adds nothing but still counts in `n` below, which is what
                    // softens the tile's edge: 8 of 16 samples inside give alpha 0.5, stored as
                    // 128.
                    if (!kTile.contains(ux, uy)) continue;
                    float cr = 0, cg = 0, cb = 0, ca = 0; // premultiplied, over
                    for (const Shape& sh : shapes) {
                        if (!sh.contains(ux, uy)) continue;
                        const Colour c = sh.paint.at(uy);
                        cr = c.r * c.a + cr * (1 - c.a);
                        cg = c.g * c.a + cg * (1 - c.a);
                        cb = c.b * c.a + cb * (1 - c.a);
                        ca = c.a + ca * (1 - c.a);
                    }
                    r += cr, g += cg, b += cb, a += ca;
                }
            const float n = kSub * kSub;
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * px + x) * 4];
            const float alpha = a / n;
            auto channel = [&](float v) {
                // Dividing by the summed alpha undoes the premultiplication, so an edge pixel
                // keeps its full colour instead of darkening. A pixel wholly outside the tile has
                // no alpha to divide by and becomes 0, 0, 0, 0.
                return static_cast<std::uint8_t>(
                    std::lround(std::clamp(alpha > 0 ? v / a : 0.f, 0.f, 1.f) * 255));
            };
            p[0] = channel(r), p[1] = channel(g), p[2] = channel(b);
            p[3] = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.f, 1.f) * 255));
        }
    return rgba;
}

} // namespace app::icon
