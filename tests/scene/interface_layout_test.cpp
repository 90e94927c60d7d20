// The interface on the screens players have: every screen of the game laid out at phone and desktop sizes,
// with the shipped font's metrics, checked for what a player would notice (cut or tiny text, controls too
// small to touch, HUD panels over each other).
#include "engine/render/Font.h"
#include "engine/render/NullRenderer.h"
#include "engine/services/LocalGameService.h"
#include "scene/Layout.h"
#include "support/GameFixture.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace COM::HALVORIN::QV;
using engine::GameObject;
namespace ui = engine::ui;

namespace {

struct Size {
    int w, h;
};
const Size kSizes[] = {{720, 1280},  {1024, 768},  {800, 480},  {1280, 720},
                       {2400, 1080}, {1280, 1024}, {1080, 2400}};

std::string name(Size s) {
    return std::to_string(s.w) + "x" + std::to_string(s.h);
}

engine::render::FontConfig metricsOnly() {
    auto c = engine::render::shippedFonts((std::filesystem::path(CANNONHOLD_ASSET_DIR) / "fonts").string());
    c.bakeAtlas = false;
    return c;
}

struct Screen : testing_game::GameFixture {
    engine::render::NullRenderer fonts{metricsOnly()};
    glm::vec2 size;
    float unit; // pixels per canvas unit

    explicit Screen(Size s, float interfaceScale = 1.f)
        : size(float(s.w), float(s.h)), unit(std::min(float(s.w), float(s.h)) / 720.f) {
        ui.setScreenSize(size);
        input.setScreenSize(size);
        renderSystem.setViewport({s.w, s.h});
        prefs.set("ui_scale", static_cast<int>(std::lround(interfaceScale * 100.f))); // as the player set it
        load();
        frames(2);
    }
    void show(GameObject* o, bool on = true) {
        o->setActive(on);
        frames(1);
    }
    // Lays out and draws (with metrics only), so every text gets its fitted size.
    void draw() {
        frames(1);
        ui.draw(fonts);
    }
    std::vector<GameObject*> visible(bool (*want)(GameObject*)) {
        std::vector<GameObject*> out;
        e.forEachObject([&](const GameObject& o) {
            if (!o.isTemplate() && o.activeInHierarchy() && want(const_cast<GameObject*>(&o)))
                out.push_back(const_cast<GameObject*>(&o));
        });
        return out;
    }
    static const ui::Rect& rectOf(GameObject* o) {
        return o->getComponent<ui::RectTransform>()->screenRect();
    }

    // Every visible text is drawn at no less than 70% of its size (and never below 12 px), its lines fit its
    // rectangle, and its rectangle lies on the screen; every visible control is at least 48 dp square.
    void checkScreen(const std::string& what) {
        SCOPED_TRACE(what);
        draw();
        for (GameObject* o : visible([](GameObject* g) { return g->getComponent<ui::Text>() != nullptr; })) {
            auto* t = o->getComponent<ui::Text>();
            if (t->text.empty() || !t->enabled) continue;
            SCOPED_TRACE(o->name() + " \"" + t->text + "\"");
            const ui::Rect& r = rectOf(o);
            const float designed = t->fontSize * unit;
            EXPECT_GE(t->fittedCache.fitted, std::max(0.7f * designed, std::min(designed, 12.f)));
            const glm::vec2 block = fonts.measureText(t->fittedCache.lines, t->fittedCache.fitted,
                                                      t->bold ? engine::render::FontStyle::Bold
                                                              : engine::render::FontStyle::Regular);
            EXPECT_LE(block.x, r.size().x + 0.5f);
            if (t->wrap) {
                EXPECT_LE(block.y, r.size().y + 0.5f);
            }
            EXPECT_GE(r.min.x, -0.5f);
            EXPECT_GE(r.min.y, -0.5f);
            EXPECT_LE(r.max.x, size.x + 0.5f);
            EXPECT_LE(r.max.y, size.y + 0.5f);
        }
        for (GameObject* o :
             visible([](GameObject* g) { return g->getComponent<ui::Button>() != nullptr; })) {
            SCOPED_TRACE(o->name());
            const glm::vec2 s = rectOf(o).size();
            EXPECT_GE(std::min(s.x, s.y), scene::layout::kTouchMin * unit - 0.5f);
        }
    }
};

bool overlap(const ui::Rect& a, const ui::Rect& b) {
    return a.min.x < b.max.x - 0.5f && b.min.x < a.max.x - 0.5f && a.min.y < b.max.y - 0.5f &&
           b.min.y < a.max.y - 0.5f;
}

} // namespace

// Also at the largest interface scale a player can choose: it grows only as far as each screen still fits.
TEST(InterfaceLayout, EveryScreenFitsEverySize) {
    for (const Size sz : kSizes)
        for (const float scale : {1.f, 1.5f}) {
            SCOPED_TRACE(name(sz) + " at " + std::to_string(scale));
            Screen s(sz, scale);
            GameController* c = s.gc();
            ASSERT_TRUE(c);
            s.checkScreen("home");
            s.show(c->_homeUI.get(), false);
            s.show(c->_logo.get(), false);
            s.show(c->_helpIcon.get(), false);
            s.show(c->_ingameUI.get());
            s.checkScreen("hud");
            s.show(c->_guideRoot.get());
            for (auto& panel : c->_allGuides) {
                s.show(panel.get());
                s.checkScreen("guide " + panel->name());
                s.show(panel.get(), false);
            }
            s.show(c->_guideRoot.get(), false);
            s.show(c->_ingameUI.get(), false);
            s.show(c->_pauseUI.get());
            s.checkScreen("pause");
            s.show(c->_pauseUI.get(), false);
            s.show(c->_gameOverUI.get());
            s.checkScreen("game over");
            s.show(c->_gameOverUI.get(), false);
            // The settings screen, also with the records' confirmation showing.
            GameObject* settings = s.e.find("SETTINGS_UI");
            ASSERT_TRUE(settings);
            s.show(settings);
            s.checkScreen("settings");
            s.show(s.e.find("SETTINGS_RESET_ROW"), false);
            s.show(s.e.find("SETTINGS_RESET_CONFIRM_ROW"));
            s.checkScreen("settings, confirming");
            s.show(settings, false);

            // The leaderboards with full columns.
            GameObject* lb = s.e.find("LEADERBOARDS_UI");
            ASSERT_TRUE(lb);
            s.e.forEachObject([&](const GameObject& o) {
                const std::string& n = o.name();
                if (n.rfind("LB_", 0) != 0) return;
                auto* g = const_cast<GameObject*>(&o);
                if (n.size() > 6 && n.substr(n.size() - 6) == "_SCORE")
                    g->getComponent<ui::Text>()->setText("5.  1234567");
                if (n.size() > 5 && n.substr(n.size() - 5) == "_DATE")
                    g->getComponent<ui::Text>()->setText("2026-12-24");
                if (n.size() > 6 && n.substr(n.size() - 6) == "_EMPTY") g->setActive(false);
                if (!n.empty() && std::isdigit(static_cast<unsigned char>(n.back()))) g->setActive(true);
            });
            // The screen follows the service; open it there so it stays up.
            s.gameService->showLeaderboards();
            s.frames(2);
            ASSERT_TRUE(lb->activeSelf());
            s.e.forEachObject([&](const GameObject& o) {
                const std::string& n = o.name();
                if (n.rfind("LB_", 0) == 0 && std::isdigit(static_cast<unsigned char>(n.back())))
                    const_cast<GameObject*>(&o)->setActive(true);
                if (n.rfind("LB_", 0) == 0 && n.size() > 6 && n.substr(n.size() - 6) == "_EMPTY")
                    const_cast<GameObject*>(&o)->setActive(false);
            });
            s.checkScreen("leaderboards");
        }
}

// The in-game HUD's parts never cover each other, in either interface mode.
TEST(InterfaceLayout, HudPartsDoNotOverlap) {
    const char* parts[] = {"STATS_PANEL",    "WAVE_PANEL",       "SCORE_PANEL",        "RELOAD",
                           "UPGRADE_DAMAGE", "UPGRADE_FIRERATE", "UPGRADE_RADIUS",     "PAUSE_BUTTON",
                           "CAMERA_BUTTON",  "UI_SWITCH",        "FAST_FORWARD_BUTTON"};
    for (const Size sz : kSizes)
        for (const float scale : {1.f, 1.25f, 1.5f}) {
            for (bool semi : {false, true}) {
                SCOPED_TRACE(name(sz) + " at " + std::to_string(scale) + (semi ? " semi-transparent" : ""));
                Screen s(sz, scale);
                GameController* c = s.gc();
                s.show(c->_ingameUI.get());
                c->_semiTransparentUI = semi;
                s.frames(2);
                s.ui.layout();
                std::vector<std::pair<std::string, ui::Rect>> rects;
                for (const char* p : parts) {
                    GameObject* o = s.e.find(p);
                    ASSERT_TRUE(o) << p;
                    rects.emplace_back(p, Screen::rectOf(o));
                }
                for (std::size_t i = 0; i < rects.size(); ++i) {
                    const ui::Rect& r = rects[i].second;
                    EXPECT_TRUE(r.min.x >= -0.5f && r.min.y >= -0.5f && r.max.x <= s.size.x + 0.5f &&
                                r.max.y <= s.size.y + 0.5f)
                        << rects[i].first << " leaves the screen";
                    for (std::size_t j = i + 1; j < rects.size(); ++j)
                        EXPECT_FALSE(overlap(r, rects[j].second))
                            << rects[i].first << " covers " << rects[j].first;
                }
                if (semi) {
                    // The upgrades collapse to small squares, freeing the field behind them.
                    const glm::vec2 up = Screen::rectOf(s.e.find("UPGRADE_DAMAGE")).size();
                    const float grown =
                        std::min(scale, c->_ingameUI->getComponent<ui::Canvas>()->maxInterfaceScale);
                    EXPECT_LE(up.x, (scene::layout::kTouchMin + 1.f) * s.unit * grown);
                    EXPECT_LE(up.y, (scene::layout::kTouchMin + 1.f) * s.unit * grown);
                }
            }
        }
}

// Monsters come into view at the top and the sides and march on the base: no HUD panel or control lies over
// the base or an approach's entry stretch, at any size and at every interface scale a player can choose
// (a larger one stops growing where it would).
TEST(InterfaceLayout, TheHudKeepsTheBaseAndTheApproachesInSight) {
    const char* parts[] = {"STATS_PANEL",    "WAVE_PANEL",       "SCORE_PANEL",        "RELOAD",
                           "UPGRADE_DAMAGE", "UPGRADE_FIRERATE", "UPGRADE_RADIUS",     "PAUSE_BUTTON",
                           "CAMERA_BUTTON",  "UI_SWITCH",        "FAST_FORWARD_BUTTON"};
    const Size sizes[] = {{720, 1280},  {1080, 2400}, {1024, 768}, {1280, 720},
                          {2400, 1080}, {2560, 1080}, {800, 480}};
    for (const Size sz : sizes)
        for (const float scale : {0.75f, 1.f, 1.5f}) {
            SCOPED_TRACE(name(sz) + " at " + std::to_string(scale));
            Screen s(sz, scale);
            s.show(s.gc()->_ingameUI.get());
            s.ui.layout();
            const auto sight = scene::layout::fieldInSight(s.e, s.size);
            ASSERT_EQ(sight.size(), std::size(scene::layout::kKeptInSight));
            for (const char* p : parts) {
                GameObject* o = s.e.find(p);
                ASSERT_TRUE(o) << p;
                for (const auto& box : sight)
                    EXPECT_FALSE(overlap(Screen::rectOf(o), ui::Rect{box.lo, box.hi}))
                        << p << " covers (" << box.lo.x << ", " << box.lo.y << ") - (" << box.hi.x << ", "
                        << box.hi.y << ")";
            }
            // The banner announcing a wave leaves the base in sight too, and the tutorial's panels the base
            // and the shot they ask for.
            GameObject* banner = s.e.find("WAVE_BANNER");
            ASSERT_TRUE(banner);
            EXPECT_FALSE(overlap(Screen::rectOf(banner), ui::Rect{sight[0].lo, sight[0].hi}));
            const scene::layout::WorldBox guided[] = {scene::layout::kBaseBox, scene::layout::kTutorialShot};
            const auto kept = scene::layout::onScreen(s.e, s.size, guided);
            s.show(s.gc()->_guideRoot.get());
            for (int i = 0; i < 6; ++i) {
                GameObject* g = s.e.find("GUIDE_" + std::to_string(i));
                ASSERT_TRUE(g);
                s.show(g);
                s.ui.layout();
                for (const auto& box : kept)
                    EXPECT_FALSE(overlap(Screen::rectOf(g), ui::Rect{box.lo, box.hi}))
                        << g->name() << " covers (" << box.lo.x << ", " << box.lo.y << ") - (" << box.hi.x
                        << ", " << box.hi.y << ")";
                s.show(g, false);
            }
        }
}

// The advertising banner (320 x 50 at the top, in units of the screen's short side) shows while the game is
// paused: neither the pause panel nor the settings panel opened from it lies under it, at any size or
// interface scale.
TEST(InterfaceLayout, TheAdBannerCoversNoPanel) {
    for (const Size sz : kSizes)
        for (const float scale : {1.f, 1.5f}) {
            SCOPED_TRACE(name(sz) + " at " + std::to_string(scale));
            Screen s(sz, scale);
            const float w = std::min(320.f * s.unit, s.size.x), h = 50.f * s.unit;
            const ui::Rect banner{{(s.size.x - w) * 0.5f, s.size.y - h}, {(s.size.x + w) * 0.5f, s.size.y}};
            s.show(s.gc()->_pauseUI.get());
            s.ui.layout();
            EXPECT_FALSE(overlap(Screen::rectOf(s.e.find("PAUSE_PANEL")), banner)) << "pause";
            GameObject* settings = s.e.find("SETTINGS_UI");
            ASSERT_TRUE(settings);
            s.show(settings);
            s.ui.layout();
            EXPECT_FALSE(overlap(Screen::rectOf(s.e.find("SETTINGS_PANEL")), banner)) << "settings";
        }
}
