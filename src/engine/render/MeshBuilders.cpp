/*
 * Generates simple solids, grids and extrusions, and joins or rewrites existing meshes. Each shape
 * fills a Builder with vertices, then adds triangles with a rough outward direction that decides
 * their winding, and finish() turns the lists into a Mesh with bounds. Flat shading is made by
 * giving each triangle its own three vertices, so it changes the vertex count and order; anything
 * that writes per-vertex data must run after it. The joining and rewriting functions read all
 * their input before they store anything back in the mesh.
 */
#include "engine/render/MeshBuilders.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace engine::render {

namespace {

// Growing vertex/index lists; triangles are turned so that their front faces `outward`.
struct Builder {
    // The four vertex lists grow together in vertex(), so one index addresses the same vertex in
    // all of them.
    std::vector<glm::vec3> pos, nrm;
    std::vector<glm::vec2> uv;
    std::vector<glm::vec4> col;
    std::vector<std::uint32_t> idx;
    // Given to vertices added from now on; earlier ones keep theirs.
    glm::vec4 colour{1.f};

    std::uint32_t vertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& t) {
        pos.push_back(p);
        nrm.push_back(n);
        uv.push_back(t);
        col.push_back(colour);
        return static_cast<std::uint32_t>(pos.size() - 1);
    }
    // The vertices must have been added already. Only the side `outward` points to matters, not
    // its length: for (0,0,0), (1,0,0), (0,1,0) the cross product is (0,0,1), so an outward of
    // (0,0,-1) swaps b and c.
    void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c, const glm::vec3& outward) {
        const glm::vec3 fn = glm::cross(pos[b] - pos[a], pos[c] - pos[a]);
        if (glm::dot(fn, fn) < 1e-24f) return; // degenerate (a pole, a zero radius)
        if (glm::dot(fn, outward) < 0.f) std::swap(b, c);
        idx.insert(idx.end(), {a, b, c});
    }
    // The corners go round the edge and the split runs from a to c. When two neighbouring corners
    // coincide, as at a cone's tip, tri() drops one half and the other still closes the surface.
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, const glm::vec3& outward) {
        tri(a, b, c, outward);
        tri(a, c, d, outward);
    }
    // Moves the lists out, so the builder is spent afterwards. `flat` wins over `keepNormals`,
    // because unsharing computes the normals anew.
    Mesh finish(bool flat, bool keepNormals) {
        Mesh m;
        m.setPositions(std::move(pos));
        m.setNormals(std::move(nrm));
        m.setUvs(std::move(uv));
        m.setColours(std::move(col));
        m.setIndices(std::move(idx));
        if (flat)
            unshareVertices(m);
        else if (!keepNormals)
            m.recalculateNormals();
        m.recalculateBounds();
        return m;
    }
};

struct ProfilePoint {
    float radius;
    float y;
    float v; // texture coordinate along the profile
};

// Sweeps a profile (bottom to top) around the Y axis.
void lathe(Builder& b, std::span<const ProfilePoint> profile, int sides, bool smoothNormals) {
    const int rows = static_cast<int>(profile.size());
    // Indices are offset by what the builder already holds, so a sweep can be added to other
    // geometry.
    const std::uint32_t base = static_cast<std::uint32_t>(b.pos.size());
    for (int r = 0; r < rows; ++r) {
        // Profile normal from the neighbouring points (for smooth shading).
        const ProfilePoint& p0 = profile[std::max(r - 1, 0)];
        // The neighbour indices are clamped at both ends, so the end rows use a one-sided
        // difference.
        const ProfilePoint& p1 = profile[std::min(r + 1, rows - 1)];
        const float dr = p1.radius - p0.radius, dy = p1.y - p0.y;
        // Runs one step past the last side: the seam column is stored twice, at the same place but
        // with u = 0 and u = 1. Four sides give five columns, at 0, 0.25, 0.5, 0.75 and 1; a
        // shared column would run the texture backwards across the last side.
        for (int s = 0; s <= sides; ++s) {
            const float a = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(sides);
            const glm::vec3 radial(std::sin(a), 0.f, std::cos(a));
            // The profile direction (dr, dy) turned by a quarter gives (dy, -dr), which points
            // outward only because the profile runs upwards. A cone going from radius 1 to 0 over
            // height 1 has dr = -1 and dy = 1, so its normal leans up by 45 degrees.
            glm::vec3 n = radial * dy + glm::vec3(0.f, -dr, 0.f);
            n = glm::length(n) > 1e-12f ? glm::normalize(n) : glm::vec3(0.f, 1.f, 0.f);
            b.vertex(radial * profile[r].radius + glm::vec3(0.f, profile[r].y, 0.f),
                     smoothNormals ? n : radial,
                     {static_cast<float>(s) / static_cast<float>(sides), profile[r].v});
        }
    }
    const std::uint32_t stride = static_cast<std::uint32_t>(sides + 1);
    for (int r = 0; r + 1 < rows; ++r) {
        const float dr = profile[r + 1].radius - profile[r].radius, dy = profile[r + 1].y - profile[r].y;
        for (int s = 0; s < sides; ++s) {
            // Half a step further, to the middle of the side, so the direction matches the face
            // and not one of its edges.
            const float a = glm::two_pi<float>() * (static_cast<float>(s) + 0.5f) / static_cast<float>(sides);
            const glm::vec3 outward =
                glm::vec3(std::sin(a), 0.f, std::cos(a)) * dy + glm::vec3(0.f, -dr, 0.f);
            const std::uint32_t i0 =
                base + static_cast<std::uint32_t>(r) * stride + static_cast<std::uint32_t>(s);
            b.quad(i0, i0 + 1, i0 + 1 + stride, i0 + stride, outward);
        }
    }
}

void disc(Builder& b, float radius, float y, int sides, const glm::vec3& normal) {
    // The cap has its own vertices, even where they coincide with the wall's rim, so the edge
    // between them stays hard.
    const std::uint32_t centre = b.vertex({0.f, y, 0.f}, normal, {0.5f, 0.5f});
    const std::uint32_t first = static_cast<std::uint32_t>(b.pos.size());
    for (int s = 0; s < sides; ++s) {
        const float a = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(sides);
        b.vertex({std::sin(a) * radius, y, std::cos(a) * radius}, normal,
                 {0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)});
    }
    // The rim has no doubled seam, as its uvs are a flat projection; the modulo closes it. With
    // four sides the last triangle uses rim vertices 3 and 0.
    for (int s = 0; s < sides; ++s)
        b.tri(centre, first + static_cast<std::uint32_t>(s),
              first + static_cast<std::uint32_t>((s + 1) % sides), normal);
}

// Positive when b lies counter-clockwise from a; zero when they are parallel.
float cross2(const glm::vec2& a, const glm::vec2& b) {
    return a.x * b.y - a.y * b.x;
}

// Ear clipping of a simple polygon; returns index triples into the outline.
std::vector<std::uint32_t> triangulate(std::span<const glm::vec2> poly) {
    std::vector<std::uint32_t> out;
    const std::size_t n = poly.size();
    if (n < 3) return out;
    // Adds up twice the signed area. The unit square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 +
    // 0 = 2; listed the other way round it gives -2, and the ring below is filled in reverse.
    float area = 0.f;
    for (std::size_t i = 0; i < n; ++i)
        area += cross2(poly[i], poly[(i + 1) % n]);
    std::vector<std::uint32_t> ring(n);
    for (std::size_t i = 0; i < n; ++i)
        ring[i] = static_cast<std::uint32_t>(area >= 0.f ? i : n - 1 - i);
    // ring is now counter-clockwise (positive area)
    std::size_t guard = 0;
    // Each pass removes one corner or leaves the loop, so n - 3 passes are enough; the guard is
    // only a backstop.
    while (ring.size() > 3 && guard < n * n) {
        ++guard;
        bool clipped = false;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const std::uint32_t ia = ring[(i + ring.size() - 1) % ring.size()], ib = ring[i],
                                ic = ring[(i + 1) % ring.size()];
            const glm::vec2 a = poly[ia], b = poly[ib], c = poly[ic];
            if (cross2(b - a, c - b) <= 0.f) continue; // reflex or straight corner
            bool inside = false;
            // A corner is an ear only if no other remaining vertex lies in its triangle. Points on
            // the border count as inside, so a cut never runs through another vertex.
            for (std::uint32_t j : ring) {
                if (j == ia || j == ib || j == ic) continue;
                const glm::vec2 p = poly[j];
                if (cross2(b - a, p - a) >= 0.f && cross2(c - b, p - b) >= 0.f &&
                    cross2(a - c, p - c) >= 0.f) {
                    inside = true;
                    break;
                }
            }
            if (inside) continue;
            out.insert(out.end(), {ia, ib, ic});
            // The erase shifts the positions after i, so the search starts over on the shorter
            // ring.
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        if (!clipped) break; // not a simple polygon: keep what was clipped, fan the rest
    }
    // Normally three vertices are left and this adds the last triangle, for n - 2 in total.
    for (std::size_t i = 1; i + 1 < ring.size(); ++i)
        out.insert(out.end(), {ring[0], ring[i], ring[i + 1]});
    return out;
}

} // namespace

// Each face gets four vertices of its own, 24 in all, because the corners need three different
// normals.
Mesh makeBox(const glm::vec3& size, const glm::vec4& colour) {
    Builder b;
    b.colour = colour;
    const glm::vec3 h = size * 0.5f;
    const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {1.f, -1.f}) {
            const glm::vec3 n = axes[axis] * sign;
            const glm::vec3 s = axes[(axis + 1) % 3], t = axes[(axis + 2) % 3];
            // n * h picks one half-size by component. For size (2, 4, 6) h is (1, 2, 3), and the
            // -Y face has its centre at (0, -2, 0), with hs = (0, 0, 3) and ht = (1, 0, 0). The s
            // and t axes do not change with the sign, so the negative faces come out reversed and
            // quad() turns them.
            const glm::vec3 c = n * h, hs = s * h, ht = t * h;
            const std::uint32_t v0 = b.vertex(c - hs - ht, n, {0, 0});
            const std::uint32_t v1 = b.vertex(c + hs - ht, n, {1, 0});
            const std::uint32_t v2 = b.vertex(c + hs + ht, n, {1, 1});
            const std::uint32_t v3 = b.vertex(c - hs + ht, n, {0, 1});
            b.quad(v0, v1, v2, v3, n);
        }
    }
    return b.finish(false, true);
}

// Centred on the origin along Y. An end with radius zero gets no cap, as it is already closed in a
// point.
Mesh makeCylinder(float radiusBottom, float radiusTop, float height, int sides, const glm::vec4& colour,
                  bool flat) {
    sides = std::max(sides, 3);
    Builder b;
    b.colour = colour;
    const float h = height * 0.5f;
    const ProfilePoint profile[] = {{radiusBottom, -h, 0.f}, {radiusTop, h, 1.f}};
    lathe(b, profile, sides, true);
    if (radiusBottom > 0.f) disc(b, radiusBottom, -h, sides, {0, -1, 0});
    if (radiusTop > 0.f) disc(b, radiusTop, h, sides, {0, 1, 0});
    return b.finish(flat, true);
}

Mesh makeCone(float radius, float height, int sides, const glm::vec4& colour, bool flat) {
    return makeCylinder(radius, 0.f, height, sides, colour, flat);
}

// Starts from an icosahedron and splits each triangle in four per level. The clamp bounds the
// growth: 20 faces become 20 * 4^5 = 20480 at level 5.
Mesh makeSphere(float radius, int subdivisions, const glm::vec4& colour, bool flat) {
    subdivisions = std::clamp(subdivisions, 0, 5);
    const float t = (1.f + std::sqrt(5.f)) * 0.5f;
    std::vector<glm::vec3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (glm::vec3& p : v)
        p = glm::normalize(p);
    std::vector<std::uint32_t> f = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                                    4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                                    6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    for (int s = 0; s < subdivisions; ++s) {
        // Remembers the vertex made for each edge of this level. Two triangles meet at an edge and
        // name its ends in opposite order, so the key is sorted; without it the halves would not
        // share vertices.
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> mid;
        auto midpoint = [&](std::uint32_t a, std::uint32_t c) {
            const auto key = std::minmax(a, c);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            // Pushes the edge's middle out to the unit sphere; left on the edge, it would only
            // divide the flat face.
            v.push_back(glm::normalize(v[a] + v[c]));
            const auto i = static_cast<std::uint32_t>(v.size() - 1);
            mid.emplace(key, i);
            return i;
        };
        std::vector<std::uint32_t> nf;
        nf.reserve(f.size() * 4);
        for (std::size_t i = 0; i < f.size(); i += 3) {
            const std::uint32_t a = f[i], bb = f[i + 1], c = f[i + 2];
            const std::uint32_t ab = midpoint(a, bb), bc = midpoint(bb, c), ca = midpoint(c, a);
            // Three corner triangles and the middle one, each in the parent's winding.
            nf.insert(nf.end(), {a, ab, ca, bb, bc, ab, c, ca, bc, ab, bc, ca});
        }
        f = std::move(nf);
    }
    Builder b;
    b.colour = colour;
    // On a unit sphere the position is also the normal. The builder is still empty here, so vertex
    // numbers equal those in v and f can be used unchanged.
    for (const glm::vec3& p : v)
        b.vertex(
            p * radius, p,
            {0.5f + std::atan2(p.x, p.z) / glm::two_pi<float>(), 0.5f + std::asin(p.y) / glm::pi<float>()});
    for (std::size_t i = 0; i < f.size(); i += 3) {
        // The sum of the corners points away from the origin, which is all tri() needs, so it is
        // not divided by three.
        const glm::vec3 centre = v[f[i]] + v[f[i + 1]] + v[f[i + 2]];
        b.tri(f[i], f[i + 1], f[i + 2], centre);
    }
    return b.finish(flat, true);
}

Mesh makeCapsule(float radius, float height, int sides, int capRings, const glm::vec4& colour, bool flat) {
    sides = std::max(sides, 3);
    capRings = std::max(capRings, 1);
    // `height` includes both caps. Radius 0.5 and height 2 leave half = 0.5, a straight part of
    // length 1; a height below the diameter gives a plain sphere, which is then taller than asked
    // for.
    const float half = std::max(height * 0.5f - radius, 0.f);
    std::vector<ProfilePoint> profile;
    const float total = 2.f * half + glm::pi<float>() * radius;
    auto add = [&](float r, float y) {
        // v follows the height, not the length along the curve. With radius 0.5 and half 0.5, y =
        // 0.5 gives 1.5 / 2 = 0.75. The test on total avoids 0 / 0 when there is no size at all.
        const float v = total > 0.f ? (y + half + radius) / (2.f * (half + radius)) : 0.f;
        profile.push_back({r, y, v});
    };
    for (int i = 0; i <= capRings; ++i) { // bottom pole to equator
        const float a = -glm::half_pi<float>() + glm::half_pi<float>() * static_cast<float>(i) / capRings;
        add(std::cos(a) * radius, -half + std::sin(a) * radius);
    }
    // The equator ring is added a second time, at +half; the sweep between the two rings makes the
    // straight wall.
    for (int i = 0; i <= capRings; ++i) { // equator to top pole
        const float a = glm::half_pi<float>() * static_cast<float>(i) / capRings;
        add(std::cos(a) * radius, half + std::sin(a) * radius);
    }
    Builder b;
    b.colour = colour;
    lathe(b, profile, sides, true);
    return b.finish(flat, true);
}

Mesh makeGrid(const GridSpec& grid) {
    const int cx = std::max(grid.cellsX, 1), cz = std::max(grid.cellsZ, 1);
    Builder b;
    // Makes (cx + 1) * (cz + 1) vertices, row by row along X, centred on the origin; size.y is the
    // extent along Z. The upward normal is a placeholder that finish() replaces.
    for (int z = 0; z <= cz; ++z) {
        for (int x = 0; x <= cx; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(cx);
            const float w = static_cast<float>(z) / static_cast<float>(cz);
            const float px = (u - 0.5f) * grid.size.x, pz = (w - 0.5f) * grid.size.y;
            const float py = grid.height ? grid.height(px, pz) : 0.f;
            // A height that is NaN or infinite becomes 0, so one bad sample cannot spoil the
            // bounds or the normals around it.
            b.vertex({px, std::isfinite(py) ? py : 0.f, pz}, {0, 1, 0}, {u, w});
        }
    }
    const auto stride = static_cast<std::uint32_t>(cx + 1);
    for (int z = 0; z < cz; ++z) {
        for (int x = 0; x < cx; ++x) {
            const std::uint32_t i0 = static_cast<std::uint32_t>(z) * stride + static_cast<std::uint32_t>(x);
            // Alternate the diagonal so slopes do not all lean one way.
            if ((x + z) % 2 == 0) {
                b.tri(i0, i0 + 1, i0 + stride + 1, {0, 1, 0});
                b.tri(i0, i0 + stride + 1, i0 + stride, {0, 1, 0});
            } else {
                b.tri(i0, i0 + 1, i0 + stride, {0, 1, 0});
                b.tri(i0 + 1, i0 + stride + 1, i0 + stride, {0, 1, 0});
            }
        }
    }
    Mesh m = b.finish(grid.flat, false);
    // Colours come after finish(), because the callback is given the final normals and unsharing
    // has changed the vertex list.
    if (grid.colour) {
        std::span<glm::vec4> cols = m.editColours();
        const auto& p = m.positions();
        const auto& n = m.normals();
        const auto& idx = m.indices();
        if (grid.flat) {
            // One call per triangle, with its centre and face normal, so the face gets a single
            // colour. Writing all three corners is fine because no other triangle uses them.
            for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
                const glm::vec3 centre = (p[idx[t]] + p[idx[t + 1]] + p[idx[t + 2]]) / 3.f;
                const glm::vec4 c = grid.colour(centre, n[idx[t]]);
                cols[idx[t]] = cols[idx[t + 1]] = cols[idx[t + 2]] = c;
            }
        } else {
            for (std::size_t i = 0; i < p.size(); ++i)
                cols[i] = grid.colour(p[i], n[i]);
        }
    }
    return m;
}

Mesh makePlane(const glm::vec2& size, const glm::vec4& colour) {
    GridSpec g;
    g.size = size;
    g.cellsX = g.cellsZ = 1;
    Mesh m = makeGrid(g);
    // Set on the finished mesh, so it covers however many vertices the grid ended up with.
    setColour(m, colour);
    return m;
}

Mesh makeExtrusion(std::span<const glm::vec2> outline, float depth, const glm::vec4& colour) {
    Builder b;
    b.colour = colour;
    const std::size_t n = outline.size();
    // Fewer than three points enclose nothing, so the result is an empty mesh.
    if (n < 3) return b.finish(false, true);
    const float h = depth * 0.5f;
    // Only the sign is used, to find the outer side of the walls; triangulate() handles the
    // winding for the caps by itself.
    float area = 0.f;
    for (std::size_t i = 0; i < n; ++i)
        area += cross2(outline[i], outline[(i + 1) % n]);
    const std::vector<std::uint32_t> tris = triangulate(outline);
    glm::vec2 lo = outline[0], hi = outline[0];
    for (const glm::vec2& p : outline) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // The lower limit keeps the uv division finite for an outline with no width or height.
    const glm::vec2 span = glm::max(hi - lo, glm::vec2(1e-6f));
    for (float sign : {1.f, -1.f}) {
        const glm::vec3 nrm(0.f, 0.f, sign);
        const auto first = static_cast<std::uint32_t>(b.pos.size());
        for (const glm::vec2& p : outline)
            b.vertex({p.x, p.y, sign * h}, nrm, (p - lo) / span);
        // Both caps use the same index triples; tri() reverses them for the cap that faces -Z.
        for (std::size_t i = 0; i + 2 < tris.size(); i += 3)
            b.tri(first + tris[i], first + tris[i + 1], first + tris[i + 2], nrm);
    }
    float along = 0.f;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2 a = outline[i], c = outline[(i + 1) % n];
        // For a counter-clockwise outline the edge (0,0) to (1,0) has e = (1, 0) and out = (0,
        // -1), which is below the shape; a clockwise one needs the opposite sign.
        const glm::vec2 e = c - a;
        // Outward side of the edge depends on the outline's winding.
        glm::vec3 out = area >= 0.f ? glm::vec3(e.y, -e.x, 0.f) : glm::vec3(-e.y, e.x, 0.f);
        const float len = glm::length(e);
        // A repeated point gives an edge without direction, so it is left out before the division.
        if (len < 1e-9f) continue;
        out /= len;
        // Walls do not share vertices, which keeps their corners hard. u is the distance walked
        // along the outline in length units, so it runs from 0 to 4 around a unit square and the
        // texture is not stretched on long edges.
        const std::uint32_t v0 = b.vertex({a.x, a.y, -h}, out, {along, 0});
        const std::uint32_t v1 = b.vertex({c.x, c.y, -h}, out, {along + len, 0});
        const std::uint32_t v2 = b.vertex({c.x, c.y, h}, out, {along + len, 1});
        const std::uint32_t v3 = b.vertex({a.x, a.y, h}, out, {along, 1});
        b.quad(v0, v1, v2, v3, out);
        along += len;
    }
    return b.finish(false, true);
}

void append(Mesh& target, const Mesh& part, const glm::mat4& transform, const glm::vec4& tint) {
    const std::size_t base = target.vertexCount();
    const std::size_t n = part.vertexCount();
    const glm::mat3 linear(transform);
    const float det = glm::determinant(linear);
    // Under uneven scaling normals need the inverse transpose to stay perpendicular: with scale
    // (2, 1, 1), (1, 1, 0) becomes (0.5, 1, 0) before normalising. A flattening transform has no
    // inverse, so the plain matrix stands in.
    const glm::mat3 normalMat = std::abs(det) > 1e-20f ? glm::transpose(glm::inverse(linear)) : linear;

    // These are copies, stored back only at the end, so `part` may be `target` itself.
    auto pos = target.positions();
    auto nrm = target.normals();
    auto uv = target.uvs();
    auto col = target.colours();
    auto tan = target.tangents();
    auto bones = target.boneIndices();
    // Brings short arrays up to the vertex count first; otherwise the appended entries would land
    // on the target's own vertices.
    nrm.resize(base, glm::vec3(0.f, 1.f, 0.f));
    uv.resize(base, glm::vec2(0.f));
    col.resize(base, glm::vec4(1.f));
    // The optional arrays are built only if either mesh has them, so plain meshes stay without.
    const bool anyBones = !bones.empty() || !part.boneIndices().empty();
    const bool anyTangents = !tan.empty() || !part.tangents().empty();

    Mesh withNormals;
    const Mesh* src = &part;
    // `part` is const, so missing normals are computed on a local copy, in its own space before
    // the transform.
    if (part.normals().size() < n) {
        withNormals = part;
        withNormals.recalculateNormals();
        src = &withNormals;
    }
    pos.reserve(base + n);
    for (std::size_t i = 0; i < n; ++i) {
        pos.push_back(glm::vec3(transform * glm::vec4(src->positions()[i], 1.f)));
        const glm::vec3 tn = normalMat * src->normals()[i];
        const float len = glm::length(tn);
        nrm.push_back(len > 1e-20f ? tn / len : glm::vec3(0.f, 1.f, 0.f));
        uv.push_back(i < src->uvs().size() ? src->uvs()[i] : glm::vec2(0.f));
        col.push_back((i < src->colours().size() ? src->colours()[i] : glm::vec4(1.f)) * tint);
    }
    if (anyTangents) {
        tan.resize(base, glm::vec4(1.f, 0.f, 0.f, 1.f));
        for (std::size_t i = 0; i < n; ++i) {
            const glm::vec4 t =
                i < src->tangents().size() ? src->tangents()[i] : glm::vec4(1.f, 0.f, 0.f, 1.f);
            // Tangents lie in the surface and follow the plain matrix, unlike normals. A mirroring
            // transform also flips their handedness.
            glm::vec3 tt = linear * glm::vec3(t);
            const float len = glm::length(tt);
            tt = len > 1e-20f ? tt / len : glm::vec3(1.f, 0.f, 0.f);
            tan.push_back(glm::vec4(tt, det < 0.f ? -t.w : t.w));
        }
    }
    if (anyBones) {
        // Bone numbers are taken over as they are, with no offset, so both meshes must already
        // count the same bones.
        bones.resize(base, 0);
        for (std::size_t i = 0; i < n; ++i)
            bones.push_back(i < src->boneIndices().size() ? src->boneIndices()[i] : std::uint16_t{0});
    }
    auto idx = target.indices();
    // Drops an incomplete last triangle, which would shift all appended ones: 7 indices become 6.
    idx.resize(idx.size() - idx.size() % 3);
    const auto& pi = src->indices();
    for (std::size_t t = 0; t + 2 < pi.size(); t += 3) {
        // Indices move by the target's old vertex count: with base 8, the triangle 0, 1, 2 becomes
        // 8, 9, 10.
        const auto a = static_cast<std::uint32_t>(base + pi[t]),
                   b = static_cast<std::uint32_t>(base + pi[t + 1]),
                   c = static_cast<std::uint32_t>(base + pi[t + 2]);
        // A mirroring transform flips the winding; swap to keep the front outside.
        if (det < 0.f)
            idx.insert(idx.end(), {a, c, b});
        else
            idx.insert(idx.end(), {a, b, c});
    }
    target.setPositions(std::move(pos));
    target.setNormals(std::move(nrm));
    target.setUvs(std::move(uv));
    target.setColours(std::move(col));
    if (anyTangents) target.setTangents(std::move(tan));
    if (anyBones) target.setBoneIndices(std::move(bones));
    target.setIndices(std::move(idx));
    target.recalculateBounds();
}

// Gives each triangle three vertices of its own: a quad with 4 vertices and 6 indices ends up with
// 6 vertices and indices 0 to 5. Tangents are dropped, so recalculate them afterwards if needed.
void unshareVertices(Mesh& mesh) {
    const auto& p = mesh.positions();
    const auto& uv = mesh.uvs();
    const auto& col = mesh.colours();
    const auto& bones = mesh.boneIndices();
    const auto& idx = mesh.indices();
    const std::size_t n = p.size();
    std::vector<glm::vec3> np;
    std::vector<glm::vec2> nuv;
    std::vector<glm::vec4> ncol;
    std::vector<std::uint16_t> nb;
    std::vector<std::uint32_t> ni;
    const std::size_t count = idx.size() - idx.size() % 3;
    np.reserve(count);
    for (std::size_t k = 0; k < count; k += 3) {
        if (idx[k] >= n || idx[k + 1] >= n || idx[k + 2] >= n) continue; // drop broken triangles
        for (std::size_t j = 0; j < 3; ++j) {
            const std::uint32_t i = idx[k + j];
            ni.push_back(static_cast<std::uint32_t>(np.size()));
            np.push_back(p[i]);
            if (i < uv.size()) nuv.push_back(uv[i]);
            if (i < col.size()) ncol.push_back(col[i]);
            if (i < bones.size()) nb.push_back(bones[i]);
        }
    }
    // A vertex without an entry added nothing above, so a shorter list means the source array did
    // not cover all used vertices. Such an array is dropped whole, since its entries no longer
    // line up.
    const bool keepUv = nuv.size() == np.size(), keepCol = ncol.size() == np.size(),
               keepB = nb.size() == np.size();
    mesh.setPositions(std::move(np));
    mesh.setUvs(keepUv ? std::move(nuv) : std::vector<glm::vec2>{});
    mesh.setColours(keepCol ? std::move(ncol) : std::vector<glm::vec4>{});
    mesh.setBoneIndices(keepB ? std::move(nb) : std::vector<std::uint16_t>{});
    mesh.setTangents({});
    mesh.setIndices(std::move(ni));
    // With no shared vertices, each normal is simply that of its one triangle, which gives the
    // flat look.
    mesh.recalculateNormals();
    mesh.recalculateBounds();
}

void setColour(Mesh& mesh, const glm::vec4& colour) {
    mesh.setColours(std::vector<glm::vec4>(mesh.vertexCount(), colour));
}

// Ties the whole mesh to one bone. Use it on a part before append() joins it to others, and after
// any step that changes the vertex count.
void setBone(Mesh& mesh, std::uint16_t bone) {
    mesh.setBoneIndices(std::vector<std::uint16_t>(mesh.vertexCount(), bone));
}

} // namespace engine::render
