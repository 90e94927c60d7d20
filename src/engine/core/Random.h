#pragma once
// The process's random source: deterministic for a seed on every platform (own generator and mappings,
// never the standard library's implementation-defined distributions).
#include <glm/vec3.hpp>

#include <cstdint>

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) { setSeed(seed); }
    void setSeed(std::uint64_t seed);

    // Uniform integer from a (inclusive) to b (exclusive); with a > b it yields b + 1 .. a; a == b gives a.
    int range(int a, int b);
    // Uniform real over the closed interval between a and b (either order).
    float range(float a, float b);
    // Uniform real in [0, 1].
    float value();
    // Uniform point inside the unit sphere.
    glm::vec3 insideUnitSphere();

    std::uint64_t nextU64();

private:
    std::uint64_t s_[4]{};
};

// The one random source of the process (seeded by --seed). Game rules that are static functions draw from it.
Random& processRandom();
// The source of draws that only change what is seen or heard (particles, pieces, coins, jitter): apart from
// the game's, so a change to an effect never moves a game. Seeded with the game's seed, but its own sequence.
Random& effectsRandom();
// Seeds both sources for a game.
void seedRandom(std::uint64_t seed);

} // namespace engine
