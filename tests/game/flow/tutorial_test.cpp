// The first game's tutorial: a quiet field, a kill step whose first press aims, an end with the game, and the
// home screen's continue entry telling whether there is a game to continue.
#include "engine/platform/Files.h"
#include "support/GameFixture.h"

using namespace COM::HALVORIN::QV;
using engine::input::PointerPhase;

namespace {

// A fresh installation's first game, run until the tutorial holds it.
struct FirstGame : testing_game::GameFixture {
    GameController* c = nullptr;
    FirstGame() {
        load();
        frames(2);
        c = gc();
        tap("NewGame");
        for (int i = 0; i < 120 && !c->_waitingForGuideTap; ++i)
            frames(1);
    }
};

} // namespace

TEST(Tutorial, OpensOnAQuietFieldAndItsKillStepAimsAtTheFirstPress) {
    FirstGame g;
    GameController* c = g.c;
    ASSERT_TRUE(c->_waitingForGuideTap);
    ASSERT_EQ(c->_allMonsters.size(), 1u) << "the first wave is the one monster the tutorial holds";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(g.tap("GuideNextStep"));
    ASSERT_EQ(c->_guideStep, 4);
    EXPECT_FALSE(c->_uiAction) << "the panel taps lowered the new game's flag";
    c->_uiAction = true; // and were it still up, the field's press would lower it and aim all the same
    // A touch on the field, well clear of the panel and the HUD.
    const glm::vec2 field{640.f, 330.f};
    g.touch(PointerPhase::Down, field);
    EXPECT_TRUE(c->_isTargeting);
    ASSERT_TRUE(c->_targetObject);
    EXPECT_TRUE(c->_targetObject->activeSelf());
    g.touch(PointerPhase::Up, field);
    EXPECT_FALSE(c->_canFire) << "the first press of the kill step fired";
}

TEST(Tutorial, EndsWithTheGameAndLeavesTheGameOverScreenClear) {
    FirstGame g;
    GameController* c = g.c;
    ASSERT_TRUE(c->_waitingForGuideTap);
    c->_initialHP = 0.5f;
    c->_controller_MonsterAttack(1.f);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::GAME_OVER);
    EXPECT_FALSE(c->_waitingForGuideTap);
    ASSERT_TRUE(c->_guideRoot);
    EXPECT_FALSE(c->_guideRoot->activeInHierarchy());
    g.seconds(3.f);
    EXPECT_FALSE(c->_guideRoot->activeInHierarchy());
    EXPECT_EQ(g.prefs.get("FIRST_RUN"), 0) << "an unfinished tutorial runs again next time";
}

TEST(Tutorial, ContinueLooksDisabledWithoutASavedGame) {
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved game" : "no saved game");
        testing_game::GameFixture g;
        if (saved) {
            ASSERT_TRUE(engine::platform::replaceFileAtomically((g.folder / "game.saved").string(), "x"));
        }
        g.load();
        g.frames(2);
        const engine::ui::Text* t = g.gc()->_textContinueMenu.get();
        ASSERT_TRUE(t);
        const glm::vec4 col = t->color;
        if (saved) {
            EXPECT_FLOAT_EQ(col.a, 1.f);
            EXPECT_GT(col.r, 0.8f);
        } else {
            EXPECT_LT(col.a, 0.7f) << "dimmed like a disabled entry";
        }
    }
}
