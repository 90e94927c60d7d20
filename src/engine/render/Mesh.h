#pragma once
// CPU-side triangle mesh. The renderer keeps its own GPU copy and re-uploads it when version() changes.
//
// Winding: a triangle's front is the side that cross(b - a, c - a) points to (in the game's Y-up, forward +Z
// frame that is clockwise when seen from the front). Builders and recalculateNormals() follow it.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine::render {

// Axis-aligned box as centre and half-size.
struct Bounds {
    glm::vec3 center{0.f};
    glm::vec3 extents{0.f};

    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
    glm::vec3 size() const { return extents * 2.f; }
    static Bounds fromMinMax(const glm::vec3& lo, const glm::vec3& hi) {
        return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
    }
};

namespace detail {
// A renderer's upload of a mesh or texture; destroying it hands the GPU objects back to that renderer.
struct GpuData {
    virtual ~GpuData() = default;
};
} // namespace detail

class Mesh {
public:
    Mesh() = default;
    // Copies the data, never the GPU copy.
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);
    Mesh(Mesh&&) noexcept = default;
    Mesh& operator=(Mesh&&) noexcept = default;
    ~Mesh() = default;

    std::string name;

    // Per-vertex arrays. positions() sets the vertex count; any other array that is shorter is filled with
    // defaults on upload (normal up, uv 0, colour white, bone 0), so partial meshes still draw.
    const std::vector<glm::vec3>& positions() const { return positions_; }
    const std::vector<glm::vec3>& normals() const { return normals_; }
    const std::vector<glm::vec2>& uvs() const { return uvs_; }
    const std::vector<glm::vec4>& colours() const { return colours_; }
    const std::vector<glm::vec4>& tangents() const { return tangents_; }
    // One bone per vertex, for drawSkinned(); ignored by drawMesh().
    const std::vector<std::uint16_t>& boneIndices() const { return bones_; }
    // Three indices per triangle; a trailing incomplete triangle is ignored.
    const std::vector<std::uint32_t>& indices() const { return indices_; }

    void setPositions(std::vector<glm::vec3> v);
    void setNormals(std::vector<glm::vec3> v);
    void setUvs(std::vector<glm::vec2> v);
    void setColours(std::vector<glm::vec4> v);
    void setTangents(std::vector<glm::vec4> v);
    void clearTangents(); // keeps the array's storage for a later copy into this mesh
    void setBoneIndices(std::vector<std::uint16_t> v);
    void setIndices(std::vector<std::uint32_t> v);

    // In-place edits; each marks the mesh changed. Finish editing before the mesh is drawn again.
    std::span<glm::vec3> editPositions();
    std::span<glm::vec4> editColours();

    std::size_t vertexCount() const { return positions_.size(); }
    std::size_t triangleCount() const { return indices_.size() / 3; }
    bool empty() const { return positions_.empty() || indices_.size() < 3; }
    void clear();

    // Area-weighted vertex normals from the triangles (shared vertices are smoothed; unshare for flat
    // shading). A vertex with no usable triangle gets (0, 1, 0).
    void recalculateNormals();
    // Box around the positions; an empty mesh has a zero box at the origin.
    void recalculateBounds();
    // Tangents (xyz) and handedness (w) from positions, normals and uvs; without uvs, any unit vector
    // perpendicular to the normal.
    void recalculateTangents();
    const Bounds& bounds() const { return bounds_; }

    // Grows on every change; the renderer compares it to its upload.
    std::uint64_t version() const { return version_; }
    void markChanged() { ++version_; }

    // Renderer-owned GPU copy; never touch it from game code.
    detail::GpuData* gpuData() const { return gpu_.get(); }
    void setGpuData(std::unique_ptr<detail::GpuData> d) const { gpu_ = std::move(d); }

private:
    std::vector<glm::vec3> positions_;
    std::vector<glm::vec3> normals_;
    std::vector<glm::vec2> uvs_;
    std::vector<glm::vec4> colours_;
    std::vector<glm::vec4> tangents_;
    std::vector<std::uint16_t> bones_;
    std::vector<std::uint32_t> indices_;
    Bounds bounds_;
    std::uint64_t version_ = 1;
    mutable std::unique_ptr<detail::GpuData> gpu_;
};

using MeshPtr = std::shared_ptr<Mesh>;

} // namespace engine::render
