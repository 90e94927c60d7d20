// Steady steps must not allocate: counts operator new and Bullet's own allocator over warm steps.
// "Steady" means every body is either resting (asleep) or moving on: Bullet's broadphase allocates a tree
// node once when a body comes to rest (it moves to the tree of still bodies), and that is not a steady step.
#include "engine/physics/World.h"
#include "support/CountingAllocator.h"

#include <LinearMath/btAlignedAllocator.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

void* bulletAlloc(size_t n) {
    return testing_alloc::countedMalloc(n);
}
void bulletFree(void* p) {
    std::free(p);
}

} // namespace

using namespace engine::physics;

TEST(PhysicsAllocation, WarmStepsContactsAndRaysDoNotAllocate) {
    btAlignedAllocSetCustom(bulletAlloc, bulletFree);
    {
        World w;
        std::vector<BodyId> pile;
        BodyDesc g;
        g.position = {0, -0.5f, 0};
        g.shapes.push_back(ShapeDesc::box({50, 0.5f, 50}));
        w.createBody(g);
        for (int i = 0; i < 30; ++i) {
            BodyDesc d;
            d.motion = MotionType::Dynamic;
            d.position = {static_cast<float>(i % 10) * 1.5f, 0.5f + static_cast<float>(i / 10) * 1.25f, 0};
            d.shapes.push_back(ShapeDesc::box({0.5f, 0.5f, 0.5f}));
            if (i % 3 == 0) d.shapes.push_back(ShapeDesc::sphere(0.2f).at({0.3f, 0, 0.3f}));
            pile.push_back(w.createBody(d));
        }
        BodyDesc t;
        t.trigger = true;
        t.position = {0, 1, 10};
        t.shapes.push_back(ShapeDesc::box({1, 1, 1}));
        w.createBody(t);
        BodyDesc k;
        k.motion = MotionType::Kinematic;
        k.shapes.push_back(ShapeDesc::capsule(0.4f, 1.8f));
        const BodyId walker = w.createBody(k);

        std::vector<RayHit> hits;
        std::size_t events = 0;
        // The walker goes back and forth through the trigger and over the ground: pairs come and go.
        auto frame = [&](int i) {
            const float x = static_cast<float>((i % 100) < 50 ? i % 50 : 50 - i % 50) * 0.2f - 5.f;
            w.setPose(walker, {{x, 0.85f, 10}, glm::quat(1, 0, 0, 0)});
            w.step(0.02f);
            events += w.contacts().size();
            w.raycastAll({x, 20, 0}, {0, -1, 0}, 140.f, kAllLayers, hits);
        };
        for (int i = 0; i < 400; ++i)
            frame(i);
        for (BodyId b : pile)
            ASSERT_TRUE(w.isSleeping(b)) << "the pile has not settled";
        testing_alloc::allocations = 0;
        testing_alloc::counting = true;
        for (int i = 400; i < 600; ++i)
            frame(i);
        testing_alloc::counting = false;
        EXPECT_EQ(testing_alloc::allocations.load(), 0);
        EXPECT_GT(events, 0u);
    }
    btAlignedAllocSetCustom(nullptr, nullptr);
}
