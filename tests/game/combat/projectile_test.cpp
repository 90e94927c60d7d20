// Firing and the projectile's contact handling in the game scene.
#include "CombatFixture.h"

#include "engine/core/Log.h"
#include "engine/render/Components.h"

using namespace harness;
using QV::GAME_STATES;
using QV::GameController;
using QV::Projectile;

namespace {

// The subscriptions in make() hold a reference to this record, so it has to outlive any contact of
// its projectile. Position, monster and info keep the last explosion only. A count of zero is how
// a test proves that a signal was never raised.
struct Report {
    int explodes = 0, chests = 0;
    glm::vec3 position{0.f};
    engine::Ref<engine::GameObject> monster;
    QV::PROJECTILE_INFO info;
};

class Projectiles : public CombatTest {
protected:
    // The game state is static and outlives a test, so the value found after the base set-up is
    // kept here and put back by TearDown before the base class cleans up. STARTED is needed
    // because contacts in the other tested states are ignored.
    void SetUp() override {
        CombatTest::SetUp();
        savedState = GameController::_gameState;
        GameController::_gameState = GAME_STATES::STARTED;
    }
    void TearDown() override {
        GameController::_gameState = savedState;
        CombatTest::TearDown();
    }
    // A projectile from the template at `at`, reporting only to `report` (not to the controller).
    Projectile* make(glm::vec3 at, float radius, Report& report) {
        engine::GameObject* o =
            h.engine.instantiate(c->_projectileObjectPrefab.get(), at, glm::quat(1, 0, 0, 0));
        auto* p = o->getComponent<Projectile>();
        // FireAt is bypassed here, so nothing copies the controller's damage and radius into the
        // projectile; the test's own values go in by hand.
        p->_info.damage = 2.f;
        p->_info.explosionRadius = radius;
        p->ExplodeAt.subscribe(
            [&report](glm::vec3 pos, QV::PROJECTILE_INFO info, engine::Ref<engine::GameObject> m, glm::vec3) {
                ++report.explodes;
                report.position = pos;
                report.monster = m;
                report.info = info;
            });
        p->HitChest.subscribe([&report](engine::Ref<engine::GameObject>) { ++report.chests; });
        return p;
    }
    // A contact built by hand lets a test call onContact directly, with no physics step and no
    // real overlap. Only the phase and the other object are set; the remaining fields keep their
    // defaults.
    static engine::Contact touching(engine::GameObject* other) {
        engine::Contact k;
        k.phase = engine::Contact::Phase::Enter;
        k.other = other;
        return k;
    }
    // Disabled colliders are still components, so they have to be left out: a ball that has
    // exploded counts 0, one whose contact was ignored still counts 1.
    static std::size_t colliders(engine::GameObject* o) {
        std::size_t n = 0;
        for (const auto& comp : o->components())
            if (auto* col = dynamic_cast<engine::physics::Collider*>(comp.get()); col && col->enabled()) ++n;
        return n;
    }
    GAME_STATES savedState{};
};

} // namespace

TEST_F(Projectiles, FireAtLaunchesACopyWithTheCurrentValuesAndANewId) {
    c->_currentDamage = 7.f;
    c->_currentExplosionRadius = 3.5f;
    c->_currentRandomProjectileAngle = 52;
    const glm::vec3 target = cannon() + glm::vec3(30.f, -1.f, 10.f);
    c->FireAt(target);
    engine::GameObject* o = findNamed(h.engine, "PROJECTILE(Clone)");
    ASSERT_TRUE(o);
    auto* p = o->getComponent<Projectile>();
    EXPECT_EQ(p->target, target);
    EXPECT_EQ(p->initialAngle, 52);
    EXPECT_FLOAT_EQ(p->_info.damage, 7.f);
    EXPECT_FLOAT_EQ(p->_info.explosionRadius, 3.5f);
    // FireAt subscribes exactly one listener to each signal; a second one would handle every hit
    // twice.
    EXPECT_EQ(p->ExplodeAt.size(), 1u);
    EXPECT_EQ(p->HitChest.size(), 1u);
    EXPECT_EQ(o->position(), c->_cannonController->GetStartProjectilePosition());
    const auto expected = Projectile::LaunchVelocity(o->position(), target, 52, 9.81f);
    ASSERT_TRUE(expected);
    // The velocity is compared before the first h.run, while it is still the launch value. The
    // length of the difference covers all three axes with one tolerance.
    EXPECT_LT(glm::length(o->getComponent<engine::physics::Rigidbody>()->velocity() - *expected), 1e-3f);
    // The id is handed out when the projectile starts, one after the last of the process.
    const int before = Projectile::projectileIDCount;
    // The id is still unassigned after FireAt; it takes one frame for the projectile to start.
    // Comparing with the counter read just before keeps the test independent of how many
    // projectiles earlier tests started.
    h.run(1);
    EXPECT_EQ(p->_info.projectileID, before + 1);
    c->FireAt(target);
    h.run(1);
    EXPECT_EQ(Projectile::projectileIDCount, before + 2);
    // Later values do not change a projectile in flight.
    c->_currentDamage = 99.f;
    EXPECT_FLOAT_EQ(p->_info.damage, 7.f);
}

TEST_F(Projectiles, ATargetTooHighIsShotSteeperOrNotAtAll) {
    const glm::vec3 muzzle = c->_cannonController->GetStartProjectilePosition();
    c->_currentRandomProjectileAngle = 40;
    c->FireAt(muzzle + glm::vec3(10.f, 20.f, 0.f)); // 40 degrees cannot climb 20 over 10
    engine::GameObject* steep = findNamed(h.engine, "PROJECTILE(Clone)");
    ASSERT_TRUE(steep);
    auto* p = steep->getComponent<Projectile>();
    // The line of sight to the target rises at atan(20 / 10), about 63.4 degrees, and an arc has
    // to start steeper than that. As a whole number the angle is therefore at least 64.
    EXPECT_GT(p->initialAngle, 63);
    const glm::vec3 v = steep->getComponent<engine::physics::Rigidbody>()->velocity();
    // At 40 degrees the launch formula would take the root of a negative number, since 10 *
    // tan(40) - 20 is about -11.6, and the velocity would be NaN. Finite components show that the
    // steeper angle was really used.
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_GT(v.y, 0.f);
    // Without this the first shot would still be counted below, and the zero would say nothing
    // about the second.
    h.engine.destroy(steep);
    // Straight above the muzzle nothing can reach: the shot is dropped, with a line in the log.
    engine::log::Capture log;
    c->FireAt(muzzle + glm::vec3(0.f, 15.f, 0.f));
    EXPECT_EQ(countNamed(h.engine, "PROJECTILE(Clone)"), 0);
    EXPECT_TRUE(log.contains("no launch reaches"));
}

TEST_F(Projectiles, WithoutATemplateNothingIsFired) {
    c->_projectileObjectPrefab.reset();
    c->FireAt(cannon() + glm::vec3(20.f, 0.f, 0.f));
    EXPECT_EQ(countNamed(h.engine, "PROJECTILE(Clone)"), 0);
}

TEST_F(Projectiles, ABlastOnAMonsterShowsALargerEffectAndVanishesSoon) {
    Report r;
    Projectile* p = make({5.f, 2.f, 5.f}, 8.f, r);
    engine::GameObject* o = p->gameObject();
    // The reference turns false once the object is destroyed, whereas the plain pointer would
    // dangle, so the checks after h.run go through it.
    const engine::Ref<engine::GameObject> ref(o);
    auto* m = makeMonster(h.engine, *c, {5.f, 0.f, 5.f}, 10.f);
    p->onContact(touching(m));
    EXPECT_EQ(r.explodes, 1);
    EXPECT_EQ(r.monster.get(), m);
    EXPECT_EQ(r.position, o->position());
    // The ball loses its enabled colliders at once, although the object itself lives on for a few
    // frames.
    EXPECT_EQ(colliders(o), 0u);
    engine::GameObject* fx = findNamed(h.engine, "EXPLOSION(Clone)");
    ASSERT_TRUE(fx);
    // With radius 8 the effect grows by 5 on each axis over its template. The terrain test below,
    // with radius 3, gets the template's scale unchanged.
    EXPECT_EQ(fx->localScale(), c->_explosionPrefab->localScale() + glm::vec3(5.f));
    // Three frames are 0.1 s, so the test runs at 30 frames a second. The two checks bracket the
    // delayed removal between 0.1 and 0.2 s.
    h.run(3); // 0.1 s
    EXPECT_TRUE(ref);
    h.run(3); // 0.2 s
    EXPECT_FALSE(ref);
}

TEST_F(Projectiles, OnTheTerrainAModestBlastIsNormalSizeAndTheBallBreaksApart) {
    Report r;
    Projectile* p = make({5.f, 0.5f, 5.f}, 3.f, r);
    // Taken before the contact, because a removal by delayed call would raise this count by one.
    const std::size_t calls = h.engine.pendingCallCount();
    p->onContact(touching(h.engine.find("TERRAIN_01")));
    EXPECT_EQ(r.explodes, 1);
    EXPECT_FALSE(r.monster);
    EXPECT_FLOAT_EQ(r.info.explosionRadius, 3.f);
    engine::GameObject* fx = findNamed(h.engine, "EXPLOSION(Clone)");
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->localScale(), c->_explosionPrefab->localScale());
    EXPECT_EQ(h.engine.pendingCallCount(), calls); // sliced, not removed by a delayed call
}

TEST_F(Projectiles, WithoutABlastAMonsterHitHasNoEffectButIsStillReported) {
    Report r;
    Projectile* p = make({5.f, 2.f, 5.f}, 0.f, r);
    auto* m = makeMonster(h.engine, *c, {5.f, 0.f, 5.f}, 10.f);
    // Read after the monster is made, so that calls its creation may have queued are not blamed on
    // the contact.
    const std::size_t calls = h.engine.pendingCallCount();
    p->onContact(touching(m));
    // ExplodeAt carries plain hits as well as blasts: with radius 0 only the effect is left out,
    // and a listener still learns which monster was struck.
    EXPECT_EQ(r.explodes, 1);
    EXPECT_EQ(r.monster.get(), m);
    EXPECT_EQ(findNamed(h.engine, "EXPLOSION(Clone)"), nullptr);
    EXPECT_EQ(h.engine.pendingCallCount(), calls);
}

TEST_F(Projectiles, WithSlicingSwitchedOffTheBallIsRemovedAfterHalfASecond) {
    // This flag selects the delayed removal in place of slicing, so here the ball stays whole
    // until its time is up.
    QV::LOW_FPS_INDICATOR::isTurnedOffExplode = true;
    Report r;
    Projectile* p = make({5.f, 0.5f, 5.f}, 0.f, r);
    const engine::Ref<engine::GameObject> ref(p->gameObject());
    p->onContact(touching(h.engine.find("TERRAIN_02")));
    EXPECT_EQ(r.explodes, 1);
    // Frames 13 and 16 lie on either side of the half second, which would be frame 15.
    h.run(13); // 0.43 s
    EXPECT_TRUE(ref);
    h.run(3); // 0.53 s
    EXPECT_FALSE(ref);
}

TEST_F(Projectiles, AChestHearsOfItsHitAndNobodyElse) {
    Report r;
    Projectile* p = make({5.f, 1.f, 5.f}, 3.f, r);
    engine::GameObject* chest =
        h.engine.instantiate(c->_chestPrefab.get(), {5.f, 0.f, 5.f}, glm::quat(1, 0, 0, 0));
    p->onContact(touching(chest));
    EXPECT_EQ(r.chests, 1);
    // A chest contact goes to HitChest alone, so one hit cannot count as an explosion too.
    EXPECT_EQ(r.explodes, 0);
    // Without anyone listening to ExplodeAt, not even the chest hit is told.
    Report quiet;
    Projectile* q = make({6.f, 1.f, 5.f}, 3.f, quiet);
    // HitChest keeps its listener, so the zero below shows that the contact is given up before the
    // chest is even considered.
    q->ExplodeAt.clear();
    q->onContact(touching(chest));
    EXPECT_EQ(quiet.chests, 0);
}

TEST_F(Projectiles, ContactsOutsidePlayOrWithOtherThingsAreIgnored) {
    struct Case {
        GAME_STATES state;
        const char* other;
    };
    // Each case has a single reason to be ignored: the first three pair a wrong state with
    // terrain, which would otherwise explode, and the last two pair the right state with an object
    // that is no target.
    const Case cases[] = {
        {GAME_STATES::PAUSED, "TERRAIN_01"},    {GAME_STATES::GAME_OVER, "TERRAIN_01"},
        {GAME_STATES::INTRO, "TERRAIN_01"},     {GAME_STATES::STARTED, "BASE"},
        {GAME_STATES::STARTED, "BASE_TRIGGER"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.other);
        GameController::_gameState = k.state;
        Report r;
        Projectile* p = make({5.f, 1.f, 5.f}, 3.f, r);
        p->onContact(touching(h.engine.find(k.other)));
        EXPECT_EQ(r.explodes, 0);
        // An ignored contact must not use up the ball: its collider stays enabled, so a later
        // contact can still count.
        EXPECT_EQ(colliders(p->gameObject()), 1u);
        EXPECT_EQ(findNamed(h.engine, "EXPLOSION(Clone)"), nullptr);
        // The ball has to go before the report it refers to leaves scope at the end of the pass;
        // it would also still be around in the next case.
        h.engine.destroy(p->gameObject());
    }
}

TEST_F(Projectiles, ABallThatLeavesTheWorldIsRemoved) {
    Report r;
    Projectile* p = make({0.f, Projectile::kKillHeight + 5.f, 300.f}, 3.f, r);
    const engine::Ref<engine::GameObject> ref(p->gameObject());
    // Under 9.81 a fall of 5 takes about one second, and 60 frames are two, which leaves room for
    // the height check to run.
    h.run(60);
    EXPECT_FALSE(ref);
}
