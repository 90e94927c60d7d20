// The field: camera, light, sky and fog, the two terrain surfaces and the scenery around the clear field.
#include "engine/core/Math.h"
#include "engine/physics/Components.h"
#include "game/flow/CameraFit.h"
#include "scene/Layout.h"
#include "scene/SceneBuild.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace scene {

using namespace engine;

namespace {

// Smooth value noise for the hills (deterministic: the scene looks the same on every start).
float hash2(int x, int z) {
    // Unsigned arithmetic wraps on overflow and turns negative coordinates into valid input; the
    // same products in signed ints would be undefined behaviour.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(z) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeps the low 16 bits, so the result runs from 0 to 1 with both ends possible.
    return static_cast<float>(h & 0xffffu) / 65535.f;
}
// Blends the hashes of the four corners of the unit cell around the point, so the result stays
// within 0 to 1 and equals the corner's own hash at whole coordinates.
float noise(float x, float z) {
    // Floor, not a bare cast: x = -0.3 must give cell -1 and fraction 0.7. Truncating to 0 would
    // leave a negative fraction and break the blend west and south of the origin.
    const int ix = static_cast<int>(std::floor(x)), iz = static_cast<int>(std::floor(z));
    const float fx = x - static_cast<float>(ix), fz = z - static_cast<float>(iz);
    // Smoothstep weights flatten out at 0 and 1, so neighbouring cells meet without a crease.
    const float sx = fx * fx * (3 - 2 * fx), sz = fz * fz * (3 - 2 * fz);
    const float a = hash2(ix, iz), b = hash2(ix + 1, iz), c = hash2(ix, iz + 1), d = hash2(ix + 1, iz + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sz;
}

// How far a point lies outside the clear field (0 inside).
float outside(float x, float z) {
    const float dx = std::max({layout::kFieldMinX - x, x - layout::kFieldMaxX, 0.f});
    const float dz = std::max(std::abs(z) - layout::kFieldHalfZ, 0.f);
    return std::sqrt(dx * dx + dz * dz);
}

// Takes world coordinates. The field mesh, the scenery and the blob shadows all read their height
// here, so a change moves them together.
float terrainHeight(float x, float z) {
    const float o = outside(x, z);
    const float bumps = (noise(x * 0.15f, z * 0.15f) - 0.5f) * 0.5f;
    if (o <= 0.f) return bumps * 0.3f; // the field itself stays nearly flat
    const float rise = std::min(o, 18.f);
    // With rise capped at 18 the hills level off: 18 * 18 * 0.035 = 11.34, plus at most 8.1 of
    // noise and 0.25 of bumps.
    return bumps + rise * rise * 0.035f + noise(x * 0.08f + 7.f, z * 0.08f) * rise * 0.45f;
}

// Expects a world position, because both the distance from the field and the path are measured in
// world coordinates.
glm::vec4 terrainColour(const glm::vec3& p, const glm::vec3& n) {
    const float slope = 1.f - n.y;
    const float o = outside(p.x, p.z);
    glm::vec4 c =
        o > 0.f ? glm::mix(palette::kGrass, palette::kGrassDark, std::min(o / 10.f, 1.f)) : palette::kGrass;
    // A trodden path where the monsters come in.
    const bool path = o <= 0.f && (std::abs(p.z) < 3.f || (p.x > -2.f && p.x < 2.f));
    if (path) c = glm::mix(c, palette::kDirt, 0.55f);
    // Rock fades in with steepness: a slope of 0.5 gives (0.5 - 0.35) * 3 = 0.45 rock, and about
    // 0.68 or more is all rock.
    if (slope > 0.35f) c = glm::mix(c, palette::kRock, std::min((slope - 0.35f) * 3.f, 1.f));
    const float v = 0.92f + 0.16f * noise(p.x * 0.7f, p.z * 0.7f);
    return {c.r * v, c.g * v, c.b * v, 1.f};
}

GameObject* terrain(SceneBuild& b, const std::string& name, render::Mesh mesh, const glm::vec3& pos) {
    // The mesh is passed on without a move because the collider below still reads its positions
    // and indices.
    GameObject* o = b.meshObject(name, nullptr, mesh, b.material(glm::vec4(1.f)), pos);
    o->setLayer(b.terrainLayer);
    auto* col = o->addComponent<physics::Collider>();
    std::vector<glm::vec3> verts = mesh.positions();
    std::vector<std::uint32_t> idx = mesh.indices();
    col->shape = physics::ShapeDesc::mesh(std::move(verts), std::move(idx));
    if (auto* mr = o->getComponent<render::MeshRenderer>()) mr->castShadows = false;
    return o;
}

void scenery(SceneBuild& b) {
    // Trees and rocks on the hills, merged into one mesh each: a few draw calls for the whole ring.
    // Half of them are detail, dropped first when the picture is turned down.
    render::Mesh trees, rocks, treesDetail, rocksDetail;
    const render::Mesh trunk = render::makeCylinder(0.25f, 0.2f, 1.4f, 5, palette::kWood);
    const render::Mesh crown = render::makeCone(1.3f, 3.f, 6, palette::kGrassDark);
    const render::Mesh crown2 = render::makeCone(1.0f, 2.2f, 6, glm::vec4(0.26f, 0.42f, 0.24f, 1.f));
    const render::Mesh rock = render::makeSphere(1.f, 0, palette::kRock);
    // The second hash argument picks a separate draw for x, z, size, turn and kind, so altering
    // one leaves the others as they were. Candidates near the field are dropped, so fewer than 260
    // remain.
    for (int i = 0; i < 260; ++i) {
        const float x = -70.f + hash2(i, 1) * 150.f;
        const float z = -90.f + hash2(i, 2) * 180.f;
        const float o = outside(x, z);
        if (o < 4.f) continue;
        const float y = terrainHeight(x, z);
        const float s = 0.8f + hash2(i, 3) * 0.9f;
        // Later offsets go through this matrix and scale with the tree: at s = 1.2 the crown's 2.6
        // becomes 3.12 above the foot.
        glm::mat4 m = glm::translate(glm::mat4(1.f), {x, y, z});
        m = glm::rotate(m, hash2(i, 4) * 6.28f, {0, 1, 0});
        m = glm::scale(m, glm::vec3(s));
        const bool detail = (i & 1) != 0;
        if (hash2(i, 5) < 0.75f) {
            render::Mesh& t = detail ? treesDetail : trees;
            render::append(t, trunk, glm::translate(m, {0, 0.7f, 0}));
            render::append(t, crown, glm::translate(m, {0, 2.6f, 0}));
            render::append(t, crown2, glm::translate(m, {0, 3.9f, 0}));
        } else {
            // Scaling comes after the lift, so the 0.2 is not squashed by the 0.7 that flattens
            // the rock.
            render::append(detail ? rocksDetail : rocks, rock,
                           glm::scale(glm::translate(m, {0, 0.2f, 0}), {1.2f, 0.7f, 1.f}));
        }
    }
    b.meshObject("SCENERY_TREES", nullptr, std::move(trees), b.material(glm::vec4(1.f)));
    b.meshObject("SCENERY_ROCKS", nullptr, std::move(rocks), b.material(glm::vec4(1.f)));
    b.meshObject("SCENERY_TREES_DETAIL", nullptr, std::move(treesDetail), b.material(glm::vec4(1.f)));
    b.meshObject("SCENERY_ROCKS_DETAIL", nullptr, std::move(rocksDetail), b.material(glm::vec4(1.f)));
}

} // namespace

// Needs b.terrainLayer defined beforehand, and leaves the camera in b.mainCamera for the caller to
// hand to the controller.
void buildEnvironment(SceneBuild& b) {
    Engine& e = b.engine;
    // Camera at the home placement, behind the cannon, looking over the field.
    GameObject* cam = e.create("Main Camera");
    cam->setPosition(layout::kCameraHome);
    cam->lookAt(layout::kCameraLookAt);
    auto* c = cam->addComponent<render::Camera>();
    c->fieldOfView = 55.f;
    c->farClip = 110.f;
    c->nearClip = 0.5f;
    auto* blur = cam->addComponent<render::ScreenBlur>();
    blur->blurAmount = 0.6f;
    cam->addComponent<render::GlowEffect>()->intensity = 0.8f;
    auto* fit = cam->addComponent<COM::HALVORIN::QV::CameraFit>();
    fit->settings.fieldOfView = c->fieldOfView;
    fit->settings.portraitTilt = 14.f;
    // Same distance as the scene's fog start set below; change the two together.
    fit->settings.fogStart = 65.f;
    fit->fieldPoints.assign(std::begin(layout::kFieldPoints), std::end(layout::kFieldPoints));
    b.mainCamera = cam;

    GameObject* sun = e.create("Directional Light");
    sun->setEuler({52.f, -35.f, 0.f});
    auto* l = sun->addComponent<render::Light>();
    l->color = {1.f, 0.95f, 0.86f};
    l->intensity = 1.05f;
    l->ambient = {0.42f, 0.46f, 0.55f};

    GameObject* post = e.create("PostProcessVolume");
    auto* pv = post->addComponent<render::PostVolume>();
    pv->ambientOcclusion.enabled = false;
    pv->bloom.enabled = false;
    pv->colorGrading.enabled = false;

    // Without a render system only these settings are skipped; the objects are still built.
    if (auto* rs = e.service<render::RenderSystem>()) {
        auto& s = rs->settings();
        s.fog.enabled = true;
        s.fog.colour = {0.78f, 0.84f, 0.90f};
        s.fog.start = 65.f;
        s.fog.end = 140.f;
        s.sky.top = {0.36f, 0.56f, 0.86f};
        s.sky.horizon = {0.80f, 0.86f, 0.92f};
        s.shadowQuality = render::ShadowQuality::Medium;
        // Blob shadows lie on the field where it is, else on the wide ground below it.
        s.groundHeight = [](float x, float z) {
            const bool onField = std::abs(x - layout::kTerrainCentreX) <= layout::kTerrainSizeX * 0.5f &&
                                 std::abs(z) <= layout::kTerrainSizeZ * 0.5f;
            // -0.35 is the height TERRAIN_02 is placed at. The bumps reach no lower than -0.25, so
            // the clamp only matters if the hills are ever cut deeper.
            return onField ? std::max(terrainHeight(x, z), -0.35f) : -0.35f;
        };
    }

    render::GridSpec field;
    field.size = {layout::kTerrainSizeX, layout::kTerrainSizeZ};
    field.cellsX = 56;
    field.cellsZ = 72;
    // Grid coordinates are centred on the mesh, which is placed at kTerrainCentreX, so x is
    // shifted back to world here and in the colour below. The centre's z is 0 and needs no shift.
    field.height = [](float x, float z) { return terrainHeight(x + layout::kTerrainCentreX, z); };
    field.colour = [](const glm::vec3& p, const glm::vec3& n) {
        return terrainColour(p + glm::vec3(layout::kTerrainCentreX, 0, 0), n);
    };
    terrain(b, "TERRAIN_01", render::makeGrid(field), {layout::kTerrainCentreX, 0.f, 0.f});

    // The wide ground under everything, reaching the horizon; the field overlaps it where both exist.
    render::GridSpec ground;
    ground.size = {420.f, 420.f};
    ground.cellsX = 12;
    ground.cellsZ = 12;
    ground.colour = [](const glm::vec3&, const glm::vec3&) { return palette::kGrassDark; };
    // Lies at least 0.1 below the field's lowest point, which keeps the two surfaces from
    // flickering through each other.
    terrain(b, "TERRAIN_02", render::makeGrid(ground), {0.f, -0.35f, 0.f});

    scenery(b);
}

} // namespace scene
