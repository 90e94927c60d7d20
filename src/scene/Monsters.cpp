// The eleven monster templates, in MONSTER_TYPES order, and the missiles of the ranged ones.
//
// Every monster is one skinned low-poly mesh on its root, deformed by a few bone objects (RIG, BODY, HEAD,
// ARM_L/R, LEG_L/R; the dragon has NECK, WINGs and TAIL instead of arms and legs). The clips
// (MonsterClips.cpp) animate those bones, so a whole formation costs one draw per monster. The root carries
// the MonsterController, the collider the projectiles look for, the clip player, the hit sound and the body
// renderer; HP_TEXT above the head shows the hit points.
//
// Walking monsters hang 1.65 units below their root: they are spawned low, emerge from the ground when they
// first touch it (the raise) and then walk at ground level. The king stands on its root instead and is
// lowered by its height offset, so that a boss king scaled up by half keeps its feet on the ground.
//
// Each model is one row of kModels: its proportions, its parts (shape, size, colour, place on a bone), its
// eyes, limbs and what it holds, its walk and clips, its sound and missile. buildModel() reads a row.
#include "engine/audio/AudioSource.h"
#include "engine/core/Animation.h"
#include "engine/core/Math.h"
#include "engine/physics/Components.h"
#include "game/flow/GameController.h"
#include "game/records/EnumNames.h"
#include "game/waves/CannonBaseController.h"
#include "game/waves/MonsterController.h"
#include "scene/GameClips.h"
#include "scene/MonsterClips.h"
#include "scene/MonsterModel.h"
#include "scene/ReadableText.h"
#include "scene/SceneBuild.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace scene {

using namespace engine;
using namespace monsters;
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
constexpr glm::vec4 kOrcEye{0.95f, 0.3f, 0.1f, 1.f};
constexpr glm::vec4 kZombieEye{0.9f, 0.2f, 0.15f, 1.f};
} // namespace tone

// Every monster is drawn this much larger than its row says (bodies, colliders, clips, the HP text): the one
// knob for the size of all of them.
constexpr float kModelScale = 1.f;
// The rows are drawn this much larger than designed: big enough that a grunt at the far spawn line stands
// about 40 pixels tall (its body, without head gear) on a 720-pixel screen with the camera that shows the
// whole field.
constexpr float kBipedScale = 2.7f;
constexpr float kDragonScale = 2.f;
constexpr float kColliderLift = 0.5f; // the gap between a walker's feet and the bottom of its collider

// ---------------------------------------------------------------- the eleven models

// MONSTER_01: a goblin with big ears and a club.
constexpr Biped kGoblinBody{{0.5f, 0.18f, 0.55f, 0.3f, 0.58f, 0.33f},
                            {0.16f, tone::kLeather, 0.13f, tone::kGoblin, tone::kDark, tone::kGoblin}};
constexpr Part kGoblin[] = {
    box(BODY, {0.5f, 0.58f, 0.36f}, tone::kGoblinDark, {0, 0.3f, 0}),
    box(BODY, {0.54f, 0.16f, 0.4f}, tone::kLeather, {0, 0.06f, 0}),
    sphere(HEAD, 0.33f, 1, tone::kGoblin, {0, headR(1.f), 0.02f}).stretched({1.f, 0.9f, 1.f}),
    cone(HEAD, 0.12f, 0.5f, 4, tone::kGoblin, {0.42f, headR(1.1f), 0}, {0, 0, -80}).paired(1),
    cone(HEAD, 0.07f, 0.22f, 4, tone::kGoblinDark, {0, headR(0.85f), 0.33f}, {90, 0, 0}),
    eyes(0.12f, headR(1.15f), headR(0.85f), 0.1f, tone::kEye),
    kLimbs,
    cylinder(ARM_R, 0.06f, 0.14f, 0.85f, 6, palette::kWood, {0, hand(), 0.38f}, {90, 0, 0}), // the club
};

// MONSTER_02: an orc in plate with a round shield and a broad sword.
constexpr Biped kOrcBody{{0.75f, 0.24f, 0.82f, 0.52f, 0.8f, 0.3f},
                         {0.24f, tone::kLeather, 0.2f, tone::kOrc, palette::kMetal, tone::kOrc}};
constexpr Part kOrc[] = {
    box(BODY, {0.86f, 0.84f, 0.56f}, palette::kMetal, {0, 0.44f, 0}),
    box(BODY, {0.9f, 0.2f, 0.6f}, tone::kLeather, {0, 0.08f, 0}),
    box(BODY, {0.4f, 0.22f, 0.5f}, tone::kSteel, {0.52f, torso(0.95f), 0}, {0, 0, -14}).paired(1),
    sphere(HEAD, 0.3f, 1, tone::kOrc, {0, headR(1.f), 0.04f}),
    cylinder(HEAD, 0.36f, 0.3f, 0.3f, 8, tone::kSteel, {0, headR(1.55f), 0}),
    cone(HEAD, 0.08f, 0.4f, 5, tone::kBone, {0.34f, headR(1.9f), 0}, {0, 0, -35}).paired(1),
    cone(HEAD, 0.04f, 0.14f, 4, tone::kBone, {0.1f, 0.12f, 0.3f}).paired(2),
    eyes(0.12f, headR(1.05f), headR(0.9f), 0.08f, tone::kOrcEye),
    kLimbs,
    cylinder(ARM_L, 0.5f, 0.5f, 0.1f, 8, palette::kWood, {0, arm(-0.6f), 0.22f}, {90, 0, 0}),
    cylinder(ARM_L, 0.16f, 0.1f, 0.14f, 6, tone::kSteel, {0, arm(-0.6f), 0.3f}, {90, 0, 0}),
    box(ARM_R, {0.08f, 0.22f, 1.1f}, tone::kSteel, {0, hand(), 0.66f}),
    box(ARM_R, {0.34f, 0.08f, 0.08f}, palette::kGold, {0, hand(), 0.1f}),
};

// MONSTER_03: a skeleton with a rusty blade.
constexpr Biped kSkeletonBody{{0.62f, 0.14f, 0.6f, 0.28f, 0.62f, 0.24f},
                              {0.08f, tone::kBone, 0.07f, tone::kBone, tone::kBone, tone::kBone}};
constexpr Part kSkeleton[] = {
    box(BODY, {0.1f, 0.6f, 0.1f}, tone::kBone, {0, 0.3f, -0.05f}),
    box(BODY, {0.46f, 0.07f, 0.26f}, tone::kBone, {0, 0.52f, 0}).times(3, {0, -0.13f, 0}, 0.06f), // ribs
    box(BODY, {0.34f, 0.1f, 0.2f}, tone::kBone, {0, 0.02f, 0}),
    sphere(HEAD, 0.24f, 1, tone::kBone, {0, headR(1.05f), 0}).stretched({0.9f, 1.f, 1.f}),
    box(HEAD, {0.28f, 0.1f, 0.22f}, tone::kBone, {0, 0.04f, 0.08f}),
    eyes(0.09f, headR(1.1f), headR(0.82f), 0.1f, tone::kDark),
    kLimbs,
    box(ARM_R, {0.05f, 0.1f, 0.8f}, palette::kRock, {0, hand(), 0.45f}),
    box(ARM_R, {0.2f, 0.05f, 0.06f}, palette::kMetal, {0, hand(), 0.06f}),
};

// MONSTER_04: a hooded spear goblin.
constexpr Biped kSpearlingBody{{0.48f, 0.18f, 0.56f, 0.3f, 0.56f, 0.28f},
                               {0.15f, tone::kLeather, 0.12f, tone::kGoblin, tone::kDark, tone::kGoblin}};
constexpr Part kSpearling[] = {
    cylinder(BODY, 0.34f, 0.24f, 0.62f, 6, tone::kHood, {0, 0.28f, 0}),
    sphere(HEAD, 0.28f, 1, tone::kGoblin, {0, headR(1.f), 0.04f}),
    cone(HEAD, 0.36f, 0.62f, 6, tone::kHood, {0, headR(1.5f), -0.08f}, {-18, 0, 0}),
    eyes(0.1f, headR(1.0f), headR(0.9f), 0.09f, tone::kEye),
    kLimbs,
    cylinder(ARM_R, 0.035f, 0.035f, 2.0f, 5, palette::kWood, {0, hand(), 0.5f}, {90, 0, 0}),
    cone(ARM_R, 0.09f, 0.32f, 4, palette::kStone, {0, hand(), 1.64f}, {90, 0, 0}),
};

// MONSTER_05: a knight in full armour with a great axe and a red plume.
constexpr Biped kKnightBody{{0.78f, 0.22f, 0.8f, 0.48f, 0.78f, 0.27f},
                            {0.22f, palette::kMetal, 0.18f, tone::kSteel, palette::kMetal, palette::kMetal}};
constexpr Part kKnight[] = {
    cylinder(BODY, 0.34f, 0.46f, 0.82f, 8, tone::kSteel, {0, 0.42f, 0}),
    sphere(BODY, 0.25f, 0, tone::kSteel, {0.5f, torso(0.92f), 0}).stretched({1.f, 0.7f, 1.f}).paired(1),
    box(BODY, {0.7f, 0.3f, 0.5f}, tone::kRed, {0, -0.02f, 0}),
    box(HEAD, {0.46f, 0.56f, 0.48f}, tone::kSteel, {0, headR(1.f), 0}),
    box(HEAD, {0.4f, 0.06f, 0.06f}, tone::kDark, {0, headR(1.15f), 0.24f}),
    box(HEAD, {0.08f, 0.24f, 0.5f}, tone::kRed, {0, headR(2.3f), -0.06f}),
    kLimbs,
    cylinder(ARM_R, 0.04f, 0.04f, 1.5f, 5, palette::kWood, {0, hand(), 0.45f}, {90, 0, 0}),
    box(ARM_R, {0.05f, 0.56f, 0.36f}, tone::kSteel, {0, hand(0.22f), 1.05f}),
};

// MONSTER_06: a winged dragon that flies above the field and breathes fireballs.
constexpr Flyer kDragonFlight{kDragonScale, 0.95f, -0.95f, 1.4f, 2.2f};
constexpr Part kDragon[] = {
    capsule(BODY, 0.72f, 2.9f, 8, 2, tone::kDragon, {90, 0, 0}),
    box(BODY, {0.9f, 0.3f, 1.9f}, tone::kDragonBelly, {0, -0.52f, 0.05f}),
    cone(BODY, 0.14f, 0.36f, 4, tone::kDragonBelly, {0, 0.74f, 0.9f}).times(4, {0, 0, -0.55f}), // spines
    box(BODY, {0.22f, 0.6f, 0.3f}, tone::kDragon, {0.46f, -0.7f, 0.7f}, {30, 0, 0}).paired(1),  // legs
    box(BODY, {0.22f, 0.6f, 0.3f}, tone::kDragon, {0.5f, -0.7f, -0.7f}, {40, 0, 0}).paired(1),
    cylinder(NECK, 0.42f, 0.3f, 1.2f, 6, tone::kDragon, {0, 0.38f, 0.38f}, {45, 0, 0}),
    box(HEAD, {0.62f, 0.5f, 0.8f}, tone::kDragon, {0, 0.1f, 0.2f}),
    box(HEAD, {0.48f, 0.28f, 0.7f}, tone::kDragon, {0, -0.04f, 0.8f}),
    box(HEAD, {0.42f, 0.1f, 0.62f}, tone::kDragonBelly, {0, -0.2f, 0.76f}),
    cone(HEAD, 0.09f, 0.55f, 4, tone::kBone, {0.22f, 0.42f, -0.12f}, {-55, 0, 0}).paired(1), // horns
    box(HEAD, {0.08f, 0.1f, 0.14f}, tone::kEye, {0.29f, 0.2f, 0.48f}).paired(1),
    wing(WING_L, tone::kWing, {90, 0, 0}),
    wing(WING_R, tone::kWing, {90, 0, 0}).reflected(),
    cone(TAIL, 0.42f, 2.4f, 6, tone::kDragon, {0, 0, -1.0f}, {-90, 0, 0}),
    cone(TAIL, 0.3f, 0.5f, 3, tone::kDragonBelly, {0, 0, -2.2f}, {-90, 0, 0}),
};
// A leathery membrane with a bone along its leading edge, in the left wing's frame.
constexpr std::array<glm::vec2, 7> kWingOutline = {glm::vec2{0.f, 0.5f}, {-3.7f, 0.35f},  {-3.2f, -0.9f},
                                                   {-2.3f, -0.55f},      {-1.5f, -1.35f}, {-0.7f, -0.85f},
                                                   {0.f, -0.7f}};

// MONSTER_01_GRUNT: a shambling zombie, arms out in front.
constexpr Biped kZombieBody{{0.66f, 0.18f, 0.66f, 0.32f, 0.66f, 0.26f},
                            {0.16f, tone::kRags, 0.13f, tone::kZombie, tone::kDark, tone::kZombie}};
constexpr Part kZombie[] = {
    box(BODY, {0.52f, 0.66f, 0.3f}, tone::kRags, {0, 0.34f, 0}),
    box(BODY, {0.3f, 0.2f, 0.32f}, tone::kZombie, {0.08f, 0.5f, 0.01f}),
    box(HEAD, {0.44f, 0.5f, 0.44f}, tone::kZombie, {0, headR(1.f), 0}, {0, 0, 6}),
    box(HEAD, {0.3f, 0.08f, 0.06f}, tone::kDark, {0, 0.12f, 0.22f}),
    eyes(0.1f, headR(1.2f), 0.22f, 0.1f, tone::kZombieEye),
    kLimbs,
};

// MONSTER_02_WARRIOR: a troll brute with spiked pauldrons and a stone hammer.
constexpr Biped kBruteBody{{0.78f, 0.28f, 0.92f, 0.62f, 1.0f, 0.26f},
                           {0.28f, tone::kTroll, 0.26f, tone::kTroll, tone::kTroll, tone::kTroll}};
constexpr Part kBrute[] = {
    sphere(BODY, 0.62f, 1, tone::kTroll, {0, 0.52f, 0.05f}).stretched({1.05f, 0.85f, 0.8f}),
    box(BODY, {0.9f, 0.26f, 0.62f}, tone::kLeather, {0, 0.1f, 0}),
    box(BODY, {0.5f, 0.2f, 0.56f}, palette::kMetal, {0.6f, torso(0.96f), 0}, {0, 0, -18}).paired(1),
    cone(BODY, 0.09f, 0.34f, 4, tone::kSteel, {0.66f, torso(0.96f, 0.24f), 0}).paired(1),
    sphere(HEAD, 0.26f, 1, tone::kTroll, {0, headR(0.8f), 0.14f}),
    box(HEAD, {0.3f, 0.12f, 0.16f}, tone::kTroll, {0, 0.06f, 0.34f}),
    eyes(0.1f, headR(1.f), headR(1.f, 0.12f), 0.07f, tone::kEye),
    kLimbs,
    cylinder(ARM_R, 0.05f, 0.05f, 1.2f, 5, palette::kWood, {0, hand(), 0.4f}, {90, 0, 0}),
    box(ARM_R, {0.42f, 0.42f, 0.62f}, palette::kRock, {0, hand(), 1.0f}),
};

// MONSTER_03_ARCHER: a hooded archer with a longbow and a quiver.
constexpr Biped kArcherBody{{0.72f, 0.16f, 0.66f, 0.3f, 0.66f, 0.23f},
                            {0.15f, tone::kLeather, 0.12f, tone::kCloak, tone::kLeather, tone::kSkin}};
constexpr Part kArcher[] = {
    box(BODY, {0.48f, 0.68f, 0.3f}, tone::kCloak, {0, 0.34f, 0}),
    box(BODY, {0.56f, 0.5f, 0.06f}, tone::kCloak, {0, 0.3f, -0.2f}, {8, 0, 0}),
    cylinder(BODY, 0.1f, 0.12f, 0.62f, 6, tone::kLeather, {0.12f, 0.48f, -0.22f}, {0, 0, -20}),
    sphere(HEAD, 0.23f, 1, tone::kSkin, {0, headR(1.f), 0.03f}),
    cone(HEAD, 0.32f, 0.6f, 6, tone::kCloak, {0, headR(1.4f), -0.08f}, {-22, 0, 0}),
    eyes(0.08f, headR(1.05f), headR(0.9f), 0.06f, tone::kDark),
    kLimbs,
    // the bow is held upright in the left fist: three staves bent forward, and the string
    box(ARM_L, {0.05f, 0.5f, 0.06f}, palette::kWood, {0, hand(), 0.1f}),
    box(ARM_L, {0.05f, 0.46f, 0.06f}, palette::kWood, {0, hand(0.42f), 0.03f}, {30, 0, 0}),
    box(ARM_L, {0.05f, 0.46f, 0.06f}, palette::kWood, {0, hand(-0.42f), 0.03f}, {-30, 0, 0}),
    box(ARM_L, {0.015f, 1.25f, 0.015f}, tone::kFur, {0, hand(), -0.12f}),
};

// MONSTER_04_MAGE: a robed mage with a pointed hat and a staff that glows; the legs hide under the robe.
constexpr Biped kMageBody{{0.7f, 0.14f, 0.66f, 0.3f, 0.64f, 0.24f},
                          {0.12f, tone::kRobe, 0.13f, tone::kRobe, tone::kDark, tone::kSkin}};
constexpr Part kMage[] = {
    cylinder(BODY, 0.26f, 0.3f, 0.68f, 8, tone::kRobe, {0, 0.34f, 0}),
    cylinder(RIG, 0.46f, 0.28f, 0.74f, 8, tone::kRobe, {0, 0.37f, 0}),
    box(BODY, {0.5f, 0.1f, 0.36f}, palette::kGold, {0, 0.04f, 0}),
    sphere(HEAD, 0.24f, 1, tone::kSkin, {0, headR(1.f), 0.02f}),
    box(HEAD, {0.26f, 0.26f, 0.12f}, tone::kFur, {0, 0.02f, 0.2f}),
    cylinder(HEAD, 0.5f, 0.5f, 0.05f, 10, tone::kRobe, {0, headR(1.7f), 0}),
    cone(HEAD, 0.3f, 0.9f, 8, tone::kRobe, {0, headR(1.7f, 0.45f), -0.06f}, {-10, 0, 0}),
    eyes(0.08f, headR(1.15f), headR(0.9f), 0.06f, tone::kDark),
    kLimbs,
    cylinder(ARM_R, 0.04f, 0.035f, 2.1f, 5, palette::kWood, {0, hand(), 0.3f}, {90, 0, 0}),
    sphere(ARM_R, 0.14f, 0, tone::kArcane, {0, hand(), 1.38f}),
    glow(ARM_R, 0.22f, tone::kArcane, {0, hand(), 1.38f}),
};

// MONSTER_05_KING: larger, crowned, caped, with a golden sceptre-mace. It stands on its root.
constexpr Biped kKingBody{{0.95f, 0.28f, 1.0f, 0.6f, 0.95f, 0.34f},
                          {0.26f, tone::kRoyal, 0.22f, tone::kRoyal, tone::kDark, tone::kSkin},
                          0.f};
constexpr Part kKing[] = {
    cylinder(BODY, 0.44f, 0.58f, 1.02f, 8, tone::kRoyal, {0, 0.52f, 0}),
    cylinder(BODY, 0.62f, 0.5f, 0.26f, 8, tone::kFur, {0, torso(1.f, -0.02f), 0}),
    box(BODY, {1.1f, 1.7f, 0.08f}, tone::kRed, {0, 0.2f, -0.42f}, {10, 0, 0}),
    box(BODY, {0.96f, 0.14f, 0.66f}, palette::kGold, {0, 0.1f, 0}),
    cylinder(RIG, 0.7f, 0.5f, 0.8f, 8, tone::kRoyal, {0, leg(1.f, -0.1f), 0}),
    sphere(HEAD, 0.34f, 1, tone::kSkin, {0, headR(1.f), 0.02f}),
    cone(HEAD, 0.3f, 0.5f, 6, tone::kFur, {0, 0.02f, 0.16f}, {180, 0, 0}),
    // the crown: a gold band with five points and a red jewel
    cylinder(HEAD, 0.34f, 0.36f, 0.2f, 10, palette::kGold, {0, headR(1.75f), 0}),
    cone(HEAD, 0.09f, 0.3f, 4, palette::kGold, {0, headR(1.75f, 0.24f), 0}).around(5, 0.3f),
    box(HEAD, {0.1f, 0.1f, 0.06f}, tone::kRed, {0, headR(1.75f), 0.36f}),
    eyes(0.11f, headR(1.1f), headR(0.9f), 0.08f, tone::kDark),
    kLimbs,
    cylinder(ARM_R, 0.05f, 0.05f, 1.4f, 6, palette::kGold, {0, hand(), 0.5f}, {90, 0, 0}),
    sphere(ARM_R, 0.24f, 0, palette::kGold, {0, hand(), 1.22f}),
};

// In MONSTER_TYPES order: clip prefix, proportions, parts, walk (weapon, stride, leg swing, zombie arms,
// bob), attack clips, hit clips, hit sound[, height offset (the dragon's flight), missile, missile height,
// flyer].
using enum Weapon;
using enum Missile;
constexpr Model kModels[] = {
    {"goblin", &kGoblinBody, kGoblin, {Swing, 0.8f, 30.f, false, 0.07f}, 1, 2, 0},
    {"orc", &kOrcBody, kOrc, {Swing, 1.05f, 24.f, false, 0.05f}, 2, 2, 4},
    {"skeleton", &kSkeletonBody, kSkeleton, {Swing, 0.85f, 26.f, false, 0.04f}, 2, 1, 1},
    {"spearling", &kSpearlingBody, kSpearling, {Thrust, 0.75f, 30.f, false, 0.06f}, 1, 2, 2},
    {"knight", &kKnightBody, kKnight, {Swing, 1.1f, 22.f, false, 0.04f}, 1, 1, 1},
    {"dragon", nullptr, kDragon, {}, 1, 1, 1, 6.f, Fireball, 1.2f, &kDragonFlight},
    {"zombie", &kZombieBody, kZombie, {Swing, 1.2f, 20.f, true, 0.04f}, 1, 2, 3},
    {"brute", &kBruteBody, kBrute, {Swing, 1.2f, 20.f, false, 0.08f}, 2, 2, 2},
    {"archer", &kArcherBody, kArcher, {Bow, 0.95f, 24.f, false, 0.05f}, 1, 1, 3, 0.f, Arrow, 0.2f},
    {"mage", &kMageBody, kMage, {Staff, 1.1f, 16.f, false, 0.03f}, 2, 2, 4, 0.f, Orb, 1.2f},
    {"king", &kKingBody, kKing, {Swing, 1.3f, 20.f, false, 0.05f}, 2, 2, 0, kFoot},
};
static_assert(std::size(kModels) == static_cast<std::size_t>(MONSTER_TYPES::MONSTER_05_KING) + 1);

// ---------------------------------------------------------------- skeleton and body mesh

glm::mat4 T(glm::vec3 p) {
    return glm::translate(glm::mat4(1.f), p);
}
glm::mat4 TR(glm::vec3 p, glm::vec3 euler) {
    return T(p) * glm::mat4_cast(math::fromEuler(euler));
}

// Bones are placed in the model's own units and drawn `scale` times larger: bone offsets, parts and the
// clips' position keys all follow it, except the first bone's offset from the root (where the feet are).
class Rig {
public:
    Rig(Engine& e, GameObject* root, float scale) : engine_(e), root_(root) { bones_.scale = scale; }

    // A bone under `parent` (the root for RIG, at an unscaled offset) at a rest offset.
    void bone(Bone b, Bone parent, glm::vec3 local) {
        const bool first = b == RIG;
        if (!first) local *= bones_.scale;
        GameObject* o = engine_.create(kBoneNames[b], first ? root_ : objects_[index(parent)]);
        o->setLocalPosition(local);
        const glm::mat4 base = first ? glm::mat4(1.f) : rest_[index(parent)];
        index_[b] = static_cast<int>(objects_.size());
        objects_.push_back(o);
        rest_.push_back(base * glm::translate(glm::mat4(1.f), local));
        bones_.names.emplace_back(kBoneNames[b]);
        bones_.rest.push_back(local);
    }
    // Adds a piece to the body, placed in the bone's frame at rest; it moves with that bone.
    void part(Bone b, Mesh m, const glm::mat4& inBone) {
        render::setBone(m, static_cast<std::uint16_t>(index(b)));
        render::append(mesh_, m,
                       rest_[index(b)] * glm::scale(glm::mat4(1.f), glm::vec3(bones_.scale)) * inBone);
    }
    GameObject* object(Bone b) const { return objects_[index(b)]; }
    const Bones& bones() const { return bones_; }

    void finish(MaterialPtr material) {
        auto* sk = root_->addComponent<render::SkinnedMeshRenderer>();
        mesh_.name = root_->name() + "_BODY";
        mesh_.recalculateBounds();
        sk->sharedMesh = std::make_shared<Mesh>(std::move(mesh_));
        sk->material = std::move(material);
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            sk->bones.emplace_back(objects_[i]);
            sk->bindPoses.push_back(glm::inverse(rest_[i]));
        }
    }

private:
    std::size_t index(Bone b) const { return static_cast<std::size_t>(index_[b]); }

    Engine& engine_;
    GameObject* root_;
    Bones bones_;
    std::array<int, kBoneKinds> index_{};
    std::vector<GameObject*> objects_;
    std::vector<glm::mat4> rest_;
    Mesh mesh_;
};

Mesh shapeMesh(const Part& p, glm::vec4 size) {
    const auto n = [&](int i) { return static_cast<int>(size[i]); };
    switch (p.shape) {
    case Shape::Sphere:
        return render::makeSphere(size.x, n(1), p.colour);
    case Shape::Cone:
        return render::makeCone(size.x, size.y, n(2), p.colour);
    case Shape::Cylinder:
        return render::makeCylinder(size.x, size.y, size.z, n(3), p.colour);
    case Shape::Capsule:
        return render::makeCapsule(size.x, size.y, n(2), n(3), p.colour);
    case Shape::Wing: {
        Mesh wing = render::makeExtrusion(kWingOutline, 0.06f, p.colour);
        render::append(wing, render::makeCylinder(0.07f, 0.04f, 3.7f, 5, tone::kDragon),
                       TR({-1.85f, 0.42f, 0.f}, {0, 0, 90}));
        return wing;
    }
    default:
        return render::makeBox(glm::vec3(size), p.colour);
    }
}

// One copy of a part: `side` -1 is the mirrored one, `i` counts the copies along its row or ring.
void addPart(Rig& rig, const Part& p, const Biped& d, float side, int i) {
    glm::vec3 at = p.at.of(d);
    glm::vec3 turn = p.turn;
    glm::vec4 size = p.size;
    const float fi = static_cast<float>(i);
    if (side < 0.f) {
        at.x = side * at.x;
        if (turn.z != 0.f) turn.z = side * turn.z;
    }
    if (p.ring > 0.f) {
        const float a = glm::radians(360.f / static_cast<float>(p.count) * fi);
        at = {std::sin(a) * p.ring, at.y, std::cos(a) * p.ring};
    } else if (p.count > 1) {
        at += p.step * fi;
        size.x -= p.shrink * fi;
    }
    // The plainest transform that places it: each is the same product as when written out by hand.
    glm::mat4 m = turn == glm::vec3(0.f) && p.stretch == glm::vec3(1.f) ? T(at) : TR(at, turn);
    if (p.stretch != glm::vec3(1.f)) m = glm::scale(m, p.stretch);
    if (p.reflect) m = glm::scale(glm::mat4(1.f), {-1.f, 1.f, 1.f}) * m;
    rig.part(p.bone, shapeMesh(p, size), m);
}

void addLimbs(Rig& rig, const Biped& d) {
    const Limbs& l = d.limbs;
    for (const Bone b : {LEG_L, LEG_R}) {
        addPart(rig, box(b, {l.legW, d.legLen * 0.9f, l.legW * 1.1f}, l.leg, {0, -d.legLen * 0.45f, 0}), d, 1,
                0);
        const glm::vec3 foot{l.legW * 1.1f, l.legW * 0.5f, l.legW * 1.7f};
        addPart(rig, box(b, foot, l.foot, {0, -d.legLen + l.legW * 0.25f, l.legW * 0.3f}), d, 1, 0);
    }
    for (const Bone b : {ARM_L, ARM_R}) {
        addPart(rig, box(b, {l.armW, d.armLen * 0.85f, l.armW}, l.arm, {0, -d.armLen * 0.42f, 0}), d, 1, 0);
        const glm::vec3 fist{l.armW * 1.25f, l.armW * 1.2f, l.armW * 1.25f};
        addPart(rig, box(b, fist, l.fist, {0, -d.armLen * 0.9f, 0}), d, 1, 0);
    }
}

// The body's list in order. Parts of one pair group go left side first, then right.
void addParts(SceneBuild& b, Rig& rig, std::span<const Part> parts, const Biped& d) {
    for (std::size_t i = 0; i < parts.size();) {
        const Part& p = parts[i];
        std::size_t end = i + 1;
        if (p.shape == Shape::Limbs) {
            addLimbs(rig, d);
        } else if (p.shape == Shape::Eyes) {
            const float e = p.size.x;
            for (const float side : {-1.f, 1.f})
                addPart(rig, box(HEAD, {e, e * 0.7f, e * 0.4f}, p.colour, p.at), d, side, 0);
        } else if (p.shape == Shape::Glow) {
            const float scale = rig.bones().scale;
            GameObject* glow = b.meshObject(
                "STAFF_GLOW", rig.object(p.bone), render::makeSphere(p.size.x * scale, 1, p.colour),
                b.material(p.colour, render::Shading::AdditiveGlow), p.at.of(d) * scale);
            glow->getComponent<render::MeshRenderer>()->castShadows = false;
        } else if (p.pair) {
            while (end < parts.size() && parts[end].pair == p.pair)
                ++end;
            for (const float side : {-1.f, 1.f})
                for (std::size_t j = i; j < end; ++j)
                    addPart(rig, parts[j], d, side, 0);
        } else {
            for (int k = 0; k < p.count; ++k)
                addPart(rig, p, d, 1.f, k);
        }
        i = end;
    }
}

void addBipedBones(Rig& rig, const Biped& d) {
    rig.bone(RIG, RIG, {0.f, d.feet, 0.f});
    rig.bone(BODY, RIG, {0.f, d.legLen, 0.f});
    rig.bone(HEAD, BODY, {0.f, d.torsoH, 0.f});
    rig.bone(ARM_L, BODY, {-d.shoulderX, d.torsoH * 0.9f, 0.f});
    rig.bone(ARM_R, BODY, {d.shoulderX, d.torsoH * 0.9f, 0.f});
    rig.bone(LEG_L, RIG, {-d.hipX, d.legLen, 0.f});
    rig.bone(LEG_R, RIG, {d.hipX, d.legLen, 0.f});
}

void addFlyerBones(Rig& rig) {
    rig.bone(RIG, RIG, {0.f, 0.f, 0.f});
    rig.bone(BODY, RIG, {0.f, 0.f, 0.f});
    rig.bone(NECK, BODY, {0.f, 0.25f, 1.2f});
    rig.bone(HEAD, NECK, {0.f, 0.75f, 0.75f});
    rig.bone(WING_L, BODY, {-0.55f, 0.35f, 0.2f});
    rig.bone(WING_R, BODY, {0.55f, 0.35f, 0.2f});
    rig.bone(TAIL, BODY, {0.f, 0.f, -1.3f});
}

// ---------------------------------------------------------------- the one builder

struct Missiles {
    GameObject* arrow;
    GameObject* orb;
    GameObject* fireball;
    GameObject* of(Missile m) const {
        return m == Missile::Arrow      ? arrow
               : m == Missile::Orb      ? orb
               : m == Missile::Fireball ? fireball
                                        : nullptr;
    }
};

// What a monster's root carries: the body, its clips, the collider, the hit sound, the HP text and the
// controller set up for them.
void buildModel(SceneBuild& b, GameObject* root, const Model& model, const Missiles& missiles) {
    Engine& e = b.engine;
    static constexpr Biped kNoBiped{};
    const Biped& d = model.biped ? *model.biped : kNoBiped;
    const Flyer* flyer = model.flyer;
    const float scale = kModelScale * (flyer ? flyer->scale : kBipedScale);
    Rig rig(e, root, scale);
    flyer ? addFlyerBones(rig) : addBipedBones(rig, d);
    addParts(b, rig, model.parts, d);
    rig.finish(b.material(glm::vec4(1.f)));

    auto* anim = root->addComponent<Animation>();
    for (const auto& c : flyer ? dragonClips(rig.bones(), model.yOffset / scale)
                               : bipedClips(rig.bones(), model.prefix, model.walk))
        anim->addClip(c);

    // A biped's collider stops short of the feet: it reaches into the ground where a monster is spawned,
    // which starts its raise, but clears the ground once the monster walks, so a crowd of walkers costs the
    // physics nothing against the terrain.
    const float top = flyer ? flyer->top * scale : d.feet + (d.legLen + d.torsoH + 2.f * d.headR) * scale;
    const float radius = flyer ? flyer->radius * scale : std::max(d.shoulderX + 0.08f, 0.35f) * scale;
    const float bottom = flyer ? flyer->bottom * scale : d.feet + kColliderLift;
    const float height = std::max(top - bottom, 2.f * radius);
    auto* col = root->addComponent<physics::Collider>();
    col->shape = physics::ShapeDesc::capsule(radius, height).at({0.f, bottom + height * 0.5f, 0.f});

    auto* sound = root->addComponent<audio::AudioSource>();
    if (auto* lib = e.service<audio::ClipLibrary>())
        sound->clip =
            lib->find(std::string(clips::kMonsterHitPrefix) + "_" + std::to_string(model.sound % 5));
    sound->volume = 0.8f;
    sound->pitchJitter = 0.08f;

    GameObject* hp = e.create("HP_TEXT", root);
    hp->setLocalPosition({0.f, flyer ? flyer->text * scale : top + 0.45f, 0.f});
    hp->setLocalScale(glm::vec3(0.1f));
    auto* text = hp->addComponent<render::TextMesh>();
    text->text = "1";
    text->characterSize = 9.f;
    text->faceCamera = true;
    text->color = palette::kUiText;
    hp->addComponent<MinScreenSize>();

    auto* mc = root->addComponent<MonsterController>();
    mc->_useAnimationController = false;
    mc->_animationClipPrefix = model.prefix;
    mc->_attackAnimationNamesNoPrefix = {"attack"};
    if (model.attacks > 1) mc->_attackAnimationNamesNoPrefix.emplace_back("attack2");
    mc->_hitAnimationNamesNoPrefix = {"hit"};
    if (model.hits > 1) mc->_hitAnimationNamesNoPrefix.emplace_back("hit2");
    mc->_additionalYOffset = model.yOffset;
    mc->_txtHP = text;
    mc->_rangeAttackFXPrefab = missiles.of(model.missile);
    mc->_fxYOffset = model.fxYOffset;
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
    Mesh m = render::makeBox({0.06f, 0.06f, 1.2f}, palette::kWood);
    render::append(m, render::makeCone(0.08f, 0.24f, 4, palette::kMetal), TR({0, 0, 0.66f}, {90, 0, 0}));
    render::append(m, render::makeBox({0.02f, 0.2f, 0.24f}, tone::kFur), T({0, 0, -0.5f}));
    render::append(m, render::makeBox({0.2f, 0.02f, 0.24f}, tone::kFur), T({0, 0, -0.5f}));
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
    const Missiles missiles{buildArrow(b), buildOrb(b, "MAGIC_ORB_FX", tone::kArcane, 0.32f),
                            buildOrb(b, "FIREBALL_FX", palette::kGlow, 0.5f)};

    b.controller->_monsterPrefabs.clear();
    for (std::size_t i = 0; i < std::size(kModels); ++i) {
        const auto type = static_cast<MONSTER_TYPES>(i);
        GameObject* t = e.createTemplate(std::string(COM::HALVORIN::QV::nameOf(type)));
        t->setLayer(b.monsterLayer);
        buildModel(b, t, kModels[i], missiles);
        b.controller->_monsterPrefabs.emplace_back(t);
    }

    // The base's trigger volume stops the monsters that reach it.
    if (GameObject* trigger = e.find("BASE_TRIGGER"))
        if (!trigger->getComponent<CannonBaseController>()) trigger->addComponent<CannonBaseController>();
}

} // namespace scene
