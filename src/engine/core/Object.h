#pragma once
// Identity for everything the scene owns (objects and components): a process-wide table of generational
// slots, so a handle kept anywhere can tell "no longer exists" after the owner is freed.
#include <cstdint>
#include <vector>

namespace engine {

class Engine;

struct ObjectId {
    std::uint32_t index = 0; // 0 is the null id
    std::uint32_t generation = 0;
    explicit operator bool() const { return index != 0; }
    friend bool operator==(ObjectId a, ObjectId b) = default;
};

class Object {
public:
    Object();
    Object(const Object&);            // a copy gets an identity of its own
    Object& operator=(const Object&); // identity is never copied
    virtual ~Object();

    ObjectId id() const { return id_; }
    // True once destruction was requested; the object stays usable until the end of the frame.
    bool isPendingDestroy() const { return pendingDestroy_; }

private:
    friend class Engine;
    friend class GameObject;
    // A parked copy gives up its identity (handles to it go null) and takes a fresh one when it is reused.
    void retireId();
    void renewId();
    ObjectId id_;
    bool pendingDestroy_ = false;
};

namespace detail {
Object* resolve(ObjectId id);
// While one is alive on this thread, new objects take no identity: for stand-in values that are only ever
// copied from (a new component's settings), never handed out.
class WithoutIdentity {
public:
    WithoutIdentity();
    ~WithoutIdentity();
    WithoutIdentity(const WithoutIdentity&) = delete;
    WithoutIdentity& operator=(const WithoutIdentity&) = delete;
};
} // namespace detail

// A weak, typed handle. Resolves to nullptr once the object has been freed (end of the frame of its
// destruction).
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : id_(p ? static_cast<const Object*>(p)->id() : ObjectId{}) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : id_(other.id()) {}

    T* get() const { return static_cast<T*>(detail::resolve(id_)); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    ObjectId id() const { return id_; }
    void reset() { id_ = {}; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.id_ == b.id_; }
    // Used by copy remapping: rebinds the handle to another object of the same type.
    void rebind(ObjectId id) { id_ = id; }

private:
    ObjectId id_;
};

} // namespace engine
