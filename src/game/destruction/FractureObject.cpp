/*
 * Breaks an object under a blow by cutting its mesh in two and passing the rest of the blow on to
 * the new piece. FractureAtPoint turns the force into a number of iterations and starts Fracture,
 * which calls SplitOnce at most once; SplitOnce clones the object and starts Fracture on the clone
 * with one iteration less, so the chain runs from piece to piece. Points and planes are in the
 * object's own coordinates, while the force stays in world space. Within a split the meshes come
 * first, then colliders, joints and masses, and the piece's own routine last, because it clones
 * the piece as it then stands.
 */
#include "game/destruction/FractureObject.h"

#include "engine/core/Log.h"
#include "engine/physics/Components.h"
#include "engine/render/Components.h"
#include "game/destruction/MyExploderV2.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <limits>

namespace COM::HALVORIN::QV {

using engine::GameObject;
using engine::physics::Collider;
using engine::physics::Joint;
using engine::physics::Rigidbody;
using engine::physics::ShapeType;

namespace {

// A near-zero vector gives zero instead of a division by almost nothing. With `grain` at zero the
// cut normal is therefore zero, every distance is 0 and SplitOnce gives up.
glm::vec3 normalizedOrZero(glm::vec3 v) {
    const float len = glm::length(v);
    return len > 1e-5f ? v / len : glm::vec3(0.f);
}

// The smaller of the two, the first when they compare unordered.
float minOf(float a, float b) {
    return b < a ? b : a;
}

bool isMeshCollider(const Collider* c) {
    return c && !c->isPendingDestroy() &&
           (c->shape.type == ShapeType::Mesh || c->shape.type == ShapeType::ConvexHull);
}

Collider* meshColliderOf(const GameObject* o) {
    for (const auto& c : o->components())
        if (auto* col = dynamic_cast<Collider*>(c.get()); isMeshCollider(col)) return col;
    return nullptr;
}

// Skipping colliders already being destroyed lets placeCentreOfMass fall through to the mesh once
// SplitOnce has dropped the old shape.
Collider* anyColliderOf(const GameObject* o) {
    for (const auto& c : o->components())
        if (auto* col = dynamic_cast<Collider*>(c.get()); col && !col->isPendingDestroy()) return col;
    return nullptr;
}

// The two halves get different vertex positions, so each must write to a mesh of its own.
engine::render::Mesh* meshOf(GameObject* o) {
    auto* filter = o->getComponent<engine::render::MeshFilter>();
    return filter && filter->mesh ? filter->uniqueMesh() : nullptr;
}

// The collider takes the mesh's current shape; toggling makes the physics side rebuild the body.
void refit(Collider* c, const engine::render::Mesh& mesh) {
    c->shape.vertices = mesh.positions();
    if (c->shape.type == ShapeType::Mesh) c->shape.indices = mesh.indices();
    // A disabled collider stays disabled; it only receives the new points.
    if (c->enabled()) {
        c->setEnabled(false);
        c->setEnabled(true);
    }
}

// Centre of the world box around a collider's shape.
glm::vec3 worldBoundsCentre(const GameObject* o, const Collider* c) {
    const auto& s = c->shape;
    const glm::mat4 toWorld = o->localToWorld();
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    auto add = [&](glm::vec3 local) {
        const glm::vec3 w = glm::vec3(toWorld * glm::vec4(s.offset + s.rotation * local, 1.f));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    };
    switch (s.type) {
    case ShapeType::Mesh:
    case ShapeType::ConvexHull:
        for (const glm::vec3& v : s.vertices)
            add(v);
        break;
    case ShapeType::Box:
    case ShapeType::Sphere:
    case ShapeType::Capsule: {
        glm::vec3 h = s.halfExtents;
        if (s.type == ShapeType::Sphere) h = glm::vec3(s.radius);
        if (s.type == ShapeType::Capsule) {
            h = glm::vec3(s.radius);
            // The half length never drops below the radius: height 1 with radius 0.8 gives 0.8,
            // not 0.5.
            const float half = std::max(s.height * 0.5f, s.radius);
            h[static_cast<int>(s.axis)] = half;
        }
        // The bits of i pick the signs of a corner: 5 is +x, -y, +z.
        for (int i = 0; i < 8; ++i)
            add({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
        break;
    }
    }
    // A shape without vertices leaves the box inverted, so the object's position stands in.
    if (lo.x > hi.x) return o->position();
    return (lo + hi) * 0.5f;
}

void placeCentreOfMass(GameObject* o, Rigidbody* rb) {
    glm::vec3 world;
    if (const Collider* c = anyColliderOf(o))
        world = worldBoundsCentre(o, c);
    else if (const auto* filter = o->getComponent<engine::render::MeshFilter>(); filter && filter->mesh)
        world = o->transformPoint(filter->mesh->bounds().center);
    else
        world = o->position();
    rb->setCenterOfMass(o->inverseTransformPoint(world));
}

// Positive on the side n points to; a true distance only while n has unit length.
float signedDistance(glm::vec3 n, float d, glm::vec3 p) {
    return glm::dot(n, p) + d;
}

} // namespace

void FractureObject::start() {
    minFractureSize = glm::vec3(0.f);
}

float FractureObject::IterationsFor(float forceLength, float perDivision, float maxPerCall, float budget) {
    // Halves go to the even neighbour under the default rounding mode.
    const float asked = std::nearbyint(forceLength / perDivision);
    // With the default settings a force of 47 asks for 5, the per-call limit allows 5 and the
    // budget 3, so the result is 3.
    return minOf(asked, minOf(maxPerCall, budget));
}

void FractureObject::FractureAtPoint(glm::vec3 hit, glm::vec3 force) {
    const float strength = glm::length(force);
    // Passing this test is not yet enough for a cut, since Fracture needs more than one iteration:
    // by default 10 passes but rounds to 1, while 15 gives 1.5, rounds to 2 and splits.
    if (strength < std::max(minBreakingForce, forcePerDivision)) return;
    const float iterations =
        IterationsFor(strength, forcePerDivision, maxFracturesPerCall, totalMaxFractures);
    engine::log::info("Iterations:{}", iterations);
    startRoutine(Fracture(gameObject()->inverseTransformPoint(hit), force, iterations), "Fracture");
}

float FractureObject::UsedMass(const engine::Contact& collision) const {
    const auto* mine = gameObject()->getComponent<Rigidbody>();
    const Rigidbody* other = collision.other ? collision.other->getComponent<Rigidbody>() : nullptr;
    if (other) {
        if (!mine) return other->mass;
        return mine->mass <= other->mass ? mine->mass : other->mass;
    }
    return mine ? mine->mass : 1.f;
}

void FractureObject::ScheduleSmallDestruction() {
    // Times below 1 switch the removal off. Otherwise the collider goes one second before the
    // object: 5 removes them after 4 and 5 seconds.
    if (destroySmallAfterTime >= 1.f) {
        invoke(&FractureObject::DestroyMeshCollider, destroySmallAfterTime - 1.f);
        engine().destroy(gameObject(), destroySmallAfterTime);
    }
}

void FractureObject::DestroyMeshCollider() {
    if (Collider* c = meshColliderOf(gameObject())) engine().destroy(c);
}

engine::Routine FractureObject::Fracture(glm::vec3 point, glm::vec3 force, float iterations) {
    if (GameObject* spawn = instantiateOnBreak.get()) {
        engine().instantiate(spawn, gameObject()->position(), gameObject()->rotation());
        // Cleared before SplitOnce clones the object, so the effect appears once and the pieces do
        // not spawn it again.
        instantiateOnBreak.reset();
    }
    if (iterations > 1.f) {
        engine::log::info("iteration loop:{}", iterations);
        const engine::render::Mesh* mesh = meshOf(gameObject());
        const glm::vec3 size = mesh ? mesh->bounds().size() : glm::vec3(0.f);
        if (totalMaxFractures == 0.f || !MyExploderV2::BigEnough(size, minFractureSize)) {
            engine::log::info("Minsize");
            ScheduleSmallDestruction();
            totalMaxFractures = 0.f;
            co_await engine::NextFrame();
            // The piece is spent and on its way out: splitting it now would only take its budget below zero.
            co_return;
        }
        SplitOnce(point, force, iterations);
    } else if (totalMaxFractures == 0.f) {
        // A budget of 0 caps the iterations at 0, so a blow on such an object leads here and
        // schedules its removal.
        ScheduleSmallDestruction();
        totalMaxFractures = 0.f;
    }
}

void FractureObject::SplitOnce(glm::vec3 point, glm::vec3 force, float iterations) {
    engine::Engine& e = engine();
    GameObject* self = gameObject();
    // Charged before the clone is made, so both halves carry the reduced budget: 3 becomes 2 on
    // each. The exits that cut nothing give it back.
    totalMaxFractures -= 1.f;
    iterations -= 1.f;

    engine::render::Mesh* mesh = meshOf(self);
    if (!mesh) { // nothing to split: keep the budget for a later blow
        totalMaxFractures += 1.f;
        return;
    }
    const engine::render::Bounds bounds = mesh->bounds();
    if (fractureAtCenter) point = bounds.center;

    const glm::vec3 r1 = e.effectsRandom().insideUnitSphere();
    const glm::vec3 v = normalizedOrZero(grain * r1);
    const glm::vec3 f = glm::inverse(self->rotation()) * normalizedOrZero(force);
    // Takes the chosen share of the force direction out of the normal; at 1 the plane runs along
    // the blow. For v = (0.6, 0.8, 0) and f = (1, 0, 0), s is (0.6, 0, 0) and n becomes (0, 1, 0).
    const glm::vec3 s = f * useCollisionDirection * glm::dot(f, v);
    const glm::vec3 n = normalizedOrZero(v - s);
    const glm::vec3 r2 = e.effectsRandom().insideUnitSphere();
    // With `randomOffset` at 0 the plane passes exactly through `point`; otherwise it shifts in
    // proportion to the mesh's size.
    const glm::vec3 through = r2 * bounds.size() * randomOffset + point;
    const float d = -glm::dot(n, through);

    GameObject* piece = e.instantiate(self, self->position(), self->rotation());
    piece->setName(fmt::format("FRACTURE_{}", iterations));
    engine::log::info("Instantiate: {}", piece->name());
    auto* body = self->getComponent<Rigidbody>();
    auto* pieceBody = piece->getComponent<Rigidbody>();
    if (body && pieceBody) pieceBody->setVelocity(body->velocity());

    std::vector<glm::vec3> a = mesh->positions();
    // Both halves keep every vertex and triangle; those on the far side are flattened onto the
    // plane and close the cut.
    std::vector<glm::vec3> b = a;
    glm::vec3 average(0.f);
    for (const glm::vec3& p : a)
        average += p;
    if (!a.empty()) average /= static_cast<float>(a.size());
    // Drops the mean vertex onto the plane, so that `fractureToPoint` gathers the cut side at a
    // point lying on it.
    average -= n * signedDistance(n, d, average);

    std::size_t broken = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float dist = signedDistance(n, d, a[i]);
        // This object keeps the side at or below the plane, the piece the side above. With n = (0,
        // 1, 0) and d = -1, a vertex at height 3 moves to 1 here and stays at 3 in the piece.
        if (dist > 0.f) {
            a[i] = fractureToPoint ? average : a[i] - n * dist;
            ++broken;
        } else {
            b[i] = fractureToPoint ? average : b[i] - n * signedDistance(n, d, b[i]);
        }
    }
    // With all vertices on one side, one half would be completely flat, so the clone is discarded.
    // An empty mesh ends here too.
    if (broken == 0 || broken == a.size()) {
        totalMaxFractures += 1.f;
        e.destroy(piece);
        engine::log::info("Im break here");
        return;
    }

    engine::render::Mesh* pieceMesh = meshOf(piece);
    mesh->setPositions(std::move(a));
    pieceMesh->setPositions(std::move(b));
    mesh->recalculateNormals();
    pieceMesh->recalculateNormals();
    mesh->recalculateBounds();
    pieceMesh->recalculateBounds();

    if (Collider* own = meshColliderOf(self)) {
        refit(own, *mesh);
        if (Collider* theirs = meshColliderOf(piece)) refit(theirs, *pieceMesh);
    } else {
        // Without a mesh collider there are no points to refit, so this object loses its collider
        // and disappears a second later.
        if (Collider* c = anyColliderOf(self)) e.destroy(c);
        e.destroy(self, 1.f);
    }

    std::vector<Joint*> ownJoints, pieceJoints;
    self->getComponents<Joint>(ownJoints);
    piece->getComponents<Joint>(pieceJoints);
    // The plane is in local coordinates, so world positions are converted first. The piece was
    // spawned at the same position and rotation, so one test serves both.
    const auto onPositiveSide = [&](glm::vec3 world) {
        return signedDistance(n, d, self->inverseTransformPoint(world)) > 0.f;
    };
    if (smartJoints) {
        // The clone's joints are matched to the originals by index, and one of each pair goes. A
        // joint with no connected object stays here.
        for (std::size_t i = 0; i < ownJoints.size(); ++i) {
            const GameObject* other = ownJoints[i]->connected.get();
            if (other && onPositiveSide(other->position()))
                e.destroy(ownJoints[i]); // the piece on that side holds on with its copy
            else if (i < pieceJoints.size())
                e.destroy(pieceJoints[i]);
        }
        // These joints sit on other objects; those on the piece's side are attached to it instead.
        for (const auto& ref : joints) {
            Joint* j = ref.get();
            if (!j || !onPositiveSide(j->gameObject()->position())) continue;
            j->connected = piece;
            if (j->enabled()) { // rebuild the constraint against the new piece
                j->setEnabled(false);
                j->setEnabled(true);
            }
        }
    } else {
        for (Joint* j : ownJoints)
            e.destroy(j);
        for (Joint* j : pieceJoints)
            e.destroy(j);
        for (const auto& ref : joints)
            if (Joint* j = ref.get()) e.destroy(j);
        joints.clear();
    }

    if (body) {
        // Each half ends with half of `totalMassIfStatic`, 20 giving 10, whatever the body weighed
        // before. Its centre of mass is then placed anew because the shape has changed.
        body->setMass(totalMassIfStatic);
        body->setMass(body->mass / 2.f);
        placeCentreOfMass(self, body);
        if (pieceBody) {
            pieceBody->setMass(totalMassIfStatic);
            pieceBody->setMass(pieceBody->mass / 2.f);
            placeCentreOfMass(piece, pieceBody);
        }
    }

    // An impact of 3 iterations hands 2 to this piece, which splits and hands on 1, where the
    // chain stops: two cuts in all.
    if (auto* next = piece->getComponent<FractureObject>())
        next->startRoutine(next->Fracture(point, force, iterations), "Fracture");

    // Below 1 the halves stay for good as far as this step goes; from 1 up, both lose their mesh
    // colliders a second before they are removed.
    if (destroyAllAfterTime >= 1.f) {
        if (auto* next = piece->getComponent<FractureObject>())
            next->invoke(&FractureObject::DestroyMeshCollider, destroyAllAfterTime - 1.f);
        invoke(&FractureObject::DestroyMeshCollider, destroyAllAfterTime - 1.f);
        e.destroy(piece, destroyAllAfterTime);
        e.destroy(self, destroyAllAfterTime);
    }
}

} // namespace COM::HALVORIN::QV
