#include "engine/core/Random.h"

#include <algorithm>

namespace engine {
namespace {
// Advances x through the reference, so setSeed gets a different word on each pass.
std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}
} // namespace

void Random::setSeed(std::uint64_t seed) {
    for (auto& s : s_)
        s = splitmix(seed);
}

std::uint64_t Random::nextU64() { // xoshiro256**
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

int Random::range(int a, int b) {
    if (a == b) return a;
    // a < b: [a, b); a > b: [b + 1, a]. Both are `span` values starting at `lo`.
    const std::int64_t lo = a < b ? a : static_cast<std::int64_t>(b) + 1;
    // Widened to 64 bits because b - a can overflow int. For range(5, 2), lo is 3 and span is 3,
    // giving 3, 4 or 5.
    const std::uint64_t span = a < b ? static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a)
                                     : static_cast<std::uint64_t>(static_cast<std::int64_t>(a) - b);
    // Rejection sampling keeps the draw exactly uniform.
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
    std::uint64_t r;
    do
        r = nextU64();
    while (r >= limit);
    return static_cast<int>(lo + static_cast<std::int64_t>(r % span));
}

float Random::value() {
    // 24 random bits mapped onto [0, 1] with both ends reachable.
    return static_cast<float>(nextU64() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::range(float a, float b) {
    const float t = value();
    // Rounding can carry the sum slightly past an end, hence the clamp.
    return std::clamp(a + (b - a) * t, std::min(a, b), std::max(a, b));
}

glm::vec3 Random::insideUnitSphere() {
    for (;;) {
        // One statement per draw: the order of a call's arguments is left to the compiler.
        const float x = range(-1.f, 1.f);
        const float y = range(-1.f, 1.f);
        const float z = range(-1.f, 1.f);
        const glm::vec3 p(x, y, z);
        if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.f) return p;
    }
}

Random& processRandom() {
    static Random r(1);
    return r;
}

Random& effectsRandom() {
    static Random r(~std::uint64_t{1});
    return r;
}

void seedRandom(std::uint64_t seed) {
    processRandom().setSeed(seed);
    effectsRandom().setSeed(~seed);
}

} // namespace engine
