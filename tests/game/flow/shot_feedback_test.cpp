// What a shot shows in a running game: the blast ring drawn where a shot lands reaches exactly as far as the
// blast damages, for every radius the upgrades sell, and the aim arc lies on the path the shot then flies.
#include "game/combat/CannonController.h"
#include "game/combat/Projectile.h"
#include "game/flow/GameController.h"
#include "game/presentation/AimAid.h"
#include "support/GameFixture.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

using namespace COM::HALVORIN::QV;
using testing_game::GameFixture;

namespace {

engine::GameObject* findLive(engine::Engine& e, std::string_view name) {
    engine::GameObject* found = nullptr;
    e.forEachObject([&](const engine::GameObject& o) {
        if (!found && !o.isTemplate() && !o.isPendingDestroy() && o.name() == name)
            found = const_cast<engine::GameObject*>(&o);
    });
    return found;
}

// Farthest a mesh reaches from its centre on the ground plane, in world units.
float groundReach(const engine::GameObject& o) {
    const auto* filter = o.getComponent<engine::render::MeshFilter>();
    if (!filter || !filter->mesh) return 0.f;
    float reach = 0.f;
    for (const glm::vec3& p : filter->mesh->positions())
        reach = std::max(reach, std::abs(p.x));
    return reach * o.lossyScale().x;
}

} // namespace

TEST(ShotFeedback, TheDrawnBlastRingIsTheDamageRadiusForEveryRadiusStep) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    ASSERT_EQ(GameController::_gameState, GAME_STATES::STARTED);
    c->_waitingForGuideTap = false;
    const auto radii = c->_gameUpgrades->upgrade_radius->values;
    ASSERT_FALSE(radii.empty());
    const glm::vec3 target = c->_cannonController->gameObject()->position() + glm::vec3(25.f, 0.1f, -8.f);
    for (const float radius : radii) {
        SCOPED_TRACE(radius);
        c->_currentExplosionRadius = radius;
        c->FireAt(target);
        engine::GameObject* ring = nullptr;
        for (int i = 0; i < 200 && !ring; ++i) {
            g.frames(1);
            if (engine::GameObject* fx = findLive(g.e, "EXPLOSION(Clone)"))
                ring = fx->findInChildren(Projectile::kBlastRingName);
        }
        ASSERT_NE(ring, nullptr) << "no blast effect";
        const engine::Ref<engine::GameObject> held(ring);
        g.seconds(0.32f); // the ring's pop-up is over
        ASSERT_TRUE(held.get());
        EXPECT_NEAR(groundReach(*held.get()), radius, 0.02f);
        g.seconds(1.5f); // the effect has gone
    }
}

TEST(ShotFeedback, TheAimArcLiesOnTheFlightOfTheShot) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    CannonController* cannon = c->_cannonController.get();
    const glm::vec3 base = cannon->gameObject()->position();
    for (const glm::vec3 offset :
         {glm::vec3(12.f, 0.1f, 3.f), glm::vec3(35.f, 0.1f, -20.f), glm::vec3(50.f, 0.1f, 10.f)}) {
        const glm::vec3 target = base + offset;
        SCOPED_TRACE(offset.x);
        c->_currentRandomProjectileAngle = c->_initialProjectileAngleMin;
        cannon->TargetTo(target, -static_cast<float>(c->_currentRandomProjectileAngle));
        const glm::vec3 muzzle = cannon->GetStartProjectilePosition();
        const auto arc = AimAid::ArcPoints(muzzle, target, c->_currentRandomProjectileAngle, 9.81f, 12);
        ASSERT_EQ(arc.size(), 12u);
        c->FireAt(target);
        std::vector<glm::vec3> flight;
        engine::GameObject* shot = findLive(g.e, "PROJECTILE(Clone)");
        ASSERT_NE(shot, nullptr);
        const engine::Ref<engine::GameObject> held(shot);
        double airborne = 0.0;
        for (int i = 0; i < 600 && held.get() && !held.get()->isPendingDestroy(); ++i) {
            flight.push_back(held.get()->position());
            g.frames(1, 1.f / 120.f);
            airborne += 1.0 / 120.0;
        }
        // Every dot is within a ball's radius of the path the shot took.
        for (const glm::vec3& dot : arc) {
            float nearest = 1e9f;
            for (const glm::vec3& p : flight)
                nearest = std::min(nearest, glm::distance(dot, p));
            EXPECT_LT(nearest, 0.45f) << dot.x << " " << dot.y << " " << dot.z;
        }
        // And the scene's launch angles land it in about one to two and a half seconds.
        EXPECT_GT(airborne, 0.8);
        EXPECT_LT(airborne, 2.6);
        g.seconds(1.f);
    }
}
