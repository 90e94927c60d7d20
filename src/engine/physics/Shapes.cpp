/*
 * Turns engine shape descriptions into Bullet collision shapes and fits them to a body's scale.
 * The factory functions fill a ShapeDesc, checkShape looks for a reason to refuse it, and
 * buildShape makes the Bullet shape at unit scale. buildShape does not repeat the checks, so
 * checkShape must have returned nullptr for the same description first. shapeScaling then gives
 * the scale to set on the shape, and fitMargin has to run again after that, because it measures
 * the scaled box.
 */
#include "engine/physics/Shapes.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine::physics {

ShapeDesc ShapeDesc::box(const glm::vec3& halfExtents) {
    ShapeDesc d;
    d.type = ShapeType::Box;
    d.halfExtents = halfExtents;
    return d;
}

ShapeDesc ShapeDesc::sphere(float radius) {
    ShapeDesc d;
    d.type = ShapeType::Sphere;
    d.radius = radius;
    return d;
}

// The height runs from tip to tip, caps included: buildShape takes two radii off it to get the
// cylinder part.
ShapeDesc ShapeDesc::capsule(float radius, float height, Axis axis) {
    ShapeDesc d;
    d.type = ShapeType::Capsule;
    d.radius = radius;
    d.height = height;
    d.axis = axis;
    return d;
}

ShapeDesc ShapeDesc::mesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices) {
    ShapeDesc d;
    d.type = ShapeType::Mesh;
    d.vertices = std::move(vertices);
    d.indices = std::move(indices);
    return d;
}

ShapeDesc ShapeDesc::convexHull(std::vector<glm::vec3> vertices) {
    ShapeDesc d;
    d.type = ShapeType::ConvexHull;
    d.vertices = std::move(vertices);
    return d;
}

ShapeDesc& ShapeDesc::at(const glm::vec3& localOffset, const glm::quat& localRotation) {
    offset = localOffset;
    rotation = localRotation;
    return *this;
}

namespace detail {
namespace {

// Below this a size is treated as this: Bullet divides by sizes and scales.
constexpr float kMinSize = 1e-4f;
// Bullet's default margin; a hull's margin grows it outwards, so hulls get a thinner one.
constexpr float kBoxMargin = 0.04f;
constexpr float kHullMargin = 0.01f;

// A negative size counts as its absolute value and zero becomes kMinSize: -2 gives 2, and 0 gives
// 0.0001.
float size(float v) {
    return std::max(std::fabs(v), kMinSize);
}

// Directions whose extreme vertices make a fragment's hull: the six axes (so the bounds are exact) and a
// spiral over the sphere.
constexpr int kHullDirections = static_cast<int>(ShapeDesc::kHullExactPoints);

struct HullDirections {
    std::array<float, kHullDirections> x{}, y{}, z{};
    HullDirections() {
        const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int i = 0; i < 6; ++i) {
            x[i] = axes[i][0];
            y[i] = axes[i][1];
            z[i] = axes[i][2];
        }
        constexpr int spiral = kHullDirections - 6;
        for (int k = 0; k < spiral; ++k) {
            // Heights are evenly spaced with half a step left at both ends, so none falls on a
            // pole the axes already cover: 4 spiral points would get 0.75, 0.25, -0.25 and -0.75.
            // r then brings the direction to unit length.
            const float h = 1.f - 2.f * (static_cast<float>(k) + 0.5f) / spiral;
            const float r = std::sqrt(std::max(0.f, 1.f - h * h));
            const float phi = static_cast<float>(k) * 2.39996323f; // the golden angle
            x[6 + k] = r * std::cos(phi);
            y[6 + k] = h;
            z[6 + k] = r * std::sin(phi);
        }
    }
};

// Short lists are added unchanged. Passing false to addPoint puts off the bounds update, which
// recalcLocalAabb makes up for once at the end.
std::unique_ptr<btCollisionShape> hullOf(const std::vector<glm::vec3>& points) {
    auto shape = std::make_unique<btConvexHullShape>();
    if (points.size() <= static_cast<std::size_t>(kHullDirections)) {
        for (const glm::vec3& p : points)
            shape->addPoint(toBt(p), false);
    } else {
        // A sliced mesh has thousands of points, most inside or on its faces. Its exact hull costs
        // milliseconds and keeps over a thousand corners (each contact test walks them all), so the hull
        // is approximated by the extreme points in fixed directions: exact for boxy shapes, slightly
        // inscribed for round ones.
        static const HullDirections dirs;
        std::array<float, kHullDirections> best;
        std::array<std::uint32_t, kHullDirections> pick{};
        best.fill(-std::numeric_limits<float>::infinity());
        for (std::uint32_t i = 0; i < points.size(); ++i) {
            const glm::vec3 p = points[i];
            for (int d = 0; d < kHullDirections; ++d) {
                // Branch-free so the compiler can vectorise over the directions.
                const float s = p.x * dirs.x[d] + p.y * dirs.y[d] + p.z * dirs.z[d];
                // Gives all ones when s beats the best so far and 0 otherwise, so the xor below
                // writes i or leaves pick alone: with pick 3 and i 7, 3 ^ 7 is 4, and 3 ^ 4 is 7.
                // The strict comparison keeps the lowest index on a tie, and it must come before
                // best is updated.
                const std::uint32_t better = 0u - static_cast<std::uint32_t>(s > best[d]);
                best[d] = std::max(s, best[d]);
                pick[d] ^= (pick[d] ^ i) & better;
            }
        }
        // One vertex can win many directions. std::unique drops only neighbouring duplicates, so
        // the indices are sorted first.
        std::sort(pick.begin(), pick.end());
        const auto last = std::unique(pick.begin(), pick.end());
        for (auto it = pick.begin(); it != last; ++it)
            shape->addPoint(toBt(points[*it]), false);
    }
    shape->recalcLocalAabb();
    shape->setMargin(kHullMargin);
    return shape;
}

bool allFinite(const std::vector<glm::vec3>& points) {
    return std::all_of(points.begin(), points.end(), [](const glm::vec3& p) { return isFinite(p); });
}

} // namespace

bool isFinite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool isFinite(const glm::quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

bool normalized(const glm::quat& q, glm::quat& out) {
    if (!isFinite(q)) return false;
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The second test catches finite components whose squares overflow, such as 1e20. On failure
    // out keeps its old value.
    if (!(len > 1e-6f) || !std::isfinite(len)) return false;
    out = glm::quat(q.w / len, q.x / len, q.y / len, q.z / len);
    return true;
}

const char* checkShape(const ShapeDesc& d) {
    glm::quat unit;
    // The unit quaternion is thrown away; the call serves to refuse a rotation without length.
    // Bullet divides by the squared length when it makes a matrix, so a merely unnormalised
    // rotation still works.
    if (!isFinite(d.offset) || !normalized(d.rotation, unit)) return "its placement is not finite";
    switch (d.type) {
    case ShapeType::Box:
        return isFinite(d.halfExtents) ? nullptr : "its half extents are not finite";
    case ShapeType::Sphere:
        return std::isfinite(d.radius) ? nullptr : "its radius is not finite";
    case ShapeType::Capsule:
        if (static_cast<unsigned>(d.axis) > static_cast<unsigned>(Axis::Z)) return "its axis is unknown";
        return std::isfinite(d.radius) && std::isfinite(d.height) ? nullptr : "its size is not finite";
    case ShapeType::Mesh:
        if (d.vertices.empty() || d.indices.size() < 3) return "the mesh has no triangles";
        if (d.indices.size() % 3 != 0) return "the mesh's index count is not a multiple of 3";
        // buildShape hands these counts to Bullet as int, so longer lists could not be described
        // to it.
        if (d.vertices.size() > static_cast<std::size_t>(INT32_MAX) ||
            d.indices.size() > static_cast<std::size_t>(INT32_MAX))
            return "the mesh is too large";
        // Has to hold before buildShape, because Bullet follows these indices straight into the
        // vertex list.
        if (std::any_of(d.indices.begin(), d.indices.end(),
                        [&](std::uint32_t i) { return i >= d.vertices.size(); }))
            return "a mesh index is out of range";
        return allFinite(d.vertices) ? nullptr : "a mesh vertex is not finite";
    case ShapeType::ConvexHull:
        if (d.vertices.empty()) return "the hull has no vertices";
        if (d.vertices.size() > static_cast<std::size_t>(INT32_MAX)) return "the hull is too large";
        return allFinite(d.vertices) ? nullptr : "a hull vertex is not finite";
    }
    return "its type is unknown";
}

BuiltShape buildShape(const ShapeDesc& d, bool dynamic) {
    BuiltShape out;
    switch (d.type) {
    case ShapeType::Box:
        out.shape = std::make_unique<btBoxShape>(
            btVector3(size(d.halfExtents.x), size(d.halfExtents.y), size(d.halfExtents.z)));
        break;
    case ShapeType::Sphere:
        out.shape = std::make_unique<btSphereShape>(size(d.radius));
        break;
    case ShapeType::Capsule: {
        // With radius 0.5 and height 2 the cylinder part is 1. A height below two radii gives 0,
        // which leaves a sphere.
        const float r = size(d.radius);
        const float cylinder = std::max(0.f, std::fabs(d.height) - 2.f * r); // Bullet counts the caps apart
        if (d.axis == Axis::X)
            out.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
        else if (d.axis == Axis::Z)
            out.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
        else
            out.shape = std::make_unique<btCapsuleShape>(r, cylinder);
        break;
    }
    case ShapeType::Mesh:
        if (dynamic) {
            log::warn("physics: a triangle mesh on a dynamic body collides as its convex hull");
            out.shape = hullOf(d.vertices);
            out.meshAsHull = true;
            break;
        }
        // Bullet reads the indices as int; they were checked to be below the vertex count.
        out.mesh = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(d.indices.size() / 3),
            reinterpret_cast<int*>(const_cast<std::uint32_t*>(d.indices.data())),
            static_cast<int>(3 * sizeof(std::uint32_t)), static_cast<int>(d.vertices.size()),
            const_cast<btScalar*>(&d.vertices[0].x), static_cast<int>(sizeof(glm::vec3)));
        // The shape keeps a raw pointer to out.mesh, which in turn points into d's lists, so both
        // have to outlive it. The flags ask for a compressed tree and for building it now.
        out.shape = std::make_unique<btBvhTriangleMeshShape>(out.mesh.get(), true, true);
        break;
    case ShapeType::ConvexHull:
        out.shape = hullOf(d.vertices);
        break;
    }
    fitMargin(d, *out.shape);
    return out;
}

btVector3 shapeScaling(const ShapeDesc& d, const glm::vec3& s) {
    const glm::vec3 a{size(s.x), size(s.y), size(s.z)};
    if (d.type == ShapeType::Sphere) {
        const float m = std::max({a.x, a.y, a.z});
        return {m, m, m};
    }
    if (d.type == ShapeType::Capsule) {
        const int up = static_cast<int>(d.axis);
        // The two axes across the capsule share the larger scale, since its cross-section has to
        // stay round: scale (2, 3, 4) on a capsule along y gives (4, 3, 4).
        const float r = std::max(a[(up + 1) % 3], a[(up + 2) % 3]);
        btVector3 v(r, r, r);
        v[up] = a[up];
        return v;
    }
    return toBt(a);
}

void fitMargin(const ShapeDesc& d, btCollisionShape& shape) {
    if (d.type != ShapeType::Box) return;
    auto& box = static_cast<btBoxShape&>(shape);
    // This is the outer size after scaling, and setMargin on a box preserves it. A thinnest half
    // extent of 0.05 gives a margin of 0.025; scaled up to 1, the same box goes back to 0.04.
    const btVector3 half = box.getHalfExtentsWithMargin();
    box.setMargin(std::min(kBoxMargin, 0.5f * half[half.minAxis()]));
}

} // namespace detail
} // namespace engine::physics
