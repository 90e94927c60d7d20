#pragma once
// Scene objects: a name, a transform in a hierarchy, an own active flag, a physics layer and components.
// Objects and components are owned by the engine; everyone else keeps Ref<> handles.
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace engine {

class Engine;
class GameObject;
struct Contact;

// Maps ids of a copied tree to the ids of the copy, so references inside the tree follow it.
// A flat table kept by the engine between copies, so copying allocates nothing once it has grown.
class Remap {
public:
    void clear() {
        map_.clear();
        sorted_ = true;
    }
    void add(ObjectId from, ObjectId to) {
        if (!map_.empty() && key(from) <= map_.back().first) sorted_ = false;
        map_.emplace_back(key(from), to);
    }
    // Called once every pair is added, before the lookups.
    void seal() {
        if (!sorted_) std::sort(map_.begin(), map_.end(), [](auto& a, auto& b) { return a.first < b.first; });
        sorted_ = true;
    }
    template <class T> void operator()(Ref<T>& r) const {
        const std::uint64_t k = key(r.id());
        auto it = std::lower_bound(map_.begin(), map_.end(), k,
                                   [](auto& e, std::uint64_t v) { return e.first < v; });
        if (it != map_.end() && it->first == k) r.rebind(it->second);
    }
    template <class T> void operator()(std::vector<Ref<T>>& v) const {
        for (auto& r : v)
            (*this)(r);
    }

private:
    static std::uint64_t key(ObjectId id) { return id.packed(); }
    std::vector<std::pair<std::uint64_t, ObjectId>> map_;
    bool sorted_ = true;
};

class Component : public Object {
public:
    ~Component() override = default;
    GameObject* gameObject() const { return owner_; }
    Engine& engine() const;
    // A copy of this component with the same settings (used to copy templates). Runtime state need not
    // follow.
    virtual std::unique_ptr<Component> clone() const = 0;
    // Rebinds references into the copied tree; components holding Ref<> fields override it.
    virtual void remap(const Remap&) {}
    // Takes the settings of `original` (same type) as clone() would; false when the type cannot be reset so.
    virtual bool assignFrom(const Component& original) = 0;
    // The engine keeps this freed component for reuse: let go of shared data it should not hold on to while
    // kept (a mesh, a material). Other fields keep their storage until they are overwritten.
    virtual void onKept() {}
    // Storage this component's lists hold (a point list's capacity) and what a copy of it needs (their
    // sizes): the engine hands a copy the kept one that fits best, and an added component the roomiest.
    virtual std::size_t keptRoom() const { return 0; }
    virtual std::size_t roomNeeded() const { return 0; }
    // Whether a freed component of this type can be kept and later reset by assignFrom() or resetToNew().
    virtual bool reusable() const = 0;
    // Takes the settings a newly constructed component of its type has; false when the type cannot be reset
    // so.
    virtual bool resetToNew() = 0;

    // Engine moments every component can use (behaviours add the rest).
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // A component is "active" when its object is active in the hierarchy and, for behaviours, it is enabled.
    virtual bool isActiveAndEnabled() const;

protected:
    Component() = default;
    Component(const Component&) : Object() {}
    // Owner and moments belong to this component, never to the one it copies.
    Component& operator=(const Component&) { return *this; }

private:
    friend class GameObject;
    friend class Engine;
    friend class Behaviour;
    GameObject* owner_ = nullptr;
    bool awoken_ = false;
    bool enabledCalled_ = false; // onEnable has run without a matching onDisable
};

// CRTP helper: clone() by copy construction.
template <class Derived, class Base = Component> class Cloneable : public Base {
public:
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    bool assignFrom(const Component& original) override {
        if constexpr (std::is_copy_assignable_v<Derived>) {
            static_cast<Derived&>(*this) = static_cast<const Derived&>(original);
            return true;
        } else {
            return false;
        }
    }
    bool reusable() const override {
        return std::is_copy_assignable_v<Derived> && std::is_default_constructible_v<Derived>;
    }
    bool resetToNew() override {
        if constexpr (std::is_copy_assignable_v<Derived> && std::is_default_constructible_v<Derived>) {
            // A new one built aside (without an identity, which it never needs) and copied over: lists keep
            // their storage, and anything a new one makes for itself is its own, as with a real new one.
            detail::WithoutIdentity scope;
            const Derived fresh{};
            static_cast<Derived&>(*this) = fresh;
            return true;
        } else {
            return false;
        }
    }

protected:
    using Base::Base;
};

class GameObject final : public Object {
public:
    GameObject(Engine* engine, std::string name);
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    Engine& engine() const { return *engine_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    bool isTemplate() const;

    // --- active flags
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    int layer() const { return layer_; }
    void setLayer(int layer) { layer_ = layer; }

    // --- hierarchy
    GameObject* parent() const { return parent_; }
    // Re-parents; with keepWorld the world placement is kept, otherwise the local one.
    void setParent(GameObject* parent, bool keepWorld = true);
    const std::vector<GameObject*>& children() const { return children_; }
    GameObject* child(std::string_view name) const;
    GameObject* findInChildren(std::string_view name) const; // depth first, excluding this
    GameObject* root();

    // --- transform
    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void setLocalPosition(const glm::vec3& p);
    void setLocalRotation(const glm::quat& r);
    void setLocalScale(const glm::vec3& s);
    void setLocalEuler(const glm::vec3& degrees);
    glm::vec3 localEuler() const;

    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 euler() const;
    glm::vec3 lossyScale() const;
    void setPosition(const glm::vec3& p);
    void setRotation(const glm::quat& r);
    void setEuler(const glm::vec3& degrees);
    const glm::mat4& localToWorld() const;
    glm::mat4 worldToLocal() const;
    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;
    glm::vec3 transformPoint(const glm::vec3& p) const;
    glm::vec3 transformDirection(const glm::vec3& d) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& p) const;
    void translate(const glm::vec3& worldDelta) { setPosition(position() + worldDelta); }
    // Rotates about a world axis through a world point.
    void rotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees);
    void lookAt(const glm::vec3& target, const glm::vec3& up = {0, 1, 0});
    // Bumped whenever this object's world placement may have changed (cheap dirty check for systems).
    std::uint32_t transformVersion() const { return transformVersion_; }

    // --- components
    template <class T, class... A> T* addComponent(A&&... args) {
        if constexpr (sizeof...(A) == 0)
            if (std::unique_ptr<Component> kept = takeSpareComponent(typeid(T)))
                return static_cast<T*>(attach(std::move(kept)));
        return static_cast<T*>(attach(std::make_unique<T>(std::forward<A>(args)...)));
    }
    template <class T> T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T> void getComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_ && !isTemplate()) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto* c : children_)
            if (includeInactive || c->activeSelf_)
                if (auto* t = c->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeSelf_) return;
        getComponents<T>(out);
        for (auto* c : children_)
            c->getComponentsInChildren<T>(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    Component* attach(std::unique_ptr<Component> c);

private:
    friend class Engine;
    friend class Behaviour;
    // A freed component of exactly this type, reset to fresh settings, when the engine kept one.
    std::unique_ptr<Component> takeSpareComponent(const std::type_info& type);
    // Back to the state of a newly created object named `name` (a kept object's storage is reused).
    void resetForReuse(const std::string& name);
    void markTransformDirty();
    void refreshActive(bool parentActive, bool notify);

    Engine* engine_;
    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool template_ = false; // set on template roots: they and their trees never run
    bool live_ = false;     // the engine has run the created/enabled moments for this tree
    int layer_ = 0;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;

    glm::vec3 localPosition_{0.f};
    glm::quat localRotation_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 localScale_{1.f};
    mutable glm::mat4 world_{1.f};
    mutable bool worldDirty_ = true;
    std::uint32_t transformVersion_ = 1;
    std::size_t slot_ = 0; // index in the engine's object list
    ObjectId copiedFrom_;  // on a copy's root: the template it was copied from
};

struct Contact {
    enum class Phase : std::uint8_t { Enter, Stay, Exit };
    Phase phase = Phase::Enter;
    bool trigger = false;
    GameObject* other = nullptr; // the other side's object
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};
    glm::vec3 relativeVelocity{0.f};
};

class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool isActiveAndEnabled() const override;

    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onContact(const Contact&) {}
    virtual void onApplicationPause(bool) {}
    virtual void onApplicationFocus(bool) {}
    virtual void onGui() {}

    // Starts a timed routine owned by this behaviour; it runs at once until its first wait.
    RoutineId startRoutine(Routine r, const char* debugName = "");
    void stopRoutine(RoutineId id);
    // Runs `method` of this behaviour once after `seconds` of game time. Later calls never cancel earlier
    // ones.
    template <class T> void invoke(void (T::*method)(), float seconds) {
        static_assert(sizeof(method) <= 2 * sizeof(void*),
                      "a delayed call holds a member pointer of two words");
        scheduleCall(
            [](Behaviour* b, void* m) {
                auto mp = *static_cast<void (T::**)()>(m);
                (static_cast<T*>(b)->*mp)();
            },
            &method, sizeof(method), seconds);
    }

protected:
    Behaviour() = default;
    Behaviour(const Behaviour& o) : Component(o), enabled_(o.enabled_) {}
    Behaviour& operator=(const Behaviour& o) {
        enabled_ = o.enabled_;
        return *this;
    }

private:
    friend class Engine;
    void scheduleCall(void (*thunk)(Behaviour*, void*), const void* method, std::size_t size, float seconds);
    bool enabled_ = true;
    bool started_ = false;
    std::size_t behaviourSlot_ = 0;
};

} // namespace engine
