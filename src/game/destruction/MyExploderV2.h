#pragma once
// The slicing explosion: an object is copied twice and each copy flattens the vertices on one side of a
// random plane onto it, so each shows one half. Halves get a body and an impulse and are cut again while the
// fragment budget lasts. No triangle is split and no face is added.
#include "engine/core/Engine.h"
#include "game/records/Records.h"

#include <glm/vec3.hpp>

#include <memory>
#include <span>

namespace engine::render {
class Mesh;
}

namespace COM::HALVORIN::QV {

class MyExplodableV2;

class MyExploderV2 {
public:
    // The explosion as a timed routine for the caller to start on one of its behaviours. `_force` is not
    // used: impulses come from the exploded object's settings.
    static engine::Routine Explode(engine::Ref<engine::GameObject> _objectToExplode, glm::vec3 _force,
                                   EXPLODE_TYPES _explodeType, float _delay, bool _addColliderForMesh);

    // --- the steps of one cut, shared with tests and the benchmark

    // A point p is on the plane when dot(normal, p) + offset == 0; the positive side is where it is > 0.
    struct CutPlane {
        glm::vec3 normal{0.f};
        float offset = 0.f;
    };
    // The direction of p1 or its opposite (the sign of p2 . forward), through `centre`. A direction shorter
    // than 1e-5 gives the zero normal, which puts every vertex on the negative side.
    static CutPlane PlaneFrom(glm::vec3 p1, glm::vec3 p2, glm::vec3 forward, glm::vec3 centre);
    // Writes the negative-side half into `a` (positive side flattened) and the positive-side half into `b`
    // (the rest flattened); returns how many vertices lie on the positive side. All spans have the same size.
    static std::size_t SplitVertices(std::span<const glm::vec3> source, const CutPlane& plane,
                                     std::span<glm::vec3> a, std::span<glm::vec3> b);
    // A copy of `source` for a half to draw: a pooled mesh that nothing holds any more, assigned over (its
    // arrays keep their storage), else a new one.
    static std::shared_ptr<engine::render::Mesh> HalfMesh(const engine::render::Mesh& source);
    // A half is cut again when its mesh is at least `minSize` large on every axis.
    static bool BigEnough(glm::vec3 size, glm::vec3 minSize);
    // The impulse at t (0..1) on the segment between the two force settings.
    static glm::vec3 ImpulseAt(glm::vec3 forceMin, glm::vec3 forceMax, float t);
    // Makes one half of `o`: a top-level copy on "FRAGMENTS" named "SLICE_<budget>" drawing `mesh` (a copy of
    // o's mesh whose positions already hold the half), with a convex collider when asked and a body at rest.
    static engine::GameObject* MakeHalf(engine::GameObject* o, std::shared_ptr<engine::render::Mesh> mesh,
                                        int budget, bool addColliderForMesh);
};

} // namespace COM::HALVORIN::QV
