/*
 * Draws many values from generators with fixed seeds, so a failing check fails the same way on the
 * next run.
 */
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <set>

using engine::Random;

TEST(Random, IntegerDrawExcludesUpperBoundAndHandlesReversedBounds) {
    Random r(7);
    // The second argument is the excluded one even when it is the smaller: range(5, 2) gives 3 to
    // 5, never 2. Equal bounds return that value.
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
        // Bounds alone would pass for a constant result; the distinct count shows every allowed
        // integer turned up.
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
