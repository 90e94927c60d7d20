#pragma once
// Identity for everything the scene owns (objects and components): generational slots, so a handle kept
// anywhere can tell "no longer exists" after the owner is freed. Each Engine has its own table, so the ids a
// game hands out follow that game alone, not whatever else ran in the process before it.
#include <cstdint>
#include <vector>

namespace engine {

class Engine;

struct ObjectId {
    std::uint32_t index = 0; // 0 is the null id
    std::uint32_t generation = 0;
    explicit operator bool() const { return index != 0; }
    friend bool operator==(ObjectId a, ObjectId b) = default;
    // One 64-bit value (index high, generation low) for carrying an id through other libraries and keys.
    std::uint64_t packed() const { return (std::uint64_t{index} << 32) | generation; }
    static ObjectId unpack(std::uint64_t v) {
        return ObjectId{static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v & 0xffffffffu)};
    }
};

class Object;

namespace detail {
// The slots of one Engine (or, outside any Engine, of the thread). Freed slots are reused last-freed first.
class IdTable {
public:
    IdTable();
    IdTable(const IdTable&) = delete;
    IdTable& operator=(const IdTable&) = delete;
    ObjectId allocate(Object* o);
    void release(ObjectId id);
    Object* resolve(ObjectId id) const {
        if (id.index >= slots_.size()) return nullptr; // also the null id: slot 0 never matches
        const Slot& s = slots_[id.index];
        return s.generation == id.generation ? s.object : nullptr;
    }
    std::size_t liveCount() const { return slots_.size() - 1 - freeList_.size(); }
    // The table new objects take their ids from and handles resolve in: the live Engine's on this thread.
    static IdTable* current() { return current_ ? current_ : &threadTable(); }
    static void makeCurrent(IdTable* t) { current_ = t; }

private:
    struct Slot {
        Object* object = nullptr;
        std::uint32_t generation = 1;
    };
    static IdTable& threadTable();
    static thread_local IdTable* current_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeList_;
};
} // namespace detail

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
    detail::IdTable* table_ = nullptr; // where id_ came from, so it goes back there
};

namespace detail {
inline Object* resolve(ObjectId id) {
    return IdTable::current()->resolve(id);
}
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
