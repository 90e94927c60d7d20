#pragma once
// The terrain pick: from every hit along the aiming ray, in the order the physics reports them, choose the
// point to aim at. Only the terrain layer counts; where the ray crosses both surfaces "TERRAIN_01" wins.
#include "engine/physics/Components.h"

#include <glm/vec3.hpp>

#include <optional>
#include <span>

namespace COM::HALVORIN::QV {

struct TerrainPickResult {
    glm::vec3 point{0.f}; // the hit raised by the targeting offset
    glm::vec3 normal{0.f, 1.f, 0.f};
};

std::optional<TerrainPickResult> ChooseTerrainHit(std::span<const engine::physics::Hit> hits,
                                                  int terrainLayer, float yOffset);

} // namespace COM::HALVORIN::QV
