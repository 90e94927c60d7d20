#pragma once
// Internal: conversions between glm and Bullet, and building Bullet shapes from shape descriptions.
#include "engine/physics/World.h"

#include <btBulletDynamicsCommon.h>

#include <memory>

namespace engine::physics::detail {

inline btVector3 toBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::quat toGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

bool isFinite(const glm::vec3& v);
bool isFinite(const glm::quat& q);
// The unit quaternion of q; false when q is not finite or has no length.
bool normalized(const glm::quat& q, glm::quat& out);

// Why the description cannot be built, or nullptr when it can.
const char* checkShape(const ShapeDesc& desc);

struct BuiltShape {
    std::unique_ptr<btTriangleIndexVertexArray> mesh; // views the description's arrays
    std::unique_ptr<btCollisionShape> shape;
    bool meshAsHull = false;
};

// Builds a checked description at unit scale. A triangle mesh on a dynamic body becomes its convex hull,
// since Bullet cannot simulate a moving concave mesh. The result may view `desc`, which must outlive it.
BuiltShape buildShape(const ShapeDesc& desc, bool dynamic);

// The per-axis scale Bullet should give this shape for a body scale (spheres and capsule radii scale by
// the largest of the axes they span).
btVector3 shapeScaling(const ShapeDesc& desc, const glm::vec3& bodyScale);

// Keeps a box's inner margin smaller than the box itself once it is scaled.
void fitMargin(const ShapeDesc& desc, btCollisionShape& shape);

} // namespace engine::physics::detail
