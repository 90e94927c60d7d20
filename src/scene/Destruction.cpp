// Slicing settings for everything that breaks apart: the monsters, the projectile, the chest and the cannon.
#include "engine/physics/Components.h"
#include "engine/render/Components.h"
#include "game/combat/CannonController.h"
#include "game/destruction/MyExplodableV2.h"
#include "game/flow/GameController.h"
#include "scene/SceneBuild.h"

namespace scene {

using namespace engine;
using COM::HALVORIN::QV::MyExplodableV2;

namespace {

// The cannon is drawn by its turret and barrel, which turn on their own, while a slice cuts one mesh. When
// the explosion hides the turret, this bakes the meshes under it, in the pose they stand in at that moment,
// into the cannon's own (until then empty) mesh, which the explosion then cuts.
class BakeMeshesOnHide : public Cloneable<BakeMeshesOnHide, Behaviour> {
public:
    Ref<render::MeshFilter> target;

    void onDisable() override {
        GameObject* self = gameObject();
        render::MeshFilter* into = target.get();
        if (!into || self->isPendingDestroy() || self->activeSelf())
            return; // going away, or a parent was hidden
        const glm::mat4 toTarget = into->gameObject()->worldToLocal();
        render::Mesh baked;
        std::vector<render::MeshFilter*> filters;
        self->getComponentsInChildren(filters, true);
        for (render::MeshFilter* f : filters) {
            const auto* r = f->gameObject()->getComponent<render::MeshRenderer>();
            if (!f->mesh || !r || !r->enabled() || !r->material) continue;
            render::append(baked, *f->mesh, toTarget * f->gameObject()->localToWorld(), r->material->colour);
        }
        baked.name = "CANNON_WRECK";
        baked.recalculateBounds();
        into->mesh = std::make_shared<render::Mesh>(std::move(baked));
    }
    void remap(const Remap& r) override { r(target); }
};

// Objects under `root` that draw something besides the mesh that is cut: hidden when it bursts, so the halves
// (copies of the whole tree) do not each carry them.
void collectExtras(GameObject* o, const GameObject* keep, std::vector<Ref<GameObject>>& out) {
    for (GameObject* c : o->children()) {
        const bool draws =
            c != keep &&
            (c->getComponent<render::MeshRenderer>() || c->getComponent<render::TextMesh>() ||
             c->getComponent<render::SkinnedMeshRenderer>() || c->getComponent<render::ParticleBurst>());
        if (draws)
            out.emplace_back(c);
        else
            collectExtras(c, keep, out);
    }
}

struct Burst {
    int fragments;
    float mass;
    glm::vec3 forceMin, forceMax;
    glm::vec3 minSize{0.2f};
};

MyExplodableV2* explodable(GameObject* o, const Burst& s) {
    auto* x = o->addComponent<MyExplodableV2>();
    x->intendedFragments = s.fragments;
    x->fragmentMass = s.mass;
    x->explodeForceMin = s.forceMin;
    x->explodeForceMax = s.forceMax;
    x->minSizeToContinueToSlice = s.minSize;
    x->autoDestroy = true;
    return x;
}

// A template drawn by one mesh filter somewhere in its tree, or by a skinned body.
void attachTo(GameObject* t, const Burst& s) {
    if (!t) return;
    MyExplodableV2* x = explodable(t, s);
    const GameObject* cut = nullptr;
    if (auto* skin = t->getComponentInChildren<render::SkinnedMeshRenderer>(true)) {
        x->explodableSkinMeshRenderer = skin;
        // A body that is not on the root itself is merged onto it, where the halves' meshes go.
        x->combineSkinnedMeshes = skin->gameObject() != t;
        cut = skin->gameObject();
    } else if (auto* filter = t->getComponentInChildren<render::MeshFilter>(true)) {
        x->explodableMeshFilter = filter;
        cut = filter->gameObject();
    }
    collectExtras(t, cut, x->hideWhenExplode);
}

void attachToCannon(SceneBuild& b, GameObject* cannon) {
    GameObject* turret = cannon->child("TURRET");
    if (!turret) return;
    auto* filter = cannon->addComponent<render::MeshFilter>();
    filter->mesh = std::make_shared<render::Mesh>();
    cannon->addComponent<render::MeshRenderer>()->material = b.material(glm::vec4(1.f));
    turret->addComponent<BakeMeshesOnHide>()->target = filter;
    // Heavy pieces thrown high: the base has fallen.
    MyExplodableV2* x =
        explodable(cannon, {6, 8.f, {-30.f, 45.f, -30.f}, {30.f, 75.f, 30.f}, glm::vec3(0.35f)});
    x->explodableMeshFilter = filter;
    x->hideWhenExplode.emplace_back(turret);
}

} // namespace

void attachDestruction(SceneBuild& b) {
    COM::HALVORIN::QV::GameController* c = b.controller;
    // Pieces fall on the ground and the base only: they neither shove each other (halves start overlapping)
    // nor knock living monsters, shots or a chest about, so how a blast breaks never changes the game.
    if (auto* physics = b.engine.service<physics::PhysicsSystem>())
        for (const char* other : {"FRAGMENTS", "MONSTERS", "PROJECTILES", "CHEST"})
            physics->setLayersCollide("FRAGMENTS", other, false);
    // Monster pieces hop up and to one side; a kill in a crowd throws them over the neighbours.
    const Burst monster{3, 5.f, {-20.f, 28.f, -20.f}, {20.f, 45.f, 20.f}};
    for (const auto& t : c->_monsterPrefabs)
        attachTo(t.get(), monster);
    // The shot crumbles where it lands.
    attachTo(c->_projectileObjectPrefab.get(),
             {2, 1.f, {-2.f, 3.f, -2.f}, {2.f, 6.f, 2.f}, glm::vec3(0.15f)});
    // The chest bursts into planks.
    attachTo(c->_chestPrefab.get(), {4, 4.f, {-10.f, 20.f, -10.f}, {10.f, 32.f, 10.f}});
    if (c->_cannonController)
        if (GameObject* cannon = c->_cannonController->gameObject()) attachToCannon(b, cannon);
}

} // namespace scene
