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
