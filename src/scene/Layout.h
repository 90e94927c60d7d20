#pragma once
// Where things stand on the field. The monsters' spawn areas are fixed by the game (UP beyond X 26, LEFT and
// RIGHT at Z -45 and 45 between X 0 and 23); the base stands behind the line X = 0.
#include <glm/vec3.hpp>

namespace scene::layout {

inline constexpr glm::vec3 kCannonPosition{-14.f, 0.f, 0.f};
// High behind the base, so the whole width of the field (the side spawn lines at Z -45 and 45) fits a 16:9
// screen at the camera's 55 degrees; narrower screens widen and pull back from here (CameraFit).
inline constexpr glm::vec3 kCameraHome{-35.f, 38.f, 0.f};
inline constexpr glm::vec3 kCameraLookAt{-6.f, 0.f, 0.f};
inline constexpr glm::vec3 kRotationPivot{4.f, 0.f, 0.f};

// The clear, nearly flat field the monsters cross; hills rise outside it.
inline constexpr float kFieldMinX = -30.f;
inline constexpr float kFieldMaxX = 40.f;
inline constexpr float kFieldHalfZ = 56.f;
inline constexpr float kTerrainCentreX = 5.f;
inline constexpr float kTerrainSizeX = 150.f;
inline constexpr float kTerrainSizeZ = 190.f;

// The points every camera view keeps in frame: the base, the tutorial's spot, the inner edges of the three
// spawn areas and the first units of each approach.
inline constexpr glm::vec3 kTutorialSpot{3.f, 1.8f, -34.f};
inline constexpr glm::vec3 kFieldPoints[] = {
    {-14.f, 0.f, 0.f},   {-14.f, 4.f, 0.f},   {3.f, 0.f, -34.f},   {3.f, 4.f, -34.f},  {22.f, 0.f, 0.f},
    {26.f, 0.f, -44.f},  {26.f, 0.f, -22.f},  {26.f, 0.f, 0.f},    {26.f, 0.f, 24.f},  {26.f, 0.f, 48.f},
    {0.f, 0.f, -45.f},   {12.f, 0.f, -45.f},  {23.f, 0.f, -45.f},  {0.f, 0.f, 45.f},   {12.f, 0.f, 45.f},
    {23.f, 0.f, 45.f},   {0.f, 0.f, -41.f},   {23.f, 0.f, -41.f},  {0.f, 0.f, 41.f},   {23.f, 0.f, 41.f},
    {22.f, 0.f, -40.f},  {22.f, 0.f, 40.f},
};

} // namespace scene::layout
