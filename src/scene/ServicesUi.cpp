// Screens of the online services drawn by the game itself: the local game service has no screen of its own,
// so its leaderboards are a canvas of the scene, shown while the service says its leaderboards are open.
#include "engine/platform/Settings.h"
#include "engine/services/LocalGameService.h"
#include "game/flow/GameController.h"
#include "game/flow/GameServiceIds.h"
#include "game/services/AdsController.h"
#include "scene/Layout.h"
#include "scene/SceneBuild.h"

#include <array>
#include <chrono>
#include <ctime>

namespace scene {

using namespace engine;
using namespace COM::HALVORIN::QV;
using ui::TextAnchor;

namespace {

constexpr std::size_t kEntriesShown = 5;

struct LeaderboardColumn {
    LeaderboardNames board{};
    Ref<ui::Text> subtitle;
    std::array<Ref<ui::Text>, kEntriesShown> scores;
    std::array<Ref<ui::Text>, kEntriesShown> dates;
    std::array<Ref<GameObject>, kEntriesShown> rows;
    Ref<GameObject> empty;
};

// The day a score was set, in the player's own time zone.
std::string formatDate(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    char buf[16];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return std::string(buf, n);
}

// Keeps the leaderboards canvas in step with the service: shown while the service's leaderboards are open,
// filled with the player's best entries each time it opens.
class LeaderboardsScreen : public Cloneable<LeaderboardsScreen, Behaviour> {
public:
    Ref<GameObject> screen;
    std::array<LeaderboardColumn, 3> columns;

    void remap(const Remap& r) override {
        r(screen);
        for (auto& c : columns) {
            r(c.subtitle);
            for (auto& t : c.scores)
                r(t);
            for (auto& t : c.dates)
                r(t);
            for (auto& o : c.rows)
                r(o);
            r(c.empty);
        }
    }

    void update() override {
        GameObject* s = screen.get();
        if (!s) return;
        auto* service = engine().service<services::LocalGameService>();
        const bool open = service && service->isShowingLeaderboards();
        if (open == s->activeSelf()) return;
        if (open) fill(*service);
        s->setActive(open);
    }

private:
    void fill(const services::LocalGameService& service) {
        // The boards of the difficulty chosen on the home screen.
        const GAME_DIFFICULTY d = GameController::_difficulty;
        const auto* settings = engine().service<platform::Settings>();
        for (LeaderboardColumn& c : columns) {
            const std::vector<services::ScoreEntry> best =
                service.bestScores(LeaderboardId(settings, c.board, d), kEntriesShown);
            if (ui::Text* t = c.subtitle.get()) t->setText("YOUR BEST - " + std::string(DifficultyName(d)));
            for (std::size_t i = 0; i < kEntriesShown; ++i) {
                const bool has = i < best.size();
                if (GameObject* row = c.rows[i].get()) row->setActive(has);
                if (!has) continue;
                if (ui::Text* t = c.scores[i].get())
                    t->setText(std::to_string(i + 1) + ".  " + std::to_string(best[i].score));
                if (ui::Text* t = c.dates[i].get()) t->setText(formatDate(best[i].date));
            }
            if (GameObject* e = c.empty.get()) e->setActive(best.empty());
        }
    }
};

using layout::kTop, layout::kCentre, layout::kBottom, layout::kLeft, layout::kRight;
using layout::Placements;

// Made at the wide placement, re-placed by the screen's form: three columns side by side in every form,
// narrower when the screen is, with each entry's date under its score instead of beside it.
GameObject* placed(SceneBuild& b, const std::string& name, GameObject* canvas, GameObject* parent,
                   const Placements& p) {
    GameObject* o = b.rect(name, parent, p.wide.anchor, p.wide.position, p.wide.size);
    layout::adapt(canvas, o, p);
    return o;
}
Placements byWidth(layout::Placement wide, layout::Placement narrow) {
    return {wide, narrow, narrow};
}

void buildLeaderboards(SceneBuild& b) {
    Engine& e = b.engine;
    GameObject* screen = b.canvas("LEADERBOARDS_UI", 42);
    // The backdrop dims the home screen and takes every touch that misses the panel's own controls.
    GameObject* backdrop = b.stretched("LEADERBOARDS_BACKDROP", screen);
    b.image(backdrop, glm::vec4(0.f, 0.f, 0.f, 0.55f));
    backdrop->addComponent<ui::Button>();

    GameObject* panel =
        placed(b, "LEADERBOARDS_PANEL", screen, screen,
               byWidth({kCentre, {0.f, 0.f}, {1100.f, 640.f}}, {kCentre, {0.f, 0.f}, {700.f, 660.f}}));
    b.image(panel, glm::vec4(0.08f, 0.10f, 0.14f, 1.f))->cornerRadius = 20.f;
    GameObject* title = b.rect("LEADERBOARDS_TITLE", panel, kTop, {0.f, -50.f}, {640.f, 60.f});
    b.text(title, "LEADERBOARDS", 46.f, palette::kUiAccent, TextAnchor::Center, true);

    auto* screenBehaviour = e.create("LEADERBOARDS_SCREEN")->addComponent<LeaderboardsScreen>();
    screenBehaviour->screen = screen;

    struct Board {
        LeaderboardNames name;
        const char* title;
    };
    const Board boards[] = {{LeaderboardNames::HighScore, "HIGH SCORE"},
                            {LeaderboardNames::MostKilled, "MOST KILLED"},
                            {LeaderboardNames::BestWaves, "BEST WAVES"}};
    for (std::size_t col = 0; col < 3; ++col) {
        LeaderboardColumn& c = screenBehaviour->columns[col];
        c.board = boards[col].name;
        const std::string tag = std::string(nameOf(boards[col].name));
        const float fc = static_cast<float>(col);
        GameObject* column = placed(b, "LB_" + tag, screen, panel,
                                    byWidth({kTop, {-360.f + 360.f * fc, -300.f}, {340.f, 400.f}},
                                            {kTop, {-228.f + 228.f * fc, -310.f}, {216.f, 420.f}}));
        b.image(column, glm::vec4(1.f, 1.f, 1.f, 0.05f))->cornerRadius = 14.f;
        GameObject* head =
            placed(b, "LB_" + tag + "_TITLE", screen, column,
                   byWidth({kTop, {0.f, -34.f}, {320.f, 40.f}}, {kTop, {0.f, -34.f}, {204.f, 40.f}}));
        b.text(head, boards[col].title, 28.f, palette::kUiText, TextAnchor::Center, true);
        GameObject* sub =
            placed(b, "LB_" + tag + "_SUB", screen, column,
                   byWidth({kTop, {0.f, -68.f}, {320.f, 26.f}}, {kTop, {0.f, -68.f}, {204.f, 26.f}}));
        c.subtitle = b.text(sub, "YOUR BEST", 18.f, palette::kUiDim, TextAnchor::Center, true);
        for (std::size_t i = 0; i < kEntriesShown; ++i) {
            const std::string n = "LB_" + tag + "_" + std::to_string(i);
            const float y = -120.f - 60.f * static_cast<float>(i);
            GameObject* row =
                placed(b, n, screen, column,
                       byWidth({kTop, {0.f, y}, {316.f, 52.f}}, {kTop, {0.f, y}, {204.f, 56.f}}));
            b.image(row, glm::vec4(1.f, 1.f, 1.f, i == 0 ? 0.10f : 0.05f))->cornerRadius = 10.f;
            GameObject* score =
                placed(b, n + "_SCORE", screen, row,
                       byWidth({kLeft, {95.f, 0.f}, {170.f, 44.f}}, {kTop, {0.f, -16.f}, {190.f, 30.f}}));
            c.scores[i] = b.text(score, "", 26.f, i == 0 ? palette::kUiAccent : palette::kUiText,
                                 TextAnchor::Left, true);
            GameObject* date =
                placed(b, n + "_DATE", screen, row,
                       byWidth({kRight, {-70.f, 0.f}, {130.f, 44.f}}, {kBottom, {0.f, 12.f}, {190.f, 22.f}}));
            c.dates[i] = b.text(date, "", 18.f, palette::kUiDim, TextAnchor::Right);
            c.rows[i] = row;
            row->setActive(false);
        }
        GameObject* empty =
            placed(b, "LB_" + tag + "_EMPTY", screen, column,
                   byWidth({kTop, {0.f, -150.f}, {316.f, 40.f}}, {kTop, {0.f, -150.f}, {204.f, 40.f}}));
        b.text(empty, "No scores yet", 22.f, palette::kUiDim, TextAnchor::Center);
        c.empty = empty;
    }

    auto* service = e.service<services::LocalGameService>();
    b.button(
        "LEADERBOARDS_CLOSE", panel, kBottom, {0.f, 64.f}, {260.f, layout::kTouchMin}, "CLOSE",
        "CloseLeaderboards",
        [service] {
            if (service) service->closeLeaderboards();
        },
        28.f, glm::vec4(0.98f, 0.78f, 0.2f, 0.25f));
    screen->setActive(false);
}

} // namespace

void buildServicesUi(SceneBuild& b) {
    // The interface is built after the advertising controller: hand it the label of the rewarded-video entry
    // now that it exists.
    if (AdsController* ads = b.controller->_adsController.get()) ads->txtAdsMenu = b.controller->_textAdsMenu;
    buildLeaderboards(b);
}

} // namespace scene
