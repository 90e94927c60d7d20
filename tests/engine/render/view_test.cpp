// Camera math: handedness, rays through the screen and back.
#include "engine/core/Math.h"
#include "engine/render/View.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

using namespace engine::render;

namespace {

const glm::vec2 kViewport{1280.f, 720.f};

glm::mat4 proj() {
    return perspective(60.f, kViewport.x / kViewport.y, 0.3f, 200.f);
}

// Compares each component by itself, so tol bounds the error per axis rather than the distance. A
// failure is reported at these lines, not at the caller's.
void expectVec(const glm::vec3& got, const glm::vec3& want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

} // namespace

TEST(View, CameraLookingAlongPlusZSeesPlusXOnTheRightAndPlusYAtTheTop) {
    const glm::mat4 view = lookAt({0, 0, 0}, {0, 0, 1});
    // A right-handed view looking along +Z would put +X on the left. Here, at distance 5, one unit
    // covers 360 / tan(30 degrees) / 5, about 125 pixels, so the point lands near x 765.
    const glm::vec3 right = worldToScreen({1, 0, 5}, kViewport, view, proj());
    const glm::vec3 up = worldToScreen({0, 1, 5}, kViewport, view, proj());
    EXPECT_GT(right.x, kViewport.x / 2 + 10);
    EXPECT_NEAR(right.y, kViewport.y / 2, 1e-3f);
    EXPECT_GT(up.y, kViewport.y / 2 + 10);
    EXPECT_NEAR(right.z, 5.f, 1e-4f); // distance in front of the camera
    // A point behind the camera also projects to some pixel; only the negative z tells it apart.
    EXPECT_LT(worldToScreen({0, 0, -5}, kViewport, view, proj()).z, 0.f);
}

TEST(View, ViewFromTransformFollowsTheGameRotationConvention) {
    // +90 degrees about up turns the camera from +Z to +X; -30 about X tilts it upwards.
    struct Case {
        glm::vec3 euler;
        glm::vec3 forward;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}},
        {{0, 90, 0}, {1, 0, 0}},
        {{0, -90, 0}, {-1, 0, 0}},
        {{-30, 0, 0}, {0, 0.5f, 0.8660254f}},
    };
    const glm::vec3 eye{2, 3, 4};
    for (const Case& c : cases) {
        const glm::quat q = engine::math::fromEuler(c.euler);
        const glm::mat4 v = viewMatrix(eye, q);
        expectVec(cameraForward(v), c.forward);
        expectVec(cameraPosition(v), eye, 1e-3f);
        // Same matrix as looking at a point straight ahead.
        const glm::mat4 l = lookAt(eye, eye + c.forward * 10.f, q * glm::vec3(0, 1, 0));
        // glm indexes a matrix column first. Column 3 holds the translation, so this compares
        // position as well as rotation.
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row)
                EXPECT_NEAR(v[col][row], l[col][row], 1e-4f);
        // The camera's right is its rotation's +X: the picture is not mirrored.
        expectVec(cameraRight(v), q * glm::vec3(1, 0, 0));
    }
}

TEST(View, RayThroughScreenCentreHitsTheLookAtPoint) {
    const glm::vec3 eye{3, 12, -20}, target{-2, 0, 6};
    const glm::mat4 view = lookAt(eye, target);
    const Ray ray = screenPointToRay(kViewport / 2.f, kViewport, view, proj());
    EXPECT_NEAR(glm::length(ray.direction), 1.f, 1e-5f);
    const glm::vec3 toTarget = glm::normalize(target - eye);
    expectVec(ray.direction, toTarget, 1e-4f);
    // The ray starts on the near plane, on the line from the eye.
    const float along = glm::dot(ray.origin - eye, toTarget);
    // The origin is already `along` ahead of the eye, about 0.3 for this near plane, so that much
    // is taken off the 29.07 between eye and target.
    expectVec(ray.at(glm::length(target - eye) - along), target, 1e-3f);
}

TEST(View, ScreenPointsRoundTripThroughRays) {
    const glm::mat4 view = lookAt({0, 10, -15}, {0, 0, 0});
    for (const glm::vec2 px :
         {glm::vec2(0, 0), glm::vec2(1279, 719), glm::vec2(100, 600), glm::vec2(640, 20)}) {
        const Ray ray = screenPointToRay(px, kViewport, view, proj());
        // Any point on the ray in front of the camera projects to the same pixel, so 25 is a free
        // choice.
        const glm::vec3 back = worldToScreen(ray.at(25.f), kViewport, view, proj());
        EXPECT_NEAR(back.x, px.x, 0.01f);
        EXPECT_NEAR(back.y, px.y, 0.01f);
        EXPECT_GT(back.z, 0.f);
    }
}

TEST(View, DegenerateInputsGiveUsableResults) {
    // With forward parallel to up their cross product is zero, so the view needs another axis to
    // build on.
    const glm::mat4 straightDown = lookAt({0, 10, 0}, {0, 0, 0}); // forward parallel to up
    expectVec(cameraForward(straightDown), {0, -1, 0});
    const glm::mat4 same = lookAt({1, 1, 1}, {1, 1, 1});
    EXPECT_NEAR(glm::length(cameraForward(same)), 1.f, 1e-5f);
    const Ray ray = screenPointToRay({5, 5}, {0, 0}, straightDown, proj()); // no viewport: straight ahead
    expectVec(ray.direction, {0, -1, 0}, 1e-4f);
    const glm::mat4 p = perspective(0.f, 0.f, -1.f, -5.f); // clamped into a valid projection
    // A zero field of view or aspect would otherwise lead to a division by zero; infinity and NaN
    // both fail isfinite.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_TRUE(std::isfinite(p[c][r]));
}

TEST(View, BillboardFacesTheCamera) {
    const glm::mat4 view = lookAt({5, 5, -5}, {0, 0, 0});
    const glm::mat4 b = billboard({1, 2, 3}, view, 2.f);
    expectVec(glm::vec3(b[3]), {1, 2, 3});
    // Columns 0 and 1 are the camera's right and up times the size 2, so they are normalised
    // before the comparison.
    expectVec(glm::normalize(glm::vec3(b[0])), cameraRight(view));
    expectVec(glm::normalize(glm::vec3(b[1])), cameraUp(view));
    EXPECT_NEAR(glm::length(glm::vec3(b[0])), 2.f, 1e-5f);
}
