#pragma once
// Camera math in the game's frame: Y up, a camera looks along its local +Z with +X on the right of the
// picture. The view matrices below take world space to OpenGL eye space (looking down -Z), so this
// left-handed convention is mirrored once, in the view matrix, and the picture is not mirrored.
// A consequence: front faces (see Mesh.h) are clockwise on screen; the GL renderer sets glFrontFace(GL_CW).
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace engine::render {

struct Ray {
    glm::vec3 origin{0.f};
    glm::vec3 direction{0.f, 0.f, 1.f}; // unit length
    glm::vec3 at(float t) const { return origin + direction * t; }
};

// OpenGL clip space (depth -1..1); fovY in degrees.
glm::mat4 perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane);
// Orthographic box around the camera's axis; height is the full visible height.
glm::mat4 orthographic(float height, float aspect, float nearPlane, float farPlane);
// View of a camera placed with the given world position and rotation (forward = rotation * +Z).
glm::mat4 viewMatrix(const glm::vec3& position, const glm::quat& rotation);
// View of a camera at eye looking at target.
glm::mat4 lookAt(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up = {0.f, 1.f, 0.f});

// Camera placement read back from a view matrix of the kind above.
glm::vec3 cameraPosition(const glm::mat4& view);
glm::vec3 cameraForward(const glm::mat4& view);
glm::vec3 cameraRight(const glm::mat4& view);
glm::vec3 cameraUp(const glm::mat4& view);

// Ray from the camera through a screen point in pixels (origin bottom-left, y up); it starts on the near
// plane. A zero viewport gives a ray along the camera's forward.
Ray screenPointToRay(const glm::vec2& screen, const glm::vec2& viewport, const glm::mat4& view,
                     const glm::mat4& projection);
// Screen point in pixels (origin bottom-left) of a world point; z is its distance in front of the camera
// along the view axis (negative behind it, where x and y are meaningless).
glm::vec3 worldToScreen(const glm::vec3& world, const glm::vec2& viewport, const glm::mat4& view,
                        const glm::mat4& projection);

// Model matrix of a quad or 3D text at position that faces the camera (its local +X is the camera's right,
// +Y the camera's up), scaled uniformly.
glm::mat4 billboard(const glm::vec3& position, const glm::mat4& view, float scale = 1.f);

} // namespace engine::render
