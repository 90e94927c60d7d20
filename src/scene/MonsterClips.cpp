/*
 * Turns hand-written pose tables into looping and one-shot animation clips for a biped rig and for
 * the dragon. Both builders hand each table to makeClip, which sorts the keys into one track per
 * rig bone and converts them from table units to the rig's drawn size. The biped tables are bent
 * by the walk style: numbers worked out at the top of the builder flow into the walk, the idles
 * and the recovery after a hit. No state is kept between calls, so each call builds a fresh set
 * and the builders can run in either order.
 */
#include "scene/MonsterClips.h"

#include "engine/core/Math.h"

#include <algorithm>

namespace scene::monsters {

using namespace engine;

namespace {

// One row of a pose table: where a bone is at a moment of the clip. The angles are in degrees and
// replace the bone's rotation instead of adding to a rest rotation, which Bones does not carry.
// The offset is measured from the rest position in unscaled rig units; as the last field with a
// default it can be left out, but a row that needs it must write out its angles first, even when
// they are zero.
struct Key {
    const char* bone;
    float t;
    glm::vec3 euler;
    glm::vec3 offset{0.f};
};

// A clip over every bone of the rig: bones without keys hold their rest pose, so switching clips never leaves
// a limb where the last clip put it. A looping clip ends on its first key.
std::shared_ptr<const AnimationClip> makeClip(const Bones& rig, const std::string& name, float length,
                                              WrapMode wrap, std::initializer_list<Key> keys) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = name;
    clip->length = length;
    clip->wrapMode = wrap;
    // Tracks come out in the order of rig.names, and rig.rest is read at the same index, so it
    // must be at least as long. The search runs from the rig's bones to the keys: a key naming a
    // bone the rig lacks is dropped without a sign, so a misspelt name shows up only as a limb
    // that stays still.
    for (std::size_t b = 0; b < rig.names.size(); ++b) {
        AnimationTrack tr;
        tr.bone = rig.names[b];
        tr.animatePosition = true;
        for (const Key& k : keys) {
            if (rig.names[b] != k.bone) continue;
            AnimationKey ak;
            ak.time = k.t;
            // Only the offset is scaled, because the rest position is already in the drawn size.
            // With a scale of 2, an offset of 0.06 lifts the bone 0.12 above its rest; scaling the
            // sum would move the joint itself.
            ak.position = rig.rest[b] + k.offset * rig.scale;
            ak.rotation = math::fromEuler(k.euler);
            tr.keys.push_back(ak);
        }
        // A bone without keys still gets a track, with one key at its rest position; time and
        // rotation stay at AnimationKey's defaults.
        if (tr.keys.empty()) {
            AnimationKey rest;
            rest.position = rig.rest[b];
            tr.keys.push_back(rest);
        }
        // The steps below take front and back as the earliest and latest key, so the order must be
        // settled first. Tables may therefore list rows in any order; rows with equal times keep
        // the order they were written in.
        std::stable_sort(tr.keys.begin(), tr.keys.end(),
                         [](const AnimationKey& a, const AnimationKey& c) { return a.time < c.time; });
        // Without a closing key the pose would jump at the wrap. A walk with a stride of 1 and a
        // swing of 28 has LEG_L at -28 at 0 and 28 at 0.5, and gains -28 at 1. A lone key has
        // nothing to return from, and a track already keyed at the clip's length is left as
        // written. The copy is of the earliest key, whatever its time, so a table should normally
        // start at 0.
        if (wrap == WrapMode::Loop && tr.keys.size() > 1 && tr.keys.back().time < length) {
            AnimationKey close = tr.keys.front();
            close.time = length;
            tr.keys.push_back(close);
        }
        clip->tracks.push_back(std::move(tr));
    }
    return clip;
}

} // namespace

// The style's stride must be above zero, since the walk's key times are fractions of it. Callers
// should find clips by name and not by index: Swing and Staff add a second attack, which moves
// each later clip one place on.
Clips bipedClips(const Bones& rig, const std::string& p, const WalkStyle& s) {
    const float L = s.stride, w = s.swing, bob = s.bob;
    Clips out;
    // A negative turn about x lifts an arm to the front. These four values add up in the walk: a
    // plain walker with a swung weapon has ARM_R going from 0 - 18 - 20 = -38 to 0 - 18 + 20 = 2,
    // while a zombie's goes from -82 - 18 - 6 = -106 to -94, a small sway of a raised arm.
    const float armFwd = s.zombie ? -82.f : 0.f;
    const float armSwing = s.zombie ? 6.f : 20.f;
    const float holdR = s.weapon == Weapon::Bow ? 0.f : -18.f; // the weapon arm carries a little forward
    const float holdL = s.weapon == Weapon::Bow ? -35.f : 0.f;
    // Each arm moves against the leg on its own side, and the two legs are half a stride apart.
    // The body rises twice per stride, at the quarter points, where the legs pass each other. Only
    // the first half of a leg's or arm's cycle is written; the closing key brings it back.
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
        // The table starts with the blow landed, then recovers and winds up. The downstroke is not
        // written as a key of its own: it is the stretch from 0.75 to the closing key at 1, where
        // ARM_R turns from -168 to 8, 176 degrees in a quarter of a second. Moving the last key
        // later makes the blow faster.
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
        // A sideways cut: ARM_R sweeps about y from 55 back to -50 in the last 0.2 seconds while
        // the body twists the opposite way. HEAD has no key here and stays at rest.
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
        // The thrust comes mostly from the offsets along z, not from the angles: ARM_R slides from
        // -0.25 to 0.3 between 0.8 and the closing key, 0.55 rig units in 0.2 seconds. The row at
        // 0.25 gives no offset, which puts the arm back on its shoulder.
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
        // ARM_L has a single key, so the bow stays level while ARM_R draws back to -0.3 by 0.85
        // and snaps forward in the last 0.15 seconds.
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
        // HEAD has one key, and its time of 0.8 does not delay it: the track has no other pose to
        // blend from, so the head stays tilted.
        out.push_back(makeClip(rig, p + "_attack", 1.f, WrapMode::Loop,
                               {{"ARM_R", 0.f, {-45, 0, 0}},
                                {"ARM_R", 0.3f, {-30, 0, 0}},
                                {"ARM_R", 0.8f, {-150, 0, 0}},
                                {"ARM_L", 0.f, {-70, 0, -24}},
                                {"ARM_L", 0.8f, {-20, 0, -50}},
                                {"BODY", 0.f, {14, 0, 0}},
                                {"BODY", 0.8f, {-12, 0, 0}, {0, 0.05f, 0}},
                                {"HEAD", 0.8f, {-18, 0, 0}}}));
        // Both arms act together. Mirrored limbs share the turn about x and take opposite signs
        // about z, a rule to keep when changing one side.
        out.push_back(makeClip(rig, p + "_attack2", 1.f, WrapMode::Loop,
                               {{"ARM_R", 0.f, {-100, 0, 0}},
                                {"ARM_R", 0.7f, {-120, 0, 30}},
                                {"ARM_L", 0.f, {-100, 0, 0}},
                                {"ARM_L", 0.7f, {-120, 0, -30}},
                                {"BODY", 0.f, {10, 0, 0}},
                                {"BODY", 0.7f, {-8, 0, 0}, {0, 0.08f, 0}}}));
        break;
    }

    // One-shot clips get no closing key, so each moving track must write its own last pose. ARM_R
    // ends at holdR, the angle it has in the idle clip, so that the weapon arm does not jump when
    // idling follows.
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
    // The fall turns RIG instead of BODY, and the limbs only take a sprawled pose on top. RIG goes
    // to -88 at 0.8 and settles at -84, a slight rebound; no key leads back to standing, so the
    // last pose is the fallen one.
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
    // The arms have one key each and simply hold the carrying angles, while body and head drift
    // out for one second and back for the next.
    out.push_back(makeClip(rig, p + "_idle", 2.f, WrapMode::Loop,
                           {{"BODY", 0.f, {2, 0, 0}},
                            {"BODY", 1.f, {4, 0, 0}, {0, 0.03f, 0}},
                            {"HEAD", 0.f, {0, -18, 0}},
                            {"HEAD", 1.f, {0, 18, 0}},
                            {"ARM_R", 0.f, {holdR, 0, 4}},
                            {"ARM_L", 0.f, {holdL, 0, -4}}}));
    // ARM_L has no key at 0, so the closing key copies the pose from 0.6: the arm lowers to holdL
    // by 1.8 and is raised to -40 again at 2.4, matching the first key of the next round.
    out.push_back(makeClip(rig, p + "_idle1", 2.4f, WrapMode::Loop,
                           {{"BODY", 0.f, {0, 0, -4}},
                            {"BODY", 1.2f, {0, 0, 4}},
                            {"HEAD", 0.f, {6, 0, 8}},
                            {"HEAD", 1.2f, {6, 0, -8}},
                            {"ARM_R", 0.f, {holdR, 0, 6}},
                            {"ARM_L", 0.6f, {-40, 0, -10}},
                            {"ARM_L", 1.8f, {holdL, 0, -4}}}));
    // The body bounces twice per loop and the head and arms nod once. The arm rows alternate
    // between left and right, which is harmless because each bone picks out its own.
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
Clips dragonClips(const Bones& rig, float fallHeight) {
    Clips out;
    // The wings mirror each other about z, and the body is lowest at one end of the beat and
    // highest at the other, 0.45 rig units apart. The middle key at half the length gives both
    // strokes the same time.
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
    // The neck rears back to -34 by 0.8 and whips to 34 at the wrap, 68 degrees in 0.2 seconds.
    // The wings keep their own even beat, turning at 0.5.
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
    // fallHeight is a positive distance in unscaled units, since makeClip multiplies it: 4 with a
    // scale of 2 sinks RIG by 8 at 1.2, then lets it bounce up to 7.8 below its rest at the end.
    // Passing a height already in the drawn size would scale it twice. The wings end at uneven
    // angles, 40 and -20, as the body lies rolled on its side.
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
    // The body rows write zero angles only to reach the offset: the hover is a pure rise and fall
    // of 0.2 rig units in step with the wings.
    out.push_back(makeClip(rig, "dragon_idle", 1.4f, WrapMode::Loop,
                           {{"WING_L", 0.f, {0, 0, -24}},
                            {"WING_L", 0.7f, {0, 0, 18}},
                            {"WING_R", 0.f, {0, 0, 24}},
                            {"WING_R", 0.7f, {0, 0, -18}},
                            {"BODY", 0.f, {0, 0, 0}, {0, -0.08f, 0}},
                            {"BODY", 0.7f, {0, 0, 0}, {0, 0.12f, 0}},
                            {"HEAD", 0.f, {0, -16, 0}},
                            {"HEAD", 0.7f, {0, 16, 0}}}));
    // A calmer glide: the wings move 6 degrees either way, and the body, having no key, keeps its
    // rest height while tail and neck sway to opposite sides.
    out.push_back(makeClip(rig, "dragon_idle1", 2.f, WrapMode::Loop,
                           {{"WING_L", 0.f, {0, 0, -6}},
                            {"WING_L", 1.f, {0, 0, 6}},
                            {"WING_R", 0.f, {0, 0, 6}},
                            {"WING_R", 1.f, {0, 0, -6}},
                            {"TAIL", 0.f, {0, -20, 0}},
                            {"TAIL", 1.f, {0, 20, 0}},
                            {"NECK", 0.f, {-10, 10, 0}},
                            {"NECK", 1.f, {-10, -10, 0}}}));
    // The head shakes twice for each beat of neck and wings, so its four keys sit at quarters of
    // the loop and theirs at halves.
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

} // namespace scene::monsters
