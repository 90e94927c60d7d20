// The eleven monster templates, in MONSTER_TYPES order, and the missiles of the ranged ones.
//
// Every monster is one skinned low-poly mesh on its root, deformed by a few bone objects (RIG, BODY, HEAD,
// ARM_L/R, LEG_L/R; the dragon has NECK, WINGs and TAIL instead of arms and legs). The clips animate those
// bones, so a whole formation costs one draw per monster. The root carries the MonsterController, the
// collider the projectiles look for, the clip player, the hit sound and the body renderer; HP_TEXT above the
// head shows the hit points.
//
// Walking monsters hang 1.65 units below their root: they are spawned low, emerge from the ground when they
// first touch it (the raise) and then walk at ground level. The king stands on its root instead and is
// lowered by its height offset, so that a boss king scaled up by half keeps its feet on the ground.
#include "engine/audio/AudioSource.h"
#include "engine/audio/Synth.h"
#include "engine/core/Animation.h"
#include "engine/core/Math.h"
#include "engine/physics/Components.h"
#include "game/flow/GameController.h"
#include "game/records/EnumNames.h"
#include "game/waves/MonsterController.h"
#include "scene/SceneBuild.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>

namespace scene {

using namespace engine;
using COM::HALVORIN::QV::CannonBaseController;
using COM::HALVORIN::QV::MONSTER_TYPES;
using COM::HALVORIN::QV::MonsterController;
using render::Mesh;

namespace {

// Creature colours, in the muted tones of the game's palette.
namespace tone {
constexpr glm::vec4 kGoblin{0.47f, 0.63f, 0.30f, 1.f};
constexpr glm::vec4 kGoblinDark{0.35f, 0.49f, 0.24f, 1.f};
constexpr glm::vec4 kZombie{0.55f, 0.63f, 0.52f, 1.f};
constexpr glm::vec4 kRags{0.36f, 0.40f, 0.50f, 1.f};
constexpr glm::vec4 kBone{0.89f, 0.86f, 0.76f, 1.f};
constexpr glm::vec4 kLeather{0.43f, 0.29f, 0.18f, 1.f};
constexpr glm::vec4 kHood{0.58f, 0.26f, 0.18f, 1.f};
constexpr glm::vec4 kOrc{0.38f, 0.52f, 0.34f, 1.f};
constexpr glm::vec4 kTroll{0.45f, 0.52f, 0.60f, 1.f};
constexpr glm::vec4 kSteel{0.62f, 0.64f, 0.68f, 1.f};
constexpr glm::vec4 kRed{0.72f, 0.16f, 0.14f, 1.f};
constexpr glm::vec4 kCloak{0.22f, 0.40f, 0.24f, 1.f};
constexpr glm::vec4 kSkin{0.86f, 0.68f, 0.52f, 1.f};
constexpr glm::vec4 kRobe{0.34f, 0.24f, 0.58f, 1.f};
constexpr glm::vec4 kRoyal{0.52f, 0.12f, 0.30f, 1.f};
constexpr glm::vec4 kFur{0.93f, 0.92f, 0.88f, 1.f};
constexpr glm::vec4 kDragon{0.70f, 0.20f, 0.14f, 1.f};
constexpr glm::vec4 kDragonBelly{0.93f, 0.72f, 0.38f, 1.f};
constexpr glm::vec4 kWing{0.48f, 0.12f, 0.12f, 1.f};
constexpr glm::vec4 kEye{1.f, 0.86f, 0.18f, 1.f};
constexpr glm::vec4 kDark{0.10f, 0.09f, 0.09f, 1.f};
constexpr glm::vec4 kArcane{0.55f, 0.45f, 1.00f, 1.f};
} // namespace tone

constexpr float kFoot = -1.65f;      // feet below the root of a walking monster
// Models are drawn this much larger than designed: big enough that a grunt at the far spawn line stands about
// 40 pixels tall (its body, without head gear) on a 720-pixel screen with the camera that shows the whole field.
constexpr float kBipedScale = 2.7f;
constexpr float kDragonScale = 2.f;
constexpr float kColliderLift = 0.5f; // the gap between a walker's feet and the bottom of its collider

// ---------------------------------------------------------------- transforms

glm::mat4 T(float x, float y, float z) {
    return glm::translate(glm::mat4(1.f), {x, y, z});
}
glm::mat4 TR(glm::vec3 p, glm::vec3 euler) {
    return glm::translate(glm::mat4(1.f), p) * glm::mat4_cast(math::fromEuler(euler));
}
glm::mat4 TRS(glm::vec3 p, glm::vec3 euler, glm::vec3 s) {
    return glm::scale(TR(p, euler), s);
}

Mesh box(float x, float y, float z, glm::vec4 c) {
    return render::makeBox({x, y, z}, c);
}

// ---------------------------------------------------------------- skeleton and body mesh

// Models are designed in their own units and drawn `scale` times larger: bone offsets, parts and the clips'
// position keys all follow it, except the first bone's offset from the root (where the feet are).
class Rig {
public:
    Rig(Engine& e, GameObject* root, float scale) : engine_(e), root_(root), scale_(scale) {}

    float scale() const { return scale_; }
    // A bone object under `parent` (-1: the root, at an unscaled offset) at a rest offset; returns its index.
    int bone(const char* name, int parent, glm::vec3 local) {
        if (parent >= 0) local *= scale_;
        GameObject* p = parent < 0 ? root_ : bones_[static_cast<std::size_t>(parent)];
        GameObject* o = engine_.create(name, p);
        o->setLocalPosition(local);
        const glm::mat4 base = parent < 0 ? glm::mat4(1.f) : rest_[static_cast<std::size_t>(parent)];
        bones_.push_back(o);
        rest_.push_back(base * glm::translate(glm::mat4(1.f), local));
        names_.emplace_back(name);
        locals_.push_back(local);
        return static_cast<int>(bones_.size()) - 1;
    }
    // Adds a part to the body, placed in the bone's frame at rest; it moves with that bone.
    void part(int bone, Mesh m, const glm::mat4& inBone = glm::mat4(1.f)) {
        render::setBone(m, static_cast<std::uint16_t>(bone));
        render::append(mesh_, m,
                       rest_[static_cast<std::size_t>(bone)] * glm::scale(glm::mat4(1.f), glm::vec3(scale_)) *
                           inBone);
    }
    GameObject* object(int bone) const { return bones_[static_cast<std::size_t>(bone)]; }
    std::size_t size() const { return bones_.size(); }
    const std::string& name(std::size_t i) const { return names_[i]; }
    glm::vec3 local(std::size_t i) const { return locals_[i]; }
    std::size_t triangles() const { return mesh_.triangleCount(); }

    render::SkinnedMeshRenderer* finish(MaterialPtr material) {
        auto* sk = root_->addComponent<render::SkinnedMeshRenderer>();
        mesh_.name = root_->name() + "_BODY";
        mesh_.recalculateBounds();
        sk->sharedMesh = std::make_shared<Mesh>(std::move(mesh_));
        sk->material = std::move(material);
        for (std::size_t i = 0; i < bones_.size(); ++i) {
            sk->bones.emplace_back(bones_[i]);
            sk->bindPoses.push_back(glm::inverse(rest_[i]));
        }
        return sk;
    }

private:
    Engine& engine_;
    GameObject* root_;
    float scale_;
    std::vector<GameObject*> bones_;
    std::vector<glm::mat4> rest_;
    std::vector<std::string> names_;
    std::vector<glm::vec3> locals_;
    Mesh mesh_;
};

// ---------------------------------------------------------------- clips

struct Key {
    const char* bone;
    float t;
    glm::vec3 euler;
    glm::vec3 offset{0.f};
};

// A clip over every bone of the rig: bones without keys hold their rest pose, so switching clips never leaves
// a limb where the last clip put it. A looping clip ends on its first key.
std::shared_ptr<const AnimationClip> makeClip(const Rig& rig, const std::string& name, float length,
                                              WrapMode wrap, std::initializer_list<Key> keys) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = name;
    clip->length = length;
    clip->wrapMode = wrap;
    for (std::size_t b = 0; b < rig.size(); ++b) {
        AnimationTrack tr;
        tr.bone = rig.name(b);
        tr.animatePosition = true;
        for (const Key& k : keys) {
            if (rig.name(b) != k.bone) continue;
            AnimationKey ak;
            ak.time = k.t;
            ak.position = rig.local(b) + k.offset * rig.scale();
            ak.rotation = math::fromEuler(k.euler);
            tr.keys.push_back(ak);
        }
        if (tr.keys.empty()) {
            AnimationKey rest;
            rest.position = rig.local(b);
            tr.keys.push_back(rest);
        }
        std::stable_sort(tr.keys.begin(), tr.keys.end(),
                         [](const AnimationKey& a, const AnimationKey& c) { return a.time < c.time; });
        if (wrap == WrapMode::Loop && tr.keys.size() > 1 && tr.keys.back().time < length) {
            AnimationKey close = tr.keys.front();
            close.time = length;
            tr.keys.push_back(close);
        }
        clip->tracks.push_back(std::move(tr));
    }
    return clip;
}

enum class Weapon { Swing, Thrust, Bow, Staff };

struct Style {
    Weapon weapon = Weapon::Swing;
    float stride = 1.f;  // walk cycle length in seconds
    float swing = 28.f;  // leg swing in degrees
    bool zombie = false; // arms held out in front
    float bob = 0.06f;   // body bob while walking
};

// The biped clips: walk, attack (+ attack2), hit, hit2, die, idle, idle1, laugh.
std::vector<std::shared_ptr<const AnimationClip>> bipedClips(const Rig& rig, const std::string& p,
                                                             const Style& s) {
    const float L = s.stride, w = s.swing, bob = s.bob;
    std::vector<std::shared_ptr<const AnimationClip>> out;
    const float armFwd = s.zombie ? -82.f : 0.f;
    const float armSwing = s.zombie ? 6.f : 20.f;
    const float holdR = s.weapon == Weapon::Bow ? 0.f : -18.f; // the weapon arm carries a little forward
    const float holdL = s.weapon == Weapon::Bow ? -35.f : 0.f;
    out.push_back(makeClip(rig, p + "_walk", L, WrapMode::Loop,
                           {{"LEG_L", 0.f, {-w, 0, 0}},
                            {"LEG_L", L / 2, {w, 0, 0}},
                            {"LEG_R", 0.f, {w, 0, 0}},
                            {"LEG_R", L / 2, {-w, 0, 0}},
                            {"ARM_L", 0.f, {armFwd + holdL + armSwing, 0, -4}},
                            {"ARM_L", L / 2, {armFwd + holdL - armSwing, 0, -4}},
                            {"ARM_R", 0.f, {armFwd + holdR - armSwing, 0, 4}},
                            {"ARM_R", L / 2, {armFwd + holdR + armSwing, 0, 4}},
                            {"BODY", 0.f, {4, -5, 2}},
                            {"BODY", L / 4, {4, 0, 0}, {0, bob, 0}},
                            {"BODY", L / 2, {4, 5, -2}},
                            {"BODY", 3 * L / 4, {4, 0, 0}, {0, bob, 0}},
                            {"HEAD", 0.f, {s.zombie ? 18.f : -4.f, 0, s.zombie ? 10.f : 0.f}},
                            {"HEAD", L / 2, {s.zombie ? 14.f : 2.f, 0, s.zombie ? 6.f : 0.f}}}));

    // Attacks loop once a second and strike at the loop's start, when the damage is dealt.
    switch (s.weapon) {
    case Weapon::Swing:
        out.push_back(makeClip(rig, p + "_attack", 1.f, WrapMode::Loop,
                               {{"ARM_R", 0.f, {8, 0, 0}},
                                {"ARM_R", 0.2f, {-30, 0, 0}},
                                {"ARM_R", 0.75f, {-168, 0, -8}},
                                {"ARM_L", 0.f, {12, 0, -14}},
                                {"ARM_L", 0.75f, {-30, 0, -20}},
                                {"BODY", 0.f, {20, 0, 0}, {0, -0.06f, 0.06f}},
                                {"BODY", 0.3f, {4, 0, 0}},
                                {"BODY", 0.75f, {-10, 0, 0}, {0, 0.04f, 0}},
                                {"HEAD", 0.f, {-8, 0, 0}},
                                {"LEG_L", 0.f, {-22, 0, 0}},
                                {"LEG_R", 0.f, {14, 0, 0}}}));
        out.push_back(makeClip(rig, p + "_attack2", 1.f, WrapMode::Loop,
                               {{"ARM_R", 0.f, {-80, -50, 0}},
                                {"ARM_R", 0.25f, {-70, -30, 0}},
                                {"ARM_R", 0.8f, {-85, 55, 0}},
                                {"BODY", 0.f, {10, 28, 0}},
                                {"BODY", 0.8f, {4, -32, 0}},
                                {"ARM_L", 0.f, {-20, 0, -30}},
                                {"LEG_L", 0.f, {-16, 0, 0}},
                                {"LEG_R", 0.f, {16, 0, 0}}}));
        break;
    case Weapon::Thrust:
        out.push_back(makeClip(rig, p + "_attack", 1.f, WrapMode::Loop,
                               {{"ARM_R", 0.f, {-96, 0, 0}, {0, 0, 0.3f}},
                                {"ARM_R", 0.25f, {-80, 0, 0}},
                                {"ARM_R", 0.8f, {-70, 0, 0}, {0, 0, -0.25f}},
                                {"ARM_L", 0.f, {-84, 0, -16}, {0, 0, 0.2f}},
                                {"ARM_L", 0.8f, {-66, 0, -16}, {0, 0, -0.15f}},
                                {"BODY", 0.f, {16, 0, 0}, {0, -0.04f, 0.08f}},
                                {"BODY", 0.8f, {-4, 0, 0}},
                                {"LEG_L", 0.f, {-26, 0, 0}},
                                {"LEG_R", 0.f, {18, 0, 0}}}));
        break;
    case Weapon::Bow:
        out.push_back(makeClip(rig, p + "_attack", 1.f, WrapMode::Loop,
                               {{"ARM_L", 0.f, {-90, 0, 0}},
                                {"ARM_R", 0.f, {-96, 0, 0}, {0, 0, 0.25f}},
                                {"ARM_R", 0.15f, {-90, 0, 0}, {0, 0, 0.2f}},
                                {"ARM_R", 0.85f, {-84, 22, 0}, {0, 0, -0.3f}},
                                {"BODY", 0.f, {2, -16, 0}},
                                {"BODY", 0.85f, {-4, -22, 0}},
                                {"HEAD", 0.f, {0, 12, 0}},
                                {"LEG_L", 0.f, {-18, 0, 0}},
                                {"LEG_R", 0.f, {14, 0, 0}}}));
        break;
    case Weapon::Staff:
        out.push_back(makeClip(rig, p + "_attack", 1.f, WrapMode::Loop,
                               {{"ARM_R", 0.f, {-45, 0, 0}},
                                {"ARM_R", 0.3f, {-30, 0, 0}},
                                {"ARM_R", 0.8f, {-150, 0, 0}},
                                {"ARM_L", 0.f, {-70, 0, -24}},
                                {"ARM_L", 0.8f, {-20, 0, -50}},
                                {"BODY", 0.f, {14, 0, 0}},
                                {"BODY", 0.8f, {-12, 0, 0}, {0, 0.05f, 0}},
                                {"HEAD", 0.8f, {-18, 0, 0}}}));
        out.push_back(makeClip(rig, p + "_attack2", 1.f, WrapMode::Loop,
                               {{"ARM_R", 0.f, {-100, 0, 0}},
                                {"ARM_R", 0.7f, {-120, 0, 30}},
                                {"ARM_L", 0.f, {-100, 0, 0}},
                                {"ARM_L", 0.7f, {-120, 0, -30}},
                                {"BODY", 0.f, {10, 0, 0}},
                                {"BODY", 0.7f, {-8, 0, 0}, {0, 0.08f, 0}}}));
        break;
    }

    out.push_back(makeClip(rig, p + "_hit", 0.45f, WrapMode::Once,
                           {{"BODY", 0.f, {0, 0, 0}},
                            {"BODY", 0.1f, {-20, 0, 4}, {0, 0, -0.15f}},
                            {"BODY", 0.45f, {0, 0, 0}},
                            {"HEAD", 0.1f, {-24, 0, 0}},
                            {"HEAD", 0.45f, {0, 0, 0}},
                            {"ARM_L", 0.1f, {-30, 0, -40}},
                            {"ARM_L", 0.45f, {0, 0, 0}},
                            {"ARM_R", 0.1f, {-30, 0, 40}},
                            {"ARM_R", 0.45f, {holdR, 0, 0}}}));
    out.push_back(makeClip(rig, p + "_hit2", 0.5f, WrapMode::Once,
                           {{"BODY", 0.f, {0, 0, 0}},
                            {"BODY", 0.12f, {-6, 30, -12}},
                            {"BODY", 0.5f, {0, 0, 0}},
                            {"HEAD", 0.12f, {10, 20, 0}},
                            {"HEAD", 0.5f, {0, 0, 0}},
                            {"ARM_R", 0.12f, {20, 0, 30}},
                            {"ARM_R", 0.5f, {holdR, 0, 0}}}));
    out.push_back(makeClip(rig, p + "_die", 1.1f, WrapMode::Once,
                           {{"RIG", 0.f, {0, 0, 0}},
                            {"RIG", 0.25f, {-16, 0, 4}, {0, 0.08f, 0}},
                            {"RIG", 0.8f, {-88, 0, 8}, {0, 0.05f, -0.1f}},
                            {"RIG", 1.1f, {-84, 0, 6}},
                            {"ARM_L", 0.8f, {-40, 0, -70}},
                            {"ARM_R", 0.8f, {-40, 0, 70}},
                            {"HEAD", 0.8f, {-10, 30, 0}},
                            {"LEG_L", 0.8f, {-12, 0, -6}},
                            {"LEG_R", 0.8f, {-28, 0, 8}}}));
    out.push_back(makeClip(rig, p + "_idle", 2.f, WrapMode::Loop,
                           {{"BODY", 0.f, {2, 0, 0}},
                            {"BODY", 1.f, {4, 0, 0}, {0, 0.03f, 0}},
                            {"HEAD", 0.f, {0, -18, 0}},
                            {"HEAD", 1.f, {0, 18, 0}},
                            {"ARM_R", 0.f, {holdR, 0, 4}},
                            {"ARM_L", 0.f, {holdL, 0, -4}}}));
    out.push_back(makeClip(rig, p + "_idle1", 2.4f, WrapMode::Loop,
                           {{"BODY", 0.f, {0, 0, -4}},
                            {"BODY", 1.2f, {0, 0, 4}},
                            {"HEAD", 0.f, {6, 0, 8}},
                            {"HEAD", 1.2f, {6, 0, -8}},
                            {"ARM_R", 0.f, {holdR, 0, 6}},
                            {"ARM_L", 0.6f, {-40, 0, -10}},
                            {"ARM_L", 1.8f, {holdL, 0, -4}}}));
    out.push_back(makeClip(rig, p + "_laugh", 0.6f, WrapMode::Loop,
                           {{"BODY", 0.f, {-14, 0, 0}},
                            {"BODY", 0.15f, {-8, 0, 0}, {0, 0.08f, 0}},
                            {"BODY", 0.3f, {-14, 0, 0}},
                            {"BODY", 0.45f, {-8, 0, 0}, {0, 0.08f, 0}},
                            {"HEAD", 0.f, {-30, 0, 0}},
                            {"HEAD", 0.3f, {-20, 0, 0}},
                            {"ARM_L", 0.f, {-30, 0, 30}},
                            {"ARM_R", 0.f, {-30, 0, -30}},
                            {"ARM_L", 0.3f, {-38, 0, 34}},
                            {"ARM_R", 0.3f, {-38, 0, -34}}}));
    return out;
}

// The dragon's clips: take_off (its walk), attack, hit, die, idle, idle1, laugh.
std::vector<std::shared_ptr<const AnimationClip>> dragonClips(const Rig& rig, float fallHeight) {
    std::vector<std::shared_ptr<const AnimationClip>> out;
    out.push_back(makeClip(rig, "dragon_take_off", 0.9f, WrapMode::Loop,
                           {{"WING_L", 0.f, {0, 0, -42}},
                            {"WING_L", 0.45f, {0, 0, 32}},
                            {"WING_R", 0.f, {0, 0, 42}},
                            {"WING_R", 0.45f, {0, 0, -32}},
                            {"BODY", 0.f, {-4, 0, 0}, {0, -0.15f, 0}},
                            {"BODY", 0.45f, {2, 0, 0}, {0, 0.3f, 0}},
                            {"TAIL", 0.f, {6, -12, 0}},
                            {"TAIL", 0.45f, {-6, 12, 0}},
                            {"NECK", 0.f, {-8, 0, 0}},
                            {"NECK", 0.45f, {4, 0, 0}}}));
    out.push_back(makeClip(rig, "dragon_attack", 1.f, WrapMode::Loop,
                           {{"NECK", 0.f, {34, 0, 0}},
                            {"NECK", 0.3f, {0, 0, 0}},
                            {"NECK", 0.8f, {-34, 0, 0}},
                            {"HEAD", 0.f, {20, 0, 0}},
                            {"HEAD", 0.8f, {-24, 0, 0}},
                            {"WING_L", 0.f, {0, 0, -30}},
                            {"WING_L", 0.5f, {0, 0, 26}},
                            {"WING_R", 0.f, {0, 0, 30}},
                            {"WING_R", 0.5f, {0, 0, -26}},
                            {"BODY", 0.f, {8, 0, 0}},
                            {"BODY", 0.8f, {-10, 0, 0}, {0, 0.2f, 0}}}));
    out.push_back(makeClip(rig, "dragon_hit", 0.5f, WrapMode::Once,
                           {{"BODY", 0.f, {0, 0, 0}},
                            {"BODY", 0.15f, {-24, 0, 12}, {0, 0.3f, -0.3f}},
                            {"BODY", 0.5f, {0, 0, 0}},
                            {"WING_L", 0.15f, {0, 0, -60}},
                            {"WING_L", 0.5f, {0, 0, 0}},
                            {"WING_R", 0.15f, {0, 0, 60}},
                            {"WING_R", 0.5f, {0, 0, 0}},
                            {"NECK", 0.15f, {-30, 0, 0}},
                            {"NECK", 0.5f, {0, 0, 0}}}));
    out.push_back(makeClip(rig, "dragon_die", 1.4f, WrapMode::Once,
                           {{"RIG", 0.f, {0, 0, 0}},
                            {"RIG", 0.3f, {-10, 0, 30}, {0, 0.4f, 0}},
                            {"RIG", 1.2f, {10, 20, 100}, {0, -fallHeight, 0}},
                            {"RIG", 1.4f, {10, 20, 96}, {0, -fallHeight + 0.1f, 0}},
                            {"WING_L", 0.3f, {0, 0, -70}},
                            {"WING_L", 1.2f, {0, 0, 40}},
                            {"WING_R", 0.3f, {0, 0, 70}},
                            {"WING_R", 1.2f, {0, 0, -20}},
                            {"NECK", 1.2f, {40, 0, 0}}}));
    out.push_back(makeClip(rig, "dragon_idle", 1.4f, WrapMode::Loop,
                           {{"WING_L", 0.f, {0, 0, -24}},
                            {"WING_L", 0.7f, {0, 0, 18}},
                            {"WING_R", 0.f, {0, 0, 24}},
                            {"WING_R", 0.7f, {0, 0, -18}},
                            {"BODY", 0.f, {0, 0, 0}, {0, -0.08f, 0}},
                            {"BODY", 0.7f, {0, 0, 0}, {0, 0.12f, 0}},
                            {"HEAD", 0.f, {0, -16, 0}},
                            {"HEAD", 0.7f, {0, 16, 0}}}));
    out.push_back(makeClip(rig, "dragon_idle1", 2.f, WrapMode::Loop,
                           {{"WING_L", 0.f, {0, 0, -6}},
                            {"WING_L", 1.f, {0, 0, 6}},
                            {"WING_R", 0.f, {0, 0, 6}},
                            {"WING_R", 1.f, {0, 0, -6}},
                            {"TAIL", 0.f, {0, -20, 0}},
                            {"TAIL", 1.f, {0, 20, 0}},
                            {"NECK", 0.f, {-10, 10, 0}},
                            {"NECK", 1.f, {-10, -10, 0}}}));
    out.push_back(makeClip(rig, "dragon_laugh", 0.6f, WrapMode::Loop,
                           {{"NECK", 0.f, {-30, 0, 0}},
                            {"NECK", 0.3f, {-18, 0, 0}},
                            {"HEAD", 0.f, {-30, 0, 0}},
                            {"HEAD", 0.15f, {-10, 0, 0}},
                            {"HEAD", 0.3f, {-30, 0, 0}},
                            {"HEAD", 0.45f, {-10, 0, 0}},
                            {"WING_L", 0.f, {0, 0, -16}},
                            {"WING_L", 0.3f, {0, 0, 10}},
                            {"WING_R", 0.f, {0, 0, 16}},
                            {"WING_R", 0.3f, {0, 0, -10}}}));
    return out;
}

// ---------------------------------------------------------------- bipeds

struct Dims {
    float legLen = 0.6f;  // hips above the feet
    float hipX = 0.18f;   // half the distance between the legs
    float torsoH = 0.65f; // hips to shoulders
    float shoulderX = 0.34f;
    float armLen = 0.62f;
    float headR = 0.3f;
    float feet = kFoot; // where the feet are, below the root
    float scale = kBipedScale;
};

struct Biped {
    Rig rig;
    Dims d;
    int rigBone, body, head, armL, armR, legL, legR;
    float top() const { return d.feet + (d.legLen + d.torsoH + 2.f * d.headR) * d.scale; }
};

Biped makeBiped(Engine& e, GameObject* root, const Dims& d) {
    Biped b{Rig(e, root, d.scale), d, 0, 0, 0, 0, 0, 0, 0};
    b.rigBone = b.rig.bone("RIG", -1, {0.f, d.feet, 0.f});
    b.body = b.rig.bone("BODY", b.rigBone, {0.f, d.legLen, 0.f});
    b.head = b.rig.bone("HEAD", b.body, {0.f, d.torsoH, 0.f});
    b.armL = b.rig.bone("ARM_L", b.body, {-d.shoulderX, d.torsoH * 0.9f, 0.f});
    b.armR = b.rig.bone("ARM_R", b.body, {d.shoulderX, d.torsoH * 0.9f, 0.f});
    b.legL = b.rig.bone("LEG_L", b.rigBone, {-d.hipX, d.legLen, 0.f});
    b.legR = b.rig.bone("LEG_R", b.rigBone, {d.hipX, d.legLen, 0.f});
    return b;
}

// Plain limbs: legs with feet, arms with fists.
void limbs(Biped& m, float legW, glm::vec4 legC, float armW, glm::vec4 armC, glm::vec4 footC,
           glm::vec4 handC) {
    const Dims& d = m.d;
    for (int leg : {m.legL, m.legR}) {
        m.rig.part(leg, box(legW, d.legLen * 0.9f, legW * 1.1f, legC), T(0, -d.legLen * 0.45f, 0));
        m.rig.part(leg, box(legW * 1.1f, legW * 0.5f, legW * 1.7f, footC),
                   T(0, -d.legLen + legW * 0.25f, legW * 0.3f));
    }
    for (int arm : {m.armL, m.armR}) {
        m.rig.part(arm, box(armW, d.armLen * 0.85f, armW, armC), T(0, -d.armLen * 0.42f, 0));
        m.rig.part(arm, box(armW * 1.25f, armW * 1.2f, armW * 1.25f, handC), T(0, -d.armLen * 0.9f, 0));
    }
}

void eyes(Biped& m, float spread, float y, float z, float size, glm::vec4 c) {
    for (float s : {-1.f, 1.f})
        m.rig.part(m.head, box(size, size * 0.7f, size * 0.4f, c), T(s * spread, y, z));
}

// What every monster root carries besides its body.
struct Setup {
    std::string prefix;
    std::vector<std::string> attacks{"attack"};
    std::vector<std::string> hits{"hit", "hit2"};
    float additionalYOffset = 0.f;
    GameObject* missile = nullptr;
    float fxYOffset = 3.f;
    float colliderRadius = 0.5f;
    float colliderBottom = kFoot; // root-local height of the collider's lowest point
    float colliderTop = 0.f;
    float textHeight = 0.5f;
    int sound = 0;
};

void finishMonster(SceneBuild& b, GameObject* root, Rig& rig, const Setup& s,
                   const std::vector<std::shared_ptr<const AnimationClip>>& clips) {
    Engine& e = b.engine;
    rig.finish(b.material(glm::vec4(1.f)));

    auto* anim = root->addComponent<Animation>();
    for (const auto& c : clips)
        anim->addClip(c);

    auto* col = root->addComponent<physics::Collider>();
    const float h = std::max(s.colliderTop - s.colliderBottom, 2.f * s.colliderRadius);
    col->shape = physics::ShapeDesc::capsule(s.colliderRadius, h).at({0.f, s.colliderBottom + h * 0.5f, 0.f});

    auto* sound = root->addComponent<audio::AudioSource>();
    if (auto* lib = e.service<audio::ClipLibrary>())
        sound->clip =
            lib->find(std::string(audio::clips::kMonsterHitPrefix) + "_" + std::to_string(s.sound % 5));
    sound->volume = 0.8f;
    sound->pitchJitter = 0.08f;

    GameObject* hp = e.create("HP_TEXT", root);
    hp->setLocalPosition({0.f, s.textHeight, 0.f});
    hp->setLocalScale(glm::vec3(0.1f));
    auto* text = hp->addComponent<render::TextMesh>();
    text->text = "1";
    text->characterSize = 9.f;
    text->faceCamera = true;
    text->color = palette::kUiText;

    auto* mc = root->addComponent<MonsterController>();
    mc->_useAnimationController = false;
    mc->_animationClipPrefix = s.prefix;
    mc->_attackAnimationNamesNoPrefix = s.attacks;
    mc->_hitAnimationNamesNoPrefix = s.hits;
    mc->_additionalYOffset = s.additionalYOffset;
    mc->_txtHP = text;
    mc->_rangeAttackFXPrefab = s.missile;
    mc->_fxYOffset = s.fxYOffset;
}

void finishBiped(SceneBuild& b, GameObject* root, Biped& m, Setup s, const Style& style) {
    // The collider stops short of the feet: it reaches into the ground where a monster is spawned, which
    // starts its raise, but clears the ground once the monster walks, so a crowd of walkers costs the physics
    // nothing against the terrain.
    s.colliderBottom = m.d.feet + kColliderLift;
    s.colliderTop = m.top();
    s.colliderRadius = std::max(m.d.shoulderX + 0.08f, 0.35f) * m.d.scale;
    s.textHeight = m.top() + 0.45f;
    finishMonster(b, root, m.rig, s, bipedClips(m.rig, s.prefix, style));
}

// ---------------------------------------------------------------- the eleven monsters

// MONSTER_01: a goblin with big ears and a club.
void goblin(SceneBuild& b, GameObject* root) {
    Dims d;
    d.legLen = 0.5f;
    d.torsoH = 0.55f;
    d.shoulderX = 0.3f;
    d.armLen = 0.58f;
    d.headR = 0.33f;
    Biped m = makeBiped(b.engine, root, d);
    m.rig.part(m.body, box(0.5f, 0.58f, 0.36f, tone::kGoblinDark), T(0, 0.3f, 0));
    m.rig.part(m.body, box(0.54f, 0.16f, 0.4f, tone::kLeather), T(0, 0.06f, 0));
    m.rig.part(m.head, render::makeSphere(d.headR, 1, tone::kGoblin),
               TRS({0, d.headR, 0.02f}, {}, {1.f, 0.9f, 1.f}));
    for (float s : {-1.f, 1.f})
        m.rig.part(m.head, render::makeCone(0.12f, 0.5f, 4, tone::kGoblin),
                   TR({s * 0.42f, d.headR * 1.1f, 0}, {0, 0, -s * 80.f}));
    m.rig.part(m.head, render::makeCone(0.07f, 0.22f, 4, tone::kGoblinDark),
               TR({0, d.headR * 0.85f, d.headR}, {90, 0, 0}));
    eyes(m, 0.12f, d.headR * 1.15f, d.headR * 0.85f, 0.1f, tone::kEye);
    limbs(m, 0.16f, tone::kLeather, 0.13f, tone::kGoblin, tone::kDark, tone::kGoblin);
    // the club points forward from the fist
    m.rig.part(m.armR, render::makeCylinder(0.06f, 0.14f, 0.85f, 6, palette::kWood),
               TR({0, -d.armLen * 0.9f, 0.38f}, {90, 0, 0}));
    Setup s;
    s.prefix = "goblin";
    s.sound = 0;
    finishBiped(b, root, m, s, Style{Weapon::Swing, 0.8f, 30.f, false, 0.07f});
}

// MONSTER_03: a skeleton with a rusty blade.
void skeleton(SceneBuild& b, GameObject* root) {
    Dims d;
    d.legLen = 0.62f;
    d.hipX = 0.14f;
    d.torsoH = 0.6f;
    d.shoulderX = 0.28f;
    d.armLen = 0.62f;
    d.headR = 0.24f;
    Biped m = makeBiped(b.engine, root, d);
    m.rig.part(m.body, box(0.1f, 0.6f, 0.1f, tone::kBone), T(0, 0.3f, -0.05f));
    for (int i = 0; i < 3; ++i)
        m.rig.part(m.body, box(0.46f - 0.06f * static_cast<float>(i), 0.07f, 0.26f, tone::kBone),
                   T(0, 0.52f - 0.13f * static_cast<float>(i), 0));
    m.rig.part(m.body, box(0.34f, 0.1f, 0.2f, tone::kBone), T(0, 0.02f, 0));
    m.rig.part(m.head, render::makeSphere(d.headR, 1, tone::kBone),
               TRS({0, d.headR * 1.05f, 0}, {}, {0.9f, 1.f, 1.f}));
    m.rig.part(m.head, box(0.28f, 0.1f, 0.22f, tone::kBone), T(0, 0.04f, 0.08f));
    eyes(m, 0.09f, d.headR * 1.1f, d.headR * 0.82f, 0.1f, tone::kDark);
    limbs(m, 0.08f, tone::kBone, 0.07f, tone::kBone, tone::kBone, tone::kBone);
    m.rig.part(m.armR, box(0.05f, 0.1f, 0.8f, palette::kRock), T(0, -d.armLen * 0.9f, 0.45f));
    m.rig.part(m.armR, box(0.2f, 0.05f, 0.06f, palette::kMetal), T(0, -d.armLen * 0.9f, 0.06f));
    Setup s;
    s.prefix = "skeleton";
    s.attacks = {"attack", "attack2"};
    s.hits = {"hit"};
    s.sound = 1;
    finishBiped(b, root, m, s, Style{Weapon::Swing, 0.85f, 26.f, false, 0.04f});
}

// MONSTER_04: a hooded spear goblin.
void spearling(SceneBuild& b, GameObject* root) {
    Dims d;
    d.legLen = 0.48f;
    d.torsoH = 0.56f;
    d.shoulderX = 0.3f;
    d.armLen = 0.56f;
    d.headR = 0.28f;
    Biped m = makeBiped(b.engine, root, d);
    m.rig.part(m.body, render::makeCylinder(0.34f, 0.24f, 0.62f, 6, tone::kHood), T(0, 0.28f, 0));
    m.rig.part(m.head, render::makeSphere(d.headR, 1, tone::kGoblin), T(0, d.headR, 0.04f));
    m.rig.part(m.head, render::makeCone(0.36f, 0.62f, 6, tone::kHood),
               TR({0, d.headR * 1.5f, -0.08f}, {-18, 0, 0}));
    eyes(m, 0.1f, d.headR * 1.0f, d.headR * 0.9f, 0.09f, tone::kEye);
    limbs(m, 0.15f, tone::kLeather, 0.12f, tone::kGoblin, tone::kDark, tone::kGoblin);
    m.rig.part(m.armR, render::makeCylinder(0.035f, 0.035f, 2.0f, 5, palette::kWood),
               TR({0, -d.armLen * 0.9f, 0.5f}, {90, 0, 0}));
    m.rig.part(m.armR, render::makeCone(0.09f, 0.32f, 4, palette::kStone),
               TR({0, -d.armLen * 0.9f, 1.64f}, {90, 0, 0}));
    Setup s;
    s.prefix = "spearling";
    s.sound = 2;
    finishBiped(b, root, m, s, Style{Weapon::Thrust, 0.75f, 30.f, false, 0.06f});
}

// MONSTER_01_GRUNT: a shambling zombie, arms out in front.
void zombie(SceneBuild& b, GameObject* root) {
    Dims d;
    d.legLen = 0.66f;
    d.torsoH = 0.66f;
    d.shoulderX = 0.32f;
    d.armLen = 0.66f;
    d.headR = 0.26f;
    Biped m = makeBiped(b.engine, root, d);
    m.rig.part(m.body, box(0.52f, 0.66f, 0.3f, tone::kRags), T(0, 0.34f, 0));
    m.rig.part(m.body, box(0.3f, 0.2f, 0.32f, tone::kZombie), T(0.08f, 0.5f, 0.01f));
    m.rig.part(m.head, box(0.44f, 0.5f, 0.44f, tone::kZombie), TR({0, d.headR, 0}, {0, 0, 6}));
    m.rig.part(m.head, box(0.3f, 0.08f, 0.06f, tone::kDark), T(0, 0.12f, 0.22f));
    eyes(m, 0.1f, d.headR * 1.2f, 0.22f, 0.1f, glm::vec4(0.9f, 0.2f, 0.15f, 1.f));
    limbs(m, 0.16f, tone::kRags, 0.13f, tone::kZombie, tone::kDark, tone::kZombie);
    Setup s;
    s.prefix = "zombie";
    s.sound = 3;
    finishBiped(b, root, m, s, Style{Weapon::Swing, 1.2f, 20.f, true, 0.04f});
}

// MONSTER_02: an orc in plate with a round shield and a broad sword.
void orc(SceneBuild& b, GameObject* root) {
    Dims d;
    d.legLen = 0.75f;
    d.hipX = 0.24f;
    d.torsoH = 0.82f;
    d.shoulderX = 0.52f;
    d.armLen = 0.8f;
    d.headR = 0.3f;
    Biped m = makeBiped(b.engine, root, d);
    m.rig.part(m.body, box(0.86f, 0.84f, 0.56f, palette::kMetal), T(0, 0.44f, 0));
    m.rig.part(m.body, box(0.9f, 0.2f, 0.6f, tone::kLeather), T(0, 0.08f, 0));
    for (float s : {-1.f, 1.f})
        m.rig.part(m.body, box(0.4f, 0.22f, 0.5f, tone::kSteel),
                   TR({s * 0.52f, d.torsoH * 0.95f, 0}, {0, 0, -s * 14.f}));
    m.rig.part(m.head, render::makeSphere(d.headR, 1, tone::kOrc), T(0, d.headR, 0.04f));
    m.rig.part(m.head, render::makeCylinder(0.36f, 0.3f, 0.3f, 8, tone::kSteel), T(0, d.headR * 1.55f, 0));
    for (float s : {-1.f, 1.f})
        m.rig.part(m.head, render::makeCone(0.08f, 0.4f, 5, tone::kBone),
                   TR({s * 0.34f, d.headR * 1.9f, 0}, {0, 0, -s * 35.f}));
    for (float s : {-1.f, 1.f})
        m.rig.part(m.head, render::makeCone(0.04f, 0.14f, 4, tone::kBone), T(s * 0.1f, 0.12f, 0.3f));
    eyes(m, 0.12f, d.headR * 1.05f, d.headR * 0.9f, 0.08f, glm::vec4(0.95f, 0.3f, 0.1f, 1.f));
    limbs(m, 0.24f, tone::kLeather, 0.2f, tone::kOrc, palette::kMetal, tone::kOrc);
    m.rig.part(m.armL, render::makeCylinder(0.5f, 0.5f, 0.1f, 8, palette::kWood),
               TR({0, -d.armLen * 0.6f, 0.22f}, {90, 0, 0}));
    m.rig.part(m.armL, render::makeCylinder(0.16f, 0.1f, 0.14f, 6, tone::kSteel),
               TR({0, -d.armLen * 0.6f, 0.3f}, {90, 0, 0}));
    m.rig.part(m.armR, box(0.08f, 0.22f, 1.1f, tone::kSteel), T(0, -d.armLen * 0.9f, 0.66f));
    m.rig.part(m.armR, box(0.34f, 0.08f, 0.08f, palette::kGold), T(0, -d.armLen * 0.9f, 0.1f));
    Setup s;
    s.prefix = "orc";
    s.attacks = {"attack", "attack2"};
    s.sound = 4;
    finishBiped(b, root, m, s, Style{Weapon::Swing, 1.05f, 24.f, false, 0.05f});
}

// MONSTER_05: a knight in full armour with a great axe and a red plume.
void knight(SceneBuild& b, GameObject* root) {
    Dims d;
    d.legLen = 0.78f;
    d.hipX = 0.22f;
    d.torsoH = 0.8f;
    d.shoulderX = 0.48f;
    d.armLen = 0.78f;
    d.headR = 0.27f;
    Biped m = makeBiped(b.engine, root, d);
    m.rig.part(m.body, render::makeCylinder(0.34f, 0.46f, 0.82f, 8, tone::kSteel), T(0, 0.42f, 0));
    for (float s : {-1.f, 1.f})
        m.rig.part(m.body, render::makeSphere(0.25f, 0, tone::kSteel),
                   TRS({s * 0.5f, d.torsoH * 0.92f, 0}, {}, {1.f, 0.7f, 1.f}));
    m.rig.part(m.body, box(0.7f, 0.3f, 0.5f, tone::kRed), T(0, -0.02f, 0));
    m.rig.part(m.head, box(0.46f, 0.56f, 0.48f, tone::kSteel), T(0, d.headR, 0));
    m.rig.part(m.head, box(0.4f, 0.06f, 0.06f, tone::kDark), T(0, d.headR * 1.15f, 0.24f));
    m.rig.part(m.head, box(0.08f, 0.24f, 0.5f, tone::kRed), T(0, d.headR * 2.3f, -0.06f));
    limbs(m, 0.22f, palette::kMetal, 0.18f, tone::kSteel, palette::kMetal, palette::kMetal);
    m.rig.part(m.armR, render::makeCylinder(0.04f, 0.04f, 1.5f, 5, palette::kWood),
               TR({0, -d.armLen * 0.9f, 0.45f}, {90, 0, 0}));
    m.rig.part(m.armR, box(0.05f, 0.56f, 0.36f, tone::kSteel), T(0, -d.armLen * 0.9f + 0.22f, 1.05f));
    Setup s;
    s.prefix = "knight";
    s.hits = {"hit"};
    s.sound = 1;
    finishBiped(b, root, m, s, Style{Weapon::Swing, 1.1f, 22.f, false, 0.04f});
}

// MONSTER_02_WARRIOR: a troll brute with spiked pauldrons and a stone hammer.
void brute(SceneBuild& b, GameObject* root) {
    Dims d;
    d.legLen = 0.78f;
    d.hipX = 0.28f;
    d.torsoH = 0.92f;
    d.shoulderX = 0.62f;
    d.armLen = 1.0f;
    d.headR = 0.26f;
    Biped m = makeBiped(b.engine, root, d);
    m.rig.part(m.body, render::makeSphere(0.62f, 1, tone::kTroll),
               TRS({0, 0.52f, 0.05f}, {}, {1.05f, 0.85f, 0.8f}));
    m.rig.part(m.body, box(0.9f, 0.26f, 0.62f, tone::kLeather), T(0, 0.1f, 0));
    for (float s : {-1.f, 1.f}) {
        m.rig.part(m.body, box(0.5f, 0.2f, 0.56f, palette::kMetal),
                   TR({s * 0.6f, d.torsoH * 0.96f, 0}, {0, 0, -s * 18.f}));
        m.rig.part(m.body, render::makeCone(0.09f, 0.34f, 4, tone::kSteel),
                   T(s * 0.66f, d.torsoH * 0.96f + 0.24f, 0));
    }
    m.rig.part(m.head, render::makeSphere(d.headR, 1, tone::kTroll), T(0, d.headR * 0.8f, 0.14f));
    m.rig.part(m.head, box(0.3f, 0.12f, 0.16f, tone::kTroll), T(0, 0.06f, 0.34f));
    eyes(m, 0.1f, d.headR, d.headR + 0.12f, 0.07f, tone::kEye);
    limbs(m, 0.28f, tone::kTroll, 0.26f, tone::kTroll, tone::kTroll, tone::kTroll);
    m.rig.part(m.armR, render::makeCylinder(0.05f, 0.05f, 1.2f, 5, palette::kWood),
               TR({0, -d.armLen * 0.9f, 0.4f}, {90, 0, 0}));
    m.rig.part(m.armR, box(0.42f, 0.42f, 0.62f, palette::kRock), T(0, -d.armLen * 0.9f, 1.0f));
    Setup s;
    s.prefix = "brute";
    s.attacks = {"attack", "attack2"};
    s.sound = 2;
    finishBiped(b, root, m, s, Style{Weapon::Swing, 1.2f, 20.f, false, 0.08f});
}

// MONSTER_03_ARCHER: a hooded archer with a longbow and a quiver.
void archer(SceneBuild& b, GameObject* root, GameObject* arrow) {
    Dims d;
    d.legLen = 0.72f;
    d.hipX = 0.16f;
    d.torsoH = 0.66f;
    d.shoulderX = 0.3f;
    d.armLen = 0.66f;
    d.headR = 0.23f;
    Biped m = makeBiped(b.engine, root, d);
    m.rig.part(m.body, box(0.48f, 0.68f, 0.3f, tone::kCloak), T(0, 0.34f, 0));
    m.rig.part(m.body, box(0.56f, 0.5f, 0.06f, tone::kCloak), TR({0, 0.3f, -0.2f}, {8, 0, 0}));
    m.rig.part(m.body, render::makeCylinder(0.1f, 0.12f, 0.62f, 6, tone::kLeather),
               TR({0.12f, 0.48f, -0.22f}, {0, 0, -20}));
    m.rig.part(m.head, render::makeSphere(d.headR, 1, tone::kSkin), T(0, d.headR, 0.03f));
    m.rig.part(m.head, render::makeCone(0.32f, 0.6f, 6, tone::kCloak),
               TR({0, d.headR * 1.4f, -0.08f}, {-22, 0, 0}));
    eyes(m, 0.08f, d.headR * 1.05f, d.headR * 0.9f, 0.06f, tone::kDark);
    limbs(m, 0.15f, tone::kLeather, 0.12f, tone::kCloak, tone::kLeather, tone::kSkin);
    // the bow is held upright in the left fist: three staves bent forward, and the string
    const float hand = -d.armLen * 0.9f;
    m.rig.part(m.armL, box(0.05f, 0.5f, 0.06f, palette::kWood), T(0, hand, 0.1f));
    m.rig.part(m.armL, box(0.05f, 0.46f, 0.06f, palette::kWood), TR({0, hand + 0.42f, 0.03f}, {30, 0, 0}));
    m.rig.part(m.armL, box(0.05f, 0.46f, 0.06f, palette::kWood), TR({0, hand - 0.42f, 0.03f}, {-30, 0, 0}));
    m.rig.part(m.armL, box(0.015f, 1.25f, 0.015f, tone::kFur), T(0, hand, -0.12f));
    Setup s;
    s.prefix = "archer";
    s.missile = arrow;
    s.fxYOffset = 0.2f;
    s.hits = {"hit"};
    s.sound = 3;
    finishBiped(b, root, m, s, Style{Weapon::Bow, 0.95f, 24.f, false, 0.05f});
}

// MONSTER_04_MAGE: a robed mage with a pointed hat and a staff that glows.
void mage(SceneBuild& b, GameObject* root, GameObject* orb) {
    Dims d;
    d.legLen = 0.7f;
    d.hipX = 0.14f;
    d.torsoH = 0.66f;
    d.shoulderX = 0.3f;
    d.armLen = 0.64f;
    d.headR = 0.24f;
    Biped m = makeBiped(b.engine, root, d);
    m.rig.part(m.body, render::makeCylinder(0.26f, 0.3f, 0.68f, 8, tone::kRobe), T(0, 0.34f, 0));
    m.rig.part(m.rigBone, render::makeCylinder(0.46f, 0.28f, 0.74f, 8, tone::kRobe), T(0, 0.37f, 0));
    m.rig.part(m.body, box(0.5f, 0.1f, 0.36f, palette::kGold), T(0, 0.04f, 0));
    m.rig.part(m.head, render::makeSphere(d.headR, 1, tone::kSkin), T(0, d.headR, 0.02f));
    m.rig.part(m.head, box(0.26f, 0.26f, 0.12f, tone::kFur), T(0, 0.02f, 0.2f));
    m.rig.part(m.head, render::makeCylinder(0.5f, 0.5f, 0.05f, 10, tone::kRobe), T(0, d.headR * 1.7f, 0));
    m.rig.part(m.head, render::makeCone(0.3f, 0.9f, 8, tone::kRobe),
               TR({0, d.headR * 1.7f + 0.45f, -0.06f}, {-10, 0, 0}));
    eyes(m, 0.08f, d.headR * 1.15f, d.headR * 0.9f, 0.06f, tone::kDark);
    // legs hide under the robe; short sleeves
    limbs(m, 0.12f, tone::kRobe, 0.13f, tone::kRobe, tone::kDark, tone::kSkin);
    const float hand = -d.armLen * 0.9f;
    m.rig.part(m.armR, render::makeCylinder(0.04f, 0.035f, 2.1f, 5, palette::kWood),
               TR({0, hand, 0.3f}, {90, 0, 0}));
    m.rig.part(m.armR, render::makeSphere(0.14f, 0, tone::kArcane), T(0, hand, 1.38f));
    // the glow at the staff's tip is its own small object on the arm
    GameObject* glow = b.meshObject(
        "STAFF_GLOW", m.rig.object(m.armR), render::makeSphere(0.22f * d.scale, 1, tone::kArcane),
        b.material(tone::kArcane, render::Shading::AdditiveGlow), glm::vec3(0, hand, 1.38f) * d.scale);
    glow->getComponent<render::MeshRenderer>()->castShadows = false;
    Setup s;
    s.prefix = "mage";
    s.missile = orb;
    s.fxYOffset = 1.2f;
    s.attacks = {"attack", "attack2"};
    s.sound = 4;
    finishBiped(b, root, m, s, Style{Weapon::Staff, 1.1f, 16.f, false, 0.03f});
}

// MONSTER_05_KING: larger, crowned, caped, with a golden sceptre-mace. It stands on its root.
void king(SceneBuild& b, GameObject* root) {
    Dims d;
    d.legLen = 0.95f;
    d.hipX = 0.28f;
    d.torsoH = 1.0f;
    d.shoulderX = 0.6f;
    d.armLen = 0.95f;
    d.headR = 0.34f;
    d.feet = 0.f;
    Biped m = makeBiped(b.engine, root, d);
    m.rig.part(m.body, render::makeCylinder(0.44f, 0.58f, 1.02f, 8, tone::kRoyal), T(0, 0.52f, 0));
    m.rig.part(m.body, render::makeCylinder(0.62f, 0.5f, 0.26f, 8, tone::kFur), T(0, d.torsoH - 0.02f, 0));
    m.rig.part(m.body, box(1.1f, 1.7f, 0.08f, tone::kRed), TR({0, 0.2f, -0.42f}, {10, 0, 0}));
    m.rig.part(m.body, box(0.96f, 0.14f, 0.66f, palette::kGold), T(0, 0.1f, 0));
    m.rig.part(m.rigBone, render::makeCylinder(0.7f, 0.5f, 0.8f, 8, tone::kRoyal), T(0, d.legLen - 0.1f, 0));
    m.rig.part(m.head, render::makeSphere(d.headR, 1, tone::kSkin), T(0, d.headR, 0.02f));
    m.rig.part(m.head, render::makeCone(0.3f, 0.5f, 6, tone::kFur), TR({0, 0.02f, 0.16f}, {180, 0, 0}));
    // the crown: a gold band with five points and a red jewel
    m.rig.part(m.head, render::makeCylinder(0.34f, 0.36f, 0.2f, 10, palette::kGold),
               T(0, d.headR * 1.75f, 0));
    for (int i = 0; i < 5; ++i) {
        const float a = glm::radians(72.f * static_cast<float>(i));
        m.rig.part(m.head, render::makeCone(0.09f, 0.3f, 4, palette::kGold),
                   T(std::sin(a) * 0.3f, d.headR * 1.75f + 0.24f, std::cos(a) * 0.3f));
    }
    m.rig.part(m.head, box(0.1f, 0.1f, 0.06f, tone::kRed), T(0, d.headR * 1.75f, 0.36f));
    eyes(m, 0.11f, d.headR * 1.1f, d.headR * 0.9f, 0.08f, tone::kDark);
    limbs(m, 0.26f, tone::kRoyal, 0.22f, tone::kRoyal, tone::kDark, tone::kSkin);
    const float hand = -d.armLen * 0.9f;
    m.rig.part(m.armR, render::makeCylinder(0.05f, 0.05f, 1.4f, 6, palette::kGold),
               TR({0, hand, 0.5f}, {90, 0, 0}));
    m.rig.part(m.armR, render::makeSphere(0.24f, 0, palette::kGold), T(0, hand, 1.22f));
    Setup s;
    s.prefix = "king";
    s.attacks = {"attack", "attack2"};
    s.additionalYOffset = kFoot;
    s.sound = 0;
    finishBiped(b, root, m, s, Style{Weapon::Swing, 1.3f, 20.f, false, 0.05f});
}

// MONSTER_06: a winged dragon that flies above the field and breathes fireballs.
void dragon(SceneBuild& b, GameObject* root, GameObject* fireball) {
    Rig rig(b.engine, root, kDragonScale);
    const int r = rig.bone("RIG", -1, {0.f, 0.f, 0.f});
    const int body = rig.bone("BODY", r, {0.f, 0.f, 0.f});
    const int neck = rig.bone("NECK", body, {0.f, 0.25f, 1.2f});
    const int head = rig.bone("HEAD", neck, {0.f, 0.75f, 0.75f});
    const int wingL = rig.bone("WING_L", body, {-0.55f, 0.35f, 0.2f});
    const int wingR = rig.bone("WING_R", body, {0.55f, 0.35f, 0.2f});
    const int tail = rig.bone("TAIL", body, {0.f, 0.f, -1.3f});

    rig.part(body, render::makeCapsule(0.72f, 2.9f, 8, 2, tone::kDragon), TR({0, 0, 0}, {90, 0, 0}));
    rig.part(body, box(0.9f, 0.3f, 1.9f, tone::kDragonBelly), T(0, -0.52f, 0.05f));
    for (int i = 0; i < 4; ++i)
        rig.part(body, render::makeCone(0.14f, 0.36f, 4, tone::kDragonBelly),
                 T(0, 0.74f, 0.9f - 0.55f * static_cast<float>(i)));
    for (float s : {-1.f, 1.f}) {
        rig.part(body, box(0.22f, 0.6f, 0.3f, tone::kDragon), TR({s * 0.46f, -0.7f, 0.7f}, {30, 0, 0}));
        rig.part(body, box(0.22f, 0.6f, 0.3f, tone::kDragon), TR({s * 0.5f, -0.7f, -0.7f}, {40, 0, 0}));
    }
    rig.part(neck, render::makeCylinder(0.42f, 0.3f, 1.2f, 6, tone::kDragon),
             TR({0, 0.38f, 0.38f}, {45, 0, 0}));
    rig.part(head, box(0.62f, 0.5f, 0.8f, tone::kDragon), T(0, 0.1f, 0.2f));
    rig.part(head, box(0.48f, 0.28f, 0.7f, tone::kDragon), T(0, -0.04f, 0.8f));
    rig.part(head, box(0.42f, 0.1f, 0.62f, tone::kDragonBelly), T(0, -0.2f, 0.76f));
    for (float s : {-1.f, 1.f}) {
        rig.part(head, render::makeCone(0.09f, 0.55f, 4, tone::kBone),
                 TR({s * 0.22f, 0.42f, -0.12f}, {-55, 0, 0}));
        rig.part(head, box(0.08f, 0.1f, 0.14f, tone::kEye), T(s * 0.29f, 0.2f, 0.48f));
    }
    // wings: a leathery membrane with a bone along its leading edge, the right one mirrored
    const std::array<glm::vec2, 7> outline = {glm::vec2{0.f, 0.5f}, {-3.7f, 0.35f},  {-3.2f, -0.9f},
                                              {-2.3f, -0.55f},      {-1.5f, -1.35f}, {-0.7f, -0.85f},
                                              {0.f, -0.7f}};
    Mesh wing = render::makeExtrusion(outline, 0.06f, tone::kWing);
    render::append(wing, render::makeCylinder(0.07f, 0.04f, 3.7f, 5, tone::kDragon),
                   TR({-1.85f, 0.42f, 0.f}, {0, 0, 90}));
    rig.part(wingL, wing, TR({0, 0, 0}, {90, 0, 0}));
    rig.part(wingR, wing, glm::scale(glm::mat4(1.f), {-1.f, 1.f, 1.f}) * TR({0, 0, 0}, {90, 0, 0}));
    rig.part(tail, render::makeCone(0.42f, 2.4f, 6, tone::kDragon), TR({0, 0, -1.0f}, {-90, 0, 0}));
    rig.part(tail, render::makeCone(0.3f, 0.5f, 3, tone::kDragonBelly), TR({0, 0, -2.2f}, {-90, 0, 0}));

    Setup s;
    s.prefix = "dragon";
    s.hits = {"hit"};
    s.additionalYOffset = 6.f;
    s.missile = fireball;
    s.fxYOffset = 1.2f;
    s.colliderRadius = 0.95f * kDragonScale;
    s.colliderBottom = -0.95f * kDragonScale;
    s.colliderTop = 1.4f * kDragonScale;
    s.textHeight = 2.2f * kDragonScale;
    s.sound = 1;
    finishMonster(b, root, rig, s, dragonClips(rig, 6.f / kDragonScale));
}

// ---------------------------------------------------------------- missiles of the ranged monsters

GameObject* missile(SceneBuild& b, const std::string& name, const glm::vec4& trailStart,
                    const glm::vec4& trailEnd, float width) {
    GameObject* t = b.engine.createTemplate(name);
    auto* trail = t->addComponent<render::TrailRenderer>();
    trail->time = 0.3f;
    trail->startWidth = width;
    trail->startColor = trailStart;
    trail->endColor = trailEnd;
    return t;
}

GameObject* buildArrow(SceneBuild& b) {
    GameObject* t =
        missile(b, "ARROW_FX", glm::vec4(1.f, 1.f, 1.f, 0.5f), glm::vec4(1.f, 1.f, 1.f, 0.f), 0.08f);
    Mesh m = box(0.06f, 0.06f, 1.2f, palette::kWood);
    render::append(m, render::makeCone(0.08f, 0.24f, 4, palette::kMetal), TR({0, 0, 0.66f}, {90, 0, 0}));
    render::append(m, box(0.02f, 0.2f, 0.24f, tone::kFur), T(0, 0, -0.5f));
    render::append(m, box(0.2f, 0.02f, 0.24f, tone::kFur), T(0, 0, -0.5f));
    b.meshObject("ARROW_MESH", t, std::move(m), b.material(glm::vec4(1.f)));
    return t;
}

GameObject* buildOrb(SceneBuild& b, const std::string& name, const glm::vec4& colour, float radius) {
    GameObject* t = missile(b, name, glm::vec4(glm::vec3(colour), 0.9f), glm::vec4(glm::vec3(colour), 0.f),
                            radius * 1.6f);
    auto glow = b.material(colour, render::Shading::AdditiveGlow);
    glow->glowPower = 1.2f;
    glow->setFloat(render::Material::kGlowPower, 1.2f);
    GameObject* outer = b.meshObject(name + "_GLOW", t, render::makeSphere(radius, 1, glm::vec4(1.f)), glow);
    outer->getComponent<render::MeshRenderer>()->castShadows = false;
    GameObject* core = b.meshObject(name + "_CORE", t, render::makeSphere(radius * 0.5f, 1, glm::vec4(1.f)),
                                    b.material(glm::vec4(1.f, 1.f, 0.92f, 1.f), render::Shading::Unlit));
    core->getComponent<render::MeshRenderer>()->castShadows = false;
    return t;
}

} // namespace

void buildMonsters(SceneBuild& b) {
    Engine& e = b.engine;
    GameObject* arrow = buildArrow(b);
    GameObject* orb = buildOrb(b, "MAGIC_ORB_FX", tone::kArcane, 0.32f);
    GameObject* fireball = buildOrb(b, "FIREBALL_FX", palette::kGlow, 0.5f);

    b.controller->_monsterPrefabs.clear();
    for (int i = 0; i <= static_cast<int>(MONSTER_TYPES::MONSTER_05_KING); ++i) {
        const auto type = static_cast<MONSTER_TYPES>(i);
        GameObject* t = e.createTemplate(std::string(COM::HALVORIN::QV::nameOf(type)));
        t->setLayer(b.monsterLayer);
        switch (type) {
        case MONSTER_TYPES::MONSTER_01:
            goblin(b, t);
            break;
        case MONSTER_TYPES::MONSTER_02:
            orc(b, t);
            break;
        case MONSTER_TYPES::MONSTER_03:
            skeleton(b, t);
            break;
        case MONSTER_TYPES::MONSTER_04:
            spearling(b, t);
            break;
        case MONSTER_TYPES::MONSTER_05:
            knight(b, t);
            break;
        case MONSTER_TYPES::MONSTER_06:
            dragon(b, t, fireball);
            break;
        case MONSTER_TYPES::MONSTER_01_GRUNT:
            zombie(b, t);
            break;
        case MONSTER_TYPES::MONSTER_02_WARRIOR:
            brute(b, t);
            break;
        case MONSTER_TYPES::MONSTER_03_ARCHER:
            archer(b, t, arrow);
            break;
        case MONSTER_TYPES::MONSTER_04_MAGE:
            mage(b, t, orb);
            break;
        case MONSTER_TYPES::MONSTER_05_KING:
            king(b, t);
            break;
        }
        b.controller->_monsterPrefabs.emplace_back(t);
    }

    // The base's trigger volume stops the monsters that reach it.
    if (GameObject* trigger = e.find("BASE_TRIGGER"))
        if (!trigger->getComponent<CannonBaseController>()) trigger->addComponent<CannonBaseController>();
}

} // namespace scene
