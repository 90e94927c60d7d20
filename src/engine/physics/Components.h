#pragma once
// Scene components over the physics world: colliders and rigid bodies on objects, joints, and the system that
// keeps bodies and transforms in step and delivers contacts to behaviours after each fixed step.
//
// One body per object, a compound of the object's enabled colliders. Without a Rigidbody the body is static;
// once its object is moved by its transform it becomes kinematic, so objects walked by code (monsters) still
// touch the terrain, triggers and projectiles.
#include "engine/core/GameObject.h"
#include "engine/physics/World.h"

#include <string_view>
#include <vector>

namespace engine {
class Engine;
}

namespace engine::physics {

class PhysicsSystem;

class Collider : public Cloneable<Collider, Behaviour> {
public:
    ShapeDesc shape;
    bool isTrigger = false;
    float friction = 0.5f;
    float restitution = 0.f;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    std::size_t keptRoom() const override { return shape.vertices.capacity() + shape.indices.capacity(); }
    std::size_t roomNeeded() const override { return shape.vertices.size() + shape.indices.size(); }
};

class Rigidbody : public Cloneable<Rigidbody> {
public:
    float mass = 1.f;
    bool isKinematic = false;
    bool useGravity = true;
    bool continuous = false;
    float drag = 0.f;
    float angularDrag = 0.05f;

    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;
    void setAngularVelocity(const glm::vec3& v);
    void setKinematic(bool k);
    void setMass(float m);
    void addImpulse(const glm::vec3& impulse);
    void addTorqueImpulse(const glm::vec3& torque);
    glm::vec3 centerOfMass() const;
    void setCenterOfMass(const glm::vec3& local);
    BodyId body() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    PhysicsSystem* system() const;
};

// A joint from this object's body to another object's body (or to the world when `connected` is empty).
class Joint : public Cloneable<Joint, Behaviour> {
public:
    JointType type = JointType::Fixed;
    Ref<GameObject> connected;
    glm::vec3 localAnchor{0.f};
    glm::vec3 localAxis{0.f, 1.f, 0.f};
    float breakForce = std::numeric_limits<float>::infinity();
    JointId id;
    void remap(const Remap& r) override { r(connected); }
    void onEnable() override;
    void onDisable() override;
};

struct Hit {
    GameObject* object = nullptr;
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};
    float distance = 0.f;
};

class PhysicsSystem {
public:
    explicit PhysicsSystem(Engine& engine);
    ~PhysicsSystem();
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    World& world() { return world_; }
    void setLayersCollide(std::string_view a, std::string_view b, bool collide);

    // Every hit along the ray on the layers in the mask, in the order the physics library reports them.
    void raycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                    std::uint32_t layerMask, std::vector<Hit>& out, bool hitTriggers = true);

    // --- used by the components
    BodyId ensureBody(GameObject* o); // builds the body now if the object has colliders or a rigidbody
    void refresh(GameObject* o);      // rebuilds after a collider or rigidbody change, at the next use
    void flushPending();              // builds every body waiting for a refresh
    void setObjectEnabled(GameObject* o, bool enabled);
    void forget(GameObject* o);
    BodyId bodyOf(const GameObject* o);
    std::size_t bodyCount() const { return records_.size(); }

private:
    struct Record {
        BodyId body;
        Ref<GameObject> object;
        std::uint32_t syncedVersion = 0;
        bool hasRigidbody = false;
        bool autoKinematic = false;
    };
    void fixedStep(float dt);
    void syncToBodies();
    void syncFromBodies();
    void deliverContacts();
    BodyId build(GameObject* o, Record* existing);
    void refreshNow(GameObject* o);
    std::vector<Ref<GameObject>> pending_;
    std::vector<Ref<GameObject>> flushing_; // pending_'s other buffer

    // Records in a dense list, walked in list order: a record joins at the end and leaves by the last one
    // taking its place, so the order bodies are synced, dropped and rebuilt in follows the game's own history
    // (never a container's hashing or the ids' slots). Found through the object's id slot.
    Record* find(const GameObject* o);
    Record& recordFor(GameObject* o);
    void dropRecord(std::size_t at);

    Engine& engine_;
    World world_;
    std::vector<Record> records_;
    std::vector<std::uint32_t> recordAt_; // by object id slot: 1 + the record's place, 0 for none
    std::vector<RayHit> rayScratch_;
    std::vector<ShapeDesc> shapeScratch_; // build()'s shapes; entries past the ones in use are stale
    std::vector<ContactEvent> contactScratch_;
    int hook_ = 0;
};

} // namespace engine::physics
