// The game-over routine: laughs, records, submissions and the game-over screen.
#include "support/GameSceneFixture.h"

#include "engine/core/Animation.h"
#include "engine/core/Log.h"
#include "game/flow/GAME_OVER_UI_CONTROLLER.h"
#include "game/flow/GameServiceIds.h"
#include "game/waves/MonsterController.h"

using namespace gametest;
using QV::AchievementNames;
using QV::GameController;
using QV::LeaderboardNames;

namespace {

// Holds the five stored records, both as they stand before a game and as they should stand after
// it. The cases fill it by position, so the field order matters: {100, 2, 10, 5, 10} is a high
// score of 100, two games without a new one, bests of 10 kills and 5 waves, and 10 kills in total.
// The zero defaults stand for a fresh install.
struct Records {
    int hiScore = 0, gamesNoHigh = 0, bestKilled = 0, bestWaves = 0, totalKilled = 0;
};

// One game over: the stored records, the game's own results, and what must be stored, shown and
// unlocked afterwards. An empty `achievement` means that none of the kill achievements may be
// unlocked.
struct RecordsCase {
    const char* name;
    Records before;
    int score, killed, waves;
    Records after;
    const char* title;
    std::optional<AchievementNames> achievement;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const RecordsCase& c) {
    return os << c.name;
}

class GameOverRecords : public testing::TestWithParam<RecordsCase> {};

// Call this before the scene is loaded: the start-up high score is read from these values, and the
// parameterised test compares it with them later.
void storeRecords(GameScene& g, const Records& r) {
    g.setPref(PLAYER_PREFS_KEYS::HI_SCORE, r.hiScore);
    g.setPref(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE, r.gamesNoHigh);
    g.setPref(PLAYER_PREFS_KEYS::BEST_KILLED, r.bestKilled);
    g.setPref(PLAYER_PREFS_KEYS::BEST_WAVES, r.bestWaves);
    g.setPref(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT, r.totalKilled);
}

// The full set is checked for each case, so an unlock of a lower or higher step beside the
// expected one also fails.
const AchievementNames kKillAchievements[] = {
    AchievementNames::Killed50Zombies,   AchievementNames::Killed100Zombies,
    AchievementNames::Killed500Zombies,  AchievementNames::Killed1000Zombies,
    AchievementNames::Killed3000Zombies, AchievementNames::Killed5000Zombies};

} // namespace

TEST_P(GameOverRecords, StoresTheRecordsAndShowsThisGameBesideThePreviousBests) {
    const RecordsCase& c = GetParam();
    GameScene g;
    storeRecords(g, c.before);
    g.load();
    g.frames(3); // start-up, then the start-up sign-in completes
    // Board scores and achievements land only for a signed-in player, so without this check a
    // failed sign-in would look like wrong submissions further down.
    ASSERT_TRUE(g.gameService->isSignedIn());

    g.gameOverWith(c.score, c.killed, c.waves);
    // With no monsters to laugh the screen is due after 2 s; the extra 0.1 s puts the checks just
    // past it.
    g.run(2.1f);
    g.frames(2); // submissions complete

    // A new high score resets the count of games without one, as in 150 against 100 where 4
    // becomes 0. An equal score counts as a miss: 100 against 100 turns 2 into 3. Total kills grow
    // either way, so 10 and 3 more make 13.
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::HI_SCORE), c.after.hiScore);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE), c.after.gamesNoHigh);
    EXPECT_EQ(GameController::_gameWithouthHighScore, c.after.gamesNoHigh);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::BEST_KILLED), c.after.bestKilled);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::BEST_WAVES), c.after.bestWaves);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT), c.after.totalKilled);
    EXPECT_EQ(GameController::_highScore, c.before.hiScore) << "the start-up value is left as it was";

    // The screen: this game's results beside the bests as they were before it.
    ASSERT_TRUE(g.active("GAME_OVER_UI"));
    auto* screen = g.engine.find("GAME_OVER_UI")->getComponent<QV::GAME_OVER_UI_CONTROLLER>();
    EXPECT_EQ(screen->txtScoreTitle->text, c.title);
    EXPECT_EQ(screen->txtScore->text, std::to_string(c.score));
    EXPECT_EQ(screen->txtOldHighScore->text, std::to_string(c.before.hiScore));
    EXPECT_EQ(screen->txtKilled->text, std::to_string(c.killed));
    EXPECT_EQ(screen->txtBestKilled->text, std::to_string(c.before.bestKilled));
    EXPECT_EQ(screen->txtWaves->text, std::to_string(c.waves));
    EXPECT_EQ(screen->txtBestWaves->text, std::to_string(c.before.bestWaves));
    EXPECT_FALSE(g.active("INGAME_UI"));
    // A best of 0 is no record yet: it is not shown, nor the heading while none is.
    EXPECT_EQ(g.active("GO_HEAD_BEST"),
              c.before.hiScore != 0 || c.before.bestKilled != 0 || c.before.bestWaves != 0);
    EXPECT_EQ(g.active("GO_BEST_0"), c.before.hiScore != 0);
    EXPECT_EQ(g.active("GO_BEST_1"), c.before.bestKilled != 0);
    EXPECT_EQ(g.active("GO_BEST_2"), c.before.bestWaves != 0);

    // Scores go to the boards only when they beat the stored record.
    const auto best = [&](LeaderboardNames b) {
        // The front entry is taken as the best score. An empty board gives an empty optional,
        // which keeps "nothing submitted" distinct from a submitted score of 0.
        auto s = g.gameService->bestScores(QV::LeaderboardId(&g.settings(), b), 5);
        return s.empty() ? std::optional<std::int64_t>() : std::optional<std::int64_t>(s.front().score);
    };
    // The comparison is strict, so a score equal to the record leaves the board empty. On a fresh
    // install a score of 0 and 0 kills submit nothing, while reaching wave 1 beats the stored 0
    // and is submitted.
    EXPECT_EQ(best(LeaderboardNames::HighScore),
              c.score > c.before.hiScore ? std::optional<std::int64_t>(c.score) : std::nullopt);
    EXPECT_EQ(best(LeaderboardNames::MostKilled),
              c.killed > c.before.bestKilled ? std::optional<std::int64_t>(c.killed) : std::nullopt);
    EXPECT_EQ(best(LeaderboardNames::BestWaves),
              c.waves > c.before.bestWaves ? std::optional<std::int64_t>(c.waves) : std::nullopt);
    // Exactly the one kill achievement (or none).
    for (AchievementNames a : kKillAchievements)
        EXPECT_EQ(g.gameService->isUnlocked(QV::AchievementId(&g.settings(), a)), c.achievement == a)
            << QV::nameOf(a);
}

// The totals sit around the thresholds: 30 + 20 reaches 50 exactly, 40 + 9 stops at 49, and 4990 +
// 9 stays one short of 5000 and so earns the 3000 step. The last argument turns each case name
// into the test's name, so names must be unique and made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameOverRecords,
    testing::Values(RecordsCase{"EqualScoreIsNoHighScore",
                                {100, 2, 10, 5, 10},
                                100,
                                3,
                                4,
                                {100, 3, 10, 5, 13},
                                "SCORE",
                                std::nullopt},
                    RecordsCase{
                        "FreshInstallWithScoreZero", {}, 0, 0, 1, {0, 1, 0, 1, 0}, "SCORE", std::nullopt},
                    RecordsCase{"RecordBreakingGameShowsTheLowerPreviousBests",
                                {100, 4, 10, 5, 30},
                                150,
                                20,
                                8,
                                {150, 0, 20, 8, 50},
                                "NEW HIGH SCORE",
                                AchievementNames::Killed50Zombies},
                    RecordsCase{"TotalOf49GivesNothing",
                                {500, 0, 40, 9, 40},
                                10,
                                9,
                                2,
                                {500, 1, 40, 9, 49},
                                "SCORE",
                                std::nullopt},
                    RecordsCase{"TotalOf4999GivesThe3000One",
                                {500, 0, 40, 9, 4990},
                                10,
                                9,
                                2,
                                {500, 1, 40, 9, 4999},
                                "SCORE",
                                AchievementNames::Killed3000Zombies},
                    RecordsCase{"PastFiveThousandTheTopOneAgain",
                                {500, 0, 40, 9, 6000},
                                10,
                                9,
                                2,
                                {500, 1, 40, 9, 6009},
                                "SCORE",
                                AchievementNames::Killed5000Zombies}),
    [](const testing::TestParamInfo<RecordsCase>& i) { return std::string(i.param.name); });

// Checks the mapping directly, without a scene. Both sides of several thresholds are covered: 999
// still gives the 500 step and 1000 moves up. The largest int stays on the top step, and a
// negative total gives nothing.
TEST(KillAchievement, ThresholdsPickTheHighestThatApplies) {
    const std::pair<int, std::optional<AchievementNames>> cases[] = {
        {0, std::nullopt},
        {49, std::nullopt},
        {50, AchievementNames::Killed50Zombies},
        {99, AchievementNames::Killed50Zombies},
        {100, AchievementNames::Killed100Zombies},
        {999, AchievementNames::Killed500Zombies},
        {1000, AchievementNames::Killed1000Zombies},
        {4999, AchievementNames::Killed3000Zombies},
        {5000, AchievementNames::Killed5000Zombies},
        {std::numeric_limits<int>::max(), AchievementNames::Killed5000Zombies},
        {-5, std::nullopt},
    };
    for (const auto& [total, expected] : cases)
        EXPECT_EQ(GameController::KillAchievement(total), expected) << total;
}

TEST(GameOver, ScoresAreSubmittedOnlyWhenSignedInButTheRecordsAreKept) {
    GameScene g;
    // Has to be set before the load, because the first sign-in is attempted at start-up.
    g.options.gameService.signInSucceeds = false;
    // 45 stored kills and 12 more make 57, past the 50 threshold, so the achievement is earned by
    // count and only the missing sign-in keeps it locked.
    g.setPref(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT, 45);
    g.load();
    g.frames(3);
    ASSERT_FALSE(g.gameService->isSignedIn());
    g.gameOverWith(300, 12, 6);
    g.run(2.1f);
    g.frames(2);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::HI_SCORE), 300);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::BEST_KILLED), 12);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::BEST_WAVES), 6);
    EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT), 57);
    EXPECT_TRUE(g.gameService->leaderboards(5).empty());
    EXPECT_FALSE(
        g.gameService->isUnlocked(QV::AchievementId(&g.settings(), AchievementNames::Killed50Zombies)));
}

// Entries of _allMonsters that still exist each take 0.2 s; the screen follows 2 s after the last.
TEST(GameOver, ScreenAppearsAfterTheLaughsAndTwoSeconds) {
    struct Case {
        int monsters, destroyed;
        float expected;
    };
    // The expected times follow from the laughs plus the wait: 12 × 0.2 + 2 = 4.4 s, 10 × 0.2 + 2
    // = 4.0 s with two monsters gone, and 2.0 s with none at all.
    for (const Case& c : {Case{12, 0, 4.4f}, Case{12, 2, 4.0f}, Case{0, 0, 2.0f}}) {
        SCOPED_TRACE(testing::Message() << c.monsters << " monsters, " << c.destroyed << " destroyed");
        GameScene g;
        g.load();
        g.frames(2);
        GameController* ctl = g.controller();
        std::vector<engine::GameObject*> monsters;
        // Cycles through the prefabs, so the laugh is checked on different kinds of monster, and
        // spaces them 3 units apart along z.
        for (int i = 0; i < c.monsters; ++i) {
            engine::GameObject* tmpl =
                ctl->_monsterPrefabs[static_cast<std::size_t>(i) % ctl->_monsterPrefabs.size()].get();
            engine::GameObject* m = g.engine.instantiate(tmpl, {0.f, 0.f, 20.f + 3.f * static_cast<float>(i)},
                                                         glm::quat(1.f, 0.f, 0.f, 0.f));
            ctl->_allMonsters.emplace_back(m);
            monsters.push_back(m);
        }
        // Removes indices 0 and 5 from the scene but leaves their entries in `_allMonsters`, so
        // the routine has to skip entries whose object is gone.
        for (int i = 0; i < c.destroyed; ++i)
            g.engine.destroy(monsters[static_cast<std::size_t>(i) * 5]);
        // Lets the destruction go through before the routine starts to walk the list.
        g.frames(1);

        const float dt = 0.02f;
        g.gameOverWith(10, 1, 2);
        // Engine time is used rather than the wall clock, so the measurement does not depend on
        // how fast the test machine is.
        const double started = g.engine.time().time;
        ASSERT_TRUE(g.runUntil([&] { return g.active("GAME_OVER_UI"); }, 10.f, dt));
        // The tolerance is 2.5 frames, or 0.05 s: enough for frame rounding, yet well below the
        // 0.2 s that one laugh too many or too few would add.
        EXPECT_NEAR(g.engine.time().time - started, c.expected, 2.5 * dt);

        // Every surviving monster is laughing in a loop.
        for (std::size_t i = 0; i < monsters.size(); ++i) {
            // Skips the destroyed indices, whose raw pointers must not be followed any more. With
            // two destroyed that is 0 and 5, while 10 is still checked because 10 / 5 is not below
            // 2.
            if (i % 5 == 0 && static_cast<int>(i / 5) < c.destroyed) continue;
            auto* anim = monsters[i]->getComponent<engine::Animation>();
            ASSERT_NE(anim, nullptr);
            EXPECT_NE(anim->currentClip().find("laugh"), std::string::npos) << monsters[i]->name();
            EXPECT_TRUE(anim->isPlaying());
        }
    }
}

TEST(GameOver, SubmitScoreCompletionLogsTheBoardAndResult) {
    GameScene g;
    g.load();
    g.frames(3);
    // Capturing starts after start-up, so only lines logged from the game over onwards are
    // searched.
    engine::log::Capture log;
    g.gameOverWith(50, 0, 1);
    g.run(2.1f);
    g.frames(2);
    EXPECT_TRUE(log.contains("Submit score for HighScore result True"));
    EXPECT_TRUE(log.contains("Submit score for BestWaves result True"));
    // No kills do not beat the stored 0, so that board gets no submission and hence no line.
    EXPECT_FALSE(log.contains("MostKilled"));
}

// Leaving at any moment of the routine (during the laughs, the wait, with the screen up) keeps that game's
// records, and keeps them once: the routine running on to its end adds nothing, and a game that is over
// leaves no save to continue it.
TEST(GameOver, LeavingAtAnyMomentOfTheRoutineKeepsTheRecordsOnce) {
    // Laughs last until 2.4 s and the screen comes up at 4.4 s, so the four moments fall at the
    // very start, in the laughs, in the wait, and with the screen showing. Each has its own scene
    // and store, so nothing carries over.
    for (const float leaveAfter : {0.f, 1.f, 3.5f, 6.f}) {
        SCOPED_TRACE(testing::Message() << "leaving " << leaveAfter << " s into the routine");
        GameScene g;
        g.setPref(PLAYER_PREFS_KEYS::HI_SCORE, 5000);
        g.setPref(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE, 3);
        g.setPref(PLAYER_PREFS_KEYS::BEST_KILLED, 100);
        g.setPref(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT, 1000);
        g.load();
        g.frames(3);
        GameController* ctl = g.controller();
        for (int i = 0; i < 12; ++i) // 2.4 s of laughs before the 2 s wait
            ctl->_allMonsters.emplace_back(g.engine.instantiate(
                ctl->_monsterPrefabs[0].get(), {0.f, 0.f, 20.f + 3.f * static_cast<float>(i)},
                glm::quat(1.f, 0.f, 0.f, 0.f)));
        g.frames(1);
        g.gameOverWith(2075, 245, 17);
        // At 0 no time is run here, so the records must already be stored when `gameOverWith`
        // returns.
        if (leaveAfter > 0.f) g.run(leaveAfter);
        EXPECT_EQ(g.active("GAME_OVER_UI"), leaveAfter > 4.4f);
        EXPECT_FALSE(ctl->SaveRunInProgress());
        // 2075 does not beat 5000, so the high score stays and the miss count goes from 3 to 4.
        // Best waves was never stored, so 17 replaces 0. Adding the game twice would show as a
        // count of 5 and a total of 1490 instead of 1245.
        auto expectRecords = [&] {
            EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::HI_SCORE), 5000);
            EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE), 4);
            EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::BEST_KILLED), 245);
            EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::BEST_WAVES), 17);
            EXPECT_EQ(g.pref(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT), 1245);
        };
        expectRecords();
        // Seven more seconds carry even the earliest case past the 4.4 s mark, so a second write
        // at the end of the routine would be caught by the repeated check.
        g.run(7.f); // had the player stayed
        expectRecords();
        EXPECT_FALSE(std::filesystem::exists(ctl->SavedGamePath()));
    }
}
