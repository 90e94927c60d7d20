// The scene's breakable things: every monster, the projectile, the chest and the cannon carry slicing
// settings that work, and the watchdog stands ready with its label hidden.
#include "support/GameFixture.h"

#include "engine/core/Math.h"
#include "game/combat/CannonController.h"
#include "game/destruction/MyExplodableV2.h"
#include "game/destruction/MyExploderV2.h"
#include "game/presentation/LOW_FPS_INDICATOR.h"

#include <limits>

namespace {

using COM::HALVORIN::QV::EXPLODE_TYPES;
using COM::HALVORIN::QV::LOW_FPS_INDICATOR;
using COM::HALVORIN::QV::MyExplodableV2;
using COM::HALVORIN::QV::MyExploderV2;
using engine::GameObject;
using testing_game::GameFixture;

// World-space bounds gathered point by point. The corners start inverted, lo at the largest float
// and hi at the lowest, so the first point added sets both; a box that received no points stays
// inverted and must not be compared as if it had a size.
struct Box {
    glm::vec3 lo{std::numeric_limits<float>::max()}, hi{std::numeric_limits<float>::lowest()};
    // Each vertex is moved to world space before it is measured, so several parts with different
    // transforms can share one box. The result is the tight bound of the turned vertices, not the
    // larger bound of a turned local box.
    void add(const engine::render::Mesh& m, const glm::mat4& toWorld) {
        for (const glm::vec3& p : m.positions()) {
            const glm::vec3 w(toWorld * glm::vec4(p, 1.f));
            lo = glm::min(lo, w);
            hi = glm::max(hi, w);
        }
    }
};

struct SceneDestruction : ::testing::Test {
    GameFixture g;
    SceneDestruction() {
        // The seed and the preference come before the load, so random draws made while the scene
        // is built repeat from run to run as well.
        engine::processRandom().setSeed(7);
        g.prefs.set("FIRST_RUN", 1);
        g.load();
        g.frames(2);
    }
    // Finds the pieces by name prefix: rfind with position 0 matches only at the start of the
    // name. Objects already marked for destruction are left out, so pieces a test has just
    // destroyed are not counted again.
    std::vector<GameObject*> slices() {
        std::vector<GameObject*> out;
        g.e.forEachObject([&](const GameObject& o) {
            if (!o.isPendingDestroy() && o.name().rfind("SLICE_", 0) == 0)
                out.push_back(const_cast<GameObject*>(&o));
        });
        return out;
    }
    // The routine runs on the game controller rather than on the object being cut, since that
    // object can be gone before the cutting ends. Its first stretch runs inside this call: the
    // cannon test sees the turret hidden before any frame has passed.
    void explode(GameObject* o) {
        g.gc()->startRoutine(
            MyExploderV2::Explode(o, glm::vec3(0.f), EXPLODE_TYPES::SLICE_USING_PLANE, 0.f, true), "Explode");
    }
};

TEST_F(SceneDestruction, EveryBreakableTemplateNamesAMeshToCut) {
    auto* c = g.gc();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->_monsterPrefabs.size(), 11u);
    std::vector<GameObject*> templates;
    for (const auto& t : c->_monsterPrefabs)
        templates.push_back(t.get());
    templates.push_back(c->_projectileObjectPrefab.get());
    templates.push_back(c->_chestPrefab.get());
    for (GameObject* t : templates) {
        ASSERT_NE(t, nullptr);
        const auto* x = t->getComponent<MyExplodableV2>();
        ASSERT_NE(x, nullptr) << t->name();
        // Either kind of source mesh will do, a still one or a skinned one. One of them has to be
        // set.
        EXPECT_TRUE(x->explodableMeshFilter || x->explodableSkinMeshRenderer) << t->name();
        EXPECT_NE(x->explodeForceMin, x->explodeForceMax) << t->name();
        EXPECT_GT(x->intendedFragments, 1) << t->name();
    }
    ASSERT_TRUE(c->_cannonController);
    const auto* cannon = c->_cannonController->gameObject()->getComponent<MyExplodableV2>();
    // The cannon is checked on the object standing in the scene, as it has no entry in the
    // template list. The size is asserted first because the next line indexes element 0.
    ASSERT_NE(cannon, nullptr);
    ASSERT_EQ(cannon->hideWhenExplode.size(), 1u);
    EXPECT_EQ(cannon->hideWhenExplode[0]->name(), "TURRET");
}

// Turns the cannon well away from its build pose, so a wreck baked from untransformed parts would
// give a different box and fail. The bounds and vertex total have to be taken before the explosion
// hides the turret.
TEST_F(SceneDestruction, TheCannonBurstsInThePoseItStandsIn) {
    auto* cc = g.gc()->_cannonController.get();
    ASSERT_NE(cc, nullptr);
    GameObject* cannon = cc->gameObject();
    cc->TargetTo(cannon->position() + glm::vec3(3.f, 0.f, 20.f), -55.f); // far from the build pose
    Box before;
    GameObject* turret = cannon->child("TURRET");
    std::vector<engine::render::MeshFilter*> parts;
    turret->getComponentsInChildren(parts);
    std::size_t vertices = 0;
    for (auto* f : parts) {
        before.add(*f->mesh, f->gameObject()->localToWorld());
        vertices += f->mesh->vertexCount();
    }
    // A tracking reference, not a raw pointer: it tests false once the cannon is destroyed, which
    // is what the check after the 20 frames relies on.
    const engine::Ref<GameObject> original(cannon);
    explode(cannon);
    EXPECT_FALSE(turret->activeSelf());
    auto first = slices();
    ASSERT_EQ(first.size(), 1u);
    // The baked wreck covers exactly what was on screen.
    const auto& mesh = *cannon->getComponent<engine::render::MeshFilter>()->mesh;
    // The baked mesh holds the sum of the parts' vertices, so nothing was dropped or merged on the
    // way.
    EXPECT_EQ(mesh.vertexCount(), vertices);
    Box baked;
    baked.add(mesh, cannon->localToWorld());
    EXPECT_NEAR(glm::distance(baked.lo, before.lo), 0.f, 1e-3f);
    EXPECT_NEAR(glm::distance(baked.hi, before.hi), 0.f, 1e-3f);

    g.frames(20);
    EXPECT_FALSE(original);
    const auto pieces = slices();
    EXPECT_GE(pieces.size(), 3u);
    for (GameObject* p : pieces) {
        // Every piece still carries the full vertex count, so a cut does not divide the geometry
        // among the pieces. The copied turret must therefore stay hidden, or it would show whole
        // inside each slice.
        EXPECT_EQ(p->getComponent<engine::render::MeshFilter>()->mesh->vertexCount(), vertices);
        EXPECT_FALSE(p->child("TURRET")->activeSelf()) << "each piece shows only its slice";
    }
}

TEST_F(SceneDestruction, AMonsterBreaksIntoStillMeshes) {
    for (const auto& t : g.gc()->_monsterPrefabs) {
        GameObject* m = g.e.instantiate(t.get(), {10.f, 2.f, 0.f}, glm::quat(1.f, 0.f, 0.f, 0.f));
        g.frames(1);
        const auto* x = m->getComponent<MyExplodableV2>();
        ASSERT_NE(x, nullptr);
        ASSERT_TRUE(x->explodableSkinMeshRenderer) << t->name();
        // Read before the explosion, because the monster and its components may not outlast it.
        const std::size_t vertices = x->explodableSkinMeshRenderer->sharedMesh->vertexCount();
        explode(m);
        g.frames(6);
        const auto pieces = slices();
        EXPECT_GE(pieces.size(), 2u) << t->name();
        for (GameObject* p : pieces) {
            EXPECT_EQ(p->getComponent<engine::render::SkinnedMeshRenderer>(), nullptr);
            ASSERT_NE(p->getComponent<engine::render::MeshRenderer>(), nullptr);
            EXPECT_EQ(p->getComponent<engine::render::MeshFilter>()->mesh->vertexCount(), vertices);
            for (const auto& h : p->getComponent<MyExplodableV2>()->hideWhenExplode)
                EXPECT_FALSE(h->activeSelf()) << t->name() << " " << h->name();
            // The pieces are cleared before the next template's turn; left in place they would be
            // counted among its slices and could hide a monster that failed to break.
            g.e.destroy(p);
        }
        g.frames(1);
    }
}

// The label is hidden by disabling its text component, so the check reads the component's flag and
// not whether its object is active.
TEST_F(SceneDestruction, TheWatchdogWaitsWithItsLabelHidden) {
    GameObject* o = g.e.find("LOW_FPS_INDICATOR");
    ASSERT_NE(o, nullptr);
    auto* dog = o->getComponent<LOW_FPS_INDICATOR>();
    ASSERT_NE(dog, nullptr);
    ASSERT_TRUE(dog->_ppvol);
    EXPECT_EQ(dog->_ppvol->gameObject()->name(), "PostProcessVolume");
    ASSERT_TRUE(dog->textIndicator);
    EXPECT_EQ(dog->textIndicator->text, "LOW FPS");
    EXPECT_FALSE(dog->textIndicator->enabled);
}

} // namespace
