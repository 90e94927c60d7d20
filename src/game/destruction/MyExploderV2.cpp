#include "game/destruction/MyExploderV2.h"

#include "engine/core/Log.h"
#include "engine/physics/Components.h"
#include "engine/render/Components.h"
#include "game/destruction/MyExplodableV2.h"
#include "game/presentation/AutoDestroyNotReEnable.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace COM::HALVORIN::QV {

using engine::GameObject;
using engine::Ref;
using engine::render::Mesh;

namespace {

// Vectors shorter than this normalise to zero.
constexpr float kNormalizeEpsilon = 1e-5f;
// Two vectors are equal when their difference's squared length is below this.
constexpr float kEqualSquared = 1e-10f;
constexpr float kHalfLifetime = 2.f;
// Above this many points the physics side approximates a hull by extreme points in fixed directions (the
// scan that the corner lists below shorten); at or below it every point is kept, so lists must not be used.
constexpr std::size_t kHullScanAbove = engine::physics::ShapeDesc::kHullExactPoints;

glm::vec3 normalizedOrZero(glm::vec3 v) {
    const float len = glm::length(v);
    return len > kNormalizeEpsilon ? v / len : glm::vec3(0.f);
}

// A low-poly mesh repeats each corner once per face around it (2,016 vertices, 672 places for the creatures).
// A corner list holds, in increasing order, the first vertex of every distinct position; scanning only those
// finds the same extreme points as scanning all of them (ties go to the lowest index either way). A half's
// vertex is a function of the source vertex alone, so a half inherits its source's list.
using CornerList = std::shared_ptr<const std::vector<std::uint32_t>>;

CornerList distinctCorners(const std::vector<glm::vec3>& points) {
    struct Bits {
        std::uint32_t x, y, z;
        bool operator==(const Bits&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Bits& b) const {
            return (std::size_t{b.x} * 0x9E3779B97F4A7C15ull) ^ (std::size_t{b.y} * 0xC2B2AE3D27D4EB4Full) ^
                   (std::size_t{b.z} * 0x165667B19E3779F9ull);
        }
    };
    std::unordered_set<Bits, Hash> seen;
    seen.reserve(points.size());
    auto out = std::make_shared<std::vector<std::uint32_t>>();
    for (std::uint32_t i = 0; i < points.size(); ++i) {
        Bits b;
        std::memcpy(&b.x, &points[i].x, 4);
        std::memcpy(&b.y, &points[i].y, 4);
        std::memcpy(&b.z, &points[i].z, 4);
        if (seen.insert(b).second) out->push_back(i);
    }
    return out;
}

// Corner lists by mesh and mesh version: a template's mesh is cut for every monster of its kind, and halves
// are cut again. Small and bounded; entries of meshes that are gone are reused first.
class CornerCache {
public:
    CornerList find(const std::shared_ptr<const Mesh>& mesh) {
        if (!mesh) return nullptr;
        for (Entry& e : entries_)
            if (e.key == mesh.get() && e.version == mesh->version() && !e.mesh.expired()) return e.corners;
        CornerList list = distinctCorners(mesh->positions());
        remember(mesh, list);
        return list;
    }
    void remember(const std::shared_ptr<const Mesh>& mesh, CornerList list) {
        if (!mesh || !list) return;
        Entry* slot = nullptr;
        for (Entry& e : entries_)
            if (e.mesh.expired() || e.key == mesh.get()) {
                slot = &e;
                break;
            }
        if (!slot) {
            if (entries_.size() < kEntries) {
                slot = &entries_.emplace_back();
            } else {
                slot = &entries_[next_];
                next_ = (next_ + 1) % kEntries;
            }
        }
        *slot = {mesh.get(), mesh, mesh->version(), std::move(list)};
    }

private:
    // More than the mesh pool holds, so pooled halves never push out a source's entry.
    static constexpr std::size_t kEntries = 256;
    struct Entry {
        const Mesh* key = nullptr;
        std::weak_ptr<const Mesh> mesh;
        std::uint64_t version = 0;
        CornerList corners;
    };
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
};

CornerCache& corners() {
    static CornerCache cache;
    return cache;
}

// Halves' meshes, reused once nothing holds them any more (a half's filter lets go when the half goes), so a
// cut copies into arrays that already have their size. Bounded: beyond it copies are plain ones.
class MeshPool {
public:
    std::shared_ptr<Mesh> copyOf(const Mesh& m) {
        for (const auto& p : meshes_)
            if (p.use_count() == 1) {
                *p = m;
                return p;
            }
        auto fresh = std::make_shared<Mesh>(m);
        if (meshes_.size() < kMeshes) meshes_.push_back(fresh);
        return fresh;
    }

private:
    static constexpr std::size_t kMeshes = 128;
    std::vector<std::shared_ptr<Mesh>> meshes_;
};

MeshPool& meshPool() {
    static MeshPool pool;
    return pool;
}

// A routine's work list, kept between explosions with its storage.
class WorkList {
public:
    WorkList() {
        if (!kept().empty()) {
            items_ = std::move(kept().back());
            kept().pop_back();
        }
    }
    ~WorkList() {
        items_.clear();
        if (kept().size() < kKept) kept().push_back(std::move(items_));
    }
    WorkList(const WorkList&) = delete;
    WorkList& operator=(const WorkList&) = delete;
    std::vector<Ref<GameObject>>& items() { return items_; }

private:
    static constexpr std::size_t kKept = 32;
    static std::vector<std::vector<Ref<GameObject>>>& kept() {
        static std::vector<std::vector<Ref<GameObject>>> lists;
        return lists;
    }
    std::vector<Ref<GameObject>> items_;
};

// The mesh an object draws before a half's mesh replaces it, which is also the one a cut reads: the filter's
// own, else the skinned renderer's rest-pose mesh (only read, so the shared one serves without a copy).
std::shared_ptr<const Mesh> sourceMeshOf(const MyExplodableV2* settings) {
    if (!settings) return nullptr;
    if (const auto* filter = settings->explodableMeshFilter.get()) return filter->mesh;
    if (const auto* skin = settings->explodableSkinMeshRenderer.get()) return skin->sharedMesh;
    return nullptr;
}

// Settings of the object being cut, copied at the start of the cut: the object (and its settings) may go
// before its second half is finished.
struct CutSettings {
    glm::vec3 forceMin{0.f};
    glm::vec3 forceMax{0.f};
    glm::vec3 minSize{0.f};
    bool autoDestroy = true;
};

// The steps after a half has had its frame: impulse, budget, queueing and self-removal.
void finishHalf(const Ref<GameObject>& half, const CutSettings& s, float t, int& budget,
                std::vector<Ref<GameObject>>& work) {
    GameObject* h = half.get();
    if (h) {
        if (auto* rb = h->getComponent<engine::physics::Rigidbody>())
            rb->addImpulse(MyExploderV2::ImpulseAt(s.forceMin, s.forceMax, t));
    }
    budget -= 1;
    if (!h) return;
    if (budget >= 1) {
        const auto* settings = h->getComponent<MyExplodableV2>();
        const auto* filter = settings ? settings->explodableMeshFilter.get() : nullptr;
        if (filter && filter->mesh && MyExploderV2::BigEnough(filter->mesh->bounds().size(), s.minSize))
            work.push_back(half);
    }
    if (s.autoDestroy) {
        auto* self = h->getComponent<AutoDestroyNotReEnable>();
        if (!self) self = h->addComponent<AutoDestroyNotReEnable>();
        self->_destroyAfter = kHalfLifetime;
    }
}

} // namespace

MyExploderV2::CutPlane MyExploderV2::PlaneFrom(glm::vec3 p1, glm::vec3 p2, glm::vec3 forward,
                                               glm::vec3 centre) {
    const glm::vec3 n = normalizedOrZero(p1 * glm::dot(p2, forward));
    return {n, -glm::dot(n, centre)};
}

std::size_t MyExploderV2::SplitVertices(std::span<const glm::vec3> source, const CutPlane& plane,
                                        std::span<glm::vec3> a, std::span<glm::vec3> b) {
    const glm::vec3 n = plane.normal;
    const float d = plane.offset;
    std::size_t positive = 0;
    const std::size_t count = source.size();
    for (std::size_t i = 0; i < count; ++i) {
        const glm::vec3 p = source[i];
        const float dist = glm::dot(n, p) + d;
        const glm::vec3 onPlane = p - n * dist;
        if (dist > 0.f) {
            a[i] = onPlane;
            b[i] = p;
            ++positive;
        } else {
            a[i] = p;
            b[i] = onPlane;
        }
    }
    return positive;
}

std::shared_ptr<Mesh> MyExploderV2::HalfMesh(const Mesh& source) {
    return meshPool().copyOf(source);
}

bool MyExploderV2::BigEnough(glm::vec3 size, glm::vec3 minSize) {
    const glm::vec3 diff = glm::min(size, minSize) - minSize;
    return glm::dot(diff, diff) < kEqualSquared;
}

glm::vec3 MyExploderV2::ImpulseAt(glm::vec3 forceMin, glm::vec3 forceMax, float t) {
    return forceMin + t * (forceMax - forceMin);
}

GameObject* MyExploderV2::MakeHalf(GameObject* o, std::shared_ptr<Mesh> mesh, int budget,
                                   bool addColliderForMesh) {
    engine::Engine& e = o->engine();
    GameObject* h = e.instantiate(o, o->position(), o->rotation());
    if (const int layer = e.layers().index("FRAGMENTS"); layer >= 0) h->setLayer(layer);
    h->setName("SLICE_" + std::to_string(budget));
    if (auto* trail = h->getComponent<engine::render::TrailRenderer>()) e.destroy(trail);
    auto* settings = h->getComponent<MyExplodableV2>();

    mesh->recalculateNormals();
    mesh->recalculateBounds();
    // Nothing draws with tangents; the ones copied from the source would only be stale.
    if (!mesh->tangents().empty()) mesh->clearTangents();
    // Looked up before the copy's mesh is replaced: positions still match the source's vertex for vertex.
    const std::shared_ptr<const Mesh> source = sourceMeshOf(settings);
    CornerList cornerList =
        source && source->vertexCount() == mesh->vertexCount() ? corners().find(source) : nullptr;

    GameObject* meshOwner = h;
    if (settings) {
        if (auto* filter = settings->explodableMeshFilter.get()) {
            filter->mesh = mesh;
            meshOwner = filter->gameObject();
        } else if (auto* skin = settings->explodableSkinMeshRenderer.get()) {
            // The half is a still piece: a plain mesh drawn with the skinned renderer's material.
            skin->setEnabled(false);
            auto* filter2 = h->addComponent<engine::render::MeshFilter>();
            settings->explodableMeshFilter = filter2;
            filter2->mesh = mesh;
            auto* renderer = h->addComponent<engine::render::MeshRenderer>();
            renderer->material = skin->material;
            renderer->castShadows = skin->castShadows;
            e.destroy(skin);
            settings->explodableSkinMeshRenderer.reset();
        }
    }

    // Colliders of the half itself give way to one built from its new mesh (children keep theirs). The
    // largest point list among them is taken over for the new one.
    std::vector<glm::vec3> pointStorage;
    for (;;) {
        engine::physics::Collider* old = nullptr;
        for (const auto& c : h->components())
            if (auto* col = dynamic_cast<engine::physics::Collider*>(c.get());
                col && !col->isPendingDestroy()) {
                old = col;
                break;
            }
        if (!old) break;
        if (old->shape.vertices.capacity() > pointStorage.capacity())
            std::swap(pointStorage, old->shape.vertices);
        e.destroy(old);
    }
    // The body comes before the new collider, so the physics side builds the (costly) hull only once.
    const float mass = settings ? settings->fragmentMass : 1.f;
    auto* rb = h->getComponent<engine::physics::Rigidbody>();
    if (rb) {
        rb->setMass(mass);
    } else {
        // Added before its mass is set: the body is built at its first use, below.
        rb = h->addComponent<engine::physics::Rigidbody>();
        rb->mass = mass;
    }
    if (cornerList) corners().remember(mesh, cornerList);
    if (addColliderForMesh) {
        // Filled in place: a collider kept from an earlier half keeps its point list's storage.
        auto* collider = h->addComponent<engine::physics::Collider>();
        engine::physics::ShapeDesc& shape = collider->shape;
        shape.type = engine::physics::ShapeType::ConvexHull;
        std::vector<glm::vec3>& hull = shape.vertices;
        if (hull.capacity() < pointStorage.capacity()) std::swap(hull, pointStorage);
        const std::vector<glm::vec3>& points = mesh->positions();
        if (cornerList && cornerList->size() > kHullScanAbove) {
            hull.resize(cornerList->size());
            for (std::size_t k = 0; k < cornerList->size(); ++k)
                hull[k] = points[(*cornerList)[k]];
        } else {
            hull.assign(points.begin(), points.end());
        }
        if (meshOwner != h) {
            // The mesh is drawn by a child: bring its points into the half's own frame.
            const glm::mat4 toHalf = h->worldToLocal() * meshOwner->localToWorld();
            for (glm::vec3& p : hull)
                p = glm::vec3(toHalf * glm::vec4(p, 1.f));
        }
    }
    rb->setVelocity(glm::vec3(0.f));
    rb->setAngularVelocity(glm::vec3(0.f));
    return h;
}

engine::Routine MyExploderV2::Explode(Ref<GameObject> _objectToExplode, glm::vec3 /*_force*/,
                                      EXPLODE_TYPES _explodeType, float _delay, bool _addColliderForMesh) {
    if (_delay > 0.f) co_await engine::Wait(_delay);

    GameObject* target = _objectToExplode.get();
    if (!target) co_return; // went away during the delay
    const auto* targetSettings = target->getComponent<MyExplodableV2>();
    if (!targetSettings) {
        engine::log::warn("Attach and setup ExplodableV2 script to this object first{}", target->name());
        co_return;
    }
    for (const auto& hidden : targetSettings->hideWhenExplode)
        if (GameObject* g = hidden.get()) g->setActive(false);

    engine::Engine& e = target->engine();
    int budget = targetSettings->intendedFragments;
    // First in, first out; the budget bounds how many halves are ever queued.
    WorkList list;
    std::vector<Ref<GameObject>>& work = list.items();
    work.reserve(static_cast<std::size_t>(std::max(budget, 0)) + 1);
    work.emplace_back(target);
    std::size_t head = 0;

    while (budget >= 1 && head < work.size()) {
        const Ref<GameObject> current = work[head++];
        GameObject* o = current.get();
        if (!o || o->isPendingDestroy()) continue;
        const auto* s = o->getComponent<MyExplodableV2>();
        if (!s) continue;
        const std::shared_ptr<const Mesh> m = sourceMeshOf(s);
        if (_explodeType != EXPLODE_TYPES::SLICE_USING_PLANE) continue;
        if (!m) {
            // Nothing to cut: the object goes without pieces, like a cut that slices nothing.
            engine::log::info("Nothing to slice on {}", o->name());
            e.destroy(o);
            continue;
        }

        const glm::vec3 p1 = e.effectsRandom().insideUnitSphere();
        const glm::vec3 p2 = e.effectsRandom().insideUnitSphere();
        const CutPlane plane = PlaneFrom(p1, p2, o->forward(), m->bounds().center);
        std::shared_ptr<Mesh> meshA = HalfMesh(*m);
        std::shared_ptr<Mesh> meshB = HalfMesh(*m);
        const std::size_t positive =
            SplitVertices(m->positions(), plane, meshA->editPositions(), meshB->editPositions());
        if (positive == 0 || positive == m->vertexCount()) {
            engine::log::info("Last cut didn't slice anything, need slice more to get number of fragments:{}",
                              budget);
            e.destroy(o);
            continue;
        }
        const CutSettings cs{s->explodeForceMin, s->explodeForceMax, s->minSizeToContinueToSlice,
                             s->autoDestroy};

        const Ref<GameObject> first(MakeHalf(o, std::move(meshA), budget, _addColliderForMesh));
        co_await engine::NextFrame();
        finishHalf(first, cs, e.effectsRandom().value(), budget, work);

        o = current.get();
        if (!o || o->isPendingDestroy()) continue; // removed by someone else meanwhile: no second half
        const Ref<GameObject> second(MakeHalf(o, std::move(meshB), budget, _addColliderForMesh));
        co_await engine::NextFrame();
        finishHalf(second, cs, e.effectsRandom().value(), budget, work);

        if (GameObject* done = current.get()) e.destroy(done);
    }
}

} // namespace COM::HALVORIN::QV
