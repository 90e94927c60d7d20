/*
 * Runs a scene of game objects frame by frame, from building it to freeing it. buildScene() clears
 * the old scene and runs a builder with activation held back; endBuild() then makes the roots
 * live, and registerComponent() leads each component through awake(), onEnable() and the start
 * queue. runFrame() fixes the order of a frame. While inFrame_ is set, destroy() only marks and
 * queues, and flushDestroyed() frees at the end; outside a frame it frees at once. Behaviour,
 * routine, call and tween passes stop at the size their list had on entry, and finished entries
 * are blanked first and swept later.
 */
#include "engine/core/Engine.h"

#include "engine/core/Log.h"
#include "engine/core/Math.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace engine {
namespace {
// Slack in seconds for comparing game time with a due time, so that rounding in the summed frame
// deltas does not push a wait, a delayed call or a delayed destruction one frame later.
constexpr double kTimeEpsilon = 1e-6;
// Bounds the physics work of one frame. With a fixed step of 0.02 s, a full 1/3 s of game time
// asks for 16 steps; 10 run and runFrame() drops the rest.
constexpr int kMaxFixedStepsPerFrame = 10;
constexpr float kMaxFrameDelta = 1.f / 3.f; // a stall never turns into one huge step
} // namespace

// ---------------------------------------------------------------- Layers

Layers::Layers() {
    // Takes index 0, which is also what define() falls back to when the table is full.
    names_.push_back("Default");
}

int Layers::index(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    return -1;
}
// Defining a name twice gives the same index both times, so callers need not check first. The
// table stops at 32 names because mask() gives each index one bit of a 32-bit value.
int Layers::define(std::string_view name) {
    if (int i = index(name); i >= 0) return i;
    if (names_.size() >= 32) {
        log::error("layer table full, cannot define '{}'", name);
        return 0;
    }
    names_.emplace_back(name);
    return static_cast<int>(names_.size() - 1);
}
const std::string& Layers::name(int i) const {
    static const std::string none;
    return i >= 0 && static_cast<std::size_t>(i) < names_.size() ? names_[static_cast<std::size_t>(i)] : none;
}
// Unknown names add no bit, so a list of only unknown names gives 0. Layers 0 and 3 give 1 + 8 =
// 9.
std::uint32_t Layers::mask(std::initializer_list<std::string_view> names) const {
    std::uint32_t m = 0;
    for (auto n : names)
        if (int i = index(n); i >= 0) m |= 1u << i;
    return m;
}

// ---------------------------------------------------------------- routines

void Routine::promise_type::unhandled_exception() {
    // Rethrows the exception in flight only to read its type and message. Nothing leaves this
    // handler, so the coroutine runs on to its final suspend point and is treated as finished; a
    // parent awaiting it simply continues.
    try {
        throw;
    } catch (const std::exception& e) {
        log::error("timed routine ended by an exception: {}", e.what());
    } catch (...) {
        log::error("timed routine ended by an unknown exception");
    }
}

// Only records when the routine is due; runRoutines() does the resuming. A wait of 0.5 s begun at
// time 2.0 is due at 2.5. The frame number is kept as well, so even a wait of 0 s lasts until a
// later frame instead of resuming within the same one.
bool Wait::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait = WaitKind::Time;
    p.resumeAt = p.engine->time().time + static_cast<double>(seconds);
    p.waitFrame = p.engine->time().frameCount;
    return true;
}

// Stores the present time as resumeAt, which runRoutines() tests with a strict "later than" for
// this kind of wait. That is what makes the routine stand still while game time does.
bool NextFrame::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait = WaitKind::Frame;
    p.waitFrame = p.engine->time().frameCount;
    p.resumeAt = p.engine->time().time;
    return true;
}

namespace {

// Free routine frames by size class (64-byte steps up to 4 KiB), each list kept short. Sanitizer builds skip
// the lists so that a use after free of a frame is still caught.
constexpr std::size_t kFrameStep = 64;
// Lists are indexed directly by size class, so the classes served are those below 64 and the
// largest pooled block is 63 * 64 = 4032 bytes. Larger frames go straight to the heap.
constexpr std::size_t kFrameClasses = 64;
constexpr int kFramesKept = 256;

// Lives inside the freed block itself, so the lists need no memory of their own. A block must
// therefore be at least as large as a pointer, which the 64-byte step ensures.
struct FreeFrame {
    FreeFrame* next;
};

struct FrameLists {
    std::array<FreeFrame*, kFrameClasses> head{};
    std::array<int, kFrameClasses> count{};
    // Runs when the owning thread ends and returns its kept blocks to the heap.
    ~FrameLists() {
        for (FreeFrame* f : head)
            while (f) {
                FreeFrame* next = f->next;
                ::operator delete(static_cast<void*>(f));
                f = next;
            }
    }
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolFrames = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolFrames = false;
#else
constexpr bool kPoolFrames = true;
#endif
#else
constexpr bool kPoolFrames = true;
#endif

// One set of lists per thread, so no locking is needed. A frame freed on another thread than the
// one that allocated it joins the lists of the thread that freed it.
FrameLists& frameLists() {
    thread_local FrameLists lists;
    return lists;
}

// Rounds up: 64 bytes is class 1, 65 to 128 bytes is class 2.
std::size_t frameClass(std::size_t bytes) {
    return (bytes + kFrameStep - 1) / kFrameStep;
}

} // namespace

bool detail::routineFramesPooled() noexcept {
    return kPoolFrames;
}

// Pops a kept block of the right class or allocates one. New blocks get the full size of their
// class, since a block first made for 100 bytes (128 allocated) may later be handed out for a
// frame of 128.
void* detail::allocateRoutineFrame(std::size_t bytes) {
    const std::size_t c = frameClass(bytes);
    if (!kPoolFrames || c >= kFrameClasses) return ::operator new(bytes);
    FrameLists& l = frameLists();
    if (FreeFrame* f = l.head[c]) {
        l.head[c] = f->next;
        --l.count[c];
        return f;
    }
    const std::size_t rounded = kFrameStep * c; // what the list of its class hands out again
    return ::operator new(rounded);
}

// The size must be the one given to allocateRoutineFrame(), because the class, and with it the
// choice between list and heap, is worked out again from it. Once a class holds 256 blocks,
// further ones go back to the heap.
void detail::freeRoutineFrame(void* frame, std::size_t bytes) noexcept {
    const std::size_t c = frameClass(bytes);
    if (!kPoolFrames || c >= kFrameClasses) return ::operator delete(frame);
    FrameLists& l = frameLists();
    if (l.count[c] >= kFramesKept) return ::operator delete(frame);
    auto* f = static_cast<FreeFrame*>(frame);
    f->next = l.head[c];
    l.head[c] = f;
    ++l.count[c];
}

// The result tells the awaiting parent whether to stay suspended. An empty child gives false, so
// the parent carries on as if the child had finished at once. The parent's engine must already be
// set, which startRoutine() and adoptChild() do before the first resume.
bool detail::startChild(Routine::Handle parent, Routine::Handle child) {
    if (!child) return false;
    return parent.promise().engine->adoptChild(parent, child);
}

// Starts a child routine under the same owner as its parent, so whatever stops the owner's
// routines stops both. The child runs at once up to its first wait; only if it is still unfinished
// does the parent wait for it, to be resumed later by resumeRoutine().
bool Engine::adoptChild(Routine::Handle parent, Routine::Handle child) {
    Ref<Behaviour> owner;
    for (auto& e : routines_)
        if (e.handle == parent) {
            owner = e.owner;
            break;
        }
    auto& cp = child.promise();
    cp.engine = this;
    cp.parent = parent;
    const std::uint64_t id = nextRoutineId_++;
    routines_.push_back({id, child, owner, "child"});
    child.resume();
    if (!child.done()) {
        parent.promise().wait = WaitKind::Child;
        return true;
    }
    // The child may have started other routines, leaving its entry no longer last. Such an entry
    // is blanked rather than erased, because runRoutines() may be walking the list by index and
    // the entries must not shift; its sweep removes it.
    if (!routines_.empty() && routines_.back().id == id)
        routines_.pop_back();
    else
        for (auto& e : routines_)
            if (e.id == id) e.handle = {};
    child.destroy();
    return false; // the parent goes on inline
}

// Takes over the coroutine handle in every case: without an owner the frame is destroyed unstarted
// and an empty id is returned. A routine that finishes in its first step still returns an id, but
// its handle is already cleared, so stopping it later does nothing.
RoutineId Engine::startRoutine(Behaviour* owner, Routine r, const char* name) {
    Routine::Handle h = r.release();
    if (!h || !owner) {
        if (h) h.destroy();
        return {};
    }
    const std::uint64_t id = nextRoutineId_++;
    h.promise().engine = this;
    routines_.push_back({id, h, Ref<Behaviour>(owner), name});
    // Runs at once until its first wait. Find it again by id: the step may start other routines.
    h.resume();
    for (std::size_t i = routines_.size(); i-- > 0;)
        if (routines_[i].id == id) {
            if (h.done()) {
                h.destroy();
                routines_[i].handle = {};
            } else if (!owner->gameObject()->activeInHierarchy()) {
                // An inactive owner still gets the routine's first step, and then the routine is
                // cancelled; the next runRoutines() destroys the frame.
                h.promise().cancelled = true;
            }
            break;
        }
    return RoutineId{id};
}

// Only sets a flag. The routine may be the very one that is running, and a coroutine frame may be
// destroyed only while it is suspended, so the destruction is left to runRoutines().
void Engine::stopRoutine(RoutineId id) {
    for (auto& e : routines_)
        if (e.id == id.value && e.handle) e.handle.promise().cancelled = true;
}

void Engine::stopRoutinesOf(const Behaviour* owner) {
    const ObjectId oid = owner->id();
    for (auto& e : routines_)
        if (e.handle && e.owner.id() == oid) e.handle.promise().cancelled = true;
}

void Engine::resumeRoutine(std::size_t index) {
    // The handle is copied out because the resumed step may start routines and move the list,
    // which would leave a reference to the entry dangling.
    Routine::Handle h = routines_[index].handle;
    h.promise().wait = WaitKind::None;
    h.resume();
    // A finished routine hands control back to the routine awaiting it, iteratively (no stack growth).
    while (h.done()) {
        // Read before the frame is destroyed, since the promise goes with it. If A awaits B and B
        // awaits C, the end of C resumes B, and if that finishes B the next turn resumes A. A
        // cancelled parent is not resumed; the sweep in runRoutines() ends it.
        Routine::Handle parent = h.promise().parent;
        for (auto& e : routines_)
            if (e.handle == h) e.handle = {};
        h.destroy();
        if (!parent || parent.promise().cancelled) break;
        parent.promise().wait = WaitKind::None;
        parent.resume();
        h = parent;
    }
}

// Resumes the routines that are due, then sweeps. Routines started during the pass lie beyond n
// and are not looked at until the next frame; they have already run their first step when they
// were started.
void Engine::runRoutines() {
    const std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n; ++i) {
        RoutineEntry& e = routines_[i];
        if (!e.handle) continue;
        auto& p = e.handle.promise();
        Behaviour* owner = e.owner.get();
        // Losing the owner, or the owner becoming inactive, ends the routine for good: it is
        // flagged here and destroyed below, not paused.
        if (p.cancelled || !owner || !owner->gameObject()->activeInHierarchy()) {
            p.cancelled = true;
            continue;
        }
        bool due = false;
        switch (p.wait) {
        case WaitKind::Time:
            due = time_.frameCount > p.waitFrame && time_.time + kTimeEpsilon >= p.resumeAt;
            break;
        // A frame of game time: while the time scale is 0 no frame passes for a routine, as no second does.
        case WaitKind::Frame:
            due = time_.frameCount > p.waitFrame && time_.time > p.resumeAt;
            break;
        // Never due by themselves: a parent waiting on a child is resumed by resumeRoutine() when
        // that child finishes.
        case WaitKind::Child:
        case WaitKind::None:
            break;
        }
        if (due) resumeRoutine(i);
    }
    // Cancelled routines end here, at a wait: their frames (and locals) are destroyed; a cancelled parent
    // takes its children with it.
    bool any = false;
    for (auto& e : routines_) {
        if (!e.handle) {
            any = true;
            continue;
        }
        // Climbs the whole chain of parents, so cancelling a grandparent reaches its grandchildren
        // whatever the list order. This pass must end before any frame is destroyed, because it
        // reads the parents' promises through their handles.
        for (Routine::Handle p = e.handle.promise().parent; p; p = p.promise().parent)
            if (p.promise().cancelled) e.handle.promise().cancelled = true;
    }
    for (auto& e : routines_)
        if (e.handle && e.handle.promise().cancelled) {
            e.handle.destroy();
            e.handle = {};
            any = true;
        }
    if (any) std::erase_if(routines_, [](const RoutineEntry& e) { return !e.handle; });
}

// ---------------------------------------------------------------- delayed calls

void Engine::scheduleCall(Behaviour* owner, void (*thunk)(Behaviour*, void*), const void* method,
                          std::size_t size, float seconds) {
    // The bound method is kept as raw bytes in a fixed buffer, and the thunk is what knows its
    // real type and how to call it on the owner. The owner is held by Ref, so a call outliving its
    // behaviour is dropped.
    Call c{};
    c.due = time_.time + static_cast<double>(seconds);
    c.order = nextCallOrder_++;
    c.owner = Ref<Behaviour>(owner);
    c.thunk = thunk;
    std::memcpy(c.method, method, std::min(size, sizeof(c.method)));
    calls_.push_back(c);
}

// Due calls run in the order they were scheduled, not by due time: if a call due at 3.0 was
// scheduled before one due at 2.9 and both fall in one frame, the first goes first. A call
// scheduled from a call waits for the next frame even with a delay of 0. An inactive owner is
// still called.
void Engine::runCalls() {
    const std::size_t n = calls_.size();
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!calls_[i].thunk) {
            any = true;
            continue;
        }
        if (time_.time + kTimeEpsilon < calls_[i].due) continue;
        Call c = calls_[i]; // the call may schedule more and move the vector
        // Marked as spent before it runs, so that the entry is swept afterwards. The entry may not
        // be touched after the call, which can reallocate the list.
        calls_[i].thunk = nullptr;
        any = true;
        if (Behaviour* b = c.owner.get()) c.thunk(b, c.method);
    }
    if (any) std::erase_if(calls_, [](const Call& c) { return !c.thunk; });
}

// ---------------------------------------------------------------- tweens

void Engine::tweenMove(GameObject* o, const glm::vec3& target, float seconds,
                       std::function<void()> onComplete, Behaviour* completionOwner) {
    // A new move replaces a running move of the same object, and the old one's completion is
    // dropped uncalled. Rotations are left alone, so an object can move and turn at the same time.
    // The new move starts from wherever the object is now.
    std::erase_if(tweens_, [o](const Tween& t) { return !t.rotate && t.target.get() == o; });
    tweens_.push_back({Ref<GameObject>(o),
                       false,
                       o->position(),
                       target,
                       {},
                       {},
                       seconds,
                       0.f,
                       std::move(onComplete),
                       Ref<Behaviour>(completionOwner),
                       completionOwner != nullptr});
}

void Engine::tweenRotate(GameObject* o, const glm::vec3& targetEuler, float seconds,
                         std::function<void()> onComplete, Behaviour* completionOwner) {
    // The same replacement rule as for moves, applied to rotations only. The Euler target is
    // turned into a quaternion once, so the turn is a slerp between two rotations rather than a
    // blend of angles.
    std::erase_if(tweens_, [o](const Tween& t) { return t.rotate && t.target.get() == o; });
    tweens_.push_back({Ref<GameObject>(o),
                       true,
                       {},
                       {},
                       o->rotation(),
                       math::fromEuler(targetEuler),
                       seconds,
                       0.f,
                       std::move(onComplete),
                       Ref<Behaviour>(completionOwner),
                       completionOwner != nullptr});
}

void Engine::runTweens() {
    const std::size_t n = tweens_.size();
    std::vector<std::function<void()>> completions; // run after the pass: they may start new tweens
    for (std::size_t i = 0; i < n; ++i) {
        Tween& t = tweens_[i];
        GameObject* o = t.target.get();
        if (!o) {
            // A negative duration marks the tween for removal; erasing here would shift the
            // entries still to be visited.
            t.duration = -1.f;
            continue;
        }
        t.elapsed += time_.deltaTime;
        // Progress from 0 to 1: 0.1 s into a 0.4 s tween gives 0.25. A duration of 0 or less
        // counts as complete at once, which also avoids a division by zero. The cap at 1 makes the
        // last step land on the target itself.
        const float k = t.duration > 0.f ? std::min(1.f, t.elapsed / t.duration) : 1.f;
        if (t.rotate)
            o->setRotation(glm::slerp(t.fromRot, t.toRot, k));
        else
            o->setPosition(glm::mix(t.fromPos, t.toPos, k));
        if (k >= 1.f) {
            // hasOwner tells "no owner was given" from "the owner has been destroyed", as both
            // leave the reference null. In the first case the completion runs; in the second it is
            // dropped.
            if (t.onComplete && (!t.hasOwner || t.completionOwner))
                completions.push_back(std::move(t.onComplete));
            t.duration = -1.f;
        }
    }
    std::erase_if(tweens_, [](const Tween& t) { return t.duration < 0.f; });
    for (auto& c : completions)
        c();
}

// ---------------------------------------------------------------- objects

Engine::Engine() : ids_(std::make_unique<detail::IdTable>()), outerIds_(detail::IdTable::current()) {
    // From here on ids come from this engine's own table. The previous one is remembered and put
    // back by the destructor, so engines that overlap must end in the reverse order of their
    // creation.
    detail::IdTable::makeCurrent(ids_.get());
}

// Everything holding ids is freed while this engine's table is still the current one. If some ids
// are still out, the table is deliberately left allocated, since freeing it would leave their
// holders pointing at dead memory.
Engine::~Engine() {
    clearScene();
    for (auto& o : objects_)
        o->children_.clear();
    objects_.clear();
    detail::IdTable::makeCurrent(outerIds_);
    // Something outside the scene still holding one of this engine's ids gives it back on its own time.
    if (ids_->liveCount() != 0) static_cast<void>(ids_.release());
}

// slot_ is the object's own index in objects_, which lets destroyNow() remove it without a search.
// While a scene is being built the object stays not live, so its components receive no calls until
// endBuild().
GameObject* Engine::create(std::string name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(this, std::move(name));
    GameObject* o = obj.get();
    o->slot_ = objects_.size();
    objects_.push_back(std::move(obj));
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
        o->activeInHierarchy_ = parent->activeInHierarchy_;
    }
    o->live_ = !building_ && !o->isTemplate();
    return o;
}

GameObject* Engine::createTemplate(std::string name) {
    GameObject* o = create(std::move(name));
    // A template never becomes live, and registerComponent() ignores components of objects that
    // are not live, so nothing on it is awoken or updated.
    o->template_ = true;
    o->live_ = false;
    return o;
}

// Copies src and, recursively, its children, noting for each object and component which new id
// stands for the old one. References inside the copies still point at the originals afterwards;
// instantiate() redirects them once the whole tree exists.
void Engine::copyTree(const GameObject* src, GameObject* dstParent, GameObject*& outRoot, Remap& remap,
                      std::vector<Component*>& newComponents) {
    const bool fromTemplate = src->isTemplate();
    GameObject* parked = fromTemplate ? takeParked(src) : nullptr;
    // Copies of templates come back through their parked copies; the kept spares serve copies of live
    // objects, so that spawning from templates does not use them up.
    GameObject* o = parked ? parked : fromTemplate ? create(src->name_, nullptr) : newObject(*src);
    o->copiedFrom_ = fromTemplate ? src->id() : ObjectId{};
    o->live_ = false; // made live as a whole once the copy is complete
    if (dstParent) {
        o->parent_ = dstParent;
        dstParent->children_.push_back(o);
    }
    o->activeSelf_ = src->activeSelf_;
    o->layer_ = src->layer_;
    o->localPosition_ = src->localPosition_;
    o->localRotation_ = src->localRotation_;
    o->localScale_ = src->localScale_;
    remap.add(src->id(), o->id());
    if (!outRoot) outRoot = o;
    // A parked copy comes with its components already reassigned from the template. takeParked()
    // has checked that count and types match, so pairing them by index is correct.
    if (parked) {
        for (std::size_t i = 0; i < src->components_.size(); ++i) {
            remap.add(src->components_[i]->id(), o->components_[i]->id());
            newComponents.push_back(o->components_[i].get());
        }
    }
    // For a parked copy this walks an empty span, as its components were dealt with above.
    for (auto& c : parked ? std::span<const std::unique_ptr<Component>>{} : std::span(src->components_)) {
        std::unique_ptr<Component> copy = fromTemplate ? c->clone() : copyOf(*c);
        copy->owner_ = o;
        remap.add(c->id(), copy->id());
        newComponents.push_back(copy.get());
        o->components_.push_back(std::move(copy));
    }
    for (auto* ch : src->children_) {
        // Already non-null here, so the recursive call cannot take a child for the root of the
        // copy.
        GameObject* ignored = outRoot;
        copyTree(ch, o, ignored, remap, newComponents);
    }
}

namespace {
// Parked copies are grouped by the id of the template object they were copied from. Each object
// within a template's tree has a group of its own.
std::uint64_t parkKey(ObjectId id) {
    return id.packed();
}
} // namespace

// Asked twice: when a copy is destroyed, and again when it is taken back, since the template may
// have gained, lost or swapped components in between. It also fails when the template object no
// longer exists.
bool Engine::canPark(const GameObject* copy) const {
    if (clearing_ || !copy->copiedFrom_) return false;
    const auto* src = static_cast<const GameObject*>(detail::resolve(copy->copiedFrom_));
    // Only a copy still carrying its template object's components can be reset from it.
    if (!src || src->components_.size() != copy->components_.size()) return false;
    for (std::size_t i = 0; i < src->components_.size(); ++i) {
        const Component& x = *src->components_[i];
        const Component& y = *copy->components_[i];
        if (typeid(x) != typeid(y)) return false;
    }
    return true;
}

// Tries the most recently parked copies first and returns null when none is usable. A copy that
// fails either check is freed on the spot as held leaves scope, so a list outdated by a change to
// its template empties itself here.
GameObject* Engine::takeParked(const GameObject* original) {
    auto it = parked_.find(parkKey(original->id()));
    if (it == parked_.end()) return nullptr;
    auto& list = it->second;
    while (!list.empty()) {
        std::unique_ptr<GameObject> held = std::move(list.back());
        list.pop_back();
        --parkedCount_;
        GameObject* o = held.get();
        o->copiedFrom_ = original->id();
        if (!canPark(o)) continue; // the template object changed since: freed
        bool assigned = true;
        for (std::size_t i = 0; i < o->components_.size() && assigned; ++i)
            assigned = o->components_[i]->assignFrom(*original->components_[i]);
        if (!assigned) continue;
        // Identities in the order a fresh copy takes them (object, then components), so ids come out the
        // same.
        o->renewId();
        for (auto& c : o->components_) {
            c->renewId();
            c->pendingDestroy_ = false;
            c->awoken_ = false;
            c->enabledCalled_ = false;
            if (auto* bh = dynamic_cast<Behaviour*>(c.get())) {
                // Cleared so that registerComponent() enters the behaviour in the update list
                // again and queues its start() as for a new one.
                bh->started_ = false;
                bh->behaviourSlot_ = 0;
            }
        }
        o->slot_ = objects_.size();
        objects_.push_back(std::move(held));
        o->name_ = original->name_;
        o->pendingDestroy_ = false;
        o->template_ = false;
        o->live_ = !building_;
        o->parent_ = nullptr;
        o->activeInHierarchy_ = true;
        o->markTransformDirty();
        return o;
    }
    return nullptr;
}

namespace {
constexpr std::size_t kSpareObjects = 1024;
constexpr std::size_t kSparesPerType = 256;
constexpr std::size_t kSpareWindow = 32; // how many of the latest kept ones a reuse looks at
} // namespace

GameObject* Engine::newObject(const GameObject& like) {
    if (spareObjects_.empty()) return create(like.name_, nullptr);
    // Among the last few kept, one whose lists are already large enough for the copy: for an object with
    // components the one with the most room (more may be added), else the one with the least.
    std::size_t pick = spareObjects_.size() - 1;
    bool found = false;
    // Looks at no more than the 64 latest spares to keep the search short. If none has enough
    // room, the latest is used anyway and its lists grow. With fitting spares of component
    // capacity 4 and 8, an object with components takes the 8 and an empty one the 4.
    for (std::size_t i = spareObjects_.size(), n = 0; i-- > 0 && n < 2 * kSpareWindow; ++n) {
        const GameObject& x = *spareObjects_[i];
        if (x.children_.capacity() < like.children_.size() || x.name_.capacity() < like.name_.size() ||
            x.components_.capacity() < like.components_.size())
            continue;
        const std::size_t room = x.components_.capacity(), best = spareObjects_[pick]->components_.capacity();
        if (!found || (like.components_.empty() ? room < best : room > best)) pick = i;
        found = true;
    }
    // Swapped to the end first, so that removing it does not shift the other spares.
    std::swap(spareObjects_[pick], spareObjects_.back());
    std::unique_ptr<GameObject> held = std::move(spareObjects_.back());
    spareObjects_.pop_back();
    GameObject* o = held.get();
    o->renewId();
    o->pendingDestroy_ = false;
    o->resetForReuse(like.name_);
    o->slot_ = objects_.size();
    objects_.push_back(std::move(held));
    o->live_ = !building_;
    return o;
}

// Makes a reused component look newly made to registerComponent(). The owner is left null, so the
// caller must set it before the component can be registered.
void Engine::resetLifecycle(Component& c) {
    c.renewId();
    c.pendingDestroy_ = false;
    c.owner_ = nullptr;
    c.awoken_ = false;
    c.enabledCalled_ = false;
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        b->started_ = false;
        b->behaviourSlot_ = 0;
    }
}

std::unique_ptr<Component> Engine::takeKept(const std::type_info& type, const Component* like) {
    for (SpareList& l : spareComponents_) {
        if (*l.type != type) continue;
        if (l.items.empty()) return nullptr;
        // Among the last few: for a copy the least roomy one with room enough, else (and for an added one)
        // the roomiest; the latest among equals.
        const std::size_t need = like ? like->roomNeeded() : 0;
        std::size_t pick = l.items.size() - 1;
        std::size_t best = l.items[pick]->keptRoom();
        for (std::size_t i = pick, n = 1; i-- > 0 && n < kSpareWindow; ++n) {
            const std::size_t room = l.items[i]->keptRoom();
            // Until something large enough is found the search grows, then it shrinks towards the
            // tightest fit. With a need of 4 and rooms 2, 8, 5, 4 from the latest back, the pick
            // moves from 2 to 8, then 5, then 4. Strict comparisons let the later-kept one win a
            // tie.
            const bool better = like && best >= need ? room >= need && room < best : room > best;
            if (better) {
                pick = i;
                best = room;
            }
        }
        std::swap(l.items[pick], l.items.back());
        std::unique_ptr<Component> c = std::move(l.items.back());
        l.items.pop_back();
        return c;
    }
    return nullptr;
}

// Null means the caller must make a component itself: either no spare of that exact type was kept,
// or the spare could not be reset and has been freed.
std::unique_ptr<Component> Engine::takeSpare(const std::type_info& type) {
    std::unique_ptr<Component> c = takeKept(type, nullptr);
    if (!c || !c->resetToNew()) return nullptr;
    resetLifecycle(*c);
    return c;
}

std::unique_ptr<Component> Engine::copyOf(const Component& original) {
    // Assigned over the kept fields, so lists inside keep their storage.
    if (std::unique_ptr<Component> c = takeKept(typeid(original), &original); c && c->assignFrom(original)) {
        resetLifecycle(*c);
        return c;
    }
    return original.clone();
}

// Takes ownership in every case; each early return frees the component. Spares are grouped by
// their dynamic type, at most 256 to a type. The id is retired before storing, so references to
// the old component do not find the spare.
void Engine::keepSpare(std::unique_ptr<Component> c) {
    if (!c || !c->reusable()) return;
    if (clearing_) return; // freed with the scene
    c->owner_ = nullptr;
    const Component& kept = *c;
    const std::type_info& type = typeid(kept);
    SpareList* list = nullptr;
    for (SpareList& l : spareComponents_)
        if (*l.type == type) {
            list = &l;
            break;
        }
    if (!list) {
        list = &spareComponents_.emplace_back(SpareList{&type, {}});
        list->items.reserve(kSparesPerType);
    }
    // Kept as it was (fields are only overwritten when it is reused, so their storage stays).
    if (list->items.size() >= kSparesPerType) return;
    c->onKept();
    c->retireId();
    list->items.push_back(std::move(c));
}

// Splits an object into spares: its components go to their lists by type and the emptied shell to
// its own. When the shell list is full, the shell is freed on return.
void Engine::keepSpare(std::unique_ptr<GameObject> o) {
    if (clearing_) return;
    // Components in list order, then the object: the order its destructor would free them.
    for (auto& c : o->components_)
        keepSpare(std::move(c));
    o->components_.clear();
    o->children_.clear();
    o->parent_ = nullptr;
    o->retireId();
    if (spareObjects_.capacity() < kSpareObjects) spareObjects_.reserve(kSpareObjects);
    if (spareObjects_.size() < kSpareObjects) spareObjects_.push_back(std::move(o));
}

GameObject* Engine::instantiate(const GameObject* original, GameObject* parent) {
    if (!original) return nullptr;
    // remap_ and newComponents_ are shared between calls to save allocations. Copying must
    // therefore not start another instantiate(); behaviours may do so from awake(), because
    // makeLive() comes last, when both are no longer needed.
    remap_.clear();
    newComponents_.clear();
    GameObject* root = nullptr;
    copyTree(original, nullptr, root, remap_, newComponents_);
    root->name_ += "(Clone)";
    remap_.seal();
    // Done only after the whole tree is copied, as a component may refer to an object or component
    // that comes later in the tree.
    for (auto* c : newComponents_)
        c->remap(remap_);
    if (parent) {
        root->parent_ = parent;
        parent->children_.push_back(root);
    }
    root->refreshActive(parent ? parent->activeInHierarchy_ : true, false);
    root->markTransformDirty();
    // While a scene is being built this is skipped, and endBuild() makes the copy live together
    // with its root.
    if (!building_ && !root->isTemplate()) makeLive(root);
    return root;
}

GameObject* Engine::instantiate(const GameObject* original, const glm::vec3& pos, const glm::quat& rot,
                                GameObject* parent) {
    if (!original) return nullptr;
    // Place before the created moments run, so behaviours see their spawn placement.
    const bool wasBuilding = building_;
    // Raising the flag makes the inner call stop short of makeLive(). The earlier value is put
    // back, so that during a real build the copy still waits for endBuild().
    building_ = true;
    GameObject* root = instantiate(original, parent);
    building_ = wasBuilding;
    root->setPosition(pos);
    root->setRotation(rot);
    if (!building_ && !root->isTemplate()) makeLive(root);
    return root;
}

// Marks the whole tree live before any component is awoken, so an awake() that adds a component
// elsewhere in the tree finds a live object. The shared walk_ list is finished with by then, so
// handlers may reuse it.
void Engine::makeLive(GameObject* root) {
    std::vector<GameObject*>& stack = walk_;
    stack.assign(1, root);
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->live_ = true;
        for (auto* c : o->children_)
            stack.push_back(c);
    }
    if (root->activeInHierarchy_) enableTree(root);
}

// Brings a component as far as its object's state allows, and may be called again at each
// activation: the slot and flags keep awake() to once, and onEnable() to once per enabling. A live
// but inactive object only gets its behaviours listed. A disabled component on an active object is
// awoken but not enabled.
void Engine::registerComponent(Component* c) {
    GameObject* o = c->owner_;
    if (!o || !o->live_) return;
    if (auto* b = dynamic_cast<Behaviour*>(c); b && (b->behaviourSlot_ == 0)) {
        behaviours_.push_back(b);
        b->behaviourSlot_ = behaviours_.size(); // 1-based; 0 means not registered
    }
    if (!o->activeInHierarchy_) return;
    if (!c->awoken_) {
        c->awoken_ = true;
        c->awake();
    }
    // Everything is tested afresh because awake() may have disabled, deactivated or destroyed this
    // component.
    if (c->owner_ && c->isActiveAndEnabled() && !c->enabledCalled_ && !c->isPendingDestroy()) {
        c->enabledCalled_ = true;
        c->onEnable();
        if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->started_) startQueue_.push_back(b);
    }
}

// Parents come before their children. Both loops read the size on every turn, since an awake() may
// add components or children; a child that is itself inactive keeps its whole subtree asleep.
void Engine::enableTree(GameObject* o) {
    if (!o->activeInHierarchy_) return;
    for (std::size_t i = 0; i < o->components_.size(); ++i)
        registerComponent(o->components_[i].get());
    for (std::size_t i = 0; i < o->children_.size(); ++i)
        if (o->children_[i]->activeSelf_) enableTree(o->children_[i]);
}

void Engine::disableTree(GameObject* o) {
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        // onDisable() goes only to components that had their onEnable(), and the flag is lowered
        // first, so the two stay paired even if the handler leads back here.
        if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            c->onDisable();
        }
        // Deactivation stops the object's routines; they are not resumed on reactivation.
        if (auto* b = dynamic_cast<Behaviour*>(c)) stopRoutinesOf(b);
    }
    for (std::size_t i = 0; i < o->children_.size(); ++i)
        if (o->children_[i]->activeSelf_) disableTree(o->children_[i]);
}

void Engine::onTreeActivated(GameObject* root) {
    enableTree(root);
}
void Engine::onTreeDeactivated(GameObject* root) {
    disableTree(root);
}

// Marks the whole subtree at once, so find() and repeated destroy() calls ignore it straight away,
// but queues only the root, as destroyNow() takes the children along. A delayed request marks
// nothing yet, and has no effect if the object is gone by the time it is due.
void Engine::destroy(GameObject* o, float delay) {
    if (!o || o->isPendingDestroy()) return;
    if (delay > 0.f) {
        delayedDestroy_.push_back({Ref<GameObject>(o), time_.time + static_cast<double>(delay)});
        return;
    }
    std::vector<GameObject*>& stack = walk_;
    stack.assign(1, o);
    while (!stack.empty()) {
        GameObject* x = stack.back();
        stack.pop_back();
        x->pendingDestroy_ = true;
        for (auto& c : x->components_)
            c->pendingDestroy_ = true;
        for (auto* ch : x->children_)
            stack.push_back(ch);
    }
    destroyQueue_.push_back(o);
    if (!inFrame_) flushDestroyed();
}

void Engine::destroy(Component* c) {
    if (!c || c->isPendingDestroy()) return;
    c->pendingDestroy_ = true;
    componentDestroyQueue_.push_back(c);
    if (!inFrame_) flushDestroyed();
}

// Leaves null in the lists instead of erasing, because a pass may be walking them by index and the
// slots of the other behaviours must stay right. flushDestroyed() closes the gaps. The routines
// are only cancelled here; the next runRoutines() destroys their frames.
void Engine::unregisterBehaviour(Behaviour* b) {
    if (b->behaviourSlot_) {
        behaviours_[b->behaviourSlot_ - 1] = nullptr;
        behavioursHaveGaps_ = true;
    }
    b->behaviourSlot_ = 0;
    std::replace(startQueue_.begin(), startQueue_.end(), b, static_cast<Behaviour*>(nullptr));
    for (auto& e : routines_)
        if (e.handle && e.owner.get() == b) {
            e.handle.promise().cancelled = true;
            e.owner.reset();
        }
}

void Engine::destroyNow(GameObject* o) {
    // Moments first (the whole tree still exists), then free bottom-up.
    if (o->live_ && o->activeInHierarchy_) disableTree(o);
    // The kept list is borrowed: a moment below may destroy (and so come back here) outside a frame.
    std::vector<GameObject*> order = std::move(destroyOrder_);
    order.assign(1, o);
    // The list grows as it is walked, which puts every parent before its children. onDestroy()
    // follows that order; freeing goes through it backwards, so children go before their parents.
    for (std::size_t i = 0; i < order.size(); ++i)
        for (auto* ch : order[i]->children_)
            order.push_back(ch);
    for (auto* x : order)
        for (auto& c : x->components_)
            if (c->awoken_) c->onDestroy();
    if (o->parent_) std::erase(o->parent_->children_, o);
    o->parent_ = nullptr;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        GameObject* x = *it;
        for (auto& c : x->components_)
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) unregisterBehaviour(b);
        x->children_.clear();
        const std::size_t slot = x->slot_;
        // Removes by swapping with the last object: with five objects, freeing slot 1 moves the
        // one from slot 4 into it. The moved object's slot_ must follow, or its own removal would
        // hit the wrong entry.
        if (slot != objects_.size() - 1) {
            std::swap(objects_[slot], objects_.back());
            objects_[slot]->slot_ = slot;
        }
        // Parked copies beyond what a busy field reuses are freed: a long game must not hold every copy it
        // ever made.
        std::vector<std::unique_ptr<GameObject>>* park = nullptr;
        // Parking needs room under both the overall and the per-template limit. What does not fit
        // is taken apart by keepSpare() instead.
        if (parkedCount_ < kMaxParked && canPark(x)) {
            park = &parked_[parkKey(x->copiedFrom_)];
            if (park->size() >= kMaxParkedPerTemplate) park = nullptr;
        }
        if (park) {
            // Identities given up in the order freeing would (components, then the object).
            for (auto& c : x->components_)
                c->retireId();
            x->retireId();
            x->parent_ = nullptr;
            park->push_back(std::move(objects_.back()));
            ++parkedCount_;
        } else {
            keepSpare(std::move(objects_.back()));
        }
        objects_.pop_back(); // frees x and its components (unless parked or kept)
    }
    destroyOrder_ = std::move(order);
}

// Single components are removed before whole objects. Each round takes the queues over and empties
// them, so destructions requested by handlers collect for the next round.
void Engine::flushDestroyed() {
    // Destroying may destroy more (onDestroy handlers): loop until quiet.
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        // The queues swap buffers with kept lists (borrowed: handlers below may flush again outside a frame).
        std::vector<Component*> comps = std::move(flushComponents_);
        comps.clear();
        comps.swap(componentDestroyQueue_);
        for (Component* c : comps) {
            GameObject* o = c->owner_;
            if (!o || o->isPendingDestroy()) continue; // goes with its object
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->onDisable();
            }
            if (c->awoken_) c->onDestroy();
            if (auto* b = dynamic_cast<Behaviour*>(c)) unregisterBehaviour(b);
            auto it = std::find_if(o->components_.begin(), o->components_.end(),
                                   [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
            if (it != o->components_.end()) {
                std::unique_ptr<Component> gone = std::move(*it);
                o->components_.erase(it);
                keepSpare(std::move(gone));
            }
        }
        comps.clear();
        flushComponents_ = std::move(comps);
        std::vector<GameObject*> objs = std::move(flushObjects_);
        objs.clear();
        objs.swap(destroyQueue_);
        // Held by reference rather than by pointer: a handler of one object may cause another in
        // the batch to be freed first, and that one then resolves to null and is skipped.
        std::vector<Ref<GameObject>> refs = std::move(flushRefs_);
        refs.assign(objs.begin(), objs.end());
        objs.clear();
        flushObjects_ = std::move(objs);
        for (auto& r : refs)
            if (GameObject* o = r.get()) destroyNow(o);
        refs.clear();
        flushRefs_ = std::move(refs);
    }
    // Compact only after a removal: most frames destroy nothing, and this walks every behaviour.
    if (behavioursHaveGaps_) {
        // Closing the gaps moves behaviours, so every slot is numbered again from 1. The relative
        // order, and with it the order of updates, is kept.
        std::erase(behaviours_, nullptr);
        for (std::size_t i = 0; i < behaviours_.size(); ++i)
            behaviours_[i]->behaviourSlot_ = i + 1;
        std::erase(startQueue_, nullptr);
        behavioursHaveGaps_ = false;
    }
}

// A linear walk that also finds inactive objects. When names repeat, the result is the first in
// objects_, which need not be the oldest, since destroyNow() reorders that list.
GameObject* Engine::find(std::string_view name) const {
    for (auto& o : objects_)
        if (o->name_ == name && !o->isTemplate() && !o->isPendingDestroy()) return o.get();
    return nullptr;
}

// The flag is lowered first, so objects created by an awake() go live themselves. The roots are
// collected beforehand because such creations grow objects_ during the loop. By now the whole
// scene exists, so an awake() can find any object the builder made.
void Engine::endBuild() {
    building_ = false;
    std::vector<GameObject*> roots;
    for (auto& o : objects_)
        if (!o->parent_ && !o->template_) roots.push_back(o.get());
    for (auto* r : roots)
        makeLive(r);
}

// ---------------------------------------------------------------- hooks and moments

int Engine::addHook(Phase phase, Hook hook) {
    hooks_.push_back({nextHookId_, phase, std::move(hook)});
    return nextHookId_++;
}
void Engine::removeHook(int id) {
    std::erase_if(hooks_, [id](const HookEntry& h) { return h.id == id; });
}
// Hooks of one phase run in the order they were added.
void Engine::runHooks(Phase p, float dt) {
    for (std::size_t i = 0; i < hooks_.size(); ++i)
        if (hooks_[i].phase == p) hooks_[i].fn(*this, dt);
}

// Does not ask for started_, so a behaviour can hear of a pause or focus change before its start()
// has run.
void Engine::notifyApplicationPause(bool paused) {
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i)
        if (Behaviour* b = behaviours_[i]; b && b->isActiveAndEnabled()) b->onApplicationPause(paused);
}
void Engine::notifyApplicationFocus(bool focused) {
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i)
        if (Behaviour* b = behaviours_[i]; b && b->isActiveAndEnabled()) b->onApplicationFocus(focused);
}

void Engine::deliverContact(GameObject* self, const Contact& c) {
    if (!self || !self->activeInHierarchy_) return;
    for (std::size_t i = 0; i < self->components_.size(); ++i)
        if (auto* b = dynamic_cast<Behaviour*>(self->components_[i].get()); b && b->isActiveAndEnabled())
            b->onContact(c);
}

// Behaviours enabled by a start() are queued behind n and start in the next frame. One queued
// twice starts only once, thanks to started_, and one destroyed since it was queued has been
// replaced by null.
void Engine::runStarts() {
    const std::size_t n = startQueue_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = startQueue_[i];
        if (!b || b->started_ || !b->isActiveAndEnabled()) continue;
        b->started_ = true;
        b->start();
    }
    // Keep the ones added during this pass; drop the rest (inactive ones are queued again when enabled).
    startQueue_.erase(startQueue_.begin(), startQueue_.begin() + static_cast<std::ptrdiff_t>(n));
}

// ---------------------------------------------------------------- scenes

void Engine::registerScene(std::string name, SceneBuilder builder) {
    scenes_[std::move(name)] = std::move(builder);
}

// Empties the scene, templates included, but leaves hooks, registered scenes and the clock as they
// are. It destroys routine frames outright, so it must not be reached from inside a running
// routine; loadScene() avoids that by waiting for the end of the frame.
void Engine::clearScene() {
    // While set, canPark() and keepSpare() refuse, so objects are really freed instead of being
    // stored for a scene that is ending.
    clearing_ = true;
    std::vector<GameObject*> roots;
    for (auto& o : objects_)
        if (!o->parent_) roots.push_back(o.get());
    for (auto* r : roots)
        destroy(r);
    const bool wasInFrame = inFrame_;
    // Lowered for the flush so that a destroy() made by a handler takes effect at once, then put
    // back.
    inFrame_ = false;
    flushDestroyed();
    inFrame_ = wasInFrame;
    for (auto& e : routines_)
        if (e.handle) e.handle.destroy();
    routines_.clear();
    calls_.clear();
    tweens_.clear();
    delayedDestroy_.clear();
    startQueue_.clear();
    parked_.clear(); // their identities are given up already: this only frees the memory
    parkedCount_ = 0;
    spareObjects_.clear();
    spareComponents_.clear();
    clearing_ = false;
}

void Engine::buildScene(const std::string& name) {
    // Looked up before anything is cleared: an unknown name logs an error and leaves the present
    // scene untouched.
    auto it = scenes_.find(name);
    if (it == scenes_.end()) {
        log::error("no scene named '{}'", name);
        return;
    }
    clearScene();
    ++sceneLoads_;
    beginBuild();
    it->second(*this);
    endBuild();
}

// During a frame only the name is noted, and the last one asked for wins. Behaviours and routines
// of the old scene are still running then, and building would free them under their own feet.
void Engine::loadScene(const std::string& name) {
    if (inFrame_)
        pendingScene_ = name;
    else
        buildScene(name);
}

// Nothing is loaded in the background: runFrame() advances the progress and then builds the scene
// in one go.
std::shared_ptr<SceneLoad> Engine::loadSceneAsync(const std::string& name) {
    auto load = std::make_shared<SceneLoad>();
    load->name_ = name;
    asyncLoad_ = load;
    return load;
}

// ---------------------------------------------------------------- the frame

void Engine::runFrame(float unscaledDelta) {
    inFrame_ = true;
    // Only game time is clamped. A 2 s stall moves it by 1/3 s at time scale 1, while the unscaled
    // values take the full 2 s; a negative delta counts as 0 for game time.
    const float dt = std::clamp(unscaledDelta, 0.f, kMaxFrameDelta);
    time_.unscaledDeltaTime = unscaledDelta;
    time_.deltaTime = dt * time_.timeScale;
    time_.unscaledTime += unscaledDelta;
    time_.time += time_.deltaTime;
    ++time_.frameCount;

    // 1. input and gestures
    runHooks(Phase::Input, time_.deltaTime);

    // 2. physics at a fixed step of game time
    fixedAccumulator_ += time_.deltaTime;
    for (int steps = 0; fixedAccumulator_ >= time_.fixedDeltaTime && steps < kMaxFixedStepsPerFrame;
         ++steps) {
        fixedAccumulator_ -= time_.fixedDeltaTime;
        ++time_.fixedStepCount;
        runHooks(Phase::FixedStep, time_.fixedDeltaTime);
    }
    // More than one whole step left over means the step limit was hit. A smaller remainder is
    // kept, so that over many frames the number of steps matches game time.
    if (fixedAccumulator_ > time_.fixedDeltaTime) fixedAccumulator_ = 0.f; // dropped, not saved up

    // 3. first-enabled calls
    runStarts();

    // 4. frame steps
    {
        const std::size_t n = behaviours_.size();
        // The started_ test keeps update() from running before start(): a behaviour enabled during
        // this pass has its first update in the next frame, after runStarts().
        for (std::size_t i = 0; i < n; ++i)
            if (Behaviour* b = behaviours_[i]; b && b->started_ && b->isActiveAndEnabled()) b->update();
    }

    // 5. timed routines and delayed calls
    runRoutines();
    runCalls();

    // 6. tweens
    runTweens();

    // 7. late frame steps
    {
        const std::size_t n = behaviours_.size();
        for (std::size_t i = 0; i < n; ++i)
            if (Behaviour* b = behaviours_[i]; b && b->started_ && b->isActiveAndEnabled()) b->lateUpdate();
    }

    // 8. immediate-mode drawing (queued), then render
    {
        const std::size_t n = behaviours_.size();
        for (std::size_t i = 0; i < n; ++i)
            if (Behaviour* b = behaviours_[i]; b && b->started_ && b->isActiveAndEnabled()) b->onGui();
    }
    runHooks(Phase::Render, time_.deltaTime);

    // 9. end of frame: delayed destructions that are due, queued destruction, a pending scene load
    if (!delayedDestroy_.empty()) {
        // The due ones in the order they were asked for, the others kept in theirs (a partition would leave
        // both orders to the standard library).
        std::size_t kept = 0;
        // Compacts in place, which works because kept never runs ahead of the entry being read.
        // With A due, B later and C due, the list becomes B and the due list A, C.
        for (PendingDestroy& d : delayedDestroy_) {
            if (time_.time + kTimeEpsilon < d.due)
                delayedDestroy_[kept++] = d;
            else
                dueDestroy_.push_back(d);
        }
        delayedDestroy_.resize(kept);
        for (auto& d : dueDestroy_)
            if (GameObject* o = d.object.get()) destroy(o);
        dueDestroy_.clear();
    }
    flushDestroyed();
    runHooks(Phase::EndOfFrame, time_.deltaTime);

    if (asyncLoad_) {
        auto& l = *asyncLoad_;
        // From 0 the progress reads 0.3, 0.6 and 0.9 in successive frames, then stays at 0.9 until
        // activation is allowed. It reaches 1 only after the scene is built.
        l.progress_ = std::min(0.9f, l.progress_ + 0.3f);
        if (l.progress_ >= 0.9f && l.allowActivation) {
            // Keeps the load alive for the final fields after asyncLoad_ is released. Releasing
            // first lets the new scene request another load without it being wiped here.
            auto done = asyncLoad_;
            asyncLoad_.reset();
            inFrame_ = false;
            buildScene(done->name_);
            done->progress_ = 1.f;
            done->done_ = true;
        }
    }
    if (!pendingScene_.empty()) {
        // Taken out of the member before building, so that the request is spent and does not
        // repeat next frame. The explicit clear() is needed because a moved-from string may hold
        // anything.
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        inFrame_ = false;
        buildScene(name);
    }
    inFrame_ = false;
}

} // namespace engine
