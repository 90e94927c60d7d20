/*
 * Issues the ids behind weak handles and resolves them. Construction claims a slot in one
 * process-wide table, destruction or retirement empties it and moves its generation on, and
 * resolve returns the object only while the generations still match.
 */
#include "engine/core/Object.h"

#include <cassert>

namespace engine {
namespace {
struct Slot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
};
struct Table {
    std::vector<Slot> slots{Slot{}}; // slot 0 is the null id
    std::vector<std::uint32_t> freeList;
};
Table& table() {
    static Table t;
    return t;
}
ObjectId allocate(Object* o) {
    Table& t = table();
    std::uint32_t index;
    if (!t.freeList.empty()) {
        index = t.freeList.back();
        t.freeList.pop_back();
    } else {
        index = static_cast<std::uint32_t>(t.slots.size());
        t.slots.push_back(Slot{});
    }
    t.slots[index].object = o;
    return ObjectId{index, t.slots[index].generation};
}
void release(ObjectId id) {
    Table& t = table();
    assert(id.index < t.slots.size());
    Slot& s = t.slots[id.index];
    s.object = nullptr;
    // An old id stops matching: {5, 1} resolves to null once slot 5 reaches generation 2, even
    // with a new occupant.
    ++s.generation;
    if (s.generation == 0) s.generation = 1;
    t.freeList.push_back(id.index);
}
// A counter rather than a flag, so nested guards on a thread work: identities return when the
// outermost one ends.
thread_local int withoutIdentity = 0;
ObjectId identityFor(Object* o) {
    return withoutIdentity ? ObjectId{} : allocate(o);
}
} // namespace

detail::WithoutIdentity::WithoutIdentity() {
    ++withoutIdentity;
}
detail::WithoutIdentity::~WithoutIdentity() {
    --withoutIdentity;
}

Object::Object() : id_(identityFor(this)) {}
Object::Object(const Object&) : id_(identityFor(this)) {}
Object& Object::operator=(const Object&) {
    return *this;
}
Object::~Object() {
    // The id is null after retireId or under WithoutIdentity, so no slot is freed twice.
    if (id_) release(id_);
}
void Object::retireId() {
    if (id_) release(id_);
    id_ = {};
}
void Object::renewId() {
    if (!id_) id_ = allocate(this);
}

Object* detail::resolve(ObjectId id) {
    if (!id.index) return nullptr;
    const Table& t = table();
    if (id.index >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[id.index];
    return s.generation == id.generation ? s.object : nullptr;
}

} // namespace engine
