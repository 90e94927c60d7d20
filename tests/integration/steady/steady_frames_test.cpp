// Warm frames of a running game must not allocate: counts operator new while monsters walk and while a drag
// aims (input handling included). Its own program, because it replaces the global operator new.
// CANNONHOLD_ALLOC_TRACE=1 prints where each counted allocation came from.
#include "support/CountingAllocator.h"
#include "support/GameFixture.h"

#include "app/AdOverlay.h"

#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/physics/Components.h"
#include "engine/render/View.h"
#include "game/combat/CannonController.h"
#include "game/presentation/LOW_FPS_INDICATOR.h"

#include <cstdlib>

namespace {

// CANNONHOLD_ALLOC_TRACE: backtraces wanted, where an allocation is not expected.
bool traceWanted = false;

namespace QV = COM::HALVORIN::QV;
using testing_game::GameFixture;

struct SteadyFrames : ::testing::Test {
    GameFixture f;
    QV::GameController* gc = nullptr;

    void SetUp() override {
        traceWanted = std::getenv("CANNONHOLD_ALLOC_TRACE") != nullptr;
        testing_alloc::trace = traceWanted;
        f.startGame();
        gc = f.gc();
        ASSERT_NE(gc, nullptr);
        QV::GameController::waves = 5;
        gc->_allWaves->waves.clear();
    }

    // Walkers far out on a walk that lasts the test; with a reach beyond the field they stop and strike at
    // once.
    void spawnWalkers(int n, float attackRange = 10.f, float damage = 1.f, float hp = 1e6f) {
        const QV::CLASSES classes[] = {QV::CLASSES::GRUNT, QV::CLASSES::WARRIROR, QV::CLASSES::ARCHER,
                                       QV::CLASSES::KING, QV::CLASSES::DRAGON};
        for (int i = 0; i < n; ++i) {
            auto info = std::make_shared<QV::INFO>();
            info->type = classes[i % 5];
            info->HP = hp;
            info->damage = damage;
            info->attackRange = attackRange;
            info->speed = 1e6f;
            gc->InstantiateMonster(QV::DIRECTION::UP, info, i / 5, i % 5, 26.f, -20.f,
                                   QV::FORMATION_TYPES::SQUARE);
        }
        gc->_currentWaveTotalMonsters = static_cast<int>(gc->_allMonsters.size());
    }

    // Frames drawn as a window draws them (the scene, the interface laid out and drawn, the ad overlay),
    // here into the null renderer: the game's own part of a windowed frame.
    bool drawn = false;
    void draw() {
        f.renderSystem.drawScene();
        f.ui.draw(f.renderer);
        app::drawAdOverlay(f.renderer, f.host.ads(), f.display.width, f.display.height);
        f.renderer.endFrame();
    }

    long allocationsOver(int frames, const std::function<void(int)>& perFrame = {}) {
        testing_alloc::allocations = 0;
        for (int i = 0; i < frames; ++i) {
            testing_alloc::counting =
                true; // input is handled as it is injected: that is part of the frame too
            if (perFrame) perFrame(i);
            f.e.runFrame(1.f / 30.f);
            if (drawn) draw();
            testing_alloc::counting = false;
        }
        return testing_alloc::allocations;
    }
};

TEST_F(SteadyFrames, WalkingAndAimingAllocateNothingOnceWarm) {
    spawnWalkers(20);
    f.seconds(2.f); // first contacts and raises
    EXPECT_EQ(allocationsOver(60), 0) << "walking";

    // A drag across the field: the marker follows, the cannon turns.
    gc->_uiAction = false; // raised by the new game's own tap
    auto* cam = gc->mainCameraComponent();
    ASSERT_NE(cam, nullptr);
    const glm::vec3 s = engine::render::worldToScreen(
        gc->_cannonController->gameObject()->position() + glm::vec3(30.f, -1.25f, 5.f), {1280.f, 720.f},
        cam->viewMatrix(), cam->projectionMatrix({1280.f, 720.f}));
    const glm::vec2 from(s.x, s.y);
    auto pointer = [&](engine::input::PointerPhase phase, glm::vec2 p) {
        f.input.inject(engine::input::PointerEvent::mouse(phase, p));
    };
    pointer(engine::input::PointerPhase::Down, from);
    f.frames(3);
    pointer(engine::input::PointerPhase::Move, from + glm::vec2(4.f, 0.f));
    f.frames(3); // warm: the first moves
    ASSERT_TRUE(gc->_isTargeting && gc->_targetObject);
    const glm::vec3 before = gc->_targetObject->position();
    EXPECT_EQ(allocationsOver(60,
                              [&](int i) {
                                  pointer(engine::input::PointerPhase::Move,
                                          from + glm::vec2(8.f + 3.f * i, -1.f * i));
                              }),
              0)
        << "aiming";
    EXPECT_GT(glm::distance(gc->_targetObject->position(), before), 1.f); // the marker did follow
}

TEST_F(SteadyFrames, DrawnFramesAllocateNothingOnceWarm) {
    drawn = true;
    spawnWalkers(20);
    f.seconds(2.f);
    for (int i = 0; i < 3; ++i)
        draw();
    EXPECT_EQ(allocationsOver(60), 0) << "walking, drawn";
    ASSERT_TRUE(f.tap("Pause"));
    f.frames(2);
    for (int i = 0; i < 3; ++i)
        draw();
    EXPECT_EQ(allocationsOver(30), 0) << "the pause screen, drawn";
}

// Strikes and blasts start timed routines, whose frames are pooled except under the address sanitizer: there
// the frames still run (for the sanitizer's sake) and only the count is not judged.
#define SKIP_UNLESS_ROUTINE_FRAMES_POOLED()                                                                  \
    if (!engine::detail::routineFramesPooled()) GTEST_SKIP() << "routine frames are real allocations here"

TEST_F(SteadyFrames, AttackingAllocatesNothingOnceWarm) {
    spawnWalkers(20, 1e6f, 0.f); // every class strikes once a second, archers with a missile in flight
    f.seconds(4.f);              // the first strikes: missiles, their trails and the pools warm up
    const long n = allocationsOver(90);
    SKIP_UNLESS_ROUTINE_FRAMES_POOLED();
    EXPECT_EQ(n, 0) << "attacking";
}

// A shot into a group that it kills: the blast's effect, hit and gold numbers, coins, the dead breaking
// apart. Counted from the shot's flight on, once earlier blasts have warmed the pools.
void blastFrames(SteadyFrames& t, bool slicing, std::vector<long>& counts) {
    QV::LOW_FPS_INDICATOR::isTurnedOffExplode = !slicing;
    testing_alloc::trace = false;
    t.gc->_currentExplosionRadius = 6.f;
    t.gc->_currentDamage = 10.f;
    // A fuller field first, gone again: tables that grow with the number of things in play (the physics
    // records' buckets) are already at the size the blasts need, as in a game past its first big wave.
    std::vector<engine::GameObject*> extra;
    for (int i = 0; i < 200; ++i) {
        engine::GameObject* o = t.f.e.create("EXTRA");
        o->setPosition({-200.f - 3.f * static_cast<float>(i), -50.f, 0.f}); // far off the field
        o->addComponent<engine::physics::Collider>()->shape =
            engine::physics::ShapeDesc::box({0.5f, 0.5f, 0.5f});
        extra.push_back(o);
    }
    t.f.frames(2);
    for (engine::GameObject* o : extra)
        t.f.e.destroy(o);
    t.f.frames(2);
    for (int blast = 0; blast < 5; ++blast) {
        t.spawnWalkers(5, 10.f, 1.f, 1.f);
        t.f.seconds(1.5f); // raised out of the ground
        ASSERT_FALSE(t.gc->_allMonsters.empty());
        const int killedBefore = t.gc->_killed;
        testing_alloc::trace = traceWanted && blast >= 3; // only where none is expected
        t.gc->FireAt(t.gc->_allMonsters.back()->position());
        counts.push_back(t.allocationsOver(150)); // flight, blast and the coins' fall
        ASSERT_GT(t.gc->_killed, killedBefore) << "blast " << blast << " killed nothing";
        t.f.seconds(2.f); // the remains and effects go
    }
}

TEST_F(SteadyFrames, BlastsAllocateNothingOnceWarm) {
    std::vector<long> counts;
    blastFrames(*this, false, counts);
    ASSERT_EQ(counts.size(), 5u);
    SKIP_UNLESS_ROUTINE_FRAMES_POOLED();
    EXPECT_EQ(counts[3], 0) << "fourth blast";
    EXPECT_EQ(counts[4], 0) << "fifth blast";
}

TEST_F(SteadyFrames, SlicingBlastsAllocateNothingOnceWarm) {
    std::vector<long> counts;
    blastFrames(*this, true, counts);
    ASSERT_EQ(counts.size(), 5u);
    SKIP_UNLESS_ROUTINE_FRAMES_POOLED();
    EXPECT_EQ(counts[3], 0) << "fourth blast";
    EXPECT_EQ(counts[4], 0) << "fifth blast";
}

} // namespace
