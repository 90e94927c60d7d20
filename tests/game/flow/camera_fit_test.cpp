// The camera keeps the field in frame on every screen shape, in every view of the view switch, and monsters
// are big enough to read.
#include "engine/core/Math.h"
#include "engine/physics/Components.h"
#include "engine/render/View.h"
#include "game/combat/CannonController.h"
#include "game/flow/CameraFit.h"
#include "scene/Layout.h"
#include "support/GameFixture.h"

using namespace COM::HALVORIN::QV;

namespace {

struct Size {
    int w, h;
};
// From 21:9 landscape to 9:16 portrait.
const Size kSizes[] = {{2520, 1080}, {2400, 1080}, {1280, 720}, {800, 480},
                       {1024, 768},  {1280, 1024}, {720, 1280}, {1080, 2400}};

struct Sized : testing_game::GameFixture {
    glm::vec2 size;
    explicit Sized(Size s) : size(float(s.w), float(s.h)) {
        ui.setScreenSize(size);
        input.setScreenSize(size);
        renderSystem.setViewport({s.w, s.h});
        load();
        frames(2);
    }
    glm::vec3 project(glm::vec3 world) {
        auto* cam = gc()->mainCameraComponent();
        return engine::render::worldToScreen(world, size, cam->viewMatrix(), cam->projectionMatrix(size));
    }
};

} // namespace

TEST(CameraFit, EveryViewKeepsTheFieldInFrameOnEveryScreenShape) {
    for (const Size s : kSizes) {
        Sized g(s);
        GameController* c = g.gc();
        engine::GameObject* cam = c->mainCamera();
        ASSERT_TRUE(cam);
        for (std::size_t view = 0; view < c->_allCameras.size(); ++view) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " view " + std::to_string(view));
            if (view == 0) {
                cam->setPosition(c->_changeCamOriginalPosition);
                cam->setRotation(c->_changeCamOriginalRotation);
            } else {
                cam->setPosition(c->_allCameras[view]->position());
                cam->setRotation(c->_allCameras[view]->rotation());
            }
            g.frames(1);
            for (const glm::vec3& p : scene::layout::kFieldPoints) {
                const glm::vec3 at = g.project(p);
                EXPECT_GT(at.z, 0.f);
                EXPECT_TRUE(at.x >= 0.f && at.x <= g.size.x && at.y >= 0.f && at.y <= g.size.y)
                    << "(" << p.x << ", " << p.y << ", " << p.z << ") is at " << at.x << ", " << at.y;
            }
            auto* camera = c->mainCameraComponent();
            if (float(s.w) / float(s.h) >= 16.f / 9.f - 1e-3f) {
                EXPECT_FLOAT_EQ(camera->fieldOfView, 55.f);
            }
            EXPECT_LE(camera->fieldOfView, 75.f + 1e-3f);
            // A narrow screen's pulled-back eye still reaches the far spawn line with its aim.
            const auto ray =
                camera->screenPointToRay({g.size.x * 0.5f, g.project({26.f, 0.f, 0.f}).y}, g.size);
            EXPECT_LT(glm::distance(ray.origin, glm::vec3(26.f, 0.f, 0.f)),
                      c->_maxDistance + camera->pullBack);
        }
    }
}

TEST(CameraFit, WideScreensKeepTheVerticalAngleAndPlacement) {
    const glm::vec3 pos = scene::layout::kCameraHome;
    const glm::quat rot = engine::math::lookRotation(glm::normalize(scene::layout::kCameraLookAt - pos));
    const glm::vec3 near[] = {scene::layout::kCameraLookAt};
    for (float aspect : {16.f / 9.f, 2.f, 21.f / 9.f}) {
        const CameraFitResult r = FitCamera(pos, rot, aspect, {}, near);
        EXPECT_FLOAT_EQ(r.fieldOfView, 55.f);
        EXPECT_FLOAT_EQ(r.pullBack, 0.f);
    }
    // Narrower: wider first, up to the limit, then back.
    const CameraFitResult square = FitCamera(pos, rot, 1.f, {}, near);
    EXPECT_GT(square.fieldOfView, 55.f);
    const CameraFitResult tall = FitCamera(pos, rot, 9.f / 16.f, {}, scene::layout::kFieldPoints);
    EXPECT_FLOAT_EQ(tall.fieldOfView, 75.f);
    EXPECT_GT(tall.pullBack, 0.f);
    EXPECT_FLOAT_EQ(FitCamera(pos, rot, 0.f, {}, near).pullBack, 0.f); // no screen yet: nothing to fit
}

// A grunt walking in at the far spawn line, 40 units from the base, stands at least 40 pixels tall at 1280 x
// 720.
TEST(CameraFit, AGruntAtTheFarSpawnLineReadsAtAGlance) {
    Sized g({1280, 720});
    GameController* c = g.gc();
    ASSERT_FALSE(c->_monsterPrefabs.empty());
    engine::GameObject* grunt = c->_monsterPrefabs[0].get();
    ASSERT_TRUE(grunt);
    auto* col = grunt->getComponent<engine::physics::Collider>();
    ASSERT_TRUE(col);
    const float bottom = col->shape.offset.y - col->shape.height * 0.5f,
                top = col->shape.offset.y + col->shape.height * 0.5f;
    const glm::vec3 base = c->_cannonController->gameObject()->position();
    const glm::vec3 root = base + glm::vec3(40.f, 0.f, 0.f) + glm::vec3(0.f, 1.8f, 0.f);
    const float px =
        g.project(root + glm::vec3(0.f, top, 0.f)).y - g.project(root + glm::vec3(0.f, bottom, 0.f)).y;
    EXPECT_GE(px, 40.f);
}

// Hit and gold numbers stay readable on a small screen wherever a monster can be hit: a line of at least 19
// pixels, whose digits (about 0.63 of the line in the shipped font) are then 12 pixels tall.
TEST(CameraFit, FloatingNumbersReadOnASmallScreen) {
    Sized g({800, 480});
    GameController* c = g.gc();
    for (engine::GameObject* prefab :
         {c->_hitDamageIndicatorPrefab.get(), c->_bonusGoldIndicatorPrefab.get()}) {
        ASSERT_TRUE(prefab);
        auto* text = prefab->getComponent<engine::render::TextMesh>();
        ASSERT_TRUE(text);
        for (const glm::vec3& p : scene::layout::kFieldPoints) {
            const glm::vec3 at =
                p + glm::vec3(0.f, 3.f, 0.f); // where the numbers appear, above the hit point
            const float line = g.project(at + glm::vec3(0.f, text->characterSize * 0.5f, 0.f)).y -
                               g.project(at - glm::vec3(0.f, text->characterSize * 0.5f, 0.f)).y;
            EXPECT_GE(line, 19.f) << prefab->name() << " at (" << p.x << ", " << p.y << ", " << p.z << ")";
        }
    }
}
