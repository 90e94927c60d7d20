#pragma once
// The monsters' animation clips, made for a rig's bones by name: the bipeds' set (walk, attacks, hits, die,
// idles, laugh) shaped by a walk style, and the dragon's. Clip names are "<prefix>_<clip>", the names the
// monster controller plays.
#include "engine/core/Animation.h"

#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <vector>

namespace scene::monsters {

// What a clip needs of a rig: each bone's name and rest offset (in the drawn size) and the rig's scale, by
// which the clips' position keys grow too.
struct Bones {
    float scale = 1.f;
    std::vector<std::string> names;
    std::vector<glm::vec3> rest;
};

// How the weapon arm strikes: a swing overhead, a thrust, a bow drawn, a staff raised.
enum class Weapon { Swing, Thrust, Bow, Staff };

struct WalkStyle {
    Weapon weapon = Weapon::Swing;
    float stride = 1.f;  // walk cycle length in seconds
    float swing = 28.f;  // leg swing in degrees
    bool zombie = false; // arms held out in front
    float bob = 0.06f;   // body bob while walking
};

using Clips = std::vector<std::shared_ptr<const engine::AnimationClip>>;

// walk, attack (+ attack2 for the swing and the staff), hit, hit2, die, idle, idle1, laugh.
Clips bipedClips(const Bones& rig, const std::string& prefix, const WalkStyle& style);
// take_off (its walk), attack, hit, die, idle, idle1, laugh; the dying dragon falls `fallHeight` (rig units).
Clips dragonClips(const Bones& rig, float fallHeight);

} // namespace scene::monsters
