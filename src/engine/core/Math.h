#pragma once
// Transform math in the game's convention: Y up, forward +Z, rotations as glm quaternions (right-handed
// about each axis, so +90 degrees about up turns forward (0,0,1) into (1,0,0)). Euler angles are degrees,
// applied Z first, then X, then Y.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine::math {

inline constexpr glm::vec3 kUp{0.f, 1.f, 0.f};
inline constexpr glm::vec3 kForward{0.f, 0.f, 1.f};
inline constexpr glm::vec3 kRight{1.f, 0.f, 0.f};

glm::quat fromEuler(const glm::vec3& degrees);
// Euler angles in degrees, each in [0, 360).
glm::vec3 toEuler(const glm::quat& q);
glm::quat angleAxis(float degrees, const glm::vec3& axis);
// Rotation whose forward is `forward` and whose up is as close to `up` as possible.
glm::quat lookRotation(const glm::vec3& forward, const glm::vec3& up = kUp);
glm::mat4 trs(const glm::vec3& t, const glm::quat& r, const glm::vec3& s);
// Decomposes an affine matrix without shear into translation, rotation and scale.
void decompose(const glm::mat4& m, glm::vec3& t, glm::quat& r, glm::vec3& s);
float lerp(float a, float b, float t);
float clamp01(float v);

} // namespace engine::math
