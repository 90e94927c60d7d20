// The in-game feedback in a running game: the wave banner and the next-wave line, the purchase's sound and
// flash, and the gold counter's pulse.
#include "engine/audio/AudioSource.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "game/presentation/HudFeedback.h"
#include "support/GameFixture.h"

using namespace COM::HALVORIN::QV;
using testing_game::GameFixture;

namespace {

// Gives null when the scene has no HUD_FEEDBACK object or the object lacks the component, so the
// tests assert the result before they use it.
HudFeedback* feedback(GameFixture& g) {
    engine::GameObject* o = g.e.find("HUD_FEEDBACK");
    return o ? o->getComponent<HudFeedback>() : nullptr;
}

} // namespace

TEST(HudFeedback, EachWaveShowsItsBannerAndNamesTheNextWaveExceptInTheSemiTransparentModeOrUnderAPanel) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    HudFeedback* fb = feedback(g);
    ASSERT_NE(fb, nullptr);
    ASSERT_GE(GameController::waves, 1);
    // The labels follow the flags during a frame, not at the moment a flag is written, so one
    // frame runs before they are read.
    g.frames(1);
    EXPECT_TRUE(fb->banner->enabled);
    EXPECT_EQ(fb->banner->text, "WAVE " + std::to_string(GameController::waves));
    EXPECT_EQ(fb->preview->text, HudFeedback::PreviewText(*c, GameController::waves));
    EXPECT_EQ(fb->preview->text.rfind("NEXT: ", 0), 0u) << fb->preview->text;
    EXPECT_TRUE(fb->preview->enabled);

    c->_semiTransparentUI = true;
    g.frames(1);
    EXPECT_FALSE(fb->banner->enabled);
    EXPECT_FALSE(fb->preview->enabled);
    // Clearing this flag before the next is raised leaves the open panel as the only reason for
    // the labels to be hidden.
    c->_semiTransparentUI = false;
    c->_waitingForGuideTap = true; // a tutorial panel is open
    g.frames(1);
    EXPECT_FALSE(fb->banner->enabled);
    EXPECT_FALSE(fb->preview->enabled);
    c->_waitingForGuideTap = false;
    // The extra 0.1 s steps past the end of the banner's time. The preview being visible again
    // shows that both hiding flags are off, so the banner is gone because of its age.
    g.seconds(HudFeedback::kBannerSeconds + 0.1f);
    EXPECT_FALSE(fb->banner->enabled) << "the banner goes, the preview stays";
    EXPECT_TRUE(fb->preview->enabled);
}

TEST(HudFeedback, APurchaseSoundsAndFlashesItsButtonAndTheGoldPulses) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    HudFeedback* fb = feedback(g);
    ASSERT_NE(fb, nullptr);
    c->_waitingForGuideTap = false;
    g.frames(2);
    // Index 2 is the button that UpgradeRadius is expected to flash.
    engine::ui::Image* button = fb->upgradeButtons[2].get();
    ASSERT_NE(button, nullptr);
    const glm::vec4 rest = button->color;
    const float font = c->_goldText->fontSize;
    const int plays = fb->purchaseSound->plays();

    // Gold is raised and spent with no frame between, so the feedback meets both changes in the
    // same frame.
    c->_initialGold = 1000;
    c->UpgradeRadius();
    g.frames(1);
    EXPECT_EQ(fb->purchaseSound->plays(), plays + 1);
    EXPECT_NE(button->color, rest);
    EXPECT_GT(c->_goldText->fontSize, font);
    g.seconds(HudFeedback::kFlashSeconds + 0.1f);
    EXPECT_EQ(button->color, rest);
    EXPECT_FLOAT_EQ(c->_goldText->fontSize, font);

    // Gold that comes in without a purchase pulses the counter but plays no purchase sound.
    c->_initialGold += 5;
    g.frames(1);
    EXPECT_GT(c->_goldText->fontSize, font);
    EXPECT_EQ(fb->purchaseSound->plays(), plays + 1);
}

// The second line says from where the next authored wave comes, as the home view shows the sides, and how
// many more must fall before it starts.
TEST(HudFeedback, TheNextWaveLineSaysFromWhereAndHowSoon) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    ASSERT_TRUE(c->_allWaves);
    auto unit = [](DIRECTION d) {
        auto u = std::make_shared<WAVE_UNIT>();
        u->direction = d;
        u->groups.push_back(std::make_shared<UNIT_GROUP>());
        return u;
    };
    auto next = std::make_shared<WAVE_INFO>();
    next->units = {unit(DIRECTION::LEFT), unit(DIRECTION::UP), unit(DIRECTION::RANDOM)};
    c->_allWaves->waves.insert(c->_allWaves->waves.begin(), next);
    const auto live = static_cast<int>(c->_allMonsters.size());
    ASSERT_GT(live, 0);
    c->_currentWaveTotalMonsters = 2; // a small wave: the next one waits for the field to clear
    EXPECT_EQ(HudFeedback::WhenText(*c),
              "FROM AHEAD AND THE RIGHT - IN " + std::to_string(live) + (live == 1 ? " KILL" : " KILLS"));
    c->_currentWaveTotalMonsters = 3 * live + 3; // a third of it may still stand
    EXPECT_EQ(HudFeedback::WhenText(*c), "FROM AHEAD AND THE RIGHT - ANY MOMENT");
    next->units = {unit(DIRECTION::RANDOM)};
    EXPECT_EQ(HudFeedback::WhenText(*c), "ANY MOMENT") << "a side drawn at random is not known yet";
    g.frames(1);
    HudFeedback* fb = feedback(g);
    ASSERT_TRUE(fb && fb->previewWhen);
    EXPECT_EQ(fb->previewWhen->text, HudFeedback::WhenText(*c));
}

// Each upgrade button shows beside its value what the next step makes of it, and nothing once complete.
TEST(HudFeedback, EachUpgradeSaysWhatItsNextStepGives) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    ASSERT_TRUE(c->_gameUpgrades);
    UPGRADE_INFO& radius = *c->_gameUpgrades->upgrade_radius;
    radius.values = {4.f, 5.f};
    radius.costs = {20.f, 40.f};
    UPGRADE_INFO& rate = *c->_gameUpgrades->upgrade_firerate;
    rate.values = {1.4f};
    rate.costs = {30.f};
    c->_gameUpgrades->upgrade_damage->costs.clear();
    EXPECT_EQ(HudFeedback::NextStepText(*c, 2), "\xC2\xBB 4.0");
    EXPECT_EQ(HudFeedback::NextStepText(*c, 1), "\xC2\xBB 1.4s");
    EXPECT_EQ(HudFeedback::NextStepText(*c, 0), "") << "a complete upgrade has no next step";
    c->_initialGold = 100;
    c->UpgradeRadius();
    g.frames(1);
    HudFeedback* fb = feedback(g);
    ASSERT_TRUE(fb && fb->upgradeNext[2]);
    EXPECT_EQ(fb->upgradeNext[2]->text, "\xC2\xBB 5.0");
}
