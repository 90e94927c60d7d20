/*
 * Holds a mesh's vertex and index arrays on the CPU and derives normals, bounds and tangents from
 * them. Changes to the arrays raise the version counter, which is how a renderer learns that its
 * upload is stale. Derived data is not refreshed by the setters or in-place edits, so callers
 * recalculate it after changing positions or indices. Normals have to be current before tangents
 * are computed, since the tangents are made perpendicular to them.
 */
#include "engine/render/Mesh.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::render {

// gpu_ and version_ are left to their initialisers, so the copy starts without an upload and at
// version 1.
Mesh::Mesh(const Mesh& o)
    : name(o.name), positions_(o.positions_), normals_(o.normals_), uvs_(o.uvs_), colours_(o.colours_),
      tangents_(o.tangents_), bones_(o.bones_), indices_(o.indices_), bounds_(o.bounds_) {}

Mesh& Mesh::operator=(const Mesh& o) {
    if (this == &o) return *this;
    name = o.name;
    positions_ = o.positions_;
    normals_ = o.normals_;
    uvs_ = o.uvs_;
    colours_ = o.colours_;
    tangents_ = o.tangents_;
    bones_ = o.bones_;
    indices_ = o.indices_;
    bounds_ = o.bounds_;
    // The target keeps its own upload and counts on from its own version. Taking over o's number
    // could match the version already uploaded and leave the old data on screen.
    markChanged();
    return *this;
}

void Mesh::setPositions(std::vector<glm::vec3> v) {
    positions_ = std::move(v);
    markChanged();
}
void Mesh::setNormals(std::vector<glm::vec3> v) {
    normals_ = std::move(v);
    markChanged();
}
void Mesh::setUvs(std::vector<glm::vec2> v) {
    uvs_ = std::move(v);
    markChanged();
}
void Mesh::setColours(std::vector<glm::vec4> v) {
    colours_ = std::move(v);
    markChanged();
}
void Mesh::setTangents(std::vector<glm::vec4> v) {
    tangents_ = std::move(v);
    markChanged();
}
void Mesh::clearTangents() {
    tangents_.clear();
    markChanged();
}
void Mesh::setBoneIndices(std::vector<std::uint16_t> v) {
    bones_ = std::move(v);
    markChanged();
}
void Mesh::setIndices(std::vector<std::uint32_t> v) {
    indices_ = std::move(v);
    markChanged();
}

// The version rises here, before the caller writes, so writes made through the span after a later
// upload go unnoticed. Replacing the array also invalidates the span.
std::span<glm::vec3> Mesh::editPositions() {
    markChanged();
    return positions_;
}
std::span<glm::vec4> Mesh::editColours() {
    markChanged();
    return colours_;
}

void Mesh::clear() {
    positions_.clear();
    normals_.clear();
    uvs_.clear();
    colours_.clear();
    tangents_.clear();
    bones_.clear();
    indices_.clear();
    bounds_ = {};
    markChanged();
}

void Mesh::recalculateNormals() {
    const std::size_t n = positions_.size();
    normals_.assign(n, glm::vec3(0.f));
    const std::size_t tris = indices_.size() / 3;
    for (std::size_t t = 0; t < tris; ++t) {
        const std::uint32_t a = indices_[t * 3], b = indices_[t * 3 + 1], c = indices_[t * 3 + 2];
        if (a >= n || b >= n || c >= n) continue;
        // Unnormalised cross product: its length is twice the area, so big faces weigh more.
        const glm::vec3 fn = glm::cross(positions_[b] - positions_[a], positions_[c] - positions_[a]);
        // A single NaN or infinity would spoil the sums of all three corners, including what their
        // other triangles added.
        if (!std::isfinite(fn.x + fn.y + fn.z)) continue;
        normals_[a] += fn;
        normals_[b] += fn;
        normals_[c] += fn;
    }
    for (glm::vec3& v : normals_) {
        const float len = glm::length(v);
        v = (len > 1e-20f && std::isfinite(len)) ? v / len : glm::vec3(0.f, 1.f, 0.f);
    }
    markChanged();
}

// Does not raise the version. Corners (-1, 0, 0) and (3, 2, 0) give centre (1, 1, 0) and extents
// (2, 1, 0).
void Mesh::recalculateBounds() {
    if (positions_.empty()) {
        bounds_ = {};
        return;
    }
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const glm::vec3& p : positions_) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    bounds_ = Bounds::fromMinMax(lo, hi);
}

namespace {
glm::vec3 anyPerpendicular(const glm::vec3& n) {
    // Crossing with an axis nearly parallel to n would give almost zero length, so a normal close
    // to X uses Y instead: (1, 0, 0) yields (0, 0, -1).
    const glm::vec3 axis = std::abs(n.x) < 0.9f ? glm::vec3(1.f, 0.f, 0.f) : glm::vec3(0.f, 1.f, 0.f);
    glm::vec3 t = glm::cross(axis, n);
    const float len = glm::length(t);
    return len > 1e-12f ? t / len : glm::vec3(1.f, 0.f, 0.f);
}
} // namespace

void Mesh::recalculateTangents() {
    const std::size_t n = positions_.size();
    std::vector<glm::vec3> tan(n, glm::vec3(0.f)), bit(n, glm::vec3(0.f));
    const bool haveUv = uvs_.size() >= n;
    const std::size_t tris = indices_.size() / 3;
    if (haveUv) {
        for (std::size_t t = 0; t < tris; ++t) {
            const std::uint32_t a = indices_[t * 3], b = indices_[t * 3 + 1], c = indices_[t * 3 + 2];
            if (a >= n || b >= n || c >= n) continue;
            const glm::vec3 e1 = positions_[b] - positions_[a], e2 = positions_[c] - positions_[a];
            const glm::vec2 d1 = uvs_[b] - uvs_[a], d2 = uvs_[c] - uvs_[a];
            const float det = d1.x * d2.y - d2.x * d1.y;
            // det is zero when the triangle's uvs collapse to a line or point, and r would then be
            // infinite.
            if (std::abs(det) < 1e-20f || !std::isfinite(det)) continue;
            const float r = 1.f / det;
            const glm::vec3 sdir = (e1 * d2.y - e2 * d1.y) * r;
            const glm::vec3 tdir = (e2 * d1.x - e1 * d2.x) * r;
            for (std::uint32_t i : {a, b, c}) {
                tan[i] += sdir;
                bit[i] += tdir;
            }
        }
    }
    tangents_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3 nrm = i < normals_.size() ? normals_[i] : glm::vec3(0.f, 1.f, 0.f);
        // Gram-Schmidt against the normal.
        glm::vec3 t = tan[i] - nrm * glm::dot(nrm, tan[i]);
        const float len = glm::length(t);
        if (len > 1e-12f && std::isfinite(len)) {
            t /= len;
            // w records mirrored uvs. With normal +Z, edges +X and +Y and uv steps (1, 0) and (0,
            // 1), t is +X and w is 1; flipping u to (-1, 0) turns t to -X while bit stays +Y, so w
            // is -1.
            const float w = glm::dot(glm::cross(nrm, t), bit[i]) < 0.f ? -1.f : 1.f;
            tangents_[i] = glm::vec4(t, w);
        } else {
            // Also reached by every vertex when uvs are missing or too few, because tan then stays
            // zero.
            tangents_[i] = glm::vec4(anyPerpendicular(nrm), 1.f);
        }
    }
    markChanged();
}

} // namespace engine::render
