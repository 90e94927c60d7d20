/*
 * Keeps one physics body per scene object in step with the object's components and transform.
 * Component callbacks mostly just queue their object; the body is built or reused by refreshNow at
 * the next flush, or earlier when ensureBody is asked for it. Each fixed step flushes the queue,
 * purges bodies of vanished objects, copies moved transforms in, steps the world, copies results
 * out and then delivers contacts. Records tie bodies to objects, and each remembers the transform
 * version last synced, which is how moves made by code are told from those made by the simulation.
 */
#include "engine/physics/Components.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine::physics {
namespace {
constexpr std::size_t kInitialRecords = 256; // a full field's worth, made up front as the world's bodies are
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
    // An object that is inactive keeps its record and body, only switched off, so that refreshNow
    // can bring the same body back later.
    if (!gameObject()->activeInHierarchy() || isPendingDestroy())
        s->setObjectEnabled(gameObject(), false); // the object goes away or sleeps: keep its body for later
    else
        s->refresh(gameObject()); // only this collider is off
}
void Collider::onDestroy() {
    if (auto* s = systemOf(this)) {
        // When the whole object goes, its body goes at once. When only the component goes, the
        // object is queued so its body can be brought in line with what remains.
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
BodyId Rigidbody::body() const {
    auto* s = system();
    // Asks ensureBody, so the first use of a velocity or impulse right after the component was
    // added builds the body on the spot. An inactive object yields an empty id and builds nothing.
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
    // The field is set before body() is called: if that call has to build the body, it is built
    // with the new value. The field also carries the setting into later rebuilds. setMass follows
    // the same order.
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
    // ensureBody also carries out a refresh still queued for the object. Otherwise the joint could
    // be tied to a body that the next flush destroys and replaces.
    d.bodyA = s->ensureBody(gameObject());
    if (GameObject* c = connected.get()) d.bodyB = s->ensureBody(c);
    // The local anchor and axis are turned into world space once, from the object's transform at
    // the moment of enabling.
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

PhysicsSystem::PhysicsSystem(Engine& engine) : engine_(engine) {
    records_.reserve(kInitialRecords);
    // Indexed by object id slot, and objects without a body take slots too, so this table gets
    // more room than the records.
    recordAt_.reserve(4 * kInitialRecords);
    hook_ = engine_.addHook(Phase::FixedStep, [this](Engine&, float dt) { fixedStep(dt); });
}

PhysicsSystem::~PhysicsSystem() {
    // The hook's callback holds this, so it must be gone before the system is.
    engine_.removeHook(hook_);
    // Objects that outlive the system (a scene torn down after it) must not find it any more.
    if (engine_.service<PhysicsSystem>() == this) engine_.provide<PhysicsSystem>(nullptr);
}

void PhysicsSystem::setLayersCollide(std::string_view a, std::string_view b, bool collide) {
    const int la = engine_.layers().define(a), lb = engine_.layers().define(b);
    world_.setLayersCollide(la, lb, collide);
}

BodyId PhysicsSystem::bodyOf(const GameObject* o) {
    // Queued objects are built first, so a collider added a moment ago already has its body here.
    flushPending();
    const Record* r = find(o);
    return r ? r->body : BodyId{};
}

BodyId PhysicsSystem::build(GameObject* o, Record* existing) {
    // The shapes go into a kept list, assigned over, so their point lists keep their storage between builds.
    BodyDesc d;
    std::size_t shapes = 0;
    Rigidbody* rb = o->getComponent<Rigidbody>();
    bool anyTrigger = false, anySolid = false;
    // Collects the shapes of live colliders. One body has one friction and one restitution, so the
    // last live collider in component order decides both.
    for (const auto& c : o->components()) {
        auto* col = dynamic_cast<Collider*>(c.get());
        if (!col || !col->enabled() || col->isPendingDestroy()) continue;
        if (shapes < shapeScratch_.size())
            shapeScratch_[shapes] = col->shape;
        else
            shapeScratch_.push_back(col->shape);
        ++shapes;
        (col->isTrigger ? anyTrigger : anySolid) = true;
        d.friction = col->friction;
        d.restitution = col->restitution;
    }
    if (shapes == 0 && !rb) return {};
    // The body is a trigger only if all its colliders are: two triggers and one solid collider
    // make a solid body.
    d.trigger = anyTrigger && !anySolid;
    d.layer = o->layer();
    d.userValue = o->id().packed();
    d.position = o->position();
    d.rotation = o->rotation();
    // The sign is dropped, so a mirrored object with scale (-1, 1, 1) gets a body of scale (1, 1,
    // 1).
    d.scale = glm::abs(o->lossyScale());
    d.enabled = o->activeInHierarchy();
    glm::vec3 vel(0.f), ang(0.f);
    // Copied out of the record now, so an object already turned kinematic by being moved does not
    // fall back to static when it is rebuilt.
    bool autoKinematic = existing && existing->autoKinematic;
    if (existing && existing->body) {
        // The motion must be read before the old body is destroyed; it is given to the new one
        // below, so a collider change does not stop a moving object.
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
    // Only the first entries, as many as were counted, belong to this body; the rest of the list
    // is left from larger builds.
    const BodyId id = world_.createBody(d, std::span<const ShapeDesc>(shapeScratch_.data(), shapes));
    if (rb && !rb->isKinematic) {
        world_.setLinearVelocity(id, vel);
        world_.setAngularVelocity(id, ang);
    }
    Record& r = recordFor(o);
    r.body = id;
    r.object = o;
    // The new body was made from the current transform, so the next sync has nothing to copy
    // unless the object moves again.
    r.syncedVersion = o->transformVersion();
    r.hasRigidbody = rb != nullptr;
    r.autoKinematic = autoKinematic;
    return id;
}

// Carries out this object's own queued refresh, if there is one, and leaves the other queued
// objects waiting. The entry is erased before refreshNow runs, so the same refresh is not done
// twice.
BodyId PhysicsSystem::ensureBody(GameObject* o) {
    for (std::size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].get() == o) {
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
            refreshNow(o);
            break;
        }
    // Looked up after the refresh, because that may have added, moved or dropped records.
    Record* r = find(o);
    if (r && world_.isValid(r->body)) return r->body;
    return build(o, r);
}

void PhysicsSystem::refresh(GameObject* o) {
    if (o->isTemplate()) return;
    // Settings are usually written right after a collider is added: build at the next use, not now.
    for (auto& p : pending_)
        if (p.get() == o) return;
    // An object is queued at most once, however many of its components change before the next
    // flush.
    pending_.emplace_back(o);
}

void PhysicsSystem::flushPending() {
    if (pending_.empty()) return;
    // Swapped with a kept list, so neither buffer is given up (refreshing may queue more).
    std::vector<Ref<GameObject>> list = std::move(flushing_);
    // The queue is emptied by the swap before the first refresh runs. Anything queued meanwhile
    // goes into pending_ and waits for the next flush, so this loop's list does not change under
    // it.
    list.clear();
    list.swap(pending_);
    for (auto& r : list)
        if (GameObject* o = r.get()) refreshNow(o);
    list.clear();
    flushing_ = std::move(list);
}

void PhysicsSystem::refreshNow(GameObject* o) {
    Record* r = find(o);
    if (r && world_.isValid(r->body) && o->activeInHierarchy()) {
        // A reactivated object (a pooled coin) keeps its body when its colliders are the same.
        std::size_t enabled = 0;
        for (const auto& c : o->components())
            if (auto* col = dynamic_cast<Collider*>(c.get());
                col && col->enabled() && !col->isPendingDestroy())
                ++enabled;
        const bool hasRb = o->getComponent<Rigidbody>() != nullptr;
        // Compares the number of live colliders and the presence of a Rigidbody with what the body
        // was built from. On a mismatch, control falls through to a full build.
        if (enabled == world_.shapeCount(r->body) && hasRb == r->hasRigidbody) {
            if (world_.layer(r->body) != o->layer()) world_.setLayer(r->body, o->layer());
            if (!world_.isEnabled(r->body)) {
                setObjectEnabled(o, true);
                if (hasRb) {
                    // A reused object starts at rest; otherwise it would carry on with the speed
                    // it had when it was switched off.
                    world_.setLinearVelocity(r->body, glm::vec3(0.f));
                    world_.setAngularVelocity(r->body, glm::vec3(0.f));
                }
            }
            return;
        }
    }
    const BodyId id = build(o, r);
    if (!id && r) dropRecord(recordAt_[o->id().index] - 1);
}

PhysicsSystem::Record* PhysicsSystem::find(const GameObject* o) {
    const ObjectId id = o->id();
    if (id.index >= recordAt_.size() || recordAt_[id.index] == 0) return nullptr;
    Record& r = records_[recordAt_[id.index] - 1];
    // The whole id is compared, not just the slot, since a slot can pass to a new object while the
    // old record still stands.
    return r.object.id() == id ? &r : nullptr; // else a record of the slot's earlier owner, not yet purged
}

PhysicsSystem::Record& PhysicsSystem::recordFor(GameObject* o) {
    if (Record* r = find(o)) return *r;
    const ObjectId id = o->id();
    // The table grows up to the highest slot seen; the new entries are 0, meaning no record.
    if (id.index >= recordAt_.size()) recordAt_.resize(id.index + 1, 0);
    if (const std::uint32_t at = recordAt_[id.index]) {
        // The slot's earlier owner went away without telling: its body goes now, as the step's purge would.
        world_.destroyBody(records_[at - 1].body);
        dropRecord(at - 1);
    }
    Record& r = records_.emplace_back();
    r.object = o;
    recordAt_[id.index] = static_cast<std::uint32_t>(records_.size());
    return r;
}

// Removes a record without leaving a gap. With 4 records, dropping place 1 moves the one at place
// 3 there and sets its table entry to 2, since entries are one above the place. The body is not
// touched, and any Record pointer or reference held across this call may now point at another
// record or past the end.
void PhysicsSystem::dropRecord(std::size_t at) {
    recordAt_[records_[at].object.id().index] = 0;
    if (at + 1 != records_.size()) {
        records_[at] = std::move(records_.back());
        recordAt_[records_[at].object.id().index] = static_cast<std::uint32_t>(at + 1);
    }
    records_.pop_back();
}

void PhysicsSystem::setObjectEnabled(GameObject* o, bool enabled) {
    Record* r = find(o);
    if (!r) return;
    if (enabled) {
        // The pose goes in before the body is switched on, as the object may have been moved while
        // its body was off; the body would otherwise come back at its old place.
        world_.setPose(r->body, Pose{o->position(), o->rotation()}, true);
        r->syncedVersion = o->transformVersion();
    }
    world_.setEnabled(r->body, enabled);
}

void PhysicsSystem::forget(GameObject* o) {
    Record* r = find(o);
    if (!r) return;
    world_.destroyBody(r->body);
    dropRecord(recordAt_[o->id().index] - 1);
}

void PhysicsSystem::syncToBodies() {
    for (Record& r : records_) {
        GameObject* o = r.object.get();
        if (!o || !o->activeInHierarchy()) continue;
        // Checked ahead of the version test, so a layer change on an object that has not moved
        // still reaches the body.
        if (world_.layer(r.body) != o->layer()) world_.setLayer(r.body, o->layer()); // e.g. a new fragment
        if (o->transformVersion() == r.syncedVersion) continue;
        const MotionType m = world_.motionType(r.body);
        if (m == MotionType::Dynamic) {
            world_.setPose(r.body, Pose{o->position(), o->rotation()}, true); // teleported by code
        } else {
            if (m == MotionType::Static && !r.hasRigidbody) {
                // Moved by code: from now on it is kinematic, so it reports contacts with static things too.
                world_.setMotionType(r.body, MotionType::Kinematic);
                r.autoKinematic = true;
            }
            world_.setPose(r.body, Pose{o->position(), o->rotation()}, false);
        }
        const glm::vec3 s = glm::abs(o->lossyScale());
        // Reached only when the transform version has changed, and the scale is set only if it
        // really differs, so plain movement does not rescale the shapes.
        if (world_.scale(r.body) != s) world_.setScale(r.body, s);
        r.syncedVersion = o->transformVersion();
    }
}

void PhysicsSystem::syncFromBodies() {
    for (Record& r : records_) {
        GameObject* o = r.object.get();
        if (!o || !o->activeInHierarchy()) continue;
        // Only dynamic bodies drive their objects; for the others the transform is the source. A
        // sleeping body has not moved, so its object is left alone.
        if (world_.motionType(r.body) != MotionType::Dynamic || world_.isSleeping(r.body)) continue;
        const Pose p = world_.pose(r.body);
        o->setPosition(p.position);
        o->setRotation(p.rotation);
        // Writing the pose changes the transform version. Recording it here keeps the next
        // syncToBodies from taking the simulation's own move for a teleport by code.
        r.syncedVersion = o->transformVersion();
    }
}

void PhysicsSystem::deliverContacts() {
    const auto events = world_.contacts();
    contactScratch_.assign(events.begin(), events.end()); // handlers may change the world
    for (const ContactEvent& ev : contactScratch_) {
        auto resolve = [](std::uint64_t v) {
            Ref<GameObject> r;
            r.rebind(ObjectId::unpack(v));
            return r;
        };
        // Held as references by id rather than pointers, because the first delivery may destroy
        // either object. Both are resolved again before the second delivery, and a contact is
        // passed on only while both still exist.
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
        if (GameObject* gb = b.get(); gb && a.get()) {
            c.other = a.get();
            // The second object sees the contact from its own side, so the normal and relative
            // velocity are turned round: (0, 1, 0) for the first is (0, -1, 0) for the second.
            c.normal = -ev.normal;
            c.relativeVelocity = -ev.relativeVelocity;
            engine_.deliverContact(gb, c);
        }
    }
}

void PhysicsSystem::fixedStep(float dt) {
    // The order matters: new bodies must exist and dead ones be gone before transforms are copied
    // in, and contacts come last so that handlers see objects where this step left them.
    flushPending();
    // Bodies of objects that went away without telling (destroyed trees) are dropped here.
    for (std::size_t i = 0; i < records_.size();) {
        if (!records_[i].object) {
            world_.destroyBody(records_[i].body);
            dropRecord(i); // the last record comes here: look at this place again
        } else {
            ++i;
        }
    }
    syncToBodies();
    world_.step(dt);
    syncFromBodies();
    deliverContacts();
}

void PhysicsSystem::raycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                               std::uint32_t layerMask, std::vector<Hit>& out, bool hitTriggers) {
    // Brings queued builds up to date too, so a collider added since the last step can already be
    // hit.
    flushPending();
    syncToBodies(); // objects moved since the last step are hit where they stand now
    world_.raycastAll(origin, direction, maxDistance, layerMask, rayScratch_, hitTriggers);
    out.clear();
    for (const RayHit& h : rayScratch_) {
        Ref<GameObject> r;
        r.rebind(ObjectId::unpack(h.userValue));
        // Hits whose object no longer exists are left out, so out can hold fewer entries than the
        // world reported.
        if (GameObject* g = r.get()) out.push_back({g, h.point, h.normal, h.distance});
    }
}

} // namespace engine::physics
