// The base: a stone platform with its trigger volume, and the cannon (turret, barrel, muzzle, glow).
#include "engine/core/Math.h"
#include "engine/physics/Components.h"
#include "game/combat/CannonController.h"
#include "game/flow/GameController.h"
#include "scene/Layout.h"
#include "scene/SceneBuild.h"

#include <glm/gtc/matrix_transform.hpp>

namespace scene {

using namespace engine;
using COM::HALVORIN::QV::CannonController;

// Works upwards in three steps: plinth, trigger, then a cannon whose parts hang in a chain of
// root, TURRET, BARREL and MUZZLE, so that turning a parent carries everything below it.
// b.controller must be set beforehand, because the cannon is stored in it for later steps such as
// attachDestruction.
void buildBase(SceneBuild& b) {
    Engine& e = b.engine;
    const glm::vec3 at = layout::kCannonPosition;

    // Platform: an octagonal stone plinth with a rim of merlons.
    render::Mesh base = render::makeCylinder(5.2f, 4.6f, 1.2f, 8, palette::kStone);
    render::Mesh top = render::makeCylinder(4.4f, 4.4f, 0.2f, 8, glm::vec4(0.58f, 0.56f, 0.54f, 1.f));
    render::append(base, top, glm::translate(glm::mat4(1.f), {0.f, 0.7f, 0.f}));
    const render::Mesh merlon = render::makeBox({1.1f, 0.8f, 0.6f}, palette::kStone);
    for (int i = 0; i < 8; ++i) {
        // Merlons sit 45 degrees apart on a circle of 4.7, the first at about x 1.80, z 4.34.
        // Turning each by its own angle points its thin side outwards, and its bottom at 0.55
        // sinks 0.05 into the plinth, so no gap shows.
        const float a = glm::radians(22.5f + 45.f * static_cast<float>(i));
        glm::mat4 m = glm::translate(glm::mat4(1.f), {std::sin(a) * 4.7f, 0.95f, std::cos(a) * 4.7f});
        m = glm::rotate(m, a, {0, 1, 0});
        render::append(base, merlon, m);
    }
    GameObject* platform = b.meshObject("BASE", nullptr, std::move(base), b.material(glm::vec4(1.f)),
                                        at + glm::vec3(0, 0.6f, 0));
    auto* pc = platform->addComponent<physics::Collider>();
    // The box takes half extents, so 0.6 covers the plinth's full height of 1.2.
    pc->shape = physics::ShapeDesc::box({5.f, 0.6f, 5.f});

    // The trigger volume monsters stop at.
    GameObject* trigger = e.create("BASE_TRIGGER");
    trigger->setPosition(at + glm::vec3(0, 1.5f, 0));
    auto* tc = trigger->addComponent<physics::Collider>();
    // Reaches 7 units out against the platform's 5, so a monster enters the trigger 2 units before
    // it would meet the solid box.
    tc->shape = physics::ShapeDesc::box({7.f, 3.f, 7.f});
    tc->isTrigger = true;

    // The cannon.
    GameObject* cannonRoot = e.create("CANNON");
    cannonRoot->setPosition(at + glm::vec3(0, 1.25f, 0));
    auto* cc = cannonRoot->addComponent<CannonController>();
    b.controller->_cannonController = cc;
    b.controller->_baseCannon = cannonRoot;

    // attachToCannon finds this object by the name TURRET directly under the cannon root. Renaming
    // or reparenting it leaves the cannon without its explosion.
    GameObject* turret = e.create("TURRET", cannonRoot);
    render::Mesh turretMesh = render::makeCylinder(1.6f, 1.3f, 0.7f, 10, palette::kMetal);
    // The two cheeks leave 0.85 free on either side of the middle, room for the barrel's ball of
    // radius 0.75.
    render::append(turretMesh, render::makeBox({0.5f, 1.4f, 1.6f}, palette::kMetal),
                   glm::translate(glm::mat4(1.f), {-1.1f, 0.9f, 0.3f}));
    render::append(turretMesh, render::makeBox({0.5f, 1.4f, 1.6f}, palette::kMetal),
                   glm::translate(glm::mat4(1.f), {1.1f, 0.9f, 0.3f}));
    auto* tf = turret->addComponent<render::MeshFilter>();
    tf->mesh = std::make_shared<render::Mesh>(std::move(turretMesh));
    turret->addComponent<render::MeshRenderer>()->material = b.material(glm::vec4(1.f));

    GameObject* barrel = e.create("BARREL", turret);
    barrel->setLocalPosition({0.f, 0.74f, 0.74f});
    render::Mesh barrelMesh =
        render::makeCylinder(0.55f, 0.45f, 3.2f, 10, glm::vec4(0.2f, 0.21f, 0.24f, 1.f));
    // Cylinders stand along Y: lay it along +Z.
    render::Mesh laid;
    // The rotation applies before the shift, so the length of 3.2 ends up from -0.3 to 2.9 along
    // Z. The origin stays the pivot, where the ball hides the joint when the barrel tilts.
    render::append(laid, barrelMesh,
                   glm::rotate(glm::translate(glm::mat4(1.f), {0, 0, 1.3f}), glm::radians(90.f), {1, 0, 0}));
    render::append(laid, render::makeSphere(0.75f, 1, palette::kMetal), glm::mat4(1.f));
    auto* bf = barrel->addComponent<render::MeshFilter>();
    bf->mesh = std::make_shared<render::Mesh>(std::move(laid));
    barrel->addComponent<render::MeshRenderer>()->material = b.material(glm::vec4(1.f));

    // The glowing bands on the barrel.
    auto glow = b.material(palette::kGlow, render::Shading::AdditiveGlow);
    glow->setFloat(render::Material::kGlowPower, 1.f);
    glow->glowPower = 1.f;
    render::Mesh bands;
    for (float z : {0.9f, 2.1f}) {
        render::Mesh ring = render::makeCylinder(0.6f, 0.6f, 0.18f, 10, glm::vec4(1.f));
        render::append(bands, ring,
                       glm::rotate(glm::translate(glm::mat4(1.f), {0, 0, z}), glm::radians(90.f), {1, 0, 0}));
    }
    GameObject* band = e.create("BARREL_GLOW", barrel);
    band->addComponent<render::MeshFilter>()->mesh = std::make_shared<render::Mesh>(std::move(bands));
    auto* bandRenderer = band->addComponent<render::MeshRenderer>();
    bandRenderer->material = glow;
    bandRenderer->castShadows = false;

    GameObject* muzzle = e.create("MUZZLE", barrel);
    // Just 0.2 beyond the barrel's end at 2.9, so shots start clear of the mesh.
    muzzle->setLocalPosition({0.f, 0.f, 3.1f});

    cc->cannon = turret;
    cc->cannonBarrel = barrel;
    cc->startProjectile = muzzle;
    // The same material object the bands are drawn with, so a change made through the controller
    // shows on them.
    cc->glowMaterial = glow;
    cc->animateGlow = true;
    // Aims along +X at the start. This comes last because the turret, barrel and muzzle have to be
    // assigned before the cannon is aimed.
    cc->TargetTo(at + glm::vec3(30, 0, 0), -20.f);
}

} // namespace scene
