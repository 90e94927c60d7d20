/*
 * Builds view and projection matrices for a left-handed world and maps between screen pixels and
 * world space. Both view builders reduce a camera to right, up and forward axes and pass them to
 * one helper, so the mirroring into GL eye space happens in one place. The functions that read a
 * camera back pick out rows of that same layout, so they hold only for views built that way. No
 * state is kept between calls.
 */
#include "engine/render/View.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {
// Rows right, up, -forward: world to GL eye space, mirroring the game's left-handed frame.
glm::mat4 viewFromBasis(const glm::vec3& eye, const glm::vec3& r, const glm::vec3& u, const glm::vec3& f) {
    glm::mat4 m(1.f);
    m[0][0] = r.x;
    m[1][0] = r.y;
    m[2][0] = r.z;
    m[0][1] = u.x;
    m[1][1] = u.y;
    m[2][1] = u.z;
    m[0][2] = -f.x;
    m[1][2] = -f.y;
    m[2][2] = -f.z;
    // The translation is the eye projected on each row and negated, which puts the camera at the
    // origin. The third sign is positive because that row already holds -f.
    m[3][0] = -glm::dot(r, eye);
    m[3][1] = -glm::dot(u, eye);
    m[3][2] = glm::dot(f, eye);
    return m;
}
} // namespace

glm::mat4 perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane) {
    const float fov = std::clamp(fovYDegrees, 0.01f, 179.f);
    // Written as a negated test so that a NaN aspect, such as 0/0, is replaced too.
    if (!(aspect > 0.f)) aspect = 1.f;
    nearPlane = std::max(nearPlane, 1e-5f);
    if (!(farPlane > nearPlane)) farPlane = nearPlane * 2.f;
    return glm::perspective(glm::radians(fov), aspect, nearPlane, farPlane);
}

glm::mat4 orthographic(float height, float aspect, float nearPlane, float farPlane) {
    if (!(aspect > 0.f)) aspect = 1.f;
    // Both values are half extents: height 10 at aspect 2 gives h = 5 and w = 10, a box 20 wide
    // and 10 high.
    const float h = std::max(height, 1e-5f) * 0.5f, w = h * aspect;
    if (!(farPlane > nearPlane)) farPlane = nearPlane + 1.f;
    return glm::ortho(-w, w, -h, h, nearPlane, farPlane);
}

glm::mat4 viewMatrix(const glm::vec3& position, const glm::quat& rotation) {
    // Rotating a vector by a quaternion that is not unit length would distort the axes.
    const glm::quat q = glm::normalize(rotation);
    return viewFromBasis(position, q * glm::vec3(1, 0, 0), q * glm::vec3(0, 1, 0), q * glm::vec3(0, 0, 1));
}

glm::mat4 lookAt(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up) {
    glm::vec3 f = target - eye;
    const float len = glm::length(f);
    f = len > 1e-12f ? f / len : glm::vec3(0, 0, 1);
    // up x forward gives right in this left-handed frame: (0,1,0) x (0,0,1) = (1,0,0).
    glm::vec3 r = glm::cross(up, f);
    // Looking along up makes the cross product vanish, so world Z stands in for up, and X if the
    // view runs along Z as well. Looking straight up therefore gives right = -X.
    if (glm::length(r) < 1e-6f) r = glm::cross(glm::vec3(0, 0, 1), f);
    if (glm::length(r) < 1e-6f) r = glm::cross(glm::vec3(1, 0, 0), f);
    r = glm::normalize(r);
    return viewFromBasis(eye, r, glm::cross(f, r), f);
}

glm::vec3 cameraPosition(const glm::mat4& view) {
    return glm::vec3(glm::inverse(view)[3]);
}
glm::vec3 cameraRight(const glm::mat4& view) {
    // GLM indexes the column first, so a row is gathered across three columns.
    return {view[0][0], view[1][0], view[2][0]};
}
glm::vec3 cameraUp(const glm::mat4& view) {
    return {view[0][1], view[1][1], view[2][1]};
}
glm::vec3 cameraForward(const glm::mat4& view) {
    return {-view[0][2], -view[1][2], -view[2][2]};
}

Ray screenPointToRay(const glm::vec2& screen, const glm::vec2& viewport, const glm::mat4& view,
                     const glm::mat4& projection) {
    const glm::mat4 inv = glm::inverse(projection * view);
    glm::vec2 ndc(0.f);
    // Pixels 0..size become -1..1: x = 960 of 1280 gives 0.5. Without a usable viewport the centre
    // is kept.
    if (viewport.x > 0.f && viewport.y > 0.f) ndc = screen / viewport * 2.f - 1.f;
    glm::vec4 n = inv * glm::vec4(ndc, -1.f, 1.f);
    glm::vec4 f = inv * glm::vec4(ndc, 1.f, 1.f);
    Ray ray;
    // A w near zero has no finite point behind it, so the camera's own position and forward are
    // used.
    if (std::abs(n.w) < 1e-20f || std::abs(f.w) < 1e-20f) {
        ray.origin = cameraPosition(view);
        ray.direction = cameraForward(view);
        return ray;
    }
    const glm::vec3 pn = glm::vec3(n) / n.w, pf = glm::vec3(f) / f.w;
    const glm::vec3 d = pf - pn;
    const float len = glm::length(d);
    ray.origin = pn;
    ray.direction = len > 1e-20f && std::isfinite(len) ? d / len : cameraForward(view);
    return ray;
}

glm::vec3 worldToScreen(const glm::vec3& world, const glm::vec2& viewport, const glm::mat4& view,
                        const glm::mat4& projection) {
    const glm::vec4 eye = view * glm::vec4(world, 1.f);
    const glm::vec4 clip = projection * eye;
    const float depth = -eye.z;
    // Under a perspective projection w equals the depth, so a point level with the camera would
    // divide by zero; it reports the viewport centre.
    if (std::abs(clip.w) < 1e-20f) return {viewport * 0.5f, depth};
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {(ndc * 0.5f + 0.5f) * viewport, depth};
}

glm::mat4 billboard(const glm::vec3& position, const glm::mat4& view, float scale) {
    glm::mat4 m(1.f);
    m[0] = glm::vec4(cameraRight(view) * scale, 0.f);
    m[1] = glm::vec4(cameraUp(view) * scale, 0.f);
    // Forward as the third axis keeps the basis a rotation without mirroring, so a positive scale
    // preserves the winding.
    m[2] = glm::vec4(cameraForward(view) * scale, 0.f);
    m[3] = glm::vec4(position, 1.f);
    return m;
}

} // namespace engine::render
