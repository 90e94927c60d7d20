// Renders real frames with the GL renderer (SDL_VIDEODRIVER=offscreen unless set) and checks pixels.
// Skipped when no GL context can be made.
#include "engine/core/Log.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/MeshBuilders.h"
#include "engine/render/View.h"
#include "engine/render/Window.h"
#include "support/CountingAllocator.h"
#include "support/DemoScene.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

using namespace engine::render;

namespace {

constexpr glm::ivec2 kSize{640, 360};
const glm::vec3 kSky{0.2f, 0.3f, 0.6f};

// Climbs two levels from the test data folder. A trailing slash in CANNONHOLD_TEST_DATA would use
// up one of the two parent_path steps.
std::string fontDir() {
    return (std::filesystem::path(CANNONHOLD_TEST_DATA).parent_path().parent_path() / "assets" / "fonts")
        .string();
}

// All tests share one window and one renderer, so state such as the shadow map, uploaded buffers
// and the frame count carries over from test to test. A test that depends on such state must first
// bring it to a known point.
class GLRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The last argument 0 keeps a value already set in the environment. This must run before
        // the window is created, since SDL picks its video driver when video starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WindowConfig wc;
        wc.width = kSize.x;
        wc.height = kSize.y;
        wc.hidden = true;
        wc.vsync = false;
        wc.highDpi = false;
        // release() hands the object to a plain static pointer that nothing deletes. If creation
        // fails the pointer stays null and SetUp skips each test.
        window_ = Window::create(wc).release();
        if (!window_) return;
        renderer_ = GLRenderer::create({shippedFonts(fontDir())}).release();
    }
    // The window and renderer live until the process ends: closing SDL's video unloads the GL driver, and
    // the leak checker can then no longer name (and so skip) the driver's own small leaks.

    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies may use both pointers
        // without checking them.
        if (!window_ || !renderer_) GTEST_SKIP() << "no OpenGL context here";
        // The tests turn world points into pixels with kSize, so a drawable of another size would
        // make them look in the wrong places.
        ASSERT_EQ(window_->drawableSize(), kSize);
    }

    // Camera at the origin looking along +Z, no fog, plain sky.
    static FrameParams params() {
        // Each call builds a fresh value, so a test can change its copy without affecting the next
        // one.
        FrameParams p;
        p.viewport = kSize;
        p.view = lookAt({0, 0, 0}, {0, 0, 1});
        // The cast makes the aspect ratio 1.78; integer division of 640 by 360 would give 1.
        p.projection = perspective(60.f, static_cast<float>(kSize.x) / kSize.y, 0.1f, 100.f);
        p.cameraPosition = {0, 0, 0};
        p.fog.enabled = false;
        // Both sky colours are the same, so a pixel that no mesh covers is kSky at any height in
        // the picture.
        p.sky = {kSky, kSky};
        return p;
    }
    static Image render(const FrameParams& p, const std::function<void(Renderer&)>& draw) {
        renderer_->beginFrame(p);
        draw(*renderer_);
        renderer_->endFrame();
        // Pixels are read after endFrame has finished the picture and before swap, because the
        // back buffer's content is undefined after a swap.
        Image img = window_->readPixels();
        window_->swap();
        return img;
    }
    // Pixel in bottom-left-origin coordinates (like the overlay's), as 0..1 RGB.
    static glm::vec3 at(const Image& img, int x, int y) {
        // Image rows run from the top: y = 0 reads row 359 of 360.
        return glm::vec3(img.pixel(x, img.height - 1 - y));
    }

    static Window* window_;
    static GLRenderer* renderer_;
};
Window* GLRendererTest::window_ = nullptr;
GLRenderer* GLRendererTest::renderer_ = nullptr;

// Compares channel by channel. The default tolerance of 0.06 is about 15 steps of an 8-bit
// channel, which leaves room for rounding and small driver differences.
void expectNear(const glm::vec3& got, const glm::vec3& want, float tol = 0.06f) {
    EXPECT_NEAR(got.r, want.r, tol);
    EXPECT_NEAR(got.g, want.g, tol);
    EXPECT_NEAR(got.b, want.b, tol);
}

// Without lighting the pixel shows the material's own colour, so tests can compare against it
// directly.
Material unlit(const glm::vec4& c) {
    Material m;
    m.shading = Shading::Unlit;
    m.colour = c;
    return m;
}

} // namespace

TEST_F(GLRendererTest, BoxInFrontShowsItsColourAndSkyAround) {
    const Mesh box = makeBox(glm::vec3(1.f));
    const Material red = unlit({1, 0, 0, 1});
    engine::log::Capture logs;
    const Image img = render(params(), [&](Renderer& r) {
        r.drawMesh(box, red, glm::translate(glm::mat4(1.f), {0, 0, 4}));
    });
    expectNear(at(img, kSize.x / 2, kSize.y / 2), {1, 0, 0});
    expectNear(at(img, 2, 2), kSky);
    expectNear(at(img, kSize.x - 3, kSize.y - 3), kSky);
    // The streamed message is evaluated only when the check fails, and then at least one line
    // exists, so front() is never called on an empty list.
    EXPECT_FALSE(logs.contains("GL error")) << logs.lines().front();
}

TEST_F(GLRendererTest, PlusXIsOnTheRightAndPlusYAtTheTop) {
    const Mesh box = makeBox(glm::vec3(0.6f));
    const Material yellow = unlit({1, 1, 0, 1}), blue = unlit({0, 0, 1, 1});
    const Image img = render(params(), [&](Renderer& r) {
        r.drawMesh(box, yellow, glm::translate(glm::mat4(1.f), {1.5f, 0, 5}));
        r.drawMesh(box, blue, glm::translate(glm::mat4(1.f), {0, 1.2f, 5}));
    });
    const glm::vec3 right = worldToScreen({1.5f, 0, 5}, kSize, params().view, params().projection);
    const glm::vec3 top = worldToScreen({0, 1.2f, 5}, kSize, params().view, params().projection);
    // Both points must lie clearly off centre, past column 384 and row 216. Otherwise a flipped
    // axis could still hit the same box and the colour checks would prove little.
    ASSERT_GT(right.x, kSize.x * 0.6f);
    ASSERT_GT(top.y, kSize.y * 0.6f);
    expectNear(at(img, static_cast<int>(right.x), static_cast<int>(right.y)), {1, 1, 0});
    // The mirrored column must show sky, so a picture with X flipped fails here as well as on the
    // line above.
    expectNear(at(img, kSize.x - 1 - static_cast<int>(right.x), static_cast<int>(right.y)), kSky);
    expectNear(at(img, static_cast<int>(top.x), static_cast<int>(top.y)), {0, 0, 1});
}

TEST_F(GLRendererTest, BackFacesAreCulledUnlessTheMaterialSaysNot) {
    // A quad whose front faces away from the camera.
    Mesh quad = makePlane({4.f, 4.f}); // faces +Y
    const glm::mat4 facingAway = glm::translate(glm::mat4(1.f), {0, 0, 4}) *
                                 glm::rotate(glm::mat4(1.f), glm::radians(90.f), glm::vec3(1, 0, 0));
    // +90 about X turns +Y into +Z: the front now looks away from the camera.
    Material m = unlit({0, 1, 0, 1});
    Image img = render(params(), [&](Renderer& r) { r.drawMesh(quad, m, facingAway); });
    expectNear(at(img, kSize.x / 2, kSize.y / 2), kSky);
    // Only the cull flag changes between the two frames. Green now proves the quad was in view all
    // along, so the sky seen before came from culling and not from a misplaced quad.
    m.cull = false;
    img = render(params(), [&](Renderer& r) { r.drawMesh(quad, m, facingAway); });
    expectNear(at(img, kSize.x / 2, kSize.y / 2), {0, 1, 0});
}

TEST_F(GLRendererTest, LitFacesShadeByLightAndShadowsDarkenTheGround) {
    FrameParams p = params();
    p.view = lookAt({0, 6, -6}, {0, 0, 0});
    p.cameraPosition = {0, 6, -6};
    p.light.direction = {0, -1, 0}; // straight down: the box's shadow lies right under it
    p.light.colour = glm::vec3(0.8f);
    p.light.ambient = glm::vec3(0.2f);
    p.shadows.quality = ShadowQuality::Medium;
    p.shadows.strength = 1.f;
    const Mesh ground = makePlane({20.f, 20.f});
    const Mesh box = makeBox(glm::vec3(1.f));
    Material lit;
    lit.colour = {1, 1, 1, 1};
    // Ground points seen under the raised box (in its shadow) and beside it (in the sun).
    const glm::mat4 raised = glm::translate(glm::mat4(1.f), {-2.f, 1.5f, 0});
    // The box hangs between y = 1 and y = 2. The line from the camera at (0, 6, -6) to this ground
    // point passes those heights at z = -2 to -1, in front of the box's z = -0.5 to 0.5, so the
    // box does not hide the spot it shades.
    const glm::vec3 shadowed = worldToScreen({-2.f, 0, 0}, kSize, p.view, p.projection);
    const glm::vec3 sunny = worldToScreen({2.f, 0, 0}, kSize, p.view, p.projection);
    Image img = render(p, [&](Renderer& r) {
        // The last argument keeps the ground out of the shadow casters; only the box is meant to
        // cast.
        r.drawMesh(ground, lit, glm::mat4(1.f), false);
        r.drawMesh(box, lit, raised);
    });
    // The stats describe the latest frame, so they are read before the next render.
    EXPECT_GT(renderer_->stats().shadowCasters, 0u);
    const glm::vec3 inShadow = at(img, static_cast<int>(shadowed.x), static_cast<int>(shadowed.y));
    const glm::vec3 inSun = at(img, static_cast<int>(sunny.x), static_cast<int>(sunny.y));
    EXPECT_NEAR(inSun.r, 1.f * (0.2f + 0.8f), 0.06f); // ambient + full light on an up-facing face
    // At full shadow strength only the ambient 0.2 should be left; 0.35 allows for soft shadow
    // edges.
    EXPECT_LT(inShadow.r, 0.35f);
    // Switched off, the same spot is sunny again.
    p.shadows.quality = ShadowQuality::Off;
    img = render(p, [&](Renderer& r) {
        r.drawMesh(ground, lit, glm::mat4(1.f), false);
        r.drawMesh(box, lit, raised);
    });
    EXPECT_NEAR(at(img, static_cast<int>(shadowed.x), static_cast<int>(shadowed.y)).r, 1.f, 0.06f);
    EXPECT_EQ(renderer_->stats().shadowCasters, 0u);
}

// The map of still casters is kept while nothing changes; a caster that moves gets a blob shadow and leaves
// the map until it stands still again.
TEST_F(GLRendererTest, StillCastersKeepTheShadowMapAndMovingOnesGetBlobShadows) {
    FrameParams p = params();
    p.view = lookAt({0, 6, -6}, {0, 0, 0});
    p.cameraPosition = {0, 6, -6};
    p.light.direction = {0, -1, 0};
    p.light.colour = glm::vec3(0.8f);
    p.light.ambient = glm::vec3(0.2f);
    p.shadows.quality = ShadowQuality::Medium;
    p.shadows.strength = 1.f;
    // Tells the renderer how high the ground is at a given x and z, which places the blob shadows.
    // Here it is flat at 0, matching the ground plane.
    p.shadows.groundHeight = [](float, float) { return 0.f; };
    const Mesh ground = makePlane({20.f, 20.f});
    const Mesh box = makeBox(glm::vec3(1.f));
    Material lit;
    lit.colour = {1, 1, 1, 1};
    // The ground is white, so its red channel alone gives the brightness.
    auto groundAt = [&](const Image& img, float x) {
        const glm::vec3 s = worldToScreen({x, 0, 0}, kSize, p.view, p.projection);
        return at(img, static_cast<int>(s.x), static_cast<int>(s.y)).r;
    };
    // The ground and the light stay the same and only the box's x differs, so standing still or
    // moving is decided by boxX alone.
    auto frame = [&](float boxX) {
        return render(p, [&](Renderer& r) {
            r.drawMesh(ground, lit, glm::mat4(1.f), false);
            r.drawMesh(box, lit, glm::translate(glm::mat4(1.f), {boxX, 1.5f, 0}));
        });
    };
    struct Step {
        const char* what;
        float boxX;
        int casters;        // meshes drawn into the shadow map this frame
        int blobs;          // blob shadows given
        float underLeft;    // brightest the ground at x = -2 may be
        float underRightLo; // darkest / brightest the ground at x = +2 may be
        float underRightHi;
    };
    // The steps run in order and each depends on the frame before. The box starts settled at -2,
    // jumps to +2 and gets a blob, is drawn into the map on the next frame because it has not
    // moved, and then costs nothing while the map is reused. The limit 1.06 sits just above full
    // sun at 1.0, so it allows a sunny spot. The blob's range of 0.4 to 0.85 is lighter than the
    // map shadow's 0.35.
    const Step steps[] = {
        {"standing still: the map is kept", -2.f, 0, 0, 0.35f, 0.94f, 1.06f},
        {"moved: a blob where it is, gone from the map", 2.f, 0, 1, 1.06f, 0.4f, 0.85f},
        {"still again: back in the map", 2.f, 1, 0, 1.06f, 0.f, 0.35f},
        {"still: the map is kept", 2.f, 0, 0, 1.06f, 0.f, 0.35f},
    };
    frame(-2.f);
    frame(-2.f); // whatever the map held before, the box has now stood still for a frame
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const Image img = frame(s.boxX);
        EXPECT_EQ(renderer_->stats().shadowCasters, static_cast<std::uint32_t>(s.casters));
        EXPECT_EQ(renderer_->stats().blobShadows, static_cast<std::uint32_t>(s.blobs));
        EXPECT_LT(groundAt(img, -2.f), s.underLeft);
        EXPECT_GT(groundAt(img, 2.f), s.underRightLo);
        EXPECT_LT(groundAt(img, 2.f), s.underRightHi);
    }
}

// Skinned things are culled against the view with a sphere that holds every posed vertex, and cast blob
// shadows (never map shadows) where the light through them meets the ground.
TEST_F(GLRendererTest, SkinnedThingsAreCulledAndCastBlobShadows) {
    FrameParams p = params();
    p.view = lookAt({0, 6, -6}, {0, 0, 0});
    p.cameraPosition = {0, 6, -6};
    p.light.direction = {0, -1, 0};
    p.light.colour = glm::vec3(0.8f);
    p.light.ambient = glm::vec3(0.2f);
    p.shadows.quality = ShadowQuality::Medium;
    p.shadows.strength = 1.f;
    p.shadows.groundHeight = [](float, float) { return 0.f; };
    const Mesh ground = makePlane({20.f, 20.f});
    Mesh body = makeBox(glm::vec3(1.f));
    // Gives the whole box bone 0, so the single matrix in each array below acts as its model
    // matrix.
    setBone(body, 0);
    Material lit;
    lit.colour = {1, 1, 1, 1};
    // Above the ground, off to the side; then behind the camera.
    const glm::mat4 inView[1] = {glm::translate(glm::mat4(1.f), {2.f, 2.f, 0})};
    // The camera stands at z = -6 and looks towards +Z, so a body at z = -20 is behind it.
    const glm::mat4 behind[1] = {glm::translate(glm::mat4(1.f), {0, 2.f, -20.f})};
    const glm::vec3 under = worldToScreen({2.f, 0, 0}, kSize, p.view, p.projection);
    Image img = render(p, [&](Renderer& r) {
        r.drawMesh(ground, lit, glm::mat4(1.f), false);
        r.drawSkinned(body, lit, inView);
    });
    // A skinned mesh counts as a blob even though shadow quality is Medium; it does not go into
    // the shadow map.
    EXPECT_EQ(renderer_->stats().blobShadows, 1u);
    EXPECT_EQ(renderer_->stats().culled, 0u);
    const float shaded = at(img, static_cast<int>(under.x), static_cast<int>(under.y)).r;
    EXPECT_LT(shaded, 0.85f);
    EXPECT_GT(shaded, 0.3f); // a soft patch, not a hole
    img = render(p, [&](Renderer& r) {
        r.drawMesh(ground, lit, glm::mat4(1.f), false);
        r.drawSkinned(body, lit, behind);
    });
    EXPECT_EQ(renderer_->stats().culled, 1u);
    // With the body gone the same spot is back to full light, so the shade measured above came
    // from its blob.
    EXPECT_NEAR(at(img, static_cast<int>(under.x), static_cast<int>(under.y)).r, 1.f, 0.06f);
}

TEST_F(GLRendererTest, FogBlendsDistantThingsIntoTheFogColour) {
    FrameParams p = params();
    // The fog is complete at distance 10 and the box's near face is at 19, so none of its red
    // should remain.
    p.fog = {true, {0.9f, 0.9f, 0.9f}, 5.f, 10.f};
    const Mesh box = makeBox(glm::vec3(2.f));
    const Material red = unlit({1, 0, 0, 1});
    const Image img = render(p, [&](Renderer& r) {
        r.drawMesh(box, red, glm::translate(glm::mat4(1.f), {0, 0, 20}));
    });
    // The fog colour differs from kSky, so this also shows the box was drawn; a missing box would
    // leave plain sky here.
    expectNear(at(img, kSize.x / 2, kSize.y / 2), {0.9f, 0.9f, 0.9f});
}

TEST_F(GLRendererTest, EditedPositionsAreUploadedAgain) {
    Mesh box = makeBox(glm::vec3(1.f));
    const Material red = unlit({1, 0, 0, 1});
    const glm::mat4 model = glm::translate(glm::mat4(1.f), {0, 0, 4});
    Image img = render(params(), [&](Renderer& r) { r.drawMesh(box, red, model); });
    expectNear(at(img, kSize.x / 2, kSize.y / 2), {1, 0, 0});
    // The edit happens inside the same Mesh object the renderer has already uploaded. If the
    // renderer did not notice the change it would draw its old copy and the centre would stay red.
    for (glm::vec3& v : box.editPositions())
        v.x += 50.f; // far out of view
    img = render(params(), [&](Renderer& r) { r.drawMesh(box, red, model); });
    expectNear(at(img, kSize.x / 2, kSize.y / 2), kSky);
}

TEST_F(GLRendererTest, EmptyAndBrokenMeshesDrawNothing) {
    Mesh empty;
    Mesh broken = makeBox(glm::vec3(1.f));
    // This is a copy of the index list; setIndices below puts the altered list back into the mesh.
    auto idx = broken.indices();
    // A box has only 24 vertices, so this index points outside them. The mesh must be refused with
    // a log line naming the index, and not passed on to GL.
    idx[0] = 9999;
    broken.setIndices(idx);
    const Material red = unlit({1, 0, 0, 1});
    engine::log::Capture logs;
    const Image img = render(params(), [&](Renderer& r) {
        r.drawMesh(empty, red, glm::translate(glm::mat4(1.f), {0, 0, 4}));
        r.drawMesh(broken, red, glm::translate(glm::mat4(1.f), {0, 0, 4}));
        // Covers an empty mesh together with an empty bone list.
        r.drawSkinned(empty, red, {});
    });
    expectNear(at(img, kSize.x / 2, kSize.y / 2), kSky);
    EXPECT_TRUE(logs.contains("9999"));
    EXPECT_FALSE(logs.contains("GL error"));
}

TEST_F(GLRendererTest, SkinnedVerticesFollowTheirBones) {
    Mesh m;
    append(m, makeBox(glm::vec3(0.5f)));
    // The bone is set on each part before the parts are joined, so each box keeps its own. Setting
    // it afterwards would give both boxes the same bone.
    setBone(m, 0);
    Mesh second = makeBox(glm::vec3(0.5f));
    setBone(second, 1);
    append(m, second);
    const Material green = unlit({0, 1, 0, 1});
    const glm::mat4 bones[2] = {glm::translate(glm::mat4(1.f), {-1.f, 0, 5}),
                                glm::translate(glm::mat4(1.f), {1.f, 0, 5})};
    const Image img = render(params(), [&](Renderer& r) { r.drawSkinned(m, green, bones); });
    for (const glm::mat4& b : bones) {
        // Column 3 of the matrix is its translation. Both boxes are built around the origin, so
        // this is where the centre of each box ends up.
        const glm::vec3 s = worldToScreen(glm::vec3(b[3]), kSize, params().view, params().projection);
        expectNear(at(img, static_cast<int>(s.x), static_cast<int>(s.y)), {0, 1, 0});
    }
    // The boxes cover x = -1.25 to -0.75 and 0.75 to 1.25, so the middle must be empty. Ignoring
    // the bones would put both boxes in one place.
    expectNear(at(img, kSize.x / 2, kSize.y / 2), kSky);
}

TEST_F(GLRendererTest, TransparentThingsBlendOverOpaqueOnes) {
    const Mesh box = makeBox(glm::vec3(1.f));
    const Mesh pane = makeBox({3.f, 3.f, 0.01f});
    const Material red = unlit({1, 0, 0, 1});
    Material glass;
    glass.shading = Shading::TransparentUnlit;
    glass.colour = {0, 0, 1, 0.5f};
    const Image img = render(params(), [&](Renderer& r) {
        r.drawMesh(pane, glass, glm::translate(glm::mat4(1.f), {0, 0, 3})); // submitted first, drawn last
        r.drawMesh(box, red, glm::translate(glm::mat4(1.f), {0, 0, 5}));
    });
    // Half blue over red gives (0.5, 0, 0.5). Drawn in the order submitted, the pane would blend
    // with the sky instead and give about (0.1, 0.15, 0.8).
    expectNear(at(img, kSize.x / 2, kSize.y / 2), {0.5f, 0, 0.5f});
    // This point is on the pane, which reaches from x = -1.5 to 1.5, but the line of sight through
    // it passes beside the red box, so only sky lies behind.
    const glm::vec3 paneOnly = worldToScreen({-1.f, 0, 3}, kSize, params().view, params().projection);
    expectNear(at(img, static_cast<int>(paneOnly.x), static_cast<int>(paneOnly.y)),
               glm::mix(kSky, glm::vec3(0, 0, 1), 0.5f));
}

TEST_F(GLRendererTest, OverlayRectsFillAndTextDraws) {
    const Image img = render(params(), [&](Renderer& r) {
        // Half of a 100 wide rect starting at x = 10 fills columns 10 to 60, which is why x = 30
        // is red and x = 90 is still sky.
        r.drawRect({{10, 10}, {100, 20}}, {1, 0, 0, 1}, nullptr, {0.5f, FillMethod::Horizontal});
        // The centre of this rect is (230, 40). The three points checked below lie 15 pixels from
        // it in x and in y, each in a different quarter.
        r.drawRect({{200, 10}, {60, 60}}, {0, 1, 0, 1}, nullptr, {0.25f, FillMethod::Radial});
        r.drawText("MMMM", {10, 150}, 24.f, {1, 1, 1, 1}, {HAlign::Left, VAlign::Middle}, FontStyle::Bold);
    });
    expectNear(at(img, 30, 20), {1, 0, 0});
    expectNear(at(img, 90, 20), kSky);
    // Radial quarter from the top, clockwise: the top-right quarter only.
    expectNear(at(img, 245, 55), {0, 1, 0});
    expectNear(at(img, 215, 55), kSky);
    expectNear(at(img, 245, 25), kSky);
    int bright = 0;
    // Walks the middle row of the text across its measured width. The size and style must match
    // the drawText call. The sky's red is only 0.2, so pixels above 0.9 can come only from the
    // white letters.
    for (int x = 10; x < 10 + static_cast<int>(renderer_->measureText("MMMM", 24.f, FontStyle::Bold).x); ++x)
        if (at(img, x, 150).r > 0.9f) ++bright;
    EXPECT_GT(bright, 10);
}

TEST_F(GLRendererTest, EveryPostEffectRunsAndBlurSoftensEdges) {
    const Mesh box = makeBox(glm::vec3(1.f));
    const Material red = unlit({1, 0, 0, 1});
    FrameParams p = params();
    engine::log::Capture logs;
    auto draw = [&](Renderer& r) { r.drawMesh(box, red, glm::translate(glm::mat4(1.f), {0, 0, 4})); };
    // The right edge of the box's front face, which is half a unit nearer than its centre at z =
    // 4. The test looks two pixels further right, just off the box.
    const glm::vec3 edge = worldToScreen({0.5f, 0, 3.5f}, kSize, p.view, p.projection);
    const int ex = static_cast<int>(edge.x) + 2, ey = kSize.y / 2;
    const Image sharp = render(p, draw);
    p.post.blur = true;
    p.post.blurAmount = 1.f;
    const Image blurred = render(p, draw);
    // Just outside the box the blur mixes red into the sky; the box's middle stays mostly red.
    expectNear(at(sharp, ex, ey), kSky);
    EXPECT_GT(at(blurred, ex, ey).r, kSky.r + 0.1f);
    EXPECT_GT(at(blurred, ex, ey).b, 0.2f);
    EXPECT_GT(at(blurred, kSize.x / 2, kSize.y / 2).r, 0.7f);
    // Half the amount must land strictly between no blur and full blur, so the amount has to scale
    // the effect and not just switch it on.
    p.post.blurAmount = 0.5f;
    const Image halfBlurred = render(p, draw);
    EXPECT_GT(at(halfBlurred, ex, ey).r, at(sharp, ex, ey).r);
    EXPECT_LT(at(halfBlurred, ex, ey).r, at(blurred, ex, ey).r);
    // Resets every effect, blur included, before the other four are switched on together.
    p.post = {};
    p.post.glow = p.post.bloom = p.post.ambientOcclusion = p.post.colourGrading = true;
    p.depthTexture = true;
    const Image all = render(p, draw);
    // GL never gives a texture the name 0, so a nonzero value means the depth texture requested
    // above exists.
    EXPECT_NE(renderer_->depthTexture(), 0u);
    EXPECT_GT(at(all, kSize.x / 2, kSize.y / 2).r, 0.7f);
    EXPECT_FALSE(logs.contains("GL error"));
}

TEST_F(GLRendererTest, SteadyFramesAllocateNothing) {
    // Every kind of draw, every effect: once warm, a frame reuses its buffers and uploads nothing.
    const DemoScene scene = makeDemoScene();
    FrameParams p = scene.frameParams(kSize, ShadowQuality::Low);
    p.post.glow = p.post.bloom = p.post.blur = true;
    p.post.blurAmount = 0.5f;
    // Does without the render helper, because reading the pixels back into an Image would itself
    // allocate and spoil the count.
    auto frame = [&] {
        renderer_->beginFrame(p);
        scene.submit(*renderer_, kSize, p);
        renderer_->endFrame();
    };
    // The first frames may still allocate while buffers grow and meshes are uploaded; only the
    // frames after them are counted.
    for (int i = 0; i < 3; ++i)
        frame();
    // A copy, so the values survive the next three frames for comparison.
    const FrameStats a = renderer_->stats();
    // The count is cleared before counting starts and counting stops before the first check, so
    // allocations made by the test framework are left out.
    testing_alloc::allocations = 0;
    testing_alloc::counting = true;
    for (int i = 0; i < 3; ++i)
        frame();
    testing_alloc::counting = false;
    EXPECT_EQ(testing_alloc::allocations.load(), 0);
    const FrameStats b = renderer_->stats();
    EXPECT_EQ(a.drawCalls, b.drawCalls);
    // One mesh per scene object means nothing was culled or skipped, so the zero count covers the
    // full scene.
    EXPECT_EQ(b.meshes, scene.objects.size());
    EXPECT_EQ(b.frames, a.frames + 3);
    window_->swap();
}

TEST_F(GLRendererTest, ReuploadingAnEditedMeshAllocatesNothingOnceWarm) {
    // A sliced half is cut again into the same mesh: each frame uploads it anew (its GPU copy and the shared
    // shadow vertices), reusing the staging buffers.
    Mesh half = makeBox(glm::vec3(1.f));
    const Material red = unlit({1, 0, 0, 1});
    const glm::mat4 model = glm::translate(glm::mat4(1.f), {0, 0, 4});
    int cut = 0;
    auto frame = [&] {
        for (glm::vec3& v : half.editPositions())
            v.y += (cut++ % 2 ? 0.01f : -0.01f);
        renderer_->beginFrame(params());
        renderer_->drawMesh(half, red, model);
        renderer_->endFrame();
    };
    for (int i = 0; i < 3; ++i)
        frame();
    testing_alloc::allocations = 0;
    testing_alloc::counting = true;
    for (int i = 0; i < 3; ++i)
        frame();
    testing_alloc::counting = false;
    EXPECT_EQ(testing_alloc::allocations.load(), 0);
    window_->swap();
}

TEST_F(GLRendererTest, OverAMegapixelTheSceneIsScaledUpUnderAFullSizeInterface) {
    // A viewport larger than the window (which shows its bottom-left part): the 3D picture is drawn smaller
    // and scaled up, plain and behind a blur; the interface keeps its exact pixels.
    FrameParams p = params();
    p.viewport = {1600, 900};
    p.projection = perspective(60.f, 1600.f / 900.f, 0.1f, 100.f);
    const Mesh wall = makeBox(glm::vec3(40.f, 40.f, 1.f));
    const Material red = unlit({1, 0, 0, 1});
    for (const bool blurred : {false, true}) {
        SCOPED_TRACE(blurred ? "blurred" : "plain");
        p.post.blur = blurred;
        p.post.blurAmount = 0.5f;
        const Image img = render(p, [&](Renderer& r) {
            r.drawMesh(wall, red, glm::translate(glm::mat4(1.f), {0, 0, 10}));
            r.drawRect({{100, 100}, {50, 50}}, {1, 1, 1, 1});
        });
        expectNear(at(img, 300, 300), {1, 0, 0});
        expectNear(at(img, 101, 125), {1, 1, 1});
        expectNear(at(img, 148, 125), {1, 1, 1});
        expectNear(at(img, 152, 125), {1, 0, 0});
    }
}

TEST_F(GLRendererTest, GlowSpreadsLightAroundGlowingThingsOnly) {
    const Mesh ball = makeSphere(0.3f, 2);
    const Mesh box = makeBox(glm::vec3(0.6f));
    Material glowing = unlit({1, 0.5f, 0.1f, 1});
    glowing.glowPower = 2.f;
    const Material plain = unlit({0.1f, 0.5f, 1, 1});
    FrameParams p = params();
    auto draw = [&](Renderer& r) {
        r.drawMesh(ball, glowing, glm::translate(glm::mat4(1.f), {-1.f, 0, 5}));
        r.drawMesh(box, plain, glm::translate(glm::mat4(1.f), {1.f, 0, 5}));
    };
    // The same scene without glow is the baseline. The checks compare the two pictures pixel by
    // pixel, so they do not depend on exact glow colours.
    const Image off = render(p, draw);
    p.post.glow = true;
    const Image on = render(p, draw);
    // Just beside each object: the glowing one lights its surroundings, the plain one does not.
    const glm::vec3 nearBall = worldToScreen({-1.f, 0.45f, 5}, kSize, p.view, p.projection);
    // The box reaches 0.3 above its centre, so 0.55 is just outside it; the ball has radius 0.3
    // and is probed at 0.45.
    const glm::vec3 nearBox = worldToScreen({1.f, 0.55f, 5}, kSize, p.view, p.projection);
    const int bx = static_cast<int>(nearBall.x), by = static_cast<int>(nearBall.y);
    EXPECT_GT(at(on, bx, by).r, at(off, bx, by).r + 0.1f);
    const int cx = static_cast<int>(nearBox.x), cy = static_cast<int>(nearBox.y);
    expectNear(at(on, cx, cy), at(off, cx, cy), 0.02f);
    // A corner far from both objects must stay sky, so the glow may not tint the whole picture.
    expectNear(at(on, 5, 5), kSky, 0.02f);
}

// Writes a screenshot of the demo scene (to $CANNONHOLD_RENDER_DEMO, else the test temp folder) for a look.
TEST_F(GLRendererTest, DemoSceneScreenshot) {
    const DemoScene scene = makeDemoScene();
    FrameParams p = scene.frameParams(kSize, ShadowQuality::High);
    p.post.glow = true;
    const Image img = render(p, [&](Renderer& r) { scene.submit(r, kSize, p); });
    const char* env = std::getenv("CANNONHOLD_RENDER_DEMO");
    // The test framework's TempDir() ends with a path separator, so the file name can be added
    // directly.
    const std::string path = env ? env : ::testing::TempDir() + "render_demo.png";
    // Only the writing of the file is checked; how the picture looks is left to whoever opens it.
    EXPECT_TRUE(savePng(img, path));
    EXPECT_TRUE(std::filesystem::exists(path));
}
