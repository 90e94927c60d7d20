#pragma once
// Procedural meshes for low-poly models. Every builder returns a mesh centred on the origin with normals,
// uvs, colours and bounds filled in; "flat" ones have one vertex per face corner so each face is one shade.
#include "engine/render/Mesh.h"

#include <glm/mat4x4.hpp>

#include <functional>
#include <optional>
#include <span>

namespace engine::render {

inline constexpr glm::vec4 kWhite{1.f, 1.f, 1.f, 1.f};

// Box of the given full size.
Mesh makeBox(const glm::vec3& size, const glm::vec4& colour = kWhite);
// Frustum of a cone along Y from -height/2 to +height/2; radiusTop 0 gives a cone. sides >= 3.
Mesh makeCylinder(float radiusBottom, float radiusTop, float height, int sides,
                  const glm::vec4& colour = kWhite, bool flat = true);
Mesh makeCone(float radius, float height, int sides, const glm::vec4& colour = kWhite, bool flat = true);
// Icosphere: subdivisions 0 is the 20-face icosahedron, each step quadruples the faces (capped at 5).
Mesh makeSphere(float radius, int subdivisions, const glm::vec4& colour = kWhite, bool flat = true);
// Capsule along Y; height is the full height including both caps (at least 2 * radius).
Mesh makeCapsule(float radius, float height, int sides, int capRings, const glm::vec4& colour = kWhite,
                 bool flat = true);

// Grid in the XZ plane facing up, for ground and terrain.
struct GridSpec {
    glm::vec2 size{10.f, 10.f}; // X and Z extent
    int cellsX = 10;
    int cellsZ = 10;
    std::function<float(float x, float z)> height;                                       // none: flat
    std::function<glm::vec4(const glm::vec3& position, const glm::vec3& normal)> colour; // none: white
    bool flat = true; // flat: colour is asked once per triangle (at its centre, with its face normal)
};
Mesh makeGrid(const GridSpec& grid);
Mesh makePlane(const glm::vec2& size, const glm::vec4& colour = kWhite);

// Simple polygon in the XY plane (either winding, not self-intersecting) extruded along Z, from -depth/2 to
// +depth/2, with both caps.
Mesh makeExtrusion(std::span<const glm::vec2> outline, float depth, const glm::vec4& colour = kWhite);

// Appends part to target, transformed, its colours multiplied by tint. A mirroring transform keeps faces
// pointing outwards. Bone indices are kept when both meshes have them (or when target is empty).
void append(Mesh& target, const Mesh& part, const glm::mat4& transform = glm::mat4(1.f),
            const glm::vec4& tint = kWhite);
// Gives every triangle its own three vertices, then recalculates normals: flat shading.
void unshareVertices(Mesh& mesh);
// Sets every vertex colour.
void setColour(Mesh& mesh, const glm::vec4& colour);
// Sets every vertex's bone index (for assembling skinned models part by part).
void setBone(Mesh& mesh, std::uint16_t bone);

} // namespace engine::render
