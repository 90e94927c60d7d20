/*
 * Walks the hits twice: the first pass learns whether both named surfaces were crossed, and the
 * second takes the first hit that qualifies, so the span's order decides among equals.
 */
#include "game/combat/TerrainPick.h"

namespace COM::HALVORIN::QV {

std::optional<TerrainPickResult> ChooseTerrainHit(std::span<const engine::physics::Hit> hits,
                                                  int terrainLayer, float yOffset) {
    auto onTerrain = [&](const engine::physics::Hit& h) {
        return h.object && h.object->layer() == terrainLayer;
    };
    bool saw01 = false, saw02 = false;
    for (const auto& h : hits) {
        if (!onTerrain(h)) continue;
        if (h.object->name() == "TERRAIN_01") saw01 = true;
        if (h.object->name() == "TERRAIN_02") saw02 = true;
        if (saw01 && saw02) break;
    }
    const engine::physics::Hit* chosen = nullptr;
    for (const auto& h : hits) {
        if (!onTerrain(h)) continue;
        // Hits on 02 then 01 give 01; with 02 alone, its first hit stands.
        if (saw01 && saw02 && h.object->name() != "TERRAIN_01") continue;
        chosen = &h;
        break;
    }
    if (!chosen) return std::nullopt;
    return TerrainPickResult{chosen->point + glm::vec3(0.f, yOffset, 0.f), chosen->normal};
}

} // namespace COM::HALVORIN::QV
