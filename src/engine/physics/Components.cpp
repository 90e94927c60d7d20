/*
 * Keeps one physics body per game object in step with the object's components and transform.
 * Component callbacks mostly queue their object in pending_; the next step, ray cast or body
 * lookup then builds its body or switches the kept one back on. A fixed step flushes that queue,
 * drops records of vanished objects, copies moved transforms to the bodies, steps the world,
 * copies dynamic bodies back and delivers contacts, in that order. The records map packed object
 * ids to bodies, and their syncedVersion tells a transform moved by other code from one the sync
 * wrote itself.
 */
#include "engine/physics/Components.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine::physics {
namespace {
// Both the number of map nodes made up front and the most that dropRecord keeps for reuse.
constexpr std::size_t kSpareRecords = 256;
// Null while the component has no object or the engine has no physics service; callers then do
// nothing or return zeros.
PhysicsSystem* systemOf(const Component* c) {
    return c->gameObject() ? c->gameObject()->engine().service<PhysicsSystem>() : nullptr;
}
} // namespace

// ---------------------------------------------------------------- Collider

void Collider::onEnable() {
    if (auto* s = systemOf(this)) s->refresh(gameObject());
}
void Collider::onDisable() {
    auto* s = systemOf(this);
    if (!s) return;
    if (!gameObject()->activeInHierarchy() || isPendingDestroy())
        s->setObjectEnabled(gameObject(), false); // the object goes away or sleeps: keep its body for later
    else
        s->refresh(gameObject()); // only this collider is off
}
// When the whole object is going, its body and record go now. When only this collider is going,
// the object is queued, and build() leaves out colliders that are pending destroy.
void Collider::onDestroy() {
    if (auto* s = systemOf(this)) {
        if (gameObject()->isPendingDestroy())
            s->forget(gameObject());
        else
            s->refresh(gameObject());
    }
}

// ---------------------------------------------------------------- Rigidbody

PhysicsSystem* Rigidbody::system() const {
    return systemOf(this);
}
// Asking for the body also applies a refresh queued for this object, so settings written just
// before are in it. An inactive object gives an empty id and nothing is built.
BodyId Rigidbody::body() const {
    auto* s = system();
    return s && gameObject()->activeInHierarchy() ? s->ensureBody(gameObject()) : BodyId{};
}
glm::vec3 Rigidbody::velocity() const {
    auto* s = system();
    return s ? s->world().linearVelocity(body()) : glm::vec3(0.f);
}
void Rigidbody::setVelocity(const glm::vec3& v) {
    if (auto* s = system()) s->world().setLinearVelocity(body(), v);
}
glm::vec3 Rigidbody::angularVelocity() const {
    auto* s = system();
    return s ? s->world().angularVelocity(body()) : glm::vec3(0.f);
}
void Rigidbody::setAngularVelocity(const glm::vec3& v) {
    if (auto* s = system()) s->world().setAngularVelocity(body(), v);
}
void Rigidbody::setKinematic(bool k) {
    // The field is written before body() is called, because that call may build the body from it;
    // the world call then covers a body that already existed. setMass keeps the same order.
    isKinematic = k;
    if (auto* s = system()) s->world().setKinematic(body(), k);
}
void Rigidbody::setMass(float m) {
    mass = m;
    if (auto* s = system()) s->world().setMass(body(), m);
}
void Rigidbody::addImpulse(const glm::vec3& impulse) {
    if (auto* s = system()) s->world().addImpulse(body(), impulse);
}
void Rigidbody::addTorqueImpulse(const glm::vec3& torque) {
    if (auto* s = system()) s->world().addTorqueImpulse(body(), torque);
}
glm::vec3 Rigidbody::centerOfMass() const {
    auto* s = system();
    return s ? s->world().centerOfMass(body()) : glm::vec3(0.f);
}
void Rigidbody::setCenterOfMass(const glm::vec3& local) {
    if (auto* s = system()) s->world().setCenterOfMass(body(), local);
}
void Rigidbody::onEnable() {
    if (auto* s = system()) s->refresh(gameObject());
}
void Rigidbody::onDisable() {
    if (auto* s = system()) s->setObjectEnabled(gameObject(), false);
}
void Rigidbody::onDestroy() {
    if (auto* s = system()) {
        if (gameObject()->isPendingDestroy())
            s->forget(gameObject());
        else
            s->refresh(gameObject());
    }
}

// ---------------------------------------------------------------- Joint

void Joint::onEnable() {
    auto* s = systemOf(this);
    if (!s) return;
    JointDesc d;
    d.type = type;
    // A joint needs its bodies at once, so they are built here instead of waiting for the next
    // flush.
    d.bodyA = s->ensureBody(gameObject());
    if (GameObject* c = connected.get()) d.bodyB = s->ensureBody(c);
    // Anchor and axis go through the transform as it stands now; moving the object later does not
    // change the description the joint was made from.
    d.anchor = gameObject()->transformPoint(localAnchor);
    d.axis = gameObject()->transformDirection(localAxis);
    d.breakForce = breakForce;
    id = s->world().createJoint(d);
}
void Joint::onDisable() {
    if (auto* s = systemOf(this)) s->world().destroyJoint(id);
    id = {};
}

// ---------------------------------------------------------------- the system

std::uint64_t PhysicsSystem::key(const GameObject* o) {
    // Index in the high half, generation in the low: index 5, generation 2 gives 0x500000002.
    // deliverContacts and raycastAll unpack the same layout from the bodies' user values, so the
    // three must change together.
    return (std::uint64_t(o->id().index) << 32) | o->id().generation;
}

PhysicsSystem::PhysicsSystem(Engine& engine) : engine_(engine) {
    // As the world does with its body records: a full field's worth made up front.
    makeSpareRecords(kSpareRecords);
    hook_ = engine_.addHook(Phase::FixedStep, [this](Engine&, float dt) { fixedStep(dt); });
}

PhysicsSystem::~PhysicsSystem() {
    // The hook's lambda holds this, so it must not outlive the system.
    engine_.removeHook(hook_);
}

void PhysicsSystem::setLayersCollide(std::string_view a, std::string_view b, bool collide) {
    const int la = engine_.layers().define(a), lb = engine_.layers().define(b);
    world_.setLayersCollide(la, lb, collide);
}

// Unlike ensureBody, this flushes the whole queue and does not build a body for an object that has
// no record.
BodyId PhysicsSystem::bodyOf(const GameObject* o) {
    flushPending();
    auto it = records_.find(key(o));
    return it == records_.end() ? BodyId{} : it->second.body;
}

// Makes a new body from the object's enabled colliders and its rigidbody, replacing the one in
// `existing` if there is one. The pose, scale and layer are read from the object as it stands now.
BodyId PhysicsSystem::build(GameObject* o, Record* existing) {
    // The shapes go into a kept list, assigned over, so their point lists keep their storage between builds.
    BodyDesc d;
    std::size_t shapes = 0;
    Rigidbody* rb = o->getComponent<Rigidbody>();
    bool anyTrigger = false, anySolid = false;
    for (const auto& c : o->components()) {
        auto* col = dynamic_cast<Collider*>(c.get());
        if (!col || !col->enabled() || col->isPendingDestroy()) continue;
        if (shapes < shapeScratch_.size())
            shapeScratch_[shapes] = col->shape;
        else
            shapeScratch_.push_back(col->shape);
        ++shapes;
        (col->isTrigger ? anyTrigger : anySolid) = true;
        // Friction and restitution belong to the whole body, so the last enabled collider in
        // component order decides them.
        d.friction = col->friction;
        d.restitution = col->restitution;
    }
    // A rigidbody without colliders still gets a body, one with no shapes.
    if (shapes == 0 && !rb) return {};
    // The body is a trigger only if every enabled collider is one; a single solid collider makes
    // the whole compound solid.
    d.trigger = anyTrigger && !anySolid;
    d.layer = o->layer();
    d.userValue = key(o);
    d.position = o->position();
    d.rotation = o->rotation();
    // Mirrored objects have negative scales; the body gets the size alone, so -2 becomes 2.
    // syncToBodies compares against the same absolute value.
    d.scale = glm::abs(o->lossyScale());
    d.enabled = o->activeInHierarchy();
    glm::vec3 vel(0.f), ang(0.f);
    // Carried over a rebuild, so an object once moved by code does not fall back to static when
    // its colliders change. A rigidbody clears it, as isKinematic then decides the motion.
    bool autoKinematic = existing && existing->autoKinematic;
    if (existing && existing->body) {
        // Velocities must be read before the old body is destroyed. They are handed to the new one
        // only when it is dynamic, so changing a collider in flight does not stop the object.
        vel = world_.linearVelocity(existing->body);
        ang = world_.angularVelocity(existing->body);
        world_.destroyBody(existing->body);
    }
    if (rb) {
        d.motion = rb->isKinematic ? MotionType::Kinematic : MotionType::Dynamic;
        d.mass = rb->mass;
        d.useGravity = rb->useGravity;
        d.continuous = rb->continuous;
        d.linearDamping = rb->drag;
        d.angularDamping = rb->angularDrag;
        autoKinematic = false;
    } else {
        d.motion = autoKinematic ? MotionType::Kinematic : MotionType::Static;
    }
    // The scratch list does not shrink, so the span is cut to this object's shapes: after an
    // object with five colliders, one with two passes two entries.
    const BodyId id = world_.createBody(d, std::span<const ShapeDesc>(shapeScratch_.data(), shapes));
    if (rb && !rb->isKinematic) {
        world_.setLinearVelocity(id, vel);
        world_.setAngularVelocity(id, ang);
    }
    Record& r = recordFor(key(o));
    r.body = id;
    r.object = o;
    // The body was just made at this pose; noting the version keeps the next syncToBodies from
    // taking it for a move.
    r.syncedVersion = o->transformVersion();
    r.hasRigidbody = rb != nullptr;
    r.autoKinematic = autoKinematic;
    return id;
}

// Applies only this object's queued refresh and leaves the others waiting. The entry is erased
// before refreshNow runs, and the loop can stop there because refresh() queues an object once.
BodyId PhysicsSystem::ensureBody(GameObject* o) {
    for (std::size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].get() == o) {
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
            refreshNow(o);
            break;
        }
    // Looked up after the refresh, which may have added or removed the record.
    auto it = records_.find(key(o));
    if (it != records_.end() && world_.isValid(it->second.body)) return it->second.body;
    return build(o, it == records_.end() ? nullptr : &it->second);
}

void PhysicsSystem::refresh(GameObject* o) {
    if (o->isTemplate()) return;
    // Settings are usually written right after a collider is added: build at the next use, not now.
    for (auto& p : pending_)
        if (p.get() == o) return;
    // Held as a Ref, so an object destroyed before the flush resolves to null there and is
    // skipped.
    pending_.emplace_back(o);
}

void PhysicsSystem::flushPending() {
    if (pending_.empty()) return;
    // Swapped with a kept list, so neither buffer is given up (refreshing may queue more).
    std::vector<Ref<GameObject>> list = std::move(flushing_);
    list.clear();
    // pending_ is empty from here on, so objects queued while this list is walked wait for the
    // next flush and do not disturb the loop.
    list.swap(pending_);
    for (auto& r : list)
        if (GameObject* o = r.get()) refreshNow(o);
    list.clear();
    flushing_ = std::move(list);
}

// Keeps the present body when the object is active, the number of enabled colliders equals the
// body's shape count and the rigidbody's presence matches the record. With two shapes in the body
// and one collider now enabled, it is rebuilt.
void PhysicsSystem::refreshNow(GameObject* o) {
    auto it = records_.find(key(o));
    if (it != records_.end() && world_.isValid(it->second.body) && o->activeInHierarchy()) {
        // A reactivated object (a pooled coin) keeps its body when its colliders are the same.
        std::size_t enabled = 0;
        for (const auto& c : o->components())
            if (auto* col = dynamic_cast<Collider*>(c.get());
                col && col->enabled() && !col->isPendingDestroy())
                ++enabled;
        const bool hasRb = o->getComponent<Rigidbody>() != nullptr;
        if (enabled == world_.shapeCount(it->second.body) && hasRb == it->second.hasRigidbody) {
            // The layer is not part of the comparison, so it is brought up to date on the kept
            // body.
            if (world_.layer(it->second.body) != o->layer()) world_.setLayer(it->second.body, o->layer());
            if (!world_.isEnabled(it->second.body)) {
                // This also moves the body to the object's present pose before switching it on.
                // The velocities from its last use are then cleared, so a reused object starts at
                // rest.
                setObjectEnabled(o, true);
                if (hasRb) {
                    world_.setLinearVelocity(it->second.body, glm::vec3(0.f));
                    world_.setAngularVelocity(it->second.body, glm::vec3(0.f));
                }
            }
            return;
        }
    }
    const BodyId id = build(o, it == records_.end() ? nullptr : &it->second);
    if (!id && it != records_.end()) dropRecord(records_.find(key(o)));
}

// Finds the object's record or puts a spare node into the map under its key, so a new body usually
// costs no allocation for the node.
PhysicsSystem::Record& PhysicsSystem::recordFor(std::uint64_t k) {
    auto it = records_.find(k);
    if (it != records_.end()) return it->second;
    // When the spares run out, half the current count is made, within 16 and 256: 10 records give
    // 16 more, 100 give 50 and 1000 give 256.
    if (spareRecords_.empty())
        makeSpareRecords(std::min(kSpareRecords, std::max<std::size_t>(16, records_.size() / 2)));
    auto node = std::move(spareRecords_.back());
    spareRecords_.pop_back();
    node.key() = k;
    // The node may have served another object; without the reset its autoKinematic flag would pass
    // to the new one.
    node.mapped() = Record{};
    return records_.insert(std::move(node)).position->second;
}

void PhysicsSystem::makeSpareRecords(std::size_t n) {
    // The records' buckets are left to grow as they always have: their count decides the order the records
    // are walked in, and with it the order bodies are made and removed, which the simulation's results
    // follow. A game past its largest field has them all and grows them no more.
    spareRecords_.reserve(std::max(spareRecords_.size() + n, kSpareRecords));
    // Node handles can only be taken out of a map, so a temporary one is filled and emptied. Its
    // keys 0 to n-1 are placeholders that recordFor overwrites.
    Records made;
    for (std::size_t i = 0; i < n; ++i)
        made.emplace(i, Record{});
    while (!made.empty())
        spareRecords_.push_back(made.extract(made.begin()));
}

// Takes out the record alone; forget and fixedStep destroy the body first, while its id can still
// be read. The node is kept for reuse up to the limit and freed beyond it.
void PhysicsSystem::dropRecord(Records::iterator it) {
    if (it == records_.end()) return;
    auto node = records_.extract(it);
    if (spareRecords_.size() < kSpareRecords) spareRecords_.push_back(std::move(node));
}

void PhysicsSystem::setObjectEnabled(GameObject* o, bool enabled) {
    auto it = records_.find(key(o));
    if (it == records_.end()) return;
    if (enabled) {
        // syncToBodies skips inactive objects, so the object may have moved while its body was
        // off. The pose must be set before the body takes part again.
        world_.setPose(it->second.body, Pose{o->position(), o->rotation()}, true);
        it->second.syncedVersion = o->transformVersion();
    }
    world_.setEnabled(it->second.body, enabled);
}

void PhysicsSystem::forget(GameObject* o) {
    auto it = records_.find(key(o));
    if (it == records_.end()) return;
    world_.destroyBody(it->second.body);
    dropRecord(it);
}

void PhysicsSystem::syncToBodies() {
    for (auto& [k, r] : records_) {
        GameObject* o = r.object.get();
        if (!o || !o->activeInHierarchy()) continue;
        // Checked ahead of the version test, so a layer change gets through even when the
        // transform did not move.
        if (world_.layer(r.body) != o->layer()) world_.setLayer(r.body, o->layer()); // e.g. a new fragment
        if (o->transformVersion() == r.syncedVersion) continue;
        const MotionType m = world_.motionType(r.body);
        if (m == MotionType::Dynamic) {
            world_.setPose(r.body, Pose{o->position(), o->rotation()}, true); // teleported by code
        } else {
            if (m == MotionType::Static && !r.hasRigidbody) {
                // Moved by code: from now on it is kinematic, so it reports contacts with static things too.
                world_.setMotionType(r.body, MotionType::Kinematic);
                // Remembered so that a later build() makes the body kinematic again.
                r.autoKinematic = true;
            }
            world_.setPose(r.body, Pose{o->position(), o->rotation()}, false);
        }
        const glm::vec3 s = glm::abs(o->lossyScale());
        // A plain move also changes the version, so the scale is compared to avoid setting it
        // again for each one.
        if (world_.scale(r.body) != s) world_.setScale(r.body, s);
        r.syncedVersion = o->transformVersion();
    }
}

void PhysicsSystem::syncFromBodies() {
    for (auto& [k, r] : records_) {
        GameObject* o = r.object.get();
        if (!o || !o->activeInHierarchy()) continue;
        // Only awake dynamic bodies drive their objects; static and kinematic bodies follow the
        // transform instead.
        if (world_.motionType(r.body) != MotionType::Dynamic || world_.isSleeping(r.body)) continue;
        const Pose p = world_.pose(r.body);
        o->setPosition(p.position);
        o->setRotation(p.rotation);
        // Without this the next syncToBodies would see the pose written here as a teleport by code
        // and set it on the body again.
        r.syncedVersion = o->transformVersion();
    }
}

// Tells both objects of each contact, each from its own side, with the other object in c.other.
void PhysicsSystem::deliverContacts() {
    const auto events = world_.contacts();
    contactScratch_.assign(events.begin(), events.end()); // handlers may change the world
    for (const ContactEvent& ev : contactScratch_) {
        // Turns a body's user value, the key() of its object, back into a reference that gives
        // null once the object is gone.
        auto resolve = [](std::uint64_t v) {
            Ref<GameObject> r;
            r.rebind(
                ObjectId{static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v & 0xffffffffu)});
            return r;
        };
        Ref<GameObject> a = resolve(ev.userA), b = resolve(ev.userB);
        Contact c;
        c.phase = ev.phase == ContactPhase::Enter  ? Contact::Phase::Enter
                  : ev.phase == ContactPhase::Stay ? Contact::Phase::Stay
                                                   : Contact::Phase::Exit;
        c.trigger = ev.trigger;
        c.point = ev.point;
        if (GameObject* ga = a.get(); ga && b.get()) {
            c.other = b.get();
            c.normal = ev.normal;
            c.relativeVelocity = ev.relativeVelocity;
            engine_.deliverContact(ga, c);
        }
        // Both references are asked again, as the handler for the first side may have destroyed
        // either object.
        if (GameObject* gb = b.get(); gb && a.get()) {
            c.other = a.get();
            // The second object sees the contact mirrored: a normal of (0, 1, 0) for the first is
            // (0, -1, 0) here.
            c.normal = -ev.normal;
            c.relativeVelocity = -ev.relativeVelocity;
            engine_.deliverContact(gb, c);
        }
    }
}

void PhysicsSystem::fixedStep(float dt) {
    flushPending();
    // Bodies of objects that went away without telling (destroyed trees) are dropped here.
    for (auto it = records_.begin(); it != records_.end();) {
        if (!it->second.object) {
            world_.destroyBody(it->second.body);
            // The iterator moves on before its old element is extracted, which would otherwise
            // leave the loop on a node outside the map.
            dropRecord(it++);
        } else {
            ++it;
        }
    }
    syncToBodies();
    world_.step(dt);
    // Transforms are written back before contacts go out, so handlers read the positions of this
    // step.
    syncFromBodies();
    deliverContacts();
}

void PhysicsSystem::raycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                               std::uint32_t layerMask, std::vector<Hit>& out, bool hitTriggers) {
    flushPending();
    syncToBodies(); // objects moved since the last step are hit where they stand now
    world_.raycastAll(origin, direction, maxDistance, layerMask, rayScratch_, hitTriggers);
    // Results replace what the caller's vector held. Hits whose object no longer exists are left
    // out, and the raw pointers in the rest are good only while those objects live.
    out.clear();
    for (const RayHit& h : rayScratch_) {
        Ref<GameObject> r;
        r.rebind(ObjectId{static_cast<std::uint32_t>(h.userValue >> 32),
                          static_cast<std::uint32_t>(h.userValue & 0xffffffffu)});
        if (GameObject* g = r.get()) out.push_back({g, h.point, h.normal, h.distance});
    }
}

} // namespace engine::physics
