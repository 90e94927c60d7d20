/*
 * Converts between Euler angles in degrees, quaternions and matrices, and builds or splits
 * transforms. Euler angles turn about z first, then x, then y, and toEuler() reads them back from
 * the matrix in that same order.
 */
#include "engine/core/Math.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace engine::math {

glm::quat fromEuler(const glm::vec3& d) {
    const glm::vec3 r = glm::radians(d);
    return glm::angleAxis(r.y, kUp) * glm::angleAxis(r.x, kRight) * glm::angleAxis(r.z, kForward);
}

static float wrap360(float deg) {
    float v = std::fmod(deg, 360.f);
    if (v < 0.f) v += 360.f;
    // A tiny negative angle plus 360 can round to exactly 360, which must become 0 to stay below
    // 360.
    if (v >= 360.f) v -= 360.f;
    return v;
}

glm::vec3 toEuler(const glm::quat& q) {
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q)); // m[col][row]
    const float m12 = m[2][1], m02 = m[2][0], m22 = m[2][2], m10 = m[0][1], m11 = m[1][1];
    // Rounding can push the sine just past 1, where asin gives NaN.
    const float sx = std::clamp(-m12, -1.f, 1.f);
    float x = std::asin(sx), y, z;
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(m02, m22);
        z = std::atan2(m10, m11);
    } else { // looking straight up or down: put all of the yaw into y
        z = 0.f;
        y = std::atan2(-m[0][2], m[0][0]);
    }
    return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

glm::quat angleAxis(float degrees, const glm::vec3& axis) {
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

glm::quat lookRotation(const glm::vec3& forward, const glm::vec3& up) {
    const float len = glm::length(forward);
    if (len < 1e-6f) return glm::quat(1, 0, 0, 0);
    const glm::vec3 f = forward / len;
    glm::vec3 r = glm::cross(up, f);
    // With up parallel to forward the cross product is zero, so z and then x stand in. Forward and
    // up both (0,1,0) give right (-1,0,0).
    if (glm::length(r) < 1e-6f) r = glm::cross(glm::vec3(0, 0, 1), f);
    if (glm::length(r) < 1e-6f) r = glm::cross(glm::vec3(1, 0, 0), f);
    r = glm::normalize(r);
    const glm::vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f); // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

glm::mat4 trs(const glm::vec3& t, const glm::quat& r, const glm::vec3& s) {
    glm::mat4 m = glm::mat4_cast(r);
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = glm::vec4(t, 1.f);
    return m;
}

void decompose(const glm::mat4& m, glm::vec3& t, glm::quat& r, glm::vec3& s) {
    t = glm::vec3(m[3]);
    glm::vec3 c0(m[0]), c1(m[1]), c2(m[2]);
    s = {glm::length(c0), glm::length(c1), glm::length(c2)};
    // A negative determinant means mirroring, which no rotation can hold, so x takes the sign:
    // scale (1,-2,3) comes back as (-1,2,3) with a different rotation.
    if (glm::dot(glm::cross(c0, c1), c2) < 0.f) s.x = -s.x;
    glm::mat3 rm(s.x != 0.f ? c0 / s.x : glm::vec3(1, 0, 0), s.y != 0.f ? c1 / s.y : glm::vec3(0, 1, 0),
                 s.z != 0.f ? c2 / s.z : glm::vec3(0, 0, 1));
    r = glm::normalize(glm::quat_cast(rm));
}

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
float clamp01(float v) {
    return std::clamp(v, 0.f, 1.f);
}

} // namespace engine::math
