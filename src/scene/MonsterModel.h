#pragma once
// What a row of the monster table (Monsters.cpp) is made of: a biped's proportions, the parts of a body
// (shape, size, colour, place on a bone, drawn once, on both sides or in a row), the walk and clips, the
// sound and the missile. Everything is a constant; the one builder in Monsters.cpp reads it.
#include "scene/MonsterClips.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <span>

namespace scene::monsters {

inline constexpr float kFoot = -1.65f; // feet below the root of a walking monster

enum Bone : std::uint8_t {
    RIG,
    BODY,
    HEAD,
    ARM_L,
    ARM_R,
    LEG_L,
    LEG_R,
    NECK,
    WING_L,
    WING_R,
    TAIL,
    kBoneKinds
};
inline constexpr std::array<const char*, kBoneKinds> kBoneNames = {
    "RIG", "BODY", "HEAD", "ARM_L", "ARM_R", "LEG_L", "LEG_R", "NECK", "WING_L", "WING_R", "TAIL"};

// Plain limbs: legs with feet, arms with fists.
struct Limbs {
    float legW = 0.f;
    glm::vec4 leg{1.f};
    float armW = 0.f;
    glm::vec4 arm{1.f}, foot{1.f}, fist{1.f};
};

// A biped's proportions, in its own units, and its limbs.
struct Biped {
    constexpr Biped() = default;
    // {legLen, hipX, torsoH, shoulderX, armLen, headR}
    constexpr Biped(std::array<float, 6> p, Limbs l, float feetAt = kFoot)
        : legLen(p[0]), hipX(p[1]), torsoH(p[2]), shoulderX(p[3]), armLen(p[4]), headR(p[5]), feet(feetAt),
          limbs(l) {}

    float legLen = 0.6f;  // hips above the feet
    float hipX = 0.18f;   // half the distance between the legs
    float torsoH = 0.65f; // hips to shoulders
    float shoulderX = 0.34f;
    float armLen = 0.62f;
    float headR = 0.3f;
    float feet = kFoot; // where the feet are, below the root
    Limbs limbs{};
};

// A length that follows a proportion: `k` times it plus `base` (or just `base`).
enum class Dim : std::uint8_t { None, HeadR, ArmLen, LegLen, TorsoH };
struct Len {
    float base = 0.f;
    Dim dim = Dim::None;
    float k = 0.f;
    constexpr Len() = default;
    constexpr Len(float v) : base(v) {}
    constexpr Len(Dim d, float factor, float plus) : base(plus), dim(d), k(factor) {}
    constexpr float of(const Biped& b) const {
        switch (dim) {
        case Dim::None:
            return base;
        case Dim::HeadR:
            return b.headR * k + base;
        case Dim::ArmLen:
            return b.armLen * k + base;
        case Dim::LegLen:
            return b.legLen * k + base;
        case Dim::TorsoH:
            return b.torsoH * k + base;
        }
        return base;
    }
};
constexpr Len headR(float k, float plus = 0.f) {
    return {Dim::HeadR, k, plus};
}
constexpr Len torso(float k, float plus = 0.f) {
    return {Dim::TorsoH, k, plus};
}
constexpr Len leg(float k, float plus = 0.f) {
    return {Dim::LegLen, k, plus};
}
constexpr Len arm(float k, float plus = 0.f) {
    return {Dim::ArmLen, k, plus};
}
// The fist: nine tenths down the arm.
constexpr Len hand(float plus = 0.f) {
    return {Dim::ArmLen, -0.9f, plus};
}

struct At {
    Len x, y, z;
    constexpr glm::vec3 of(const Biped& b) const { return {x.of(b), y.of(b), z.of(b)}; }
};

// Eyes, Limbs and Glow are not shapes of their own: a pair of eyes on the head, the biped's limbs (where the
// list says), and a glowing ball of its own on a bone (outside the body, so that it can glow).
enum class Shape : std::uint8_t { Box, Sphere, Cone, Cylinder, Capsule, Wing, Eyes, Limbs, Glow };

// One piece of a body, placed in its bone's frame at rest; a body's list runs in drawing order.
struct Part {
    Bone bone = BODY;
    Shape shape = Shape::Box;
    // box: x y z; sphere: radius, subdivisions; cone: radius, height, sides; cylinder: bottom and top
    // radius, height, sides; capsule: radius, height, sides, cap rings; eyes: the size of one; glow: radius
    glm::vec4 size{0.f};
    glm::vec4 colour{1.f};
    At at{};
    glm::vec3 turn{0.f};    // degrees
    glm::vec3 stretch{1.f}; // scale of the shape
    // Nonzero: drawn on both sides, the left copy first (x and the turn about z mirrored); neighbouring
    // parts of one group alternate sides together.
    std::uint8_t pair = 0;
    bool reflect = false;   // mirrored through x = 0 (a right wing from the left one)
    std::uint8_t count = 1; // copies: each `step` further and `shrink` narrower, or around a `ring`
    glm::vec3 step{0.f};
    float shrink = 0.f;
    float ring = 0.f;

    constexpr Part paired(std::uint8_t group) const {
        Part p = *this;
        p.pair = group;
        return p;
    }
    constexpr Part stretched(glm::vec3 s) const {
        Part p = *this;
        p.stretch = s;
        return p;
    }
    constexpr Part reflected() const {
        Part p = *this;
        p.reflect = true;
        return p;
    }
    constexpr Part times(int n, glm::vec3 by, float narrower = 0.f) const {
        Part p = *this;
        p.count = static_cast<std::uint8_t>(n);
        p.step = by;
        p.shrink = narrower;
        return p;
    }
    constexpr Part around(int n, float radius) const {
        Part p = *this;
        p.count = static_cast<std::uint8_t>(n);
        p.ring = radius;
        return p;
    }
};

constexpr Part box(Bone b, glm::vec3 s, glm::vec4 c, At at = {}, glm::vec3 turn = glm::vec3(0.f)) {
    return {b, Shape::Box, glm::vec4(s, 0.f), c, at, turn};
}
constexpr Part sphere(Bone b, float r, int subdivisions, glm::vec4 c, At at = {}) {
    return {b, Shape::Sphere, {r, static_cast<float>(subdivisions), 0.f, 0.f}, c, at};
}
constexpr Part cone(Bone b, float r, float h, int sides, glm::vec4 c, At at = {},
                    glm::vec3 turn = glm::vec3(0.f)) {
    return {b, Shape::Cone, {r, h, static_cast<float>(sides), 0.f}, c, at, turn};
}
constexpr Part cylinder(Bone b, float r0, float r1, float h, int sides, glm::vec4 c, At at = {},
                        glm::vec3 turn = glm::vec3(0.f)) {
    return {b, Shape::Cylinder, {r0, r1, h, static_cast<float>(sides)}, c, at, turn};
}
constexpr Part capsule(Bone b, float r, float h, int sides, int rings, glm::vec4 c, glm::vec3 turn) {
    return {b, Shape::Capsule, {r, h, static_cast<float>(sides), static_cast<float>(rings)}, c, {}, turn};
}
constexpr Part wing(Bone b, glm::vec4 c, glm::vec3 turn) {
    return {b, Shape::Wing, {}, c, {}, turn};
}
// Two eyes `spread` either side of the middle, `size` wide.
constexpr Part eyes(float spread, Len y, Len z, float size, glm::vec4 c) {
    return {HEAD, Shape::Eyes, {size, 0.f, 0.f, 0.f}, c, {spread, y, z}};
}
inline constexpr Part kLimbs{RIG, Shape::Limbs};
constexpr Part glow(Bone b, float radius, glm::vec4 c, At at) {
    return {b, Shape::Glow, {radius, 0.f, 0.f, 0.f}, c, at};
}

// The flying dragon's own rig: its size, collider and HP text (in its own units; a biped's follow from its
// proportions).
struct Flyer {
    float scale = 1.f;
    float radius = 0.f, bottom = 0.f, top = 0.f, text = 0.f;
};

enum class Missile : std::uint8_t { None, Arrow, Orb, Fireball };

struct Model {
    const char* prefix = "";         // of its clip names: "<prefix>_walk", ...
    const Biped* biped = nullptr;    // null: the flyer's rig
    std::span<const Part> parts;     // in drawing order
    WalkStyle walk{};                // a biped's
    int attacks = 1, hits = 2;       // how many attack and hit clips it plays ("attack", "attack2", ...)
    int sound = 0;                   // which of the five monster hit sounds
    float yOffset = 0.f;             // MonsterController::_additionalYOffset
    Missile missile = Missile::None; // what a ranged monster throws
    float fxYOffset = 3.f;           // where its missile leaves, above the root
    const Flyer* flyer = nullptr;
};

} // namespace scene::monsters
