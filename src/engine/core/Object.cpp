/*
 * Gives objects an id made of a slot index and a generation, and takes it back when they die or
 * retire. Allocation points the slot at the object; release clears it and moves the generation on,
 * so old handles resolve to null.
 */
#include "engine/core/Object.h"

#include <cassert>

namespace engine {
namespace detail {

thread_local IdTable* IdTable::current_ = nullptr;

IdTable::IdTable() : slots_(1) {} // slot 0 is the null id

IdTable& IdTable::threadTable() {
    thread_local IdTable t;
    return t;
}

ObjectId IdTable::allocate(Object* o) {
    std::uint32_t index;
    if (!freeList_.empty()) {
        index = freeList_.back();
        freeList_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(Slot{});
    }
    slots_[index].object = o;
    return ObjectId{index, slots_[index].generation};
}

void IdTable::release(ObjectId id) {
    assert(id.index < slots_.size());
    Slot& s = slots_[id.index];
    s.object = nullptr;
    // Releasing {5, 1} leaves slot 5 at generation 2, so its next owner gets {5, 2}.
    ++s.generation;
    if (s.generation == 0) s.generation = 1;
    freeList_.push_back(id.index);
}

namespace {
thread_local int withoutIdentity = 0;
} // namespace

WithoutIdentity::WithoutIdentity() {
    // A counter rather than a flag, so nested guards work.
    ++withoutIdentity;
}
WithoutIdentity::~WithoutIdentity() {
    --withoutIdentity;
}

} // namespace detail

Object::Object() {
    if (!detail::withoutIdentity) renewId();
}
Object::Object(const Object&) {
    if (!detail::withoutIdentity) renewId();
}
Object& Object::operator=(const Object&) {
    return *this;
}
Object::~Object() {
    retireId();
}
void Object::retireId() {
    if (id_) table_->release(id_);
    id_ = {};
}
void Object::renewId() {
    // An object that still holds an id keeps it; a second slot would leave the first one occupied.
    if (id_) return;
    table_ = detail::IdTable::current();
    id_ = table_->allocate(this);
}

} // namespace engine
