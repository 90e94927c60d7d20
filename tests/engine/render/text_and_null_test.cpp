// Text layout with the shipped fonts, the null renderer's counting, and procedural images.
#include "engine/core/Log.h"
#include "engine/render/Font.h"
#include "engine/render/MeshBuilders.h"
#include "engine/render/NullRenderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace engine::render;

namespace {

// Climbs two levels up from the configured test data path: "/p/tests/data" gives
// "/p/assets/fonts". A trailing slash would count as a level of its own.
std::string fontDir() {
    return (std::filesystem::path(CANNONHOLD_TEST_DATA).parent_path().parent_path() / "assets" / "fonts")
        .string();
}

// The tests of this fixture share one atlas, built once before the first of them runs. They must
// only read it, or results would depend on test order.
class TextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FontConfig c = shippedFonts(fontDir());
        c.bakeAtlas = true;
        atlas_ = new FontAtlas(c);
    }
    static void TearDownTestSuite() {
        delete atlas_;
        atlas_ = nullptr;
    }
    static FontAtlas* atlas_;
};
FontAtlas* TextTest::atlas_ = nullptr;

// Smallest box around the quads, packed as (min x, min y, max x, max y). An empty list comes back
// inside out, with its minimum at 1e9 and its maximum at -1e9.
glm::vec4 quadBox(const std::vector<GlyphQuad>& q) {
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const GlyphQuad& g : q) {
        lo = glm::min(lo, g.min);
        hi = glm::max(hi, g.max);
    }
    return {lo, hi};
}

} // namespace

TEST_F(TextTest, BothShippedFontsLoadAndBakeIntoOneAtlas) {
    ASSERT_TRUE(atlas_->hasFont(FontStyle::Regular));
    ASSERT_TRUE(atlas_->hasFont(FontStyle::Bold));
    const Image& img = atlas_->texture().image();
    ASSERT_FALSE(img.empty());
    // The white block is opaque white; the soft dot is opaque in its middle and clear at its corner.
    const glm::vec2 w = atlas_->whiteUv();
    // Texture v runs upwards while pixel rows count down from the top, hence 1 - v: in an image
    // 512 rows high, v 0.75 is row 128.
    const int wx = static_cast<int>(w.x * img.width), wy = static_cast<int>((1.f - w.y) * img.height);
    EXPECT_EQ(img.pixel(wx, wy), glm::vec4(1.f));
    const glm::vec4 dot = atlas_->dotUv();
    const int cx = static_cast<int>((dot.x + dot.z) * 0.5f * img.width);
    const int cy = static_cast<int>((1.f - (dot.y + dot.w) * 0.5f) * img.height);
    EXPECT_GT(img.pixel(cx, cy).a, 0.95f);
    EXPECT_LT(img.pixel(static_cast<int>(dot.x * img.width), static_cast<int>((1.f - dot.w) * img.height)).a,
              0.05f);
}

TEST_F(TextTest, MeasureGrowsWithTextAndSizeAndCountsLines) {
    const glm::vec2 one = atlas_->measure("Score", 20.f);
    EXPECT_GT(one.x, 20.f);
    EXPECT_NEAR(one.y, 20.f, 0.01f); // a line is as tall as its size
    EXPECT_NEAR(atlas_->measure("Score", 40.f).x, one.x * 2.f, 0.01f);
    EXPECT_GT(atlas_->measure("Score!", 20.f).x, one.x);
    EXPECT_GT(atlas_->measure("Score", 20.f, FontStyle::Bold).x, one.x);
    // "\r\n" must count as a single break: two lines measure 20 plus one line height, and the
    // wider line sets the width.
    const glm::vec2 two = atlas_->measure("Score\r\nlonger line", 20.f);
    EXPECT_NEAR(two.y, 20.f + atlas_->lineHeight(20.f), 0.01f);
    EXPECT_NEAR(two.x, atlas_->measure("longer line", 20.f).x, 0.01f);
    EXPECT_EQ(atlas_->measure("", 20.f).x, 0.f);
    EXPECT_EQ(atlas_->measure("abc", 0.f), glm::vec2(0.f));
}

TEST_F(TextTest, LayoutHonoursAlignment) {
    struct Case {
        TextAlign align;
        glm::vec2 expectCentre; // of the glyph box, in units of the measured size, relative to the anchor
    };
    const glm::vec2 size = atlas_->measure("HHHH", 30.f);
    std::vector<GlyphQuad> q;
    atlas_->layout("HHHH", 30.f, {HAlign::Left, VAlign::Baseline}, FontStyle::Regular, q);
    const glm::vec4 base = quadBox(q);
    // Glyph quads carry the distance field's margin around the outline.
    const float pad = FontAtlas::kSdfPadding / FontAtlas::kBakeSize * 30.f;
    // y grows upwards, so with the baseline at 0 the box starts one margin below it.
    EXPECT_NEAR(base.y, -pad, 1.5f); // 'H' sits on the baseline
    EXPECT_GT(base.x, -pad);
    // These pairs take in the three horizontal alignments and each vertical one except Baseline,
    // which the layout above covers.
    for (const TextAlign a :
         {TextAlign{HAlign::Center, VAlign::Middle}, TextAlign{HAlign::Right, VAlign::Top},
          TextAlign{HAlign::Left, VAlign::Bottom}}) {
        // quadBox spans whatever the list holds, so quads of the previous alignment must be gone
        // first.
        q.clear();
        atlas_->layout("HHHH", 30.f, a, FontStyle::Regular, q);
        const glm::vec4 b = quadBox(q);
        const float midX = (b.x + b.z) * 0.5f;
        switch (a.h) {
        case HAlign::Center:
            EXPECT_NEAR(midX, 0.f, 2.f);
            break;
        case HAlign::Right:
            EXPECT_NEAR(b.z, 0.f, pad + 2.f);
            break;
        case HAlign::Left:
            EXPECT_NEAR(b.x, base.x, 0.01f);
            break;
        }
        switch (a.v) {
        case VAlign::Top:
            // Top hangs the text below the anchor, so only the margin may rise above 0. Bottom is
            // the mirror case.
            EXPECT_LT(b.w, pad);
            break;
        case VAlign::Bottom:
            EXPECT_GT(b.y, -pad);
            break;
        case VAlign::Middle:
            // The tolerance is wide, 7.5 at this size, because 'H' has nothing below the baseline
            // and its box need not sit in the middle of the line.
            EXPECT_NEAR((b.y + b.w) * 0.5f, 0.f, size.y * 0.25f);
            break;
        case VAlign::Baseline:
            break;
        }
    }
}

TEST_F(TextTest, Utf8LatinOneIsDrawnAndUnknownCharactersShowAsQuestionMarks) {
    size_t i = 0;
    // Seven bytes for four results: one for 'a', two for é, three for € and a stray one. Each call
    // moves i past what it consumed.
    const std::string s = "a\xc3\xa9\xe2\x82\xac\xff";
    EXPECT_EQ(decodeUtf8(s, i), U'a');
    EXPECT_EQ(decodeUtf8(s, i), U'\u00e9');
    EXPECT_EQ(decodeUtf8(s, i), U'\u20ac');
    EXPECT_EQ(decodeUtf8(s, i), U'\ufffd'); // a lone 0xff
    EXPECT_EQ(i, s.size());
    std::size_t j = 0;
    EXPECT_EQ(decodeUtf8("\xc3", j), U'\ufffd'); // cut short
    // "é" has a glyph of its own; "€" (not Latin-1) is as wide as '?'.
    EXPECT_NEAR(atlas_->measure("\xe2\x82\xac", 20.f).x, atlas_->measure("?", 20.f).x, 1e-4f);
    std::vector<GlyphQuad> q;
    atlas_->layout("\xc3\xa9t\xc3\xa9", 20.f, {}, FontStyle::Regular, q);
    // Five bytes but three characters, so three quads.
    EXPECT_EQ(q.size(), 3u);
}

TEST(FontMissing, OneLogLineAndNoTextNoCrash) {
    // Must exist before the renderer does, since the missing file is reported while the renderer
    // is constructed.
    engine::log::Capture logs;
    NullRenderer r({"/nonexistent/font.ttf", "", true});
    EXPECT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(logs.contains("/nonexistent/font.ttf"));
    EXPECT_FALSE(r.hasFont());
    EXPECT_EQ(r.measureText("hello", 20.f), glm::vec2(0.f));
    r.beginFrame({});
    r.drawText("hello", {10, 10}, 20.f, glm::vec4(1.f));
    r.endFrame();
    // A text counts as submitted even when there is no font to draw it with.
    EXPECT_EQ(r.stats().texts, 1u);
}

TEST(NullRenderer, CountsWhatAFrameSubmitsAndMeasuresLikeTheGlRenderer) {
    NullRenderer r(shippedFonts(fontDir()));
    FontConfig full = shippedFonts(fontDir());
    const FontAtlas reference(full);
    EXPECT_FLOAT_EQ(r.measureText("Wave 12", 24.f).x, reference.measure("Wave 12", 24.f).x);

    const Mesh box = makeBox(glm::vec3(1.f));
    const Material mat;
    const glm::mat4 bones[2] = {glm::mat4(1.f), glm::mat4(1.f)};
    const Particle ps[3] = {};
    const glm::vec3 trail[4] = {};
    FrameParams p;
    p.shadows.quality = ShadowQuality::High;
    // The same calls run twice to show which counters start afresh: frames adds up to 2, while
    // meshes is 2 and not 4.
    for (int frame = 0; frame < 2; ++frame) {
        r.beginFrame(p);
        EXPECT_TRUE(r.inFrame());
        r.drawMesh(box, mat, glm::mat4(1.f));
        r.drawMesh(box, mat, glm::mat4(1.f), false);
        r.drawSkinned(box, mat, bones);
        r.drawText3D("12", glm::mat4(1.f), glm::vec4(1.f), 1.f);
        r.drawParticles(ps);
        r.drawTrail(trail, 0.1f, 0.f, glm::vec4(1.f));
        r.drawRect({{0, 0}, {10, 10}}, glm::vec4(1.f));
        r.drawText("x", {0, 0}, 10.f, glm::vec4(1.f));
        r.endFrame();
    }
    const FrameStats& s = r.stats();
    EXPECT_EQ(s.frames, 2u);
    EXPECT_EQ(s.meshes, 2u);
    EXPECT_EQ(s.skinned, 1u);
    // A box has 6 faces of 2 triangles and is drawn three times, twice plain and once skinned: 12
    // * 3 = 36.
    EXPECT_EQ(s.triangles, 36u);
    EXPECT_EQ(s.texts3D, 1u);
    // Particles are counted one by one, but a trail of four points counts as one.
    EXPECT_EQ(s.particles, 3u);
    EXPECT_EQ(s.trails, 1u);
    EXPECT_EQ(s.rects, 1u);
    EXPECT_EQ(s.texts, 1u);
    EXPECT_EQ(r.lastParams().shadows.quality, ShadowQuality::High);
    EXPECT_FALSE(r.inFrame());
}

TEST(Images, ProceduralShapesAndPng) {
    // The radii are fractions of half the width, here 16 and 28.8 pixels. The probes lie 0, 22 and
    // about 44 pixels from the centre.
    const Image ring = ringImage(64, 0.5f, 0.9f, {1, 0, 0, 1});
    EXPECT_LT(ring.pixel(32, 32).a, 0.01f);      // hole
    EXPECT_GT(ring.pixel(32, 32 + 22).a, 0.99f); // on the ring
    EXPECT_LT(ring.pixel(1, 1).a, 0.01f);        // outside
    const Image disc = circleImage(32, {0, 1, 0, 1});
    EXPECT_GT(disc.pixel(16, 16).a, 0.99f);
    // The first colour belongs to the bottom row and the second to the top row.
    const Image grad = gradientImage(4, 10, {0, 0, 0, 1}, {1, 1, 1, 1});
    EXPECT_GT(grad.pixel(0, 0).r, 0.99f); // row 0 is the top
    EXPECT_LT(grad.pixel(0, 9).r, 0.01f);
    Image flipped = grad;
    flipped.flipRows();
    EXPECT_EQ(flipped.pixel(2, 0), grad.pixel(2, 9));
    EXPECT_EQ(solidImage(3, 2, {0, 0, 1, 0.5f}).pixel(2, 1).b, 1.f);
    EXPECT_EQ(Image(-3, 5).rgba.size(), 0u);

    const std::string path = ::testing::TempDir() + "render_images_test.png";
    EXPECT_TRUE(savePng(ring, path));
    EXPECT_GT(std::filesystem::file_size(path), 100u);
    // Capturing starts after the successful save, so the two lines belong to the two refusals: an
    // empty image and a directory that does not exist.
    engine::log::Capture logs;
    EXPECT_FALSE(savePng(Image(), path));
    EXPECT_FALSE(savePng(ring, "/nonexistent/dir/x.png"));
    EXPECT_EQ(logs.lines().size(), 2u);
}

TEST(Materials, NamedFloatsAndTheGlowProperty) {
    Material m;
    // Reading a missing name returns the fallback and must not create an entry.
    EXPECT_EQ(m.getFloat("_Missing", 7.f), 7.f);
    EXPECT_FALSE(m.hasFloat("_Missing"));
    m.setFloat("_Speed", 2.f);
    EXPECT_EQ(m.getFloat("_Speed"), 2.f);
    // This name is tied to the glowPower field, so setting it by name and reading the field must
    // agree.
    m.setFloat(Material::kGlowPower, 1.25f);
    EXPECT_EQ(m.glowPower, 1.25f);
    EXPECT_EQ(m.getFloat(Material::kGlowPower), 1.25f);
    Material copy = m;
    copy.setFloat("_Speed", 3.f);
    EXPECT_EQ(m.getFloat("_Speed"), 2.f);
    EXPECT_FALSE(m.transparent());
    m.shading = Shading::AdditiveGlow;
    EXPECT_TRUE(m.transparent());
}

namespace {
// Reads the whole file unchanged. A file that cannot be opened gives an empty vector, which the
// size check in the test below catches.
std::vector<unsigned char> readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
} // namespace

// A cut or damaged font never reaches the parser: it is named in the log and the style draws no text.
TEST(FontFile, ACutOrDamagedFontIsRefusedBeforeItIsParsed) {
    const auto shipped = readBytes(std::filesystem::path(fontDir()) / "DejaVuSans.ttf");
    ASSERT_GT(shipped.size(), 100000u);
    EXPECT_EQ(trueTypeProblem(shipped), "");
    EXPECT_EQ(trueTypeProblem(readBytes(std::filesystem::path(fontDir()) / "DejaVuSans-Bold.ttf")), "");
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    // The cuts run from an empty file to one that lacks only its last byte.
    for (std::size_t cut : {0ul, 11ul, 200ul, 5000ul, 50000ul, 100000ul, shipped.size() - 1})
        cases.push_back(
            {"cut", std::vector<unsigned char>(shipped.begin(), shipped.begin() + static_cast<long>(cut))});
    for (std::size_t at : {4ul, 300ul, 48900ul, 60000ul, 655700ul}) {
        auto damaged = shipped;
        // XOR with a non-zero value changes the byte whatever it held before.
        damaged[at] ^= 0x5a;
        cases.push_back({"damaged", damaged});
    }
    cases.push_back({"text", std::vector<unsigned char>(5000, 'x')});
    // The process id keeps test runs at the same time out of each other's directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("cannonhold-font-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << c.bytes.size() << " bytes");
        EXPECT_NE(trueTypeProblem(c.bytes), "");
        const auto file = dir / "font.ttf";
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the atlas opens it. Opening also truncates, so a longer earlier case leaves no
        // tail.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        // A fresh capture for each case: they share one path, so an older line would satisfy the
        // check below.
        engine::log::Capture log;
        FontAtlas atlas(FontConfig{file.string(), "", true});
        EXPECT_FALSE(atlas.hasFont());
        EXPECT_TRUE(log.contains(file.string()));
    }
    std::filesystem::remove_all(dir);
}
