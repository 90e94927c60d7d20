// The "next wave now" control: what a call pays, and a call in a running game.
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "game/waves/CallWaveEarly.h"
#include "support/GameFixture.h"

using namespace COM::HALVORIN::QV;
using testing_game::GameFixture;
using Call = CallWaveEarlyControl;

TEST(CallWave, TheBonusGrowsWithTheSecondsSavedAndWithTheChestsWaveMultiplier) {
    const struct {
        float seconds;
        int wave, bonus;
    } cases[] = {{0.f, 5, 0},   {-3.f, 5, 0},   {3.9f, 5, 0},   {4.f, 5, 1},
                 {20.f, 5, 5},  {39.9f, 5, 9},  {40.f, 5, 10},  {300.f, 5, 10},
                 {20.f, 19, 5}, {20.f, 20, 10}, {20.f, 35, 15}, {40.f, 60, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at wave " + std::to_string(c.wave));
        EXPECT_EQ(Call::Bonus(c.seconds, c.wave), c.bonus);
    }
    EXPECT_EQ(Call::Label(7), "NEXT +7");
}

TEST(CallWave, ACallStartsTheNextWaveAtOnceAndPaysTheBonusTheControlShowed) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    Call* call = g.e.find("CALL_WAVE")->getComponent<Call>();
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(GameController::waves, 1);
    // Too soon after the wave began: the control is faint and a tap does nothing.
    g.frames(1);
    EXPECT_FALSE(call->Allowed());
    EXPECT_TRUE(g.tap("CallNextWave"));
    g.frames(1);
    EXPECT_EQ(GameController::waves, 1);

    g.seconds(static_cast<float>(Call::kSecondsBetweenCalls));
    ASSERT_TRUE(call->Allowed());
    // Wave 1 is one grunt on a 55 s walk: most of it is still ahead.
    const float saved = Call::SecondsSaved(*c);
    EXPECT_GT(saved, 20.f);
    EXPECT_LT(saved, 55.f);
    const int bonus = Call::Bonus(saved, 1);
    EXPECT_GT(bonus, 0);
    EXPECT_EQ(call->_label->text, Call::Label(bonus));
    const int gold = c->_initialGold;
    const std::size_t live = c->_allMonsters.size();
    EXPECT_TRUE(g.tap("CallNextWave"));
    g.frames(1);
    EXPECT_EQ(GameController::waves, 2);
    EXPECT_EQ(c->_initialGold, gold + bonus);
    EXPECT_EQ(c->_goldText->text, std::to_string(c->_initialGold));
    // The called wave is the one the automatic advance now counts; the first wave's grunt is still there.
    EXPECT_EQ(c->_currentWaveTotalMonsters, 3);
    EXPECT_EQ(c->_allMonsters.size(), live + 3);

    // A second tap right away is refused; so is one in the tutorial's wait or on the pause screen.
    EXPECT_TRUE(g.tap("CallNextWave"));
    g.frames(1);
    EXPECT_EQ(GameController::waves, 2);
    g.seconds(static_cast<float>(Call::kSecondsBetweenCalls));
    c->_waitingForGuideTap = true;
    EXPECT_FALSE(call->Allowed());
    c->_waitingForGuideTap = false;
    EXPECT_TRUE(call->Allowed());
    EXPECT_TRUE(g.tap("Pause"));
    g.frames(1);
    EXPECT_FALSE(call->Allowed());
    EXPECT_EQ(GameController::waves, 2);
}
