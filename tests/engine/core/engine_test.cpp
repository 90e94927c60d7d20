#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {
std::vector<std::string>* gTrace = nullptr;
void trace(const std::string& s) {
    if (gTrace) gTrace->push_back(s);
}

class Recorder : public Cloneable<Recorder, Behaviour> {
public:
    std::string tag = "r";
    Ref<GameObject> buddy; // a reference inside the same tree, remapped by copies
    void awake() override { trace(tag + ".awake"); }
    void onEnable() override { trace(tag + ".enable"); }
    void start() override { trace(tag + ".start"); }
    void update() override { trace(tag + ".update"); }
    void lateUpdate() override { trace(tag + ".late"); }
    void onDisable() override { trace(tag + ".disable"); }
    void onDestroy() override { trace(tag + ".destroy"); }
    void remap(const Remap& r) override { r(buddy); }
};

struct TraceScope {
    std::vector<std::string> lines;
    TraceScope() { gTrace = &lines; }
    ~TraceScope() { gTrace = nullptr; }
};

class Ticker : public Cloneable<Ticker, Behaviour> {
public:
    int steps = 0;
    bool finished = false;
    Routine run(float wait) {
        for (int i = 0; i < 3; ++i) {
            ++steps;
            co_await Wait(wait);
        }
        finished = true;
    }
    int called = 0;
    void ping() { ++called; }
    Routine frames() {
        for (int i = 0; i < 3; ++i) {
            ++steps;
            co_await NextFrame();
        }
        finished = true;
    }
};
} // namespace

TEST(Engine, FrameOrderAndFirstEnabledBeforeFirstStep) {
    TraceScope t;
    Engine e;
    e.addHook(Phase::Input, [](Engine&, float) { trace("input"); });
    e.addHook(Phase::FixedStep, [](Engine&, float) { trace("physics"); });
    e.addHook(Phase::Render, [](Engine&, float) { trace("render"); });
    e.beginBuild();
    auto* o = e.create("A");
    o->addComponent<Recorder>()->tag = "a";
    EXPECT_TRUE(t.lines.empty()); // moments held back while building
    e.endBuild();
    EXPECT_EQ(t.lines, (std::vector<std::string>{"a.awake", "a.enable"}));
    t.lines.clear();
    e.runFrame(0.02f);
    EXPECT_EQ(t.lines,
              (std::vector<std::string>{"input", "physics", "a.start", "a.update", "a.late", "render"}));
}

TEST(Engine, DestructionTakesEffectAtEndOfFrame) {
    TraceScope t;
    Engine e;
    auto* o = e.create("A");
    auto* child = e.create("child", o);
    child->addComponent<Recorder>()->tag = "c";
    Ref<GameObject> ref(o), childRef(child);
    struct Killer : Cloneable<Killer, Behaviour> {
        Ref<GameObject> victim;
        bool sawAlive = false;
        void update() override {
            if (victim) {
                engine().destroy(victim.get());
                sawAlive = static_cast<bool>(victim); // still there during this frame
            }
        }
    };
    auto* k = e.create("K")->addComponent<Killer>();
    k->victim = ref;
    e.runFrame(0.02f);
    EXPECT_TRUE(k->sawAlive);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    EXPECT_NE(std::find(t.lines.begin(), t.lines.end(), "c.destroy"), t.lines.end());
}

TEST(Engine, CopiesAreNamedCloneAndRemapReferencesInsideTheTree) {
    Engine e;
    auto* tmpl = e.createTemplate("MONSTER_01");
    auto* part = e.create("head", tmpl);
    auto* outside = e.create("outside");
    auto* rec = tmpl->addComponent<Recorder>();
    rec->buddy = part;
    auto* rec2 = part->addComponent<Recorder>();
    rec2->buddy = outside;
    e.runFrame(0.02f);
    EXPECT_EQ(e.time().frameCount, 1u); // the template never ran: no start, no update

    GameObject* copy = e.instantiate(tmpl);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "MONSTER_01(Clone)");
    GameObject* copyHead = copy->child("head");
    ASSERT_NE(copyHead, nullptr);
    EXPECT_EQ(copyHead->name(), "head");
    EXPECT_EQ(copy->getComponent<Recorder>()->buddy.get(), copyHead);    // inside: follows the copy
    EXPECT_EQ(copyHead->getComponent<Recorder>()->buddy.get(), outside); // outside: unchanged
    EXPECT_EQ(rec->buddy.get(), part);                                   // original untouched
    GameObject* copy2 = e.instantiate(copy);
    EXPECT_EQ(copy2->name(), "MONSTER_01(Clone)(Clone)");
}

TEST(Engine, RoutinesFreezeAtTimeScaleZeroAndStopOnDestroyOrDeactivate) {
    Engine e;
    auto* a = e.create("A")->addComponent<Ticker>();
    auto* b = e.create("B")->addComponent<Ticker>();
    auto* c = e.create("C")->addComponent<Ticker>();
    a->startRoutine(a->run(0.1f));
    b->startRoutine(b->run(0.1f));
    c->startRoutine(c->run(0.1f));
    EXPECT_EQ(a->steps, 1); // ran at once until the first wait

    e.time().timeScale = 0.f;
    for (int i = 0; i < 50; ++i)
        e.runFrame(0.05f);
    EXPECT_EQ(a->steps, 1); // frozen

    e.time().timeScale = 1.f;
    e.destroy(b->gameObject());
    c->gameObject()->setActive(false);
    for (int i = 0; i < 20; ++i)
        e.runFrame(0.05f);
    EXPECT_EQ(a->steps, 3);
    EXPECT_TRUE(a->finished);
    EXPECT_EQ(c->steps, 1);
    c->gameObject()->setActive(true);
    for (int i = 0; i < 20; ++i)
        e.runFrame(0.05f);
    EXPECT_EQ(c->steps, 1); // not resumed on reactivation
    EXPECT_EQ(e.routineCount(), 0u);
}

// A frame wait is a wait in game time too: a slicing routine that steps frame by frame stops with the pause.
TEST(Engine, FrameWaitsStandStillWhileTheTimeScaleIsZero) {
    Engine e;
    auto* a = e.create("A")->addComponent<Ticker>();
    a->startRoutine(a->frames());
    EXPECT_EQ(a->steps, 1);
    e.time().timeScale = 0.f;
    for (int i = 0; i < 10; ++i)
        e.runFrame(0.05f);
    EXPECT_EQ(a->steps, 1);
    e.time().timeScale = 1.f;
    e.runFrame(0.05f);
    EXPECT_EQ(a->steps, 2); // one step per frame once time moves again
    e.runFrame(0.05f);
    e.runFrame(0.05f);
    EXPECT_TRUE(a->finished);
}

namespace {
Routine leaf(int* counter) {
    ++*counter;
    co_return;
}
Routine chain(int* counter, int n) {
    for (int i = 0; i < n; ++i)
        co_await leaf(counter); // each finishes at once: must not grow the stack
    co_await Wait(0.05f);
    ++*counter;
}
} // namespace

TEST(Engine, ChildRoutinesFinishingAtOnceDoNotGrowTheStack) {
    Engine e;
    auto* t = e.create("T")->addComponent<Ticker>();
    int counter = 0;
    t->startRoutine(chain(&counter, 100000));
    EXPECT_EQ(counter, 100000);
    for (int i = 0; i < 5; ++i)
        e.runFrame(0.05f);
    EXPECT_EQ(counter, 100001);
}

TEST(Engine, DelayedCallsRunOnceInGameTimeAndNeverAfterDestruction) {
    Engine e;
    auto* a = e.create("A")->addComponent<Ticker>();
    auto* b = e.create("B")->addComponent<Ticker>();
    a->invoke(&Ticker::ping, 1.f);
    a->invoke(&Ticker::ping, 0.5f); // a later call does not cancel the earlier one
    b->invoke(&Ticker::ping, 0.5f);
    e.destroy(b->gameObject());
    for (int i = 0; i < 10; ++i)
        e.runFrame(0.05f); // 0.5 s
    EXPECT_EQ(a->called, 1);
    e.time().timeScale = 0.f;
    for (int i = 0; i < 40; ++i)
        e.runFrame(0.05f);
    EXPECT_EQ(a->called, 1);
    e.time().timeScale = 1.f;
    for (int i = 0; i < 11; ++i)
        e.runFrame(0.05f);
    EXPECT_EQ(a->called, 2);
    EXPECT_EQ(e.pendingCallCount(), 0u);
}

TEST(Engine, EventsAreSafeAgainstChangesDuringARaise) {
    Event<int> ev;
    std::vector<std::string> calls;
    int tokenB = 0;
    ev.subscribe([&](int) {
        calls.push_back("a");
        ev.unsubscribe(tokenB);                              // removed: skipped at once
        ev.subscribe([&](int) { calls.push_back("late"); }); // added: from the next raise
    });
    tokenB = ev.subscribe([&](int) { calls.push_back("b"); });
    ev.subscribe([&](int) { calls.push_back("c"); });
    ev.raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));

    // A handler bound to a behaviour is skipped once that behaviour no longer exists.
    Engine e;
    auto* t = e.create("T")->addComponent<Ticker>();
    Event<> ping;
    ping.subscribe(t, &Ticker::ping);
    ping.raise();
    EXPECT_EQ(t->called, 1);
    e.destroy(t->gameObject());
    ping.raise(); // must not touch freed memory
}

namespace {
int gStaticSurvivesReload = 0;
}

TEST(Engine, SceneReloadReplacesEverythingButStatics) {
    Engine e;
    int builds = 0;
    e.registerScene("GameScene", [&](Engine& en) {
        ++builds;
        auto* t = en.create("T")->addComponent<Ticker>();
        t->invoke(&Ticker::ping, 10.f);
        t->startRoutine(t->run(10.f));
    });
    e.loadScene("GameScene");
    gStaticSurvivesReload = 7;
    Ref<GameObject> first(e.find("T"));
    ASSERT_TRUE(first);
    e.runFrame(0.02f);
    e.loadScene("GameScene");
    EXPECT_FALSE(first);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(e.routineCount(), 1u);
    EXPECT_EQ(e.pendingCallCount(), 1u);
    EXPECT_EQ(gStaticSurvivesReload, 7);

    auto load = e.loadSceneAsync("GameScene");
    load->allowActivation = false;
    for (int i = 0; i < 10; ++i)
        e.runFrame(0.02f);
    EXPECT_FLOAT_EQ(load->progress(), 0.9f);
    EXPECT_FALSE(load->isDone());
    EXPECT_EQ(builds, 2);
    load->allowActivation = true;
    e.runFrame(0.02f);
    EXPECT_TRUE(load->isDone());
    EXPECT_EQ(builds, 3);
}

TEST(Engine, TweensMoveLinearlyAndCompleteOnce) {
    Engine e;
    auto* o = e.create("cam");
    int done = 0;
    e.tweenMove(o, {10, 0, 0}, 1.f, [&] { ++done; });
    e.tweenRotate(o, {0, 90, 0}, 1.f);
    for (int i = 0; i < 5; ++i)
        e.runFrame(0.1f);
    EXPECT_NEAR(o->position().x, 5.f, 1e-4);
    for (int i = 0; i < 10; ++i)
        e.runFrame(0.1f);
    EXPECT_NEAR(o->position().x, 10.f, 1e-4);
    EXPECT_NEAR(o->euler().y, 90.f, 1e-2);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(e.tweenCount(), 0u);
}

TEST(Math, RotationConventionAndEulerRoundTrip) {
    const glm::vec3 f = math::angleAxis(90.f, math::kUp) * math::kForward;
    EXPECT_NEAR(f.x, 1.f, 1e-5);
    EXPECT_NEAR(f.z, 0.f, 1e-5);
    const glm::vec3 lifted = math::angleAxis(-30.f, math::kRight) * math::kForward;
    EXPECT_GT(lifted.y, 0.49f);
    for (glm::vec3 d : {glm::vec3(10, 20, 30), glm::vec3(-45, 170, 0), glm::vec3(80, 359, 5)}) {
        const glm::vec3 back = math::toEuler(math::fromEuler(d));
        const glm::quat a = math::fromEuler(d), b = math::fromEuler(back);
        EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.f, 1e-4) << d.x << "," << d.y << "," << d.z;
    }
}

TEST(Engine, HierarchyTransformsAndActiveFlags) {
    Engine e;
    auto* p = e.create("p");
    auto* c = e.create("c", p);
    p->setPosition({1, 0, 0});
    p->setEuler({0, 90, 0});
    c->setLocalPosition({0, 0, 1});
    EXPECT_NEAR(c->position().x, 2.f, 1e-5);
    EXPECT_NEAR(c->position().z, 0.f, 1e-5);
    p->setActive(false);
    EXPECT_TRUE(c->activeSelf());
    EXPECT_FALSE(c->activeInHierarchy());
    c->setParent(nullptr);
    EXPECT_TRUE(c->activeInHierarchy());
    EXPECT_NEAR(c->position().x, 2.f, 1e-5); // world placement kept
}

namespace {
class Counter : public Cloneable<Counter, Behaviour> {
public:
    int setting = 7;
    int hits = 0; // runtime state: a copy must start from the template's value
    void update() override { ++hits; }
};
} // namespace

// A destroyed copy's memory is reused for the next copy of the same template: the reuse must look exactly
// like a fresh copy (moments run again, settings and state from the template, references remapped, handles
// to the old copy dead), also for a copy whose part died first or whose components changed.
TEST(Engine, ReusedCopiesBehaveAsFreshOnes) {
    Engine e;
    auto* tmpl = e.createTemplate("FX");
    auto* part = e.create("spark", tmpl);
    tmpl->addComponent<Counter>()->setting = 3;
    tmpl->addComponent<Recorder>()->buddy = part;
    part->addComponent<Recorder>()->tag = "p";

    struct Case {
        const char* what;
        void (*beforeDestroy)(Engine&, GameObject* copy);
        bool rootReused; // a root whose components changed cannot be reset from the template
    };
    const Case cases[] = {
        {"whole", [](Engine&, GameObject*) {}, true},
        {"part died first", [](Engine& en, GameObject* c) { en.destroy(c->child("spark")); }, true},
        {"component removed", [](Engine& en, GameObject* c) { en.destroy(c->getComponent<Counter>()); },
         false},
        {"component added", [](Engine&, GameObject* c) { c->addComponent<Counter>(); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GameObject* first = e.instantiate(tmpl, glm::vec3(5.f, 0.f, 0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
        first->getComponent<Counter>()->setting = 99;
        first->setLayer(4);
        first->setActive(false);
        first->setActive(true);
        e.runFrame(0.02f);
        e.runFrame(0.02f);
        ASSERT_GT(first->getComponent<Counter>()->hits, 0);
        const Ref<GameObject> oldRoot(first);
        const auto firstAddress = reinterpret_cast<std::uintptr_t>(first);
        const Ref<Counter> oldCounter(first->getComponent<Counter>());
        const std::size_t objects = e.objectCount();
        k.beforeDestroy(e, first);
        e.runFrame(0.02f);
        e.destroy(first);
        e.runFrame(0.02f);
        EXPECT_FALSE(oldRoot);
        EXPECT_FALSE(oldCounter);
        EXPECT_LT(e.objectCount(), objects); // parked copies are not scene objects

        TraceScope t;
        GameObject* again = e.instantiate(tmpl);
        ASSERT_NE(again, nullptr);
        if (k.rootReused) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again), firstAddress);
        }
        EXPECT_EQ(again->name(), "FX(Clone)");
        EXPECT_EQ(again->layer(), 0);
        EXPECT_TRUE(again->activeInHierarchy());
        EXPECT_EQ(again->position(), glm::vec3(0.f));
        ASSERT_EQ(again->components().size(), 2u);
        auto* counter = again->getComponent<Counter>();
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(counter->setting, 3);
        EXPECT_EQ(counter->hits, 0);
        GameObject* spark = again->child("spark");
        ASSERT_NE(spark, nullptr);
        ASSERT_EQ(again->children().size(), 1u);
        EXPECT_EQ(spark->parent(), again);
        EXPECT_EQ(again->getComponent<Recorder>()->buddy.get(), spark);
        e.runFrame(0.02f);
        EXPECT_EQ(counter->hits, 1); // started and updated once, like any new copy
        const std::vector<std::string> moments(t.lines.begin(),
                                               t.lines.begin() + std::min<std::size_t>(6, t.lines.size()));
        EXPECT_EQ(moments, (std::vector<std::string>{"r.awake", "r.enable", "p.awake", "p.enable", "r.start",
                                                     "p.start"}));
        e.destroy(again);
        e.runFrame(0.02f);
    }
}

namespace {
// Makes shared state of its own when new: a reused one must get its own too.
class Holder : public Cloneable<Holder, Behaviour> {
public:
    std::shared_ptr<int> own = std::make_shared<int>(0);
};
} // namespace

// Freed parts of copies of live objects are kept and reused by later copies and by added components: a reused
// part must look exactly like a new one (settings from the original or fresh ones, moments run again, handles
// to the freed part dead), and a scene going takes the kept parts with it.
TEST(Engine, KeptPartsOfLiveCopiesComeBackAsNewOnes) {
    Engine e;
    GameObject* live = e.create("L");
    GameObject* limb = e.create("limb", live);
    live->addComponent<Counter>()->setting = 5;
    live->addComponent<Recorder>()->buddy = limb;
    e.runFrame(0.02f);
    e.runFrame(0.02f);
    ASSERT_GT(live->getComponent<Counter>()->hits, 0);

    GameObject* first = e.instantiate(live);
    first->getComponent<Counter>()->setting = 99;
    first->getComponent<Recorder>()->tag = "changed";
    first->addComponent<Recorder>()->tag = "extra";
    first->setLayer(3);
    e.runFrame(0.02f);
    const Ref<GameObject> oldRoot(first);
    const Ref<Counter> oldCounter(first->getComponent<Counter>());
    e.destroy(first);
    e.runFrame(0.02f);
    EXPECT_FALSE(oldRoot);
    EXPECT_FALSE(oldCounter);
    const std::size_t kept = e.spareObjectCount();
    EXPECT_EQ(kept, 2u);

    const int liveHits = live->getComponent<Counter>()->hits;
    TraceScope t;
    GameObject* again = e.instantiate(live);
    EXPECT_EQ(e.spareObjectCount(), kept - 2); // both objects came back
    EXPECT_FALSE(oldRoot);
    EXPECT_FALSE(oldCounter);
    EXPECT_EQ(again->name(), "L(Clone)");
    EXPECT_EQ(again->layer(), 0);
    ASSERT_EQ(again->components().size(), 2u);
    auto* counter = again->getComponent<Counter>();
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->setting, 5);
    EXPECT_EQ(counter->hits, liveHits); // a copy of a live object copies its state, as a new copy would
    ASSERT_EQ(again->children().size(), 1u);
    EXPECT_EQ(again->getComponent<Recorder>()->buddy.get(), again->child("limb"));
    e.runFrame(0.02f);
    EXPECT_EQ(counter->hits, liveHits + 1);
    EXPECT_EQ(t.lines.front(), "r.awake");
    EXPECT_NE(std::find(t.lines.begin(), t.lines.end(), "r.start"), t.lines.end());

    // An added component takes a kept one of its type with a new one's settings.
    GameObject* other = e.create("other");
    auto* added = other->addComponent<Recorder>();
    EXPECT_EQ(added->tag, "r");
    EXPECT_FALSE(added->buddy);
    EXPECT_NE(added->id(), oldCounter.id());
    for (int i = 0; i < 2; ++i) {
        auto* h = other->addComponent<Holder>();
        *h->own = 5;
        e.destroy(h);
        e.runFrame(0.02f);
    }
    auto* h1 = other->addComponent<Holder>();
    auto* h2 = other->addComponent<Holder>();
    EXPECT_EQ(*h1->own, 0);
    EXPECT_EQ(*h2->own, 0);
    EXPECT_NE(h1->own, h2->own);

    e.unloadScene();
    EXPECT_EQ(e.spareObjectCount(), 0u);
}

// Destroyed copies kept for reuse are bounded, per template and in all: a long game that once had many
// copies on the field does not hold them all until the scene is reloaded.
TEST(Engine, ParkedCopiesAreBounded) {
    Engine e;
    std::vector<GameObject*> templates;
    for (int t = 0; t < 20; ++t) {
        auto* tmpl = e.createTemplate(std::to_string(t).insert(0, 1, 'T'));
        e.create("part", tmpl);
        templates.push_back(tmpl);
    }
    std::vector<GameObject*> copies;
    for (std::size_t i = 0; i < Engine::kMaxParkedPerTemplate + 100; ++i)
        for (GameObject* tmpl : templates)
            copies.push_back(e.instantiate(tmpl));
    for (GameObject* c : copies)
        e.destroy(c);
    e.runFrame(0.02f);
    EXPECT_EQ(e.parkedCount(), Engine::kMaxParked);
    // One template alone stops at its own bound.
    Engine one;
    auto* tmpl = one.createTemplate("T");
    std::vector<GameObject*> many;
    for (std::size_t i = 0; i < Engine::kMaxParkedPerTemplate + 100; ++i)
        many.push_back(one.instantiate(tmpl));
    for (GameObject* c : many)
        one.destroy(c);
    one.runFrame(0.02f);
    EXPECT_EQ(one.parkedCount(), Engine::kMaxParkedPerTemplate);
    // Reuse still works below the bound.
    GameObject* again = one.instantiate(tmpl);
    EXPECT_EQ(one.parkedCount(), Engine::kMaxParkedPerTemplate - 1);
    EXPECT_NE(again, nullptr);
}

// Ids come from the engine's own table: an engine hands out the same ids for the same scene whatever other
// engines of the process made and freed before it (so nothing a process did before changes a game's ids).
TEST(Engine, EachEngineHandsOutIdsOfItsOwn) {
    auto build = [](Engine& e) {
        std::vector<ObjectId> ids;
        for (int i = 0; i < 5; ++i) {
            GameObject* o = e.create(std::to_string(i).insert(0, 1, 'o'));
            ids.push_back(o->id());
            ids.push_back(o->addComponent<Recorder>()->id());
        }
        return ids;
    };
    std::vector<ObjectId> first;
    {
        Engine e;
        first = build(e);
    }
    {
        Engine other;
        for (int i = 0; i < 30; ++i)
            other.destroy(other.create("earlier"));
        other.runFrame(0.02f);
        other.create("kept");
    }
    Engine e;
    EXPECT_EQ(build(e), first);
}
