// Losing-streak relief in a running game: once the authored waves are over, a player who has gone ten or
// more games without a new high score meets smaller generated waves.
#include "game/difficulty/DIFFICULTY_CONTROLLER.h"
#include "game/flow/GameController.h"
#include "support/GameFixture.h"

using namespace COM::HALVORIN::QV;
using testing_game::GameFixture;

namespace {

struct Wave21 {
    int dscore = 0;
    int monsters = 0;
};

// Plays into a game, skips to the end of the authored waves (as if 20 had been played), and returns wave 21.
Wave21 firstGeneratedWave(int gamesWithoutHighScore, std::uint64_t seed) {
    GameFixture g;
    g.prefs.set("HI_SCORE", 1000000); // far out of reach: no new high score in this game
    g.prefs.set("GAMES_NO_HIGH_SCORE", gamesWithoutHighScore);
    g.startGame();
    GameController* c = g.gc();
    EXPECT_EQ(GameController::_gameState, GAME_STATES::STARTED);
    EXPECT_EQ(GameController::_gameWithouthHighScore, gamesWithoutHighScore);

    GameController::waves = 20;
    c->_allWaves->waves.clear();
    for (auto& m : c->_allMonsters)
        if (engine::GameObject* o = m.get()) g.e.destroy(o);
    c->_allMonsters.clear();
    c->_currentWaveTotalMonsters = 0;

    Wave21 seen;
    c->WaveStarted.subscribe([&](int wave, const WAVE_INFO& info) {
        if (wave != 21) return;
        for (const auto& unit : info.units)
            for (const auto& group : unit->groups) {
                seen.dscore += DIFFICULTY_CONTROLLER::CalculateDScore(*group->info);
                ++seen.monsters;
            }
    });
    engine::processRandom().setSeed(seed);
    g.frames(2);
    EXPECT_GE(GameController::waves, 21);
    EXPECT_FALSE(GameController::NewHiScore());
    return seen;
}

} // namespace

TEST(Relief, AGeneratedWaveIsSmallerOnALosingStreak) {
    for (std::uint64_t seed : {3u, 11u, 29u}) {
        SCOPED_TRACE(seed);
        const Wave21 usual = firstGeneratedWave(0, seed);
        const Wave21 eased = firstGeneratedWave(12, seed);
        ASSERT_GT(usual.monsters, 0);
        ASSERT_GT(eased.monsters, 0);
        // Twelve games without a high score take 35 % off the same drawn budget (50 to 149 at level 21).
        EXPECT_LT(eased.dscore, usual.dscore);
        EXPECT_LE(eased.dscore, 97 + 20); // the largest relieved budget, plus the last monster's overshoot
    }
}
