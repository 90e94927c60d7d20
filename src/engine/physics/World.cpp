/*
 * Runs a rigid-body world on Bullet behind handles: bodies and joints sit in slot arrays, and a
 * generation count in the handle makes a stale one resolve to null. World's methods look up a Body
 * record, which holds the settings, the shape descriptions and the Bullet objects built from them.
 * Changes that need a new shape go through modify, which takes the body and its joints out of the
 * world, rebuilds and puts them back. step simulates, collects broken joints and compares the
 * touching pairs with those of the step before; its results last until the next step.
 */
#include "engine/physics/World.h"

#include "engine/core/Log.h"
#include "engine/physics/Shapes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::physics {

using detail::isFinite;
using detail::toBt;
using detail::toGlm;

namespace {

constexpr int kMaxWarnings = 32;
constexpr std::size_t kSpareShapes = 256;
constexpr std::size_t kInitialBodies = 256;
// A longer or infinite ray is cut to this length, so its end point can be computed.
constexpr float kMaxRayLength = 1e6f;

// The description stays beside the shape built from it: a triangle mesh reads desc.vertices and
// desc.indices in place, so those lists must not change while the shape lives. It is also needed
// to rebuild a mesh as a hull, or back, when the motion type changes.
struct Child {
    ShapeKey key = 0;
    ShapeDesc desc;
    // Declared in this order so the shape goes before the mesh arrays it reads.
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::unique_ptr<btCollisionShape> shape;
    bool meshAsHull = false;
};

struct Body {
    MotionType motion = MotionType::Static;
    float mass = 1.f;
    bool trigger = false;
    bool enabled = true;
    bool useGravity = true;
    bool canSleep = true;
    bool continuous = false;
    bool autoCenter = true;
    // What is true now, while enabled is what the caller asked for. The two differ during modify
    // and setLayer, when an enabled body is out of the world for a moment.
    bool inWorld = false;
    int layer = 0;
    std::uint64_t user = 0;
    glm::vec3 scale{1.f};
    glm::vec3 center{0.f}; // centre of mass, local and unscaled
    // A lone shape's placement folded into the Bullet body's transform (local, unscaled): a plain shape is
    // cheaper to test than a compound of one.
    glm::vec3 shift{0.f};
    // Saved by step before it simulates. Afterwards the solver has already taken the approach
    // speed out of the body's velocity, and contact events could no longer tell how hard the hit
    // was.
    btVector3 velocityBeforeStep{0, 0, 0};
    // Starts at 1 because addShape returns 0 for failure.
    ShapeKey nextKey = 1;
    std::vector<Child> children;
    std::vector<std::uint32_t> joints; // joint slots
    // Declared after the shapes so the body goes first.
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rb;
};

struct Joint {
    BodyId a;
    // Empty when the joint holds body a to the world's fixed anchor.
    BodyId b;
    float breakForce = 0.f;
    // Set for a finite break force. Infinity and NaN both mean that the joint holds whatever the
    // load.
    bool breakable = false;
    bool collideConnected = false;
    bool inWorld = false;
    std::unique_ptr<btTypedConstraint> constraint;
};

// A null item marks a free slot. The generation goes up when the item is destroyed, so handles
// given out for the old item stop matching before the slot is used again.
template <class T> struct Slot {
    std::uint32_t generation = 1;
    std::unique_ptr<T> item;
};

// One touching pair, keyed by both ids with the lower slot first.
struct Pair {
    BodyId a;
    BodyId b;
    // Copied at scan time, so that an Exit event can still report the values after one of the
    // bodies has been destroyed.
    std::uint64_t userA = 0;
    std::uint64_t userB = 0;
    bool trigger = false;
    // Bullet's contact distance, which is negative on overlap: the smallest value is the deepest
    // contact.
    float depth = 0.f;
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};
    glm::vec3 relativeVelocity{0.f};
};

// The slot index fills the high half, so pairs sort by slot first. The generation in the low half
// keeps a new body apart from the destroyed one whose slot it took: index 2 with generation 3
// gives 0x200000003.
std::uint64_t key(BodyId id) {
    return (std::uint64_t{id.index} << 32) | id.generation;
}

bool sameKey(const Pair& x, const Pair& y) {
    return x.a == y.a && x.b == y.b;
}

bool keyLess(const Pair& x, const Pair& y) {
    if (key(x.a) != key(y.a)) return key(x.a) < key(y.a);
    return key(x.b) < key(y.b);
}

// Testing the vector part is enough: checkShape has refused a zero quaternion, and what is left of
// w, whatever its sign or length, turns nothing.
bool identityRotation(const ShapeDesc& d) {
    return d.rotation.x == 0.f && d.rotation.y == 0.f && d.rotation.z == 0.f;
}

btTransform transformOf(const glm::vec3& p, const glm::quat& q) {
    return btTransform(toBt(q), toBt(p));
}

// A ray callback that filters by layer bit only (Bullet's default test also needs the body's own mask to
// accept the ray's group, which would hide bodies whose layer collides with nothing).
struct LayerRayFilter {
    std::uint32_t layerMask = kAllLayers;
    bool hitTriggers = true;
    // The proxy's group is the layer bit that addToWorld passed in. Triggers are told apart by the
    // no-contact-response flag that configure sets on them.
    bool accepts(const btBroadphaseProxy* proxy) const {
        if ((static_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & layerMask) == 0) return false;
        if (hitTriggers) return true;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return object->hasContactResponse();
    }
};

// Bullet hands over some normals in the object's own frame, and those are turned into world axes
// here. A zero normal is returned as it is, since normalising it would divide by zero.
glm::vec3 worldNormal(const btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) {
    const btVector3 n = normalInWorldSpace
                            ? r.m_hitNormalLocal
                            : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return toGlm(n.fuzzyZero() ? n : n.normalized());
}

} // namespace

// The members stand in order of dependence: the dynamics world holds raw pointers to the
// configuration, dispatcher, broadphase and solver, so it is declared after them and destroyed
// before them.
struct World::Impl {
    std::unique_ptr<btDefaultCollisionConfiguration> config =
        std::make_unique<btDefaultCollisionConfiguration>();
    std::unique_ptr<btCollisionDispatcher> dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    std::unique_ptr<btDbvtBroadphase> broadphase = std::make_unique<btDbvtBroadphase>();
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver =
        std::make_unique<btSequentialImpulseConstraintSolver>();
    std::unique_ptr<btDiscreteDynamicsWorld> world = std::make_unique<btDiscreteDynamicsWorld>(
        dispatcher.get(), broadphase.get(), solver.get(), config.get());
    // What joints without a second body hold on to: never in the world, so it never moves. Bullet's own
    // fixed body is shared by the whole process and collects every world's joints.
    std::unique_ptr<btRigidBody> anchor =
        std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0.f, nullptr, nullptr));

    // The records are held by pointer, so a Body keeps its address when this array grows.
    std::vector<Slot<Body>> bodies;
    std::vector<std::uint32_t> freeBodies;
    // Records of destroyed bodies kept for the next ones (a shot's body is rebuilt when its collider goes).
    std::vector<std::unique_ptr<Body>> spareBodies;
    // Makes empty records ahead of need. Room for one child is reserved in advance, so a body with
    // a single shape does not allocate for its list.
    void makeSpareBodies(std::size_t n) {
        spareBodies.reserve(spareBodies.size() + n);
        for (std::size_t i = 0; i < n; ++i) {
            auto spare = std::make_unique<Body>();
            spare->children.reserve(1);
            spareBodies.push_back(std::move(spare));
        }
    }
    // Shape settings of destroyed bodies, kept for the point lists' storage (bodies built from a copy).
    std::vector<ShapeDesc> spareShapes;
    std::size_t liveBodies = 0;
    std::vector<Slot<Joint>> joints;
    std::vector<std::uint32_t> freeJoints;
    // One row of layer bits per layer, kept symmetric: layer b is in row a exactly when layer a is
    // in row b. setLayersCollide writes both.
    std::array<std::uint32_t, kMaxLayers> matrix;
    glm::vec3 gravity{0.f, -9.81f, 0.f};
    float jointStep = 0.f; // the dt the break thresholds were computed for

    std::vector<Pair> touching; // sorted, from the last step
    std::vector<Pair> scanned;
    std::vector<ContactEvent> events;
    std::vector<JointId> broken;
    std::vector<std::uint32_t> jointScratch;
    int warnings = 0;

    Impl() {
        matrix.fill(kAllLayers);
        world->setGravity(toBt(gravity));
        // Static bodies keep their bounds unless moved (setPose updates them).
        world->setForceUpdateAllAabbs(false);
    }

    // The body and joint arrays are declared after the world and so are destroyed before it, which
    // would leave it with dangling pointers. Constraints go first, because taking one out still
    // touches the two bodies it joins.
    ~Impl() {
        for (auto& s : joints)
            if (s.item && s.item->inWorld) world->removeConstraint(s.item->constraint.get());
        for (auto& s : bodies)
            if (s.item && s.item->inWorld) world->removeRigidBody(s.item->rb.get());
    }

    template <class... A> void warn(fmt::format_string<A...> f, A&&... a) {
        // The count belongs to this world and is not reset. The 32nd warning is followed by one
        // last notice, and later ones are dropped.
        if (warnings >= kMaxWarnings) return;
        log::warn(f, std::forward<A>(a)...);
        if (++warnings == kMaxWarnings) log::warn("physics: further warnings are not shown");
    }

    // --- lookup
    Body* get(BodyId id) const {
        // A handle's index is the slot number plus one, which leaves 0 for no body. If slot 4 is
        // destroyed at generation 1, its handle {5, 1} no longer matches generation 2, and the
        // lookup gives null.
        if (id.index == 0 || id.index > bodies.size()) return nullptr;
        const Slot<Body>& s = bodies[id.index - 1];
        return s.generation == id.generation ? s.item.get() : nullptr;
    }
    Joint* get(JointId id) const {
        if (id.index == 0 || id.index > joints.size()) return nullptr;
        const Slot<Joint>& s = joints[id.index - 1];
        return s.generation == id.generation ? s.item.get() : nullptr;
    }
    BodyId idOf(const btCollisionObject* object) const {
        // createBody stores the slot number as the user index of the Bullet body. The anchor has
        // none, but it is not in the world and so does not turn up in contacts or ray hits.
        const auto slot = static_cast<std::uint32_t>(object->getUserIndex());
        return {slot + 1, bodies[slot].generation};
    }
    const Body& bodyOf(const btCollisionObject* object) const {
        return *bodies[static_cast<std::uint32_t>(object->getUserIndex())].item;
    }

    // --- body state
    // Where the Bullet body sits in the object's frame.
    glm::vec3 bodyOrigin(const Body& b) const { return (b.center + b.shift) * b.scale; }

    // Undoes what place does: it steps back from the Bullet body's origin to the object's. With
    // center (0, 1, 0), no shift and scale 2 the offset is (0, 2, 0), so an unrotated body at
    // height 5 belongs to an object at height 3.
    Pose objectPose(const Body& b) const {
        const btTransform t =
            b.rb->getWorldTransform() * btTransform(btQuaternion::getIdentity(), toBt(-bodyOrigin(b)));
        return {toGlm(t.getOrigin()), glm::normalize(toGlm(t.getRotation()))};
    }

    // With sweep the previous transform is kept, and in the next step Bullet turns the difference
    // between the two into the velocity of a kinematic body. Without it the body simply appears at
    // the new place. Either way p.rotation has to be a unit quaternion.
    void place(Body& b, const Pose& p, bool sweep) {
        const btTransform t = transformOf(p.position, p.rotation) *
                              btTransform(btQuaternion::getIdentity(), toBt(bodyOrigin(b)));
        btRigidBody& rb = *b.rb;
        rb.setWorldTransform(t);
        if (!sweep) {
            // Without a previous transform to move from, the next step derives no kinematic velocity.
            rb.setInterpolationWorldTransform(t);
            if (b.motion == MotionType::Kinematic) {
                rb.setLinearVelocity(btVector3(0, 0, 0));
                rb.setAngularVelocity(btVector3(0, 0, 0));
                rb.setInterpolationLinearVelocity(btVector3(0, 0, 0));
                rb.setInterpolationAngularVelocity(btVector3(0, 0, 0));
            }
        }
        // A sleeping body would otherwise stay asleep at its new place, even in mid-air.
        if (b.motion == MotionType::Dynamic) rb.activate(true);
        // Bounds of inactive bodies are not refreshed by the step, so a moved static body would
        // still be found at its old place without this.
        if (b.inWorld) world->updateSingleAabb(&rb);
    }

    void updateMass(Body& b) {
        btRigidBody& rb = *b.rb;
        // Mass 0 is how Bullet is told that forces do not move a body. b.mass keeps the caller's
        // value for a later switch to dynamic.
        if (b.motion != MotionType::Dynamic) {
            rb.setMassProps(0.f, btVector3(0, 0, 0));
        } else {
            // Bullet stores an inverse inertia of 0 for an inertia of 0, which would lock that
            // axis. Such an axis gets a tenth of the mass, for example 0.2 for mass 2. The negated
            // comparison catches NaN as well.
            btVector3 inertia(0, 0, 0);
            rb.getCollisionShape()->calculateLocalInertia(b.mass, inertia);
            // A body without shapes, or a flat one, still needs to turn when pushed.
            for (int i = 0; i < 3; ++i)
                if (!(inertia[i] > 1e-9f * b.mass) || !std::isfinite(inertia[i])) inertia[i] = 0.1f * b.mass;
            rb.setMassProps(b.mass, inertia);
        }
        rb.updateInertiaTensor();
    }

    // Flags, activation and gravity from the body's settings. After updateMass, which touches the flags.
    void configure(Body& b) {
        btRigidBody& rb = *b.rb;
        // Clears the three flags this function owns and sets them again from the settings, leaving
        // the other flags alone.
        int flags = rb.getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                      btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (b.motion == MotionType::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
        if (b.motion == MotionType::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        rb.setCollisionFlags(flags);

        // A static body is put to sleep for good. A kinematic one has to stay awake, because
        // Bullet derives no velocity from the movement of a sleeping one. The forced call is
        // needed, since the plain one refuses to leave DISABLE_DEACTIVATION. For other bodies this
        // also means that a call to configure wakes them.
        if (b.motion == MotionType::Static)
            rb.forceActivationState(ISLAND_SLEEPING);
        else if (b.motion == MotionType::Kinematic || !b.canSleep)
            rb.forceActivationState(DISABLE_DEACTIVATION);
        else
            rb.forceActivationState(ACTIVE_TAG);
        rb.setDeactivationTime(0.f);

        // The flag stops the Bullet world from putting its own gravity back on this body when the
        // body is added or the world's gravity changes.
        const bool gravityOn = b.useGravity && b.motion == MotionType::Dynamic;
        rb.setFlags(gravityOn ? rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY
                              : rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(gravityOn ? toBt(gravity) : btVector3(0, 0, 0));

        // Continuous tests start once a step moves the body further than its thinnest half extent,
        // the distance at which it could pass through something. A plate 0.2 thick gets a
        // threshold of 0.1 and a swept sphere of radius 0.08. Zero turns the test off.
        if (b.continuous && b.motion == MotionType::Dynamic) {
            btVector3 lo, hi;
            rb.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 half = (hi - lo) * 0.5f;
            const float r = std::max(0.f, half[half.minAxis()]);
            rb.setCcdMotionThreshold(r);
            rb.setCcdSweptSphereRadius(0.8f * r);
        } else {
            rb.setCcdMotionThreshold(0.f);
            rb.setCcdSweptSphereRadius(0.f);
        }
    }

    // Rebuilds the collision shape of a body that is out of the world, keeping its pose.
    void rebuildShape(Body& b) {
        // Read before center and shift change below, because objectPose depends on both. The final
        // place call puts the object back at this pose with the new values.
        const Pose pose = objectPose(b);
        const bool dynamic = b.motion == MotionType::Dynamic;
        // An inside-out box, so the bounds of the first child replace it whole.
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
        for (Child& c : b.children) {
            // A mesh is a hull on a dynamic body and a triangle mesh on others, so it is built
            // again when the two disagree. The old shape goes first because it reads the arrays
            // that c.mesh is about to release.
            if (c.desc.type == ShapeType::Mesh && c.meshAsHull != dynamic) {
                c.shape.reset();
                detail::BuiltShape built = detail::buildShape(c.desc, dynamic);
                c.mesh = std::move(built.mesh);
                c.shape = std::move(built.shape);
                c.meshAsHull = built.meshAsHull;
            }
            // Skipping an unchanged scale saves the shape from working out its derived data again.
            // fitMargin comes after it because it reads the scaled size.
            const btVector3 scaling = detail::shapeScaling(c.desc, b.scale);
            if (c.shape->getLocalScaling() != scaling) c.shape->setLocalScaling(scaling);
            detail::fitMargin(c.desc, *c.shape);
            btVector3 clo, chi;
            c.shape->getAabb(transformOf(c.desc.offset * b.scale, c.desc.rotation), clo, chi);
            lo.setMin(clo);
            hi.setMax(chi);
        }
        // The automatic centre of mass is the middle of the children's bounds. These are scaled
        // while center is not, hence the division: bounds from -1 to 3 on x at scale 2 have their
        // middle at 1 and give a center of 0.5. Bodies that are not dynamic, or have no shapes,
        // use the object's origin.
        if (b.autoCenter) {
            b.center = dynamic && !b.children.empty() ? toGlm((lo + hi) * 0.5f) / b.scale : glm::vec3(0.f);
        }

        std::unique_ptr<btCompoundShape> compound;
        btCollisionShape* root = nullptr;
        b.shift = glm::vec3(0.f);
        // How far a single shape lies from the centre of mass. For a static box at offset (0, 1,
        // 0) with center 0 this is (0, 1, 0): it becomes shift, the Bullet body itself moves
        // there, and no compound is needed.
        const glm::vec3 lone = b.children.size() == 1 ? b.children[0].desc.offset - b.center : glm::vec3(0.f);
        // A dynamic body turns about its origin, so only a shape already centred there can stand alone.
        if (b.children.size() == 1 && identityRotation(b.children[0].desc) &&
            (lone == glm::vec3(0.f) || !dynamic)) {
            root = b.children[0].shape.get();
            b.shift = lone;
        } else {
            // No inner tree: bodies have few shapes, and the tree makes rays and pair tests allocate.
            compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.children.size()));
            // The children already carry the body's scale, so here it is applied to their offsets
            // and the compound stays unscaled. Its origin is the centre of mass, which is the
            // point Bullet turns a body about.
            for (Child& c : b.children)
                compound->addChildShape(transformOf((c.desc.offset - b.center) * b.scale, c.desc.rotation),
                                        c.shape.get());
            root = compound.get();
        }
        // The body gets its new root before the old compound is released, so it does not point at
        // a freed shape. The calls after it need that root: updateMass takes the inertia from it
        // and configure the size for continuous tests. place runs without sweep, so a moved origin
        // is not mistaken for motion.
        b.rb->setCollisionShape(root);
        b.compound = std::move(compound);
        updateMass(b);
        configure(b);
        place(b, pose, false);
    }

    // --- world membership
    std::uint32_t groupOf(const Body& b) const { return layerBit(b.layer); }

    // Finds neighbours through the contact manifolds, so it has to run before the body leaves the
    // world, which destroys them. activate without force leaves static and kinematic bodies as
    // they are.
    void wakeTouching(const Body& b) {
        const btCollisionObject* self = b.rb.get();
        for (int i = 0, n = dispatcher->getNumManifolds(); i < n; ++i) {
            btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            if (m->getBody0() == self)
                const_cast<btCollisionObject*>(m->getBody1())->activate();
            else if (m->getBody1() == self)
                const_cast<btCollisionObject*>(m->getBody0())->activate();
        }
    }

    bool bodyInWorld(BodyId id) const {
        const Body* b = get(id);
        return b && b->inWorld;
    }

    void addJointToWorld(Joint& j) {
        // A joint enters the world only when its bodies are there. When both are being added, the
        // call made for the second one succeeds, and disabling either takes the joint out until it
        // is back.
        if (j.inWorld || !bodyInWorld(j.a) || (j.b && !bodyInWorld(j.b))) return;
        world->addConstraint(j.constraint.get(), !j.collideConnected);
        j.inWorld = true;
    }

    void removeJointFromWorld(Joint& j) {
        if (!j.inWorld) return;
        world->removeConstraint(j.constraint.get());
        j.inWorld = false;
    }

    void addToWorld(Body& b) {
        if (b.inWorld || !b.enabled) return;
        // Bullet takes the group and mask at this point, which is why a changed layer or matrix
        // row makes the body leave and enter again.
        world->addRigidBody(b.rb.get(), static_cast<int>(groupOf(b)), static_cast<int>(matrix[b.layer]));
        b.inWorld = true;
        configure(b); // adding resets activation and gravity
        for (std::uint32_t j : b.joints)
            addJointToWorld(*joints[j].item);
    }

    void removeFromWorld(Body& b) {
        if (!b.inWorld) return;
        for (std::uint32_t j : b.joints)
            removeJointFromWorld(*joints[j].item);
        // Sleeping neighbours would otherwise float where this body held them.
        wakeTouching(b);
        // Comes after the joints are out and the neighbours are awake, as both steps still need
        // the body in the world.
        world->removeRigidBody(b.rb.get());
        b.inWorld = false;
    }

    // Takes the body out of the world for a change Bullet cannot take in place, then puts it back.
    template <class F> void modify(Body& b, F&& change) {
        // A disabled body goes through the same steps, but leaving and entering do nothing for it,
        // so the change waits for setEnabled. rebuildShape reads the pose with the current center
        // and scale, so a change that alters either must call place itself, as setScale and
        // setCenterOfMass do.
        removeFromWorld(b);
        change();
        rebuildShape(b);
        addToWorld(b);
    }

    // --- joints
    void destroyJoint(std::uint32_t slot) {
        Slot<Joint>& s = joints[slot];
        Joint& j = *s.item;
        removeJointFromWorld(j);
        for (BodyId id : {j.a, j.b}) {
            if (Body* b = get(id)) {
                std::erase(b->joints, slot);
                b->rb->activate(true); // a body held still has gone to sleep and would stay hanging
            }
        }
        s.item.reset();
        ++s.generation;
        freeJoints.push_back(slot);
    }

    void updateBreakThresholds(float dt) {
        // Bullet compares the impulse of one step with the threshold, so a force limit has to be
        // multiplied by the step's length: 600 at a dt of 1/60 becomes 10. While dt stays the same
        // the thresholds hold, and createJoint sets those of new joints.
        if (dt == jointStep) return;
        jointStep = dt;
        for (auto& s : joints)
            if (s.item && s.item->breakable)
                s.item->constraint->setBreakingImpulseThreshold(s.item->breakForce * dt);
    }

    void collectBrokenJoints() {
        // Bullet disables a constraint whose impulse reached the threshold, and that is how a
        // break is noticed. The handle is recorded before destroyJoint raises the generation, so
        // it equals the one the caller holds, though it no longer resolves.
        for (std::uint32_t slot = 0; slot < joints.size(); ++slot) {
            Slot<Joint>& s = joints[slot];
            if (!s.item || !s.item->breakable || s.item->constraint->isEnabled()) continue;
            broken.push_back({slot + 1, s.generation});
            destroyJoint(slot);
        }
    }

    // Bullet's velocity is that of the body's origin, which a folded shape moves away from the centre.
    btVector3 centerVelocity(const Body& b) const {
        // The origin moves with the centre's velocity plus the spin crossed with the arm between
        // them, so that part is taken off. With a spin of 2 about z and an arm of (1, 0, 0) it is
        // (0, 2, 0).
        const btVector3 v = b.rb->getLinearVelocity();
        if (b.shift == glm::vec3(0.f)) return v;
        const btVector3 arm = b.rb->getWorldTransform().getBasis() * toBt(b.shift * b.scale);
        return v - b.rb->getAngularVelocity().cross(arm);
    }

    // --- contacts
    btVector3 contactVelocity(const Body& b) const {
        // The solver does not change a kinematic body's velocity, so the one after the step will
        // do. A static body counts as being at rest.
        if (b.motion == MotionType::Dynamic) return b.velocityBeforeStep;
        if (b.motion == MotionType::Kinematic) return centerVelocity(b);
        return btVector3(0, 0, 0);
    }

    void scanContacts() {
        scanned.clear();
        for (int i = 0, n = dispatcher->getNumManifolds(); i < n; ++i) {
            const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            const int points = m->getNumContacts();
            // Bullet keeps a manifold as soon as two bodies' bounds overlap; without points they
            // do not touch.
            if (points == 0) continue;
            int deepest = 0;
            for (int k = 1; k < points; ++k)
                if (m->getContactPoint(k).getDistance() < m->getContactPoint(deepest).getDistance())
                    deepest = k;
            const btManifoldPoint& cp = m->getContactPoint(deepest);
            const Body& b0 = bodyOf(m->getBody0());
            const Body& b1 = bodyOf(m->getBody1());
            Pair p;
            p.a = idOf(m->getBody0());
            p.b = idOf(m->getBody1());
            p.userA = b0.user;
            p.userB = b1.user;
            p.trigger = b0.trigger || b1.trigger;
            p.depth = cp.getDistance();
            p.point = toGlm((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f);
            p.normal = toGlm(cp.m_normalWorldOnB); // Bullet's body1 towards body0
            p.relativeVelocity = toGlm(contactVelocity(b0) - contactVelocity(b1));
            // Puts the lower slot first so that a pair has the same key in each step, whichever
            // way round Bullet stored it. The normal and velocity flip with it: the normal still
            // points from b towards a, and the velocity is still that of a relative to b.
            if (p.b.index < p.a.index) {
                std::swap(p.a, p.b);
                std::swap(p.userA, p.userB);
                p.normal = -p.normal;
                p.relativeVelocity = -p.relativeVelocity;
            }
            scanned.push_back(p);
        }
        // A pair of compounds has one manifold per touching child pair: keep the deepest (equally deep ones
        // by their point, so which one is kept never depends on how the sort treats ties).
        std::sort(scanned.begin(), scanned.end(), [](const Pair& x, const Pair& y) {
            if (!sameKey(x, y)) return keyLess(x, y);
            if (x.depth != y.depth) return x.depth < y.depth;
            if (x.point.x != y.point.x) return x.point.x < y.point.x;
            if (x.point.y != y.point.y) return x.point.y < y.point.y;
            return x.point.z < y.point.z;
        });
        // unique keeps the first of a run with equal keys, which after this sort is the deepest
        // contact.
        scanned.erase(std::unique(scanned.begin(), scanned.end(), sameKey), scanned.end());

        events.clear();
        auto emit = [this](ContactPhase phase, const Pair& p) {
            ContactEvent e;
            e.phase = phase;
            e.trigger = p.trigger;
            e.bodyA = p.a;
            e.bodyB = p.b;
            e.userA = p.userA;
            e.userB = p.userB;
            e.point = p.point;
            e.normal = p.normal;
            // For an Exit, p comes from the earlier scan: point and normal are those of the last
            // step in which the pair touched, and that step's velocity says nothing about the
            // parting.
            e.relativeVelocity = phase == ContactPhase::Exit ? glm::vec3(0.f) : p.relativeVelocity;
            events.push_back(e);
        };
        // Walks the new list and the previous one together, both sorted by key. A pair found only
        // in the new list enters, one found only in the old list exits, and one in both stays with
        // its new data. If the last step had pairs A and B and this one has B and C, the events
        // are Exit A, Stay B, Enter C.
        std::size_t i = 0, k = 0;
        while (i < scanned.size() || k < touching.size()) {
            if (k == touching.size() || (i < scanned.size() && keyLess(scanned[i], touching[k]))) {
                emit(ContactPhase::Enter, scanned[i++]);
            } else if (i == scanned.size() || keyLess(touching[k], scanned[i])) {
                emit(ContactPhase::Exit, touching[k++]);
            } else {
                emit(ContactPhase::Stay, scanned[i++]);
                ++k;
            }
        }
        // This step's pairs become the ones to compare with next time. Swapping keeps the storage
        // of both lists, and the next scan clears the old one.
        std::swap(touching, scanned);
    }

    // --- rays
    bool rayEnds(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, btVector3& from,
                 btVector3& to, glm::vec3& unit, float& length) const {
        // Refuses rays without a usable start, direction or length. The direction need not be a
        // unit vector: (0, 0, 5) with a distance of 10 ends 10 units along z, not 50.
        if (!isFinite(origin) || !isFinite(direction) || std::isnan(maxDistance) || !(maxDistance > 0.f))
            return false;
        const float len = glm::length(direction);
        if (!(len > 1e-12f) || !std::isfinite(len)) return false;
        unit = direction / len;
        length = std::min(maxDistance, kMaxRayLength);
        from = toBt(origin);
        to = toBt(origin + unit * length);
        return true;
    }
};

// ------------------------------------------------------------------------------------------------ bodies

World::World() : impl_(std::make_unique<Impl>()) {
    // Records for a full field of bodies are made with the world, so bodies that come and go while it plays
    // (pieces, shots) find one even while the field fills up; beyond, they come in batches.
    impl_->makeSpareBodies(kInitialBodies);
    impl_->bodies.reserve(kInitialBodies);
    impl_->freeBodies.reserve(kInitialBodies);
    impl_->spareShapes.reserve(kSpareShapes);
}
World::~World() = default;

// Lends out its own shape list as movable, so long vertex and index lists are taken over rather
// than copied. Shapes that were built are left moved-from in desc.
BodyId World::createBody(BodyDesc&& desc) {
    return createBody(desc, desc.shapes, &desc.shapes);
}

BodyId World::createBody(const BodyDesc& desc) {
    return createBody(desc, desc.shapes, nullptr);
}

BodyId World::createBody(const BodyDesc& settings, std::span<const ShapeDesc> shapes) {
    return createBody(settings, shapes, nullptr);
}

// The other overloads end up here. When movableShapes is given it must be the same list as shapes,
// since one index is used for both.
BodyId World::createBody(const BodyDesc& in, std::span<const ShapeDesc> shapes,
                         std::vector<ShapeDesc>* movableShapes) {
    Impl& w = *impl_;
    BodyDesc desc; // the settings, checked (the shapes are read from `shapes`)
    desc.motion = in.motion;
    desc.mass = in.mass;
    desc.trigger = in.trigger;
    desc.layer = in.layer;
    desc.userValue = in.userValue;
    desc.position = in.position;
    desc.rotation = in.rotation;
    desc.scale = in.scale;
    desc.enabled = in.enabled;
    desc.useGravity = in.useGravity;
    desc.canSleep = in.canSleep;
    desc.continuous = in.continuous;
    desc.friction = in.friction;
    desc.restitution = in.restitution;
    desc.linearDamping = in.linearDamping;
    desc.angularDamping = in.angularDamping;
    glm::quat rotation;
    // One bad component resets position, rotation and scale together.
    if (!isFinite(desc.position) || !detail::normalized(desc.rotation, rotation) || !isFinite(desc.scale)) {
        w.warn("physics: body with a non-finite pose or scale placed at the origin");
        desc.position = glm::vec3(0.f);
        rotation = glm::quat(1.f, 0.f, 0.f, 0.f);
        desc.scale = glm::vec3(1.f);
    }
    if (desc.layer < 0 || desc.layer >= kMaxLayers) {
        w.warn("physics: layer {} is out of range; using 0", desc.layer);
        desc.layer = 0;
    }
    if (static_cast<unsigned>(desc.motion) > static_cast<unsigned>(MotionType::Kinematic)) {
        w.warn("physics: unknown motion type; the body is static");
        desc.motion = MotionType::Static;
    }
    // A mass that is not finite becomes 1, and one that is too small becomes kMinMass. The value
    // is corrected for other motion types too, without a warning, because the body may be made
    // dynamic later.
    if (!std::isfinite(desc.mass) || !(desc.mass >= kMinMass)) {
        if (desc.motion == MotionType::Dynamic) w.warn("physics: mass {} raised to {}", desc.mass, kMinMass);
        desc.mass = std::isfinite(desc.mass) ? std::max(desc.mass, kMinMass) : 1.f;
    }

    std::uint32_t slot;
    if (!w.freeBodies.empty()) {
        slot = w.freeBodies.back();
        w.freeBodies.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(w.bodies.size());
        w.bodies.emplace_back();
    }
    Slot<Body>& s = w.bodies[slot];
    if (!w.spareBodies.empty()) {
        s.item = std::move(w.spareBodies.back());
        w.spareBodies.pop_back();
        // A fresh record, keeping only the lists' storage.
        auto children = std::move(s.item->children);
        auto joints = std::move(s.item->joints);
        *s.item = Body{};
        s.item->children = std::move(children);
        s.item->joints = std::move(joints);
    } else {
        // New records come in batches that grow with the world: half the number of live bodies,
        // but at least 16. With 400 bodies that is 200.
        w.makeSpareBodies(std::max<std::size_t>(16, w.liveBodies / 2));
        s.item = std::move(w.spareBodies.back());
        w.spareBodies.pop_back();
    }
    ++w.liveBodies;
    Body& b = *s.item;
    b.motion = desc.motion;
    b.mass = desc.mass;
    b.trigger = desc.trigger;
    b.enabled = desc.enabled;
    b.useGravity = desc.useGravity;
    b.canSleep = desc.canSleep;
    b.continuous = desc.continuous;
    b.layer = desc.layer;
    b.user = desc.userValue;
    // A mirrored scale of -2 becomes 2 and zero becomes kMinScale, so rebuildShape can divide by
    // the scale.
    b.scale = glm::max(glm::abs(desc.scale), glm::vec3(kMinScale));

    auto finiteOr = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    // Mass and shape are still 0 and null here; rebuildShape supplies both. There is no motion
    // state either, so poses are read from the Bullet body directly.
    btRigidBody::btRigidBodyConstructionInfo info(0.f, nullptr, nullptr);
    info.m_friction = finiteOr(desc.friction, 0.5f);
    info.m_restitution = finiteOr(desc.restitution, 0.f);
    info.m_linearDamping = std::clamp(finiteOr(desc.linearDamping, 0.f), 0.f, 1.f);
    info.m_angularDamping = std::clamp(finiteOr(desc.angularDamping, 0.f), 0.f, 1.f);
    b.rb = std::make_unique<btRigidBody>(info);
    b.rb->setUserIndex(static_cast<int>(slot));
    // center and shift are still zero, so the object's pose and the Bullet body's are the same
    // here. rebuildShape reads it back and moves the body to its real origin.
    b.rb->setWorldTransform(transformOf(desc.position, rotation));

    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const ShapeDesc& shape = shapes[i];
        // The key is used up even if the shape is refused, so shape i of the list has key i + 1
        // whatever happened to those before it. A refused shape is left out and the body is still
        // made.
        const ShapeKey key = b.nextKey++;
        if (const char* why = detail::checkShape(shape)) {
            w.warn("physics: shape {} of a body is not built: {}", key, why);
            continue;
        }
        Child& c = b.children.emplace_back();
        c.key = key;
        if (movableShapes) {
            c.desc = std::move((*movableShapes)[i]);
        } else {
            // Copied into the point lists of a destroyed body's shapes, which keep their storage.
            if (!w.spareShapes.empty() && (!shape.vertices.empty() || !shape.indices.empty())) {
                // A spare description is taken just for shapes that have point lists. The copy
                // assignment below can then reuse the storage of those lists instead of
                // allocating.
                c.desc = std::move(w.spareShapes.back());
                w.spareShapes.pop_back();
            }
            c.desc = shape;
        }
        // Built from the stored description, not from the caller's: a triangle mesh goes on
        // reading these lists after this call returns.
        detail::BuiltShape built = detail::buildShape(c.desc, b.motion == MotionType::Dynamic);
        c.mesh = std::move(built.mesh);
        c.shape = std::move(built.shape);
        c.meshAsHull = built.meshAsHull;
    }
    w.rebuildShape(b);
    w.addToWorld(b);
    return {slot + 1, s.generation};
}

void World::destroyBody(BodyId id) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b) return;
    // destroyJoint erases the slot from b->joints, so the loop runs over a copy.
    w.jointScratch.assign(b->joints.begin(), b->joints.end());
    for (std::uint32_t j : w.jointScratch)
        w.destroyJoint(j);
    w.removeFromWorld(*b);
    Slot<Body>& s = w.bodies[id.index - 1];
    // Released in the order the record's destructor would (the Bullet body first).
    s.item->rb.reset();
    s.item->compound.reset();
    s.item->joints.clear();
    for (Child& c : s.item->children) {
        c.shape.reset();
        c.mesh.reset();
        // Descriptions of boxes and the like own no list storage and are not worth keeping. Past
        // kSpareShapes the storage is freed with the child.
        if (w.spareShapes.size() < kSpareShapes &&
            (c.desc.vertices.capacity() > 0 || c.desc.indices.capacity() > 0))
            w.spareShapes.push_back(std::move(c.desc));
    }
    s.item->children.clear();
    w.spareBodies.push_back(std::move(s.item));
    // From here on old handles to this slot fail. The pairs in touching still carry the old id, so
    // the next step reports their Exit.
    ++s.generation;
    w.freeBodies.push_back(id.index - 1);
    --w.liveBodies;
}

bool World::isValid(BodyId id) const {
    return impl_->get(id) != nullptr;
}
std::size_t World::bodyCount() const {
    return impl_->liveBodies;
}

ShapeKey World::addShape(BodyId id, ShapeDesc shape) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b) return 0;
    // Refusal happens before modify, so the body is left as it was and just the key number is
    // lost.
    const ShapeKey key = b->nextKey++;
    if (const char* why = detail::checkShape(shape)) {
        w.warn("physics: shape {} of a body is not built: {}", key, why);
        return 0;
    }
    w.modify(*b, [&] {
        Child& c = b->children.emplace_back();
        c.key = key;
        c.desc = std::move(shape);
        detail::BuiltShape built = detail::buildShape(c.desc, b->motion == MotionType::Dynamic);
        c.mesh = std::move(built.mesh);
        c.shape = std::move(built.shape);
        c.meshAsHull = built.meshAsHull;
    });
    return key;
}

bool World::removeShape(BodyId id, ShapeKey key) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b) return false;
    // The iterator stays valid into the lambda, because leaving the world does not touch the
    // children list.
    auto it =
        std::find_if(b->children.begin(), b->children.end(), [&](const Child& c) { return c.key == key; });
    if (it == b->children.end()) return false;
    w.modify(*b, [&] {
        // The old root may be the child itself: detach it before the shape goes.
        b->rb->setCollisionShape(nullptr);
        b->compound.reset();
        b->children.erase(it);
    });
    return true;
}

void World::clearShapes(BodyId id) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b || b->children.empty()) return;
    // The body lives on with an empty compound. It touches nothing, and if it is dynamic it gets
    // the fallback inertia from updateMass.
    w.modify(*b, [&] {
        b->rb->setCollisionShape(nullptr);
        b->compound.reset();
        b->children.clear();
    });
}

std::size_t World::shapeCount(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? b->children.size() : 0;
}

// ------------------------------------------------------------------------------------------------ motion

Pose World::pose(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? impl_->objectPose(*b) : Pose{};
}

void World::setPose(BodyId id, const Pose& pose, bool teleport) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b) return;
    Pose p = pose;
    if (!isFinite(p.position) || !detail::normalized(pose.rotation, p.rotation)) {
        w.warn("physics: ignoring a non-finite pose ({}, {}, {})", pose.position.x, pose.position.y,
               pose.position.z);
        return;
    }
    // Only a kinematic body that is not teleported is swept. Moved by 0.1 before a step of 0.02 it
    // has a speed of 5 during that step and pushes what it meets.
    w.place(*b, p, b->motion == MotionType::Kinematic && !teleport);
}

glm::vec3 World::scale(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? b->scale : glm::vec3(1.f);
}

void World::setScale(BodyId id, const glm::vec3& scale) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b) return;
    if (!isFinite(scale)) {
        w.warn("physics: ignoring a non-finite scale");
        return;
    }
    const glm::vec3 s = glm::max(glm::abs(scale), glm::vec3(kMinScale));
    // Compares the corrected value, so setting -1 on a body with scale 1 does not cause a rebuild.
    if (s == b->scale) return;
    w.modify(*b, [&] {
        // The pose is taken with the old scale's centre offset before the scale changes.
        const Pose p = w.objectPose(*b);
        b->scale = s;
        // Places the body with the new scale at the old pose, so that rebuildShape, which reads
        // the pose again, finds the same one.
        w.place(*b, p, false);
    });
}

MotionType World::motionType(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? b->motion : MotionType::Static;
}

void World::setMotionType(BodyId id, MotionType motion) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b || b->motion == motion) return;
    if (static_cast<unsigned>(motion) > static_cast<unsigned>(MotionType::Kinematic)) {
        w.warn("physics: ignoring an unknown motion type");
        return;
    }
    // The rebuild that follows changes meshes to hulls or back and works out the centre, mass and
    // flags for the new type. Speeds are cleared so that the body starts the new type at rest.
    w.modify(*b, [&] {
        b->motion = motion;
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
    });
}

bool World::isKinematic(BodyId id) const {
    return motionType(id) == MotionType::Kinematic;
}

void World::setKinematic(BodyId id, bool kinematic) {
    const Body* b = impl_->get(id);
    // A static body stays static whatever is asked, so turning kinematic off cannot make scenery
    // fall.
    if (!b || b->motion == MotionType::Static) return;
    setMotionType(id, kinematic ? MotionType::Kinematic : MotionType::Dynamic);
}

float World::mass(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? b->mass : 0.f;
}

void World::setMass(BodyId id, float mass) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b) return;
    if (!std::isfinite(mass) || !(mass >= kMinMass)) {
        w.warn("physics: mass {} raised to {}", mass, kMinMass);
        // Zero or a negative mass becomes kMinMass, while a mass that is not finite leaves the old
        // one in place.
        mass = std::isfinite(mass) ? std::max(mass, kMinMass) : b->mass;
    }
    b->mass = mass;
    // Inertia depends on the shape and the mass, and the shape is unchanged, so no rebuild is
    // needed. configure has to follow, because setting the mass changes the static flag.
    w.updateMass(*b);
    w.configure(*b);
}

glm::vec3 World::linearVelocity(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? toGlm(impl_->centerVelocity(*b)) : glm::vec3(0.f);
}

void World::setLinearVelocity(BodyId id, const glm::vec3& v) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b || b->motion != MotionType::Dynamic) return;
    if (!isFinite(v)) return w.warn("physics: ignoring a non-finite velocity");
    // No correction as in centerVelocity is needed: rebuildShape leaves shift at zero for dynamic
    // bodies, so the Bullet body's origin is the centre of mass.
    b->rb->setLinearVelocity(toBt(v));
    b->rb->activate(true);
}

glm::vec3 World::angularVelocity(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? toGlm(b->rb->getAngularVelocity()) : glm::vec3(0.f);
}

void World::setAngularVelocity(BodyId id, const glm::vec3& v) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b || b->motion != MotionType::Dynamic) return;
    if (!isFinite(v)) return w.warn("physics: ignoring a non-finite angular velocity");
    b->rb->setAngularVelocity(toBt(v));
    b->rb->activate(true);
}

void World::addImpulse(BodyId id, const glm::vec3& impulse) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b || b->motion != MotionType::Dynamic) return;
    if (!isFinite(impulse)) return w.warn("physics: ignoring a non-finite impulse");
    // Acts through the centre of mass and so adds no spin: an impulse of 10 on a mass of 2 changes
    // the speed by 5.
    b->rb->applyCentralImpulse(toBt(impulse));
    b->rb->activate(true);
}

void World::addImpulseAtPoint(BodyId id, const glm::vec3& impulse, const glm::vec3& point) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b || b->motion != MotionType::Dynamic) return;
    if (!isFinite(impulse) || !isFinite(point)) return w.warn("physics: ignoring a non-finite impulse");
    // Bullet expects the arm from the centre of mass in world axes, not a point: for a point at
    // (1, 2, 0) and a centre at (0, 2, 0) it is (1, 0, 0).
    b->rb->applyImpulse(toBt(impulse), toBt(point) - b->rb->getCenterOfMassPosition());
    b->rb->activate(true);
}

void World::addTorqueImpulse(BodyId id, const glm::vec3& torque) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b || b->motion != MotionType::Dynamic) return;
    if (!isFinite(torque)) return w.warn("physics: ignoring a non-finite torque impulse");
    b->rb->applyTorqueImpulse(toBt(torque));
    b->rb->activate(true);
}

glm::vec3 World::centerOfMass(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? b->center : glm::vec3(0.f);
}

glm::vec3 World::worldCenterOfMass(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? toGlm(b->rb->getCenterOfMassPosition()) : glm::vec3(0.f);
}

void World::setCenterOfMass(BodyId id, const glm::vec3& local) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b) return;
    if (!isFinite(local)) return w.warn("physics: ignoring a non-finite centre of mass");
    w.modify(*b, [&] {
        // The pose has to be read before center changes, and place then puts it back with the new
        // centre. Clearing autoCenter stops rebuildShape from replacing the value.
        const Pose p = w.objectPose(*b);
        b->autoCenter = false;
        b->center = local;
        w.place(*b, p, false);
    });
}

void World::resetCenterOfMass(BodyId id) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b || b->autoCenter) return;
    // Setting the flag is enough: center itself changes inside rebuildShape, after the pose has
    // been read.
    w.modify(*b, [&] { b->autoCenter = true; });
}

bool World::useGravity(BodyId id) const {
    const Body* b = impl_->get(id);
    return b && b->useGravity;
}

void World::setUseGravity(BodyId id, bool on) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b || b->useGravity == on) return;
    b->useGravity = on;
    // Besides the gravity this wakes a sleeping dynamic body, so it starts to fall at once.
    w.configure(*b);
}

bool World::isSleeping(BodyId id) const {
    const Body* b = impl_->get(id);
    // The motion type has to be tested too, since configure keeps static bodies in the same
    // sleeping state.
    return b && b->motion == MotionType::Dynamic && b->rb->getActivationState() == ISLAND_SLEEPING;
}

bool World::isEnabled(BodyId id) const {
    const Body* b = impl_->get(id);
    return b && b->enabled;
}

void World::setEnabled(BodyId id, bool enabled) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b || b->enabled == enabled) return;
    b->enabled = enabled;
    // The record, the handle and the joints remain. The joints leave the world with the body and
    // return once both of their bodies are in it.
    if (!enabled) return w.removeFromWorld(*b);
    if (b->motion == MotionType::Kinematic) {
        // Wherever it was put while out of the world, it arrives there at rest, not with that jump as speed.
        w.place(*b, w.objectPose(*b), false);
    }
    w.addToWorld(*b);
}

bool World::isTrigger(BodyId id) const {
    const Body* b = impl_->get(id);
    return b && b->trigger;
}

void World::setTrigger(BodyId id, bool trigger) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b || b->trigger == trigger) return;
    b->trigger = trigger;
    // A trigger differs by one collision flag, so the body can stay in the world.
    w.configure(*b);
}

int World::layer(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? b->layer : 0;
}

void World::setLayer(BodyId id, int layer) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b || b->layer == layer) return;
    if (layer < 0 || layer >= kMaxLayers) return w.warn("physics: ignoring layer {} (out of range)", layer);
    // The shape does not depend on the layer, so a rebuild is not needed, just a new entry.
    w.removeFromWorld(*b);
    b->layer = layer;
    w.addToWorld(*b);
}

std::uint64_t World::userValue(BodyId id) const {
    const Body* b = impl_->get(id);
    return b ? b->user : 0;
}

void World::setUserValue(BodyId id, std::uint64_t value) {
    if (Body* b = impl_->get(id)) b->user = value;
}

// ------------------------------------------------------------------------------------------------ world

glm::vec3 World::gravity() const {
    return impl_->gravity;
}

void World::setGravity(const glm::vec3& gravity) {
    Impl& w = *impl_;
    if (!isFinite(gravity)) return w.warn("physics: ignoring a non-finite gravity");
    w.gravity = gravity;
    w.world->setGravity(toBt(gravity));
    // Bullet's own setGravity passes over sleeping bodies and cannot reach those outside the
    // world, so it is set on the dynamic bodies here. They are woken because what was at rest may
    // not be under the new pull.
    for (auto& s : w.bodies)
        if (s.item && s.item->motion == MotionType::Dynamic) {
            w.configure(*s.item);
            s.item->rb->activate(true);
        }
}

void World::setLayersCollide(int a, int b, bool collide) {
    Impl& w = *impl_;
    if (a < 0 || a >= kMaxLayers || b < 0 || b >= kMaxLayers)
        return w.warn("physics: ignoring the layer pair {}, {} (out of range)", a, b);
    const std::uint32_t before = w.matrix[a];
    if (collide) {
        w.matrix[a] |= layerBit(b);
        w.matrix[b] |= layerBit(a);
    } else {
        w.matrix[a] &= ~layerBit(b);
        w.matrix[b] &= ~layerBit(a);
    }
    // The matrix is symmetric, so row a alone shows whether anything changed.
    if (w.matrix[a] == before) return;
    // Bullet keeps existing pairs when masks change: re-entering the world drops them and finds the rest.
    for (auto& s : w.bodies) {
        Body* body = s.item.get();
        if (!body || !body->inWorld || (body->layer != a && body->layer != b)) continue;
        w.removeFromWorld(*body);
        w.addToWorld(*body);
    }
}

bool World::layersCollide(int a, int b) const {
    if (a < 0 || a >= kMaxLayers || b < 0 || b >= kMaxLayers) return false;
    return (impl_->matrix[a] & layerBit(b)) != 0;
}

std::uint32_t World::collisionMask(int layer) const {
    return layer >= 0 && layer < kMaxLayers ? impl_->matrix[layer] : 0u;
}

void World::step(float dt) {
    Impl& w = *impl_;
    // Cleared even if dt is refused below, so old results are not read twice. touching is kept, so
    // the next real step carries on from the last one without false Enter or Exit events.
    w.events.clear();
    w.broken.clear();
    if (!std::isfinite(dt)) return w.warn("physics: ignoring a step of {} s", dt);
    if (!(dt > 0.f)) return;
    w.updateBreakThresholds(dt);
    for (auto& s : w.bodies)
        if (s.item && s.item->motion == MotionType::Dynamic)
            s.item->velocityBeforeStep = s.item->rb->getLinearVelocity();
    // With 0 substeps Bullet takes a single step of length dt instead of cutting the time into
    // fixed ticks, so the break thresholds computed from dt fit it.
    w.world->stepSimulation(dt, 0);
    w.collectBrokenJoints();
    w.scanContacts();
}

std::span<const ContactEvent> World::contacts() const {
    return impl_->events;
}
std::span<const JointId> World::brokenJoints() const {
    return impl_->broken;
}

// ------------------------------------------------------------------------------------------------ queries

void World::raycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                       std::uint32_t layerMask, std::vector<RayHit>& out, bool hitTriggers) const {
    out.clear();
    const Impl& w = *impl_;
    btVector3 from, to;
    glm::vec3 unit;
    float length;
    if (!w.rayEnds(origin, direction, maxDistance, from, to, unit, length)) return;

    // Hits are added in the order Bullet finds them, not by distance. A body can be listed more
    // than once, for instance when the ray crosses several triangles of its mesh.
    struct AllHits : btCollisionWorld::RayResultCallback {
        const Impl* w = nullptr;
        LayerRayFilter filter;
        std::vector<RayHit>* out = nullptr;
        glm::vec3 origin{0.f}, unit{0.f};
        float length = 0.f;
        bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.accepts(proxy); }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            m_collisionObject = r.m_collisionObject;
            RayHit hit;
            hit.body = w->idOf(r.m_collisionObject);
            hit.userValue = w->bodyOf(r.m_collisionObject).user;
            hit.distance = r.m_hitFraction * length;
            hit.point = origin + unit * hit.distance;
            hit.normal = worldNormal(r, normalInWorldSpace);
            out->push_back(hit);
            return m_closestHitFraction; // stays 1: keep every hit
        }
    } cb;
    cb.w = &w;
    cb.filter = {layerMask, hitTriggers};
    cb.out = &out;
    cb.origin = origin;
    cb.unit = unit;
    cb.length = length;
    w.world->rayTest(from, to, cb);
}

bool World::raycastClosest(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           std::uint32_t layerMask, RayHit& out, bool hitTriggers) const {
    const Impl& w = *impl_;
    btVector3 from, to;
    glm::vec3 unit;
    float length;
    if (!w.rayEnds(origin, direction, maxDistance, from, to, unit, length)) return false;

    struct Closest : btCollisionWorld::RayResultCallback {
        const Impl* w = nullptr;
        LayerRayFilter filter;
        RayHit hit;
        glm::vec3 origin{0.f}, unit{0.f};
        float length = 0.f;
        bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.accepts(proxy); }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            m_collisionObject = r.m_collisionObject;
            // Lowering the fraction makes Bullet drop whatever lies further away, so the last hit
            // stored is the nearest.
            m_closestHitFraction = r.m_hitFraction;
            hit.body = w->idOf(r.m_collisionObject);
            hit.userValue = w->bodyOf(r.m_collisionObject).user;
            hit.distance = r.m_hitFraction * length;
            hit.point = origin + unit * hit.distance;
            hit.normal = worldNormal(r, normalInWorldSpace);
            return r.m_hitFraction;
        }
    } cb;
    cb.w = &w;
    cb.filter = {layerMask, hitTriggers};
    cb.origin = origin;
    cb.unit = unit;
    cb.length = length;
    w.world->rayTest(from, to, cb);
    // On a miss out keeps its old value.
    if (!cb.hasHit()) return false;
    out = cb.hit;
    return true;
}

// ------------------------------------------------------------------------------------------------ joints

JointId World::createJoint(const JointDesc& desc) {
    Impl& w = *impl_;
    Body* a = w.get(desc.bodyA);
    // An empty bodyB means the fixed anchor. A bodyB that is set but no longer resolves is refused
    // below, rather than being tied to the world by mistake.
    Body* b = desc.bodyB ? w.get(desc.bodyB) : nullptr;
    if (!a || (desc.bodyB && !b) || a == b) {
        w.warn("physics: joint not created: its bodies are missing or the same");
        return {};
    }
    if (!isFinite(desc.anchor) || !isFinite(desc.axis) || static_cast<unsigned>(desc.type) > 1u) {
        w.warn("physics: joint not created: its anchor, axis or type is invalid");
        return {};
    }
    // The anchor frame: at the anchor, with its z axis along the hinge axis (Bullet's hinge turns about z).
    btVector3 axis = toBt(desc.axis);
    // Without a usable axis the hinge turns about y.
    axis = axis.fuzzyZero() ? btVector3(0, 1, 0) : axis.normalized();
    btVector3 u, v;
    btPlaneSpace1(axis, u, v);
    // The constructor takes rows, so written like this u, v and axis become the columns. For the
    // axis (0, 1, 0) they are (-1, 0, 0), (0, 0, 1) and the axis itself, a right-handed frame.
    btMatrix3x3 basis(u.x(), v.x(), axis.x(), u.y(), v.y(), axis.y(), u.z(), v.z(), axis.z());
    const btTransform anchor(basis, toBt(desc.anchor));
    btRigidBody& rbB = b ? *b->rb : *w.anchor;
    // Expressing one world frame in both bodies makes their present placement the rest position of
    // the joint. The fixed anchor body sits at the world origin without rotation, so for it the
    // world frame serves unchanged.
    const btTransform frameA = a->rb->getWorldTransform().inverse() * anchor;
    const btTransform frameB = b ? b->rb->getWorldTransform().inverse() * anchor : anchor;

    auto joint = std::make_unique<Joint>();
    joint->a = desc.bodyA;
    joint->b = b ? desc.bodyB : BodyId{};
    joint->collideConnected = desc.collideConnected;
    if (desc.type == JointType::Hinge) {
        auto hinge = std::make_unique<btHingeConstraint>(*a->rb, rbB, frameA, frameB);
        // Limits are given in degrees and may come in either order: 30 and -45 give the range from
        // -45 to 30. If one is not finite the hinge turns freely.
        if (desc.limitAngle && std::isfinite(desc.lowerAngle) && std::isfinite(desc.upperAngle))
            hinge->setLimit(glm::radians(std::min(desc.lowerAngle, desc.upperAngle)),
                            glm::radians(std::max(desc.lowerAngle, desc.upperAngle)));
        joint->constraint = std::move(hinge);
    } else {
        joint->constraint = std::make_unique<btFixedConstraint>(*a->rb, rbB, frameA, frameB);
    }
    if (!std::isnan(desc.breakForce) && std::isfinite(desc.breakForce)) {
        joint->breakable = true;
        joint->breakForce = std::max(0.f, desc.breakForce);
        // updateBreakThresholds does nothing while dt stays the same, so a joint made between
        // steps needs its threshold here. Before the first step jointStep is 0, and that step sets
        // it.
        if (w.jointStep > 0.f)
            joint->constraint->setBreakingImpulseThreshold(joint->breakForce * w.jointStep);
    }

    std::uint32_t slot;
    if (!w.freeJoints.empty()) {
        slot = w.freeJoints.back();
        w.freeJoints.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(w.joints.size());
        w.joints.emplace_back();
    }
    w.joints[slot].item = std::move(joint);
    // Both bodies list the slot, so the joint follows either one out of the world and is destroyed
    // with it.
    a->joints.push_back(slot);
    if (b) b->joints.push_back(slot);
    w.addJointToWorld(*w.joints[slot].item);
    // Sleeping bodies would not react to the new joint until something else woke them.
    a->rb->activate(true);
    if (b) b->rb->activate(true);
    return {slot + 1, w.joints[slot].generation};
}

void World::destroyJoint(JointId id) {
    // A joint ended this way does not appear in brokenJoints, which lists those that gave way
    // during a step.
    if (impl_->get(id)) impl_->destroyJoint(id.index - 1);
}

bool World::isValid(JointId id) const {
    return impl_->get(id) != nullptr;
}

} // namespace engine::physics
