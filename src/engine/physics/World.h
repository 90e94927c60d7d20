#pragma once
// The physics world: rigid bodies, triggers, joints, layers and ray queries on Bullet, reached through small
// value handles. It knows nothing of scene objects: the owner keeps a 64-bit user value on each body to find
// its way back, reads contacts from a buffer after each step, and is never called from inside Bullet.
//
// Conventions: world units, Y up, glm quaternions (the engine's rotation convention), angles in degrees.
// Every operation on a null or destroyed handle does nothing and returns a neutral value; non-finite input is
// rejected with a log line and leaves the body as it was.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace engine::physics {

// Generational handles: the zero value is null, and a handle resolves to nothing once its target is gone
// (a reused slot gets a new generation).
struct BodyId {
    std::uint32_t index = 0; // slot + 1
    std::uint32_t generation = 0;
    explicit operator bool() const { return index != 0; }
    friend bool operator==(BodyId, BodyId) = default;
};

struct JointId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    explicit operator bool() const { return index != 0; }
    friend bool operator==(JointId, JointId) = default;
};

// Layers are indices 0..31, each with its own bit; names are resolved by the owner (engine::Layers).
inline constexpr int kMaxLayers = 32;
inline constexpr std::uint32_t kAllLayers = 0xffffffffu;
inline constexpr std::uint32_t layerBit(int layer) {
    return layer >= 0 && layer < kMaxLayers ? 1u << layer : 0u;
}

enum class MotionType : std::uint8_t {
    Static,    // never moves by itself; may be placed with setPose
    Dynamic,   // moved by the simulation
    Kinematic, // moved by its owner with setPose; pushes dynamic bodies and reports every contact
};

enum class ShapeType : std::uint8_t { Box, Sphere, Capsule, Mesh, ConvexHull };
enum class Axis : std::uint8_t { X, Y, Z };

// One collider of a body, placed by offset/rotation in the body's local frame (before the body's scale).
// A body holds any number of them (a compound). The body's scale multiplies sizes and offsets.
struct ShapeDesc {
    ShapeType type = ShapeType::Box;
    glm::vec3 halfExtents{0.5f, 0.5f, 0.5f}; // Box
    float radius = 0.5f;                     // Sphere, Capsule
    float height = 2.f;                      // Capsule: end to end, caps included
    Axis axis = Axis::Y;                     // Capsule
    std::vector<glm::vec3> vertices;         // Mesh, ConvexHull
    std::vector<std::uint32_t> indices;      // Mesh: three per triangle
    glm::vec3 offset{0.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};

    static ShapeDesc box(const glm::vec3& halfExtents);
    static ShapeDesc sphere(float radius);
    static ShapeDesc capsule(float radius, float height, Axis axis = Axis::Y);
    // Static and kinematic bodies only; on a dynamic body it is used as the convex hull of its vertices.
    static ShapeDesc mesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices);
    static ShapeDesc convexHull(std::vector<glm::vec3> vertices);
    // A hull of at most this many points keeps every point; a larger one is approximated by its extreme
    // points in this many fixed directions (the six axes first), so a caller that already knows a shape's
    // extreme points can hand over just those once it has more.
    static constexpr std::size_t kHullExactPoints = 64;
    ShapeDesc& at(const glm::vec3& localOffset,
                  const glm::quat& localRotation = glm::quat(1.f, 0.f, 0.f, 0.f));
};

// Identifies one shape within its body; 0 = none. A body's initial shapes get keys 1, 2, 3... in order.
using ShapeKey = std::uint32_t;

struct BodyDesc {
    MotionType motion = MotionType::Static;
    float mass = 1.f;     // dynamic bodies; below kMinMass is raised to it, not finite becomes 1 (logged)
    bool trigger = false; // reports contacts but nothing bounces off it
    int layer = 0;
    std::uint64_t userValue = 0;
    glm::vec3 position{0.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3 scale{1.f}; // absolute values, at least kMinScale
    bool enabled = true;  // a disabled body is out of the world (no contacts, no queries) but kept
    bool useGravity = true;
    bool canSleep = true;
    bool continuous = false; // swept motion so that small fast bodies do not pass through thin colliders
    float friction = 0.5f;
    float restitution = 0.f;
    float linearDamping = 0.f;
    float angularDamping = 0.05f;
    std::vector<ShapeDesc> shapes;
};

inline constexpr float kMinMass = 1e-3f;
inline constexpr float kMinScale = 1e-4f;

struct Pose {
    glm::vec3 position{0.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
};

struct RayHit {
    BodyId body;
    std::uint64_t userValue = 0;
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f}; // world space, facing the ray
    float distance = 0.f;  // from the origin along the (normalised) direction
};

enum class ContactPhase : std::uint8_t { Enter, Stay, Exit };

// One touching pair per step. bodyA has the lower slot than bodyB, so a pair keeps its order while it lasts.
// Exit is reported at the first step after the pair stopped touching for any reason (moved apart, disabled,
// layers switched off, or destroyed: then its id no longer resolves, the user value is the last one known).
struct ContactEvent {
    ContactPhase phase = ContactPhase::Enter;
    bool trigger = false; // one of the two is a trigger
    BodyId bodyA;
    BodyId bodyB;
    std::uint64_t userA = 0;
    std::uint64_t userB = 0;
    glm::vec3 point{0.f};  // deepest contact point (last known one for Exit)
    glm::vec3 normal{0.f}; // from B towards A
    // Velocity of A minus velocity of B: dynamic bodies as they were before the step, kinematic ones as they
    // moved in it; 0 for Exit.
    glm::vec3 relativeVelocity{0.f};
};

enum class JointType : std::uint8_t { Fixed, Hinge };

struct JointDesc {
    JointType type = JointType::Fixed;
    BodyId bodyA;                  // required
    BodyId bodyB;                  // null: the joint holds bodyA to the world
    glm::vec3 anchor{0.f};         // world point, taken at creation
    glm::vec3 axis{0.f, 1.f, 0.f}; // hinge axis in world space, taken at creation
    bool limitAngle = false;       // hinge: keep the angle within [lowerAngle, upperAngle] degrees
    float lowerAngle = 0.f;
    float upperAngle = 0.f;
    float breakForce = std::numeric_limits<float>::infinity(); // force above which the joint breaks
    bool collideConnected = false;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- bodies
    // The shapes are taken from an rvalue and copied from anything else.
    BodyId createBody(BodyDesc&& desc);
    BodyId createBody(const BodyDesc& desc);
    // With copies of `shapes` instead of the settings' own.
    BodyId createBody(const BodyDesc& settings, std::span<const ShapeDesc> shapes);
    // Also destroys the body's joints. The body's pairs report Exit at the next step.
    void destroyBody(BodyId id);
    bool isValid(BodyId id) const;
    std::size_t bodyCount() const;

    // Returns 0 (with a log line) for shapes that cannot be built: empty or malformed meshes, no vertices.
    ShapeKey addShape(BodyId id, ShapeDesc shape);
    bool removeShape(BodyId id, ShapeKey key);
    void clearShapes(BodyId id);
    std::size_t shapeCount(BodyId id) const;

    // Static and dynamic bodies are placed at once. A kinematic body is moved there by the next step, which
    // derives its velocity from the motion; with teleport it is placed at once, at rest.
    Pose pose(BodyId id) const;
    void setPose(BodyId id, const Pose& pose, bool teleport = false);
    glm::vec3 scale(BodyId id) const;
    void setScale(BodyId id, const glm::vec3& scale);

    MotionType motionType(BodyId id) const;
    void setMotionType(BodyId id, MotionType motion);
    bool isKinematic(BodyId id) const;
    void setKinematic(BodyId id, bool kinematic); // Dynamic <-> Kinematic; ignored on static bodies
    float mass(BodyId id) const;
    void setMass(BodyId id, float mass); // a non-finite mass keeps the current one (logged)

    // Velocities of the centre of mass; setting them does nothing on static and kinematic bodies.
    glm::vec3 linearVelocity(BodyId id) const;
    void setLinearVelocity(BodyId id, const glm::vec3& velocity);
    glm::vec3 angularVelocity(BodyId id) const; // radians per second, world axes
    void setAngularVelocity(BodyId id, const glm::vec3& velocity);
    // Instantaneous impulses in world space (dynamic bodies only; they wake the body).
    void addImpulse(BodyId id, const glm::vec3& impulse);
    void addImpulseAtPoint(BodyId id, const glm::vec3& impulse, const glm::vec3& worldPoint);
    void addTorqueImpulse(BodyId id, const glm::vec3& torqueImpulse);

    // The centre of mass in the body's local frame (before scale). By default a dynamic body's centre is the
    // centre of its shapes' bounds, recomputed when shapes change; setting it fixes it until reset.
    glm::vec3 centerOfMass(BodyId id) const;
    glm::vec3 worldCenterOfMass(BodyId id) const;
    void setCenterOfMass(BodyId id, const glm::vec3& local);
    void resetCenterOfMass(BodyId id);

    bool useGravity(BodyId id) const;
    void setUseGravity(BodyId id, bool on);
    bool isSleeping(BodyId id) const;
    bool isEnabled(BodyId id) const;
    // A disabled body keeps its settings and velocity; a kinematic one comes back at rest where it was put.
    void setEnabled(BodyId id, bool enabled);
    bool isTrigger(BodyId id) const;
    void setTrigger(BodyId id, bool trigger);
    int layer(BodyId id) const;
    void setLayer(BodyId id, int layer);
    std::uint64_t userValue(BodyId id) const;
    void setUserValue(BodyId id, std::uint64_t value);

    // --- world settings
    glm::vec3 gravity() const;
    void setGravity(const glm::vec3& gravity); // default (0, -9.81, 0)
    // The collision matrix, symmetric, all pairs on by default. Switching a pair off ends its contacts.
    void setLayersCollide(int a, int b, bool collide);
    bool layersCollide(int a, int b) const;
    std::uint32_t collisionMask(int layer) const; // the layers `layer` collides with

    // --- simulation
    // Exactly one step of dt seconds (no sub-stepping). Afterwards contacts() and brokenJoints() hold this
    // step's results until the next call. A dt that is not positive and finite steps nothing.
    void step(float dt);
    std::span<const ContactEvent> contacts() const;
    std::span<const JointId> brokenJoints() const;

    // --- queries (enabled bodies only)
    // Every hit along the ray, in the order Bullet reports them (not sorted by distance; a triangle mesh may
    // report several). `out` is cleared first and keeps its capacity.
    void raycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                    std::uint32_t layerMask, std::vector<RayHit>& out, bool hitTriggers = true) const;
    bool raycastClosest(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                        std::uint32_t layerMask, RayHit& out, bool hitTriggers = true) const;

    // --- joints
    // Built against the bodies' poses and centres of mass at creation. Null when bodyA is not valid.
    JointId createJoint(const JointDesc& desc);
    void destroyJoint(JointId id);
    bool isValid(JointId id) const;

private:
    BodyId createBody(const BodyDesc& in, std::span<const ShapeDesc> shapes,
                      std::vector<ShapeDesc>* movableShapes);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine::physics
