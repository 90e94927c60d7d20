/*
 * Keeps an object tree consistent while parents, active flags and transforms change. Activity is
 * pushed down at once: a change recomputes the flags of the subtree, and a live object whose own
 * result flipped tells the engine once for the whole tree. World matrices are pulled instead: a
 * change marks them stale and the next localToWorld rebuilds them through the parent chain. World
 * setters convert to local values and store those, so everything else derives from the local
 * fields. Components reach the engine through their owner, so they must be attached first.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Engine.h"
#include "engine/core/Math.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------- Component

Engine& Component::engine() const {
    return owner_->engine();
}

bool Component::isActiveAndEnabled() const {
    return owner_ && owner_->activeInHierarchy();
}

// ---------------------------------------------------------------- Behaviour

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && Component::isActiveAndEnabled();
}

void Behaviour::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    GameObject* o = gameObject();
    // Off a live, active object the new flag is just stored; no moment runs here.
    if (!o || !o->live_ || !o->activeInHierarchy()) return;
    if (e) {
        o->engine().registerComponent(this);
    } else if (enabledCalled_) {
        // Cleared before the call, so code inside onDisable that toggles the behaviour does not
        // find the old mark and run onDisable again.
        enabledCalled_ = false;
        onDisable();
    }
}

RoutineId Behaviour::startRoutine(Routine r, const char* debugName) {
    return engine().startRoutine(this, std::move(r), debugName);
}
void Behaviour::stopRoutine(RoutineId id) {
    engine().stopRoutine(id);
}
// `method` points at invoke's own parameter, which is gone once invoke returns, so its bytes must
// be taken during this call.
void Behaviour::scheduleCall(void (*thunk)(Behaviour*, void*), const void* method, std::size_t size,
                             float seconds) {
    engine().scheduleCall(this, thunk, method, size, seconds);
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(Engine* engine, std::string name) : engine_(engine), name_(std::move(name)) {}

// Frees the components; children_ holds plain pointers, so children are neither destroyed nor
// unlinked here.
GameObject::~GameObject() = default;

// The flag sits on the template's root, hence the walk up through the parents.
bool GameObject::isTemplate() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (o->template_) return true;
    return false;
}

GameObject* GameObject::root() {
    GameObject* o = this;
    while (o->parent_)
        o = o->parent_;
    return o;
}

void GameObject::refreshActive(bool parentActive, bool notify) {
    const bool now = parentActive && activeSelf_;
    const bool changed = now != activeInHierarchy_;
    activeInHierarchy_ = now;
    // Children go first and silently: by the time the engine hears of the change, the whole
    // subtree has its final flags. Under an inactive parent, setActive(true) leaves the result
    // false, so nothing is reported.
    for (auto* c : children_)
        c->refreshActive(now, false);
    if (changed && notify && live_) {
        if (now)
            engine_->onTreeActivated(this);
        else
            engine_->onTreeDeactivated(this);
    }
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActive(parent_ ? parent_->activeInHierarchy_ : true, true);
}

void GameObject::setParent(GameObject* parent, bool keepWorld) {
    if (parent == parent_ || parent == this) return;
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) return; // would make a cycle
    // World placement is read before the links change, since it depends on the old parent.
    glm::vec3 wp{}, ws{};
    glm::quat wr{};
    if (keepWorld) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (keepWorld) {
        setPosition(wp);
        setRotation(wr);
        // Divides out the new parent's scale: world scale 6 under a parent of 2 gives local 3. An
        // axis where the parent is 0 takes the world value, avoiding a division by zero.
        const glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.f);
        setLocalScale(
            {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z});
    }
    // Needed when keepWorld is false: no setter ran, yet the new parent moves the object.
    markTransformDirty();
    const bool wasLive = live_;
    const bool wasActive = activeInHierarchy_;
    refreshActive(parent_ ? parent_->activeInHierarchy_ : true, false);
    if (wasLive && wasActive != activeInHierarchy_) {
        if (activeInHierarchy_)
            engine_->onTreeActivated(this);
        else
            engine_->onTreeDeactivated(this);
    }
}

GameObject* GameObject::child(std::string_view n) const {
    for (auto* c : children_)
        if (c->name_ == n) return c;
    return nullptr;
}

// A child's whole subtree is searched before its next sibling, so a deep match under the first
// child wins over a direct second child.
GameObject* GameObject::findInChildren(std::string_view n) const {
    for (auto* c : children_) {
        if (c->name_ == n) return c;
        if (auto* f = c->findInChildren(n)) return f;
    }
    return nullptr;
}

void GameObject::markTransformDirty() {
    worldDirty_ = true;
    ++transformVersion_;
    // A stale child needs no descent for the matrices: localToWorld refreshes parents before
    // children, so everything below a stale object is stale too.
    for (auto* c : children_)
        if (!c->worldDirty_)
            c->markTransformDirty();
        else
            ++c->transformVersion_;
}

void GameObject::setLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    markTransformDirty();
}
void GameObject::setLocalRotation(const glm::quat& r) {
    localRotation_ = glm::normalize(r);
    markTransformDirty();
}
void GameObject::setLocalScale(const glm::vec3& s) {
    localScale_ = s;
    markTransformDirty();
}
void GameObject::setLocalEuler(const glm::vec3& d) {
    setLocalRotation(math::fromEuler(d));
}
glm::vec3 GameObject::localEuler() const {
    return math::toEuler(localRotation_);
}

const glm::mat4& GameObject::localToWorld() const {
    if (worldDirty_) {
        const glm::mat4 local = math::trs(localPosition_, localRotation_, localScale_);
        world_ = parent_ ? parent_->localToWorld() * local : local;
        worldDirty_ = false;
    }
    return world_;
}
glm::mat4 GameObject::worldToLocal() const {
    return glm::affineInverse(localToWorld());
}

glm::vec3 GameObject::position() const {
    return glm::vec3(localToWorld()[3]);
}
// Built from quaternions rather than the matrix, so scale cannot distort it.
glm::quat GameObject::rotation() const {
    return parent_ ? glm::normalize(parent_->rotation() * localRotation_) : localRotation_;
}
glm::vec3 GameObject::euler() const {
    return math::toEuler(rotation());
}
// A per-axis product that ignores rotation: with a parent scaled (2,1,1) and a child turned 90
// degrees about z, it reports 2 on x although the child is stretched along its own y.
glm::vec3 GameObject::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void GameObject::setPosition(const glm::vec3& p) {
    setLocalPosition(parent_ ? glm::vec3(parent_->worldToLocal() * glm::vec4(p, 1.f)) : p);
}
// Undoes the parent's world rotation, so that parent rotation times the stored local one gives r
// again.
void GameObject::setRotation(const glm::quat& r) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * r : r);
}
void GameObject::setEuler(const glm::vec3& d) {
    setRotation(math::fromEuler(d));
}

glm::vec3 GameObject::forward() const {
    return rotation() * math::kForward;
}
glm::vec3 GameObject::right() const {
    return rotation() * math::kRight;
}
glm::vec3 GameObject::up() const {
    return rotation() * math::kUp;
}
glm::vec3 GameObject::transformPoint(const glm::vec3& p) const {
    return glm::vec3(localToWorld() * glm::vec4(p, 1));
}
// Rotation alone: length is kept, and scale and position play no part, unlike transformPoint.
glm::vec3 GameObject::transformDirection(const glm::vec3& d) const {
    return rotation() * d;
}
glm::vec3 GameObject::inverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(worldToLocal() * glm::vec4(p, 1));
}

// Turns the offset from the point, then the object itself: at (3,0,0), 180 degrees about y through
// (1,0,0) leads to (-1,0,0). q stands on the left because the axis is in world space.
void GameObject::rotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees) {
    const glm::quat q = math::angleAxis(degrees, axis);
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void GameObject::lookAt(const glm::vec3& target, const glm::vec3& up) {
    const glm::vec3 d = target - position();
    // Target and position practically coincide, so there is no direction to face and the rotation
    // stays.
    if (glm::length(d) < 1e-6f) return;
    setRotation(math::lookRotation(d, up));
}

std::unique_ptr<Component> GameObject::takeSpareComponent(const std::type_info& type) {
    return engine_->takeSpare(type);
}

// Mirrors the initial values in the class for each field but engine_. A field added there needs a
// line here, or a reused object carries its old state.
void GameObject::resetForReuse(const std::string& name) {
    name_ = name; // keeps the buffer
    activeSelf_ = true;
    activeInHierarchy_ = true;
    template_ = false;
    live_ = false;
    layer_ = 0;
    parent_ = nullptr;
    children_.clear();
    components_.clear();
    localPosition_ = glm::vec3(0.f);
    localRotation_ = glm::quat(1.f, 0.f, 0.f, 0.f);
    localScale_ = glm::vec3(1.f);
    world_ = glm::mat4(1.f);
    worldDirty_ = true;
    transformVersion_ = 1;
    slot_ = 0;
    copiedFrom_ = {};
}

Component* GameObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->owner_ = this;
    components_.push_back(std::move(c));
    // The owner is set by now, so the component can reach its object and engine during
    // registration. Before the object is live, the component just waits in the list.
    if (live_) engine_->registerComponent(raw);
    return raw;
}

} // namespace engine
