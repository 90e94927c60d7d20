#pragma once
// Where things stand on the field. The monsters' spawn areas are fixed by the game (UP beyond X 26, LEFT and
// RIGHT at Z -45 and 45 between X 0 and 23); the base stands behind the line X = 0.
#include <glm/vec3.hpp>

namespace scene::layout {

inline constexpr glm::vec3 kCannonPosition{-14.f, 0.f, 0.f};
inline constexpr glm::vec3 kCameraHome{-38.f, 21.f, 0.f};
inline constexpr glm::vec3 kCameraLookAt{4.f, 0.f, 0.f};
inline constexpr glm::vec3 kRotationPivot{4.f, 0.f, 0.f};

// The clear, nearly flat field the monsters cross; hills rise outside it.
inline constexpr float kFieldMinX = -30.f;
inline constexpr float kFieldMaxX = 40.f;
inline constexpr float kFieldHalfZ = 56.f;
inline constexpr float kTerrainCentreX = 5.f;
inline constexpr float kTerrainSizeX = 150.f;
inline constexpr float kTerrainSizeZ = 190.f;

} // namespace scene::layout
