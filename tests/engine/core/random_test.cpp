/*
 * Checks the seeded generator by its draws: which bounds a range includes, that equal seeds replay
 * equal sequences, and how points in the unit sphere are built. Fixed seeds make a failure repeat
 * on the next run. The last test reseeds the shared game source instead of using a local
 * generator.
 */
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <set>

using engine::Random;

TEST(Random, IntegerDrawExcludesUpperBoundAndHandlesReversedBounds) {
    Random r(7);
    // The first bound is included and the second is not, in either order: range(5, 2) gives 3, 4
    // or 5. Equal bounds give that value.
    struct Case {
        int a, b, lo, hi;
    } cases[] = {{0, 3, 0, 2}, {5, 2, 3, 5}, {-2, 1, -2, 0}, {4, 4, 4, 4}, {1, 0, 1, 1}};
    for (const auto& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int v = r.range(c.a, c.b);
            ASSERT_GE(v, c.lo) << c.a << ".." << c.b;
            ASSERT_LE(v, c.hi) << c.a << ".." << c.b;
            seen.insert(v);
        }
        // At most three values are possible, so 2000 draws should hit each; a missing one means
        // the range is too narrow.
        EXPECT_EQ(static_cast<int>(seen.size()), c.hi - c.lo + 1) << c.a << ".." << c.b;
    }
}

TEST(Random, RealDrawStaysInClosedIntervalEitherOrder) {
    Random r(3);
    for (int i = 0; i < 5000; ++i) {
        const float v = r.range(2.f, -1.f);
        ASSERT_GE(v, -1.f);
        ASSERT_LE(v, 2.f);
    }
    EXPECT_EQ(r.range(1.5f, 1.5f), 1.5f);
}

TEST(Random, SameSeedSameSequenceAndSphereBound) {
    Random a(42), b(42);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.range(0, 1000), b.range(0, 1000));
    for (int i = 0; i < 1000; ++i) {
        const auto p = a.insideUnitSphere();
        ASSERT_LE(p.x * p.x + p.y * p.y + p.z * p.z, 1.f);
    }
}

// The point's coordinates are the draws in order x, y, z (the same on every compiler), rejected triples
// skipped whole.
TEST(Random, InsideUnitSphereDrawsXThenYThenZ) {
    for (std::uint64_t seed : {1ull, 6ull, 20240611ull}) {
        Random a(seed), b(seed);
        for (int i = 0; i < 200; ++i) {
            const glm::vec3 p = a.insideUnitSphere();
            glm::vec3 q;
            // Repeats the rejection loop by hand; one draw more or less would shift every later
            // point.
            do {
                q.x = b.range(-1.f, 1.f);
                q.y = b.range(-1.f, 1.f);
                q.z = b.range(-1.f, 1.f);
            } while (q.x * q.x + q.y * q.y + q.z * q.z > 1.f);
            ASSERT_EQ(p, q) << "seed " << seed << ", point " << i;
        }
    }
}

// Effects draw from a source of their own: however many they take, the game's draws stay the same.
TEST(Random, EffectDrawsLeaveTheGamesSourceAlone) {
    engine::seedRandom(9);
    const int first = engine::processRandom().range(0, 1'000'000);
    // Reseeding restarts the sequence, so the next game draw must equal first again.
    engine::seedRandom(9);
    for (int i = 0; i < 57; ++i)
        static_cast<void>(engine::effectsRandom().insideUnitSphere());
    EXPECT_EQ(engine::processRandom().range(0, 1'000'000), first);
}
