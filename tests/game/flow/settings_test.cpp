// The player's settings, the difficulty choice, fast-forward and saving a game in progress on leaving: each
// through the controls a player taps, against the game running headless.
#include "engine/audio/AudioDevice.h"
#include "engine/platform/Files.h"
#include "engine/render/Components.h"
#include "engine/render/NullRenderer.h"
#include "game/flow/GameServiceIds.h"
#include "game/flow/PlayerSettingsController.h"
#include "game/presentation/AimAid.h"
#include "game/waves/MonsterController.h"
#include "support/GameFixture.h"

#include <functional>

using namespace COM::HALVORIN::QV;
using testing_game::GameFixture;

namespace {

// The headless game's sound device and renderer, which record what they were given.
engine::audio::NullAudioDevice& nullAudio(GameFixture& g) {
    // A cast to a reference throws std::bad_cast when the device is of another type, so a wrong
    // fixture fails here at once and callers need no null check.
    return dynamic_cast<engine::audio::NullAudioDevice&>(g.audio);
}
// The cast throws in the same way on another renderer. The reference belongs to the fixture and
// must not be kept beyond it.
engine::render::NullRenderer& nullRenderer(GameFixture& g) {
    return dynamic_cast<engine::render::NullRenderer&>(g.renderer);
}

PlayerSettingsController* settingsOf(GameFixture& g) {
    // The object exists only once a scene has been loaded. The tests use the result without
    // checking it, so they must load or start a game first.
    engine::GameObject* o = g.e.find("PLAYER_SETTINGS");
    return o ? o->getComponent<PlayerSettingsController>() : nullptr;
}

// Taps each control once, a frame apart.
void tapAll(GameFixture& g, std::initializer_list<const char*> ops) {
    for (const char* op : ops) {
        // A failed ASSERT in a helper returns from the helper alone: the remaining controls are
        // skipped and the failure is recorded, but the calling test goes on. The frame after each
        // tap lets the interface react before the next control is looked for.
        ASSERT_TRUE(g.tap(op)) << op;
        g.frames(1);
    }
}

void openSettingsAtHome(GameFixture& g) {
    g.load();
    g.frames(2);
    tapAll(g, {"Settings"});
}

} // namespace

TEST(PlayerSettings, StoredValuesOutOfRangeAreBroughtIntoItAndMissingOnesKeepTheirDefaults) {
    // A bare in-memory store is enough here, because loading the settings needs no scene. The
    // empty store must give exactly the default values.
    auto store = engine::platform::KeyValueStore::inMemory();
    EXPECT_EQ(PLAYER_SETTINGS::Load(&store), PLAYER_SETTINGS{});
    store.set("music_volume", 250);
    store.set("effects_volume", -4);
    store.set("graphics_quality", 9);
    store.set("frame_cap", 45);
    store.set("ui_scale", 10);
    store.set("aim_aid", 0);
    store.set("difficulty", 7);
    // Values are repaired in two ways. Volumes and interface scale go to the nearest limit: 250
    // becomes 100, -4 becomes 0 and 10 becomes 75. A frame cap or difficulty that is not one of
    // the choices falls back: 45 gives 30, and 7 gives NORMAL and not the last entry, HARD.
    const PLAYER_SETTINGS s = PLAYER_SETTINGS::Load(&store);
    EXPECT_EQ(s.musicVolume, 100);
    EXPECT_EQ(s.effectsVolume, 0);
    EXPECT_EQ(s.quality, GRAPHICS_QUALITY::HIGH);
    EXPECT_EQ(s.frameCap, 30);
    EXPECT_EQ(s.interfaceScale, 75);
    EXPECT_FALSE(s.aimAid);
    // This key was never written, so it shows that a missing value keeps its default even when
    // others are present.
    EXPECT_TRUE(s.fingerOffset);
    EXPECT_EQ(s.difficulty, GAME_DIFFICULTY::NORMAL);
}

// Each control changes what it names at once, and the value is there again after the game scene is built
// anew (what a restart reads: the store).
TEST(PlayerSettings, EachControlChangesWhatItNamesAndItIsBackAfterAReload) {
    // check runs twice, right after the taps and again after a reload, so it may look only at
    // things that hold in both situations.
    struct Case {
        const char* name;
        std::vector<const char*> taps;
        std::function<void(GameFixture&)> check;
    };
    // Volume moves in steps of 10 points: three taps down give 70, and down, down, up, down ends
    // at 80. Tapping up at 100 must stay at 100. FrameCap goes from 30 to 60 and then to uncapped,
    // which the engine writes as -1. Two taps on InterfaceScaleUp reach 1.1.
    const Case cases[] = {
        {"music",
         {"MusicVolumeDown", "MusicVolumeDown", "MusicVolumeDown"},
         [](GameFixture& g) {
             EXPECT_FLOAT_EQ(g.audio.groupVolume(engine::audio::SoundGroup::Music), 0.7f);
             EXPECT_GE(nullAudio(g).playCount("music"), 1) << "the music plays in its group";
             // The other group is checked as well, so a control that turned down both volumes
             // would fail.
             EXPECT_FLOAT_EQ(g.audio.groupVolume(engine::audio::SoundGroup::Effects), 1.f);
             EXPECT_EQ(g.prefs.get("music_volume"), 70);
         }},
        {"effects",
         {"EffectsVolumeDown", "EffectsVolumeDown", "EffectsVolumeUp", "EffectsVolumeDown"},
         [](GameFixture& g) {
             EXPECT_FLOAT_EQ(g.audio.groupVolume(engine::audio::SoundGroup::Effects), 0.8f);
             EXPECT_FLOAT_EQ(g.audio.groupVolume(engine::audio::SoundGroup::Music), 1.f);
         }},
        {"volume floor",
         {"MusicVolumeUp", "MusicVolumeUp"},
         [](GameFixture& g) { EXPECT_EQ(g.prefs.get("music_volume"), 100); }},
        {"frame cap 60", {"FrameCap"}, [](GameFixture& g) { EXPECT_EQ(g.e.time().targetFrameRate, 60); }},
        {"uncapped",
         {"FrameCap", "FrameCap"},
         [](GameFixture& g) { EXPECT_EQ(g.e.time().targetFrameRate, -1); }},
        {"scale",
         {"InterfaceScaleUp", "InterfaceScaleUp"},
         [](GameFixture& g) { EXPECT_FLOAT_EQ(g.ui.interfaceScale(), 1.1f); }},
        {"aim aid",
         {"AimAid"},
         [](GameFixture& g) {
             EXPECT_FALSE(g.settings.flag("aim_aid", true));
             // The static switch is checked next to the stored flag, since the drawing must stop
             // without waiting for a reload.
             EXPECT_FALSE(AimAid::enabled) << "the arc and ring switch off at once";
             EXPECT_EQ(g.prefs.get("aim_aid"), 0);
         }},
        {"finger offset",
         {"FingerOffset"},
         [](GameFixture& g) { EXPECT_EQ(g.gc()->_offsetFingerTarget, 0.f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own fixture, so no case begins with the settings another one left.
        GameFixture g;
        openSettingsAtHome(g);
        // tapAll takes an initializer_list, which cannot be made from a vector, so the taps are
        // passed on one by one.
        for (const char* op : c.taps)
            tapAll(g, {op});
        c.check(g);
        g.load(); // a new scene reads the store again
        g.frames(2);
        c.check(g);
    }
}

// Behaviours that read the aim aid once, when they start, must already see the stored choice then.
TEST(PlayerSettings, TheStoredAimAidIsPublishedBeforeAnyBehaviourStarts) {
    GameFixture g;
    g.prefs.set("aim_aid", 0);
    // No frame is run after the load on purpose: the flag has to be in place from building the
    // scene alone. If it were set in some behaviour's start, the result would depend on the order
    // in which behaviours start.
    g.load(); // built now; nothing has started yet
    EXPECT_FALSE(g.settings.flag("aim_aid", true));
}

TEST(PlayerSettings, FrameCapIsThirtyAsTheGameAlwaysHadItUntilChanged) {
    GameFixture g;
    g.load();
    g.frames(2);
    EXPECT_EQ(g.e.time().targetFrameRate, 30);
}

TEST(PlayerSettings, FingerOffsetComesBackWhenSwitchedOnAgain) {
    GameFixture g;
    openSettingsAtHome(g);
    // The offset is read before the switch is touched. Requiring it to be above 0 keeps the last
    // comparison from passing as 0 against 0, which is also the value the switched-off state has.
    const float offset = g.gc()->_offsetFingerTarget;
    ASSERT_GT(offset, 0.f);
    tapAll(g, {"FingerOffset", "FingerOffset"});
    EXPECT_FLOAT_EQ(g.gc()->_offsetFingerTarget, offset);
}

TEST(PlayerSettings, EffectsVolumeReachesTheSoundsThatPlay) {
    GameFixture g;
    g.startGame();
    g.gc()->_uiAction = false; // the flag the new game's own tap raised
    // Press and release are on separate frames because the shot is fired by aiming and letting go.
    // The two frames after the release give its sound time to reach the device, whose last
    // recorded volume is returned.
    auto shoot = [&] {
        g.touch(engine::input::PointerPhase::Down, {900.f, 330.f});
        g.frames(1);
        g.touch(engine::input::PointerPhase::Up, {900.f, 330.f});
        g.frames(2);
        return nullAudio(g).lastVolume();
    };
    // The count proves that the shot played something; otherwise lastVolume could be left over
    // from an earlier sound.
    const int before = nullAudio(g).playCount();
    const float loud = shoot();
    ASSERT_GT(nullAudio(g).playCount(), before) << "the shot should make a sound";
    ASSERT_GT(loud, 0.f);
    // The method is called directly because the settings screen cannot be opened while the game
    // runs. This call and the four in the loop take off 50 points, so the next shot must be half
    // as loud.
    settingsOf(g)->EffectsVolumeDown(); // 90 %
    for (int i = 0; i < 4; ++i)
        settingsOf(g)->EffectsVolumeDown();
    // The wait lets the weapon reload; a second shot fired too early would make no sound and leave
    // the old volume on record.
    g.seconds(2.5f); // reloaded
    EXPECT_NEAR(shoot(), loud * 0.5f, 1e-5f);
}

// High is the picture as it always was; each step down gives up shadow resolution, effects and scenery.
TEST(PlayerSettings, GraphicsQualitySetsShadowsEffectsAndTheTriangleBudget) {
    GameFixture g;
    openSettingsAtHome(g);
    // The frame is ended before the statistics are read, so the triangle count belongs to the
    // complete frame just drawn. The scene stays the same between calls, which makes the counts
    // comparable.
    auto draw = [&] {
        g.renderSystem.drawScene();
        g.renderer.endFrame();
        return g.renderer.stats().triangles;
    };
    const std::uint32_t high = draw();
    // The shadow levels do not carry the names of the quality choices: High uses
    // ShadowQuality::Medium, Medium uses Low, and Low switches shadows off.
    EXPECT_EQ(nullRenderer(g).lastParams().shadows.quality, engine::render::ShadowQuality::Medium);
    EXPECT_TRUE(nullRenderer(g).lastParams().post.glow);
    EXPECT_TRUE(nullRenderer(g).lastParams().post.blur) << "the home screen is blurred";

    // The control moves in a ring, so from High the next tap wraps to Low, and the one after it
    // gives Medium.
    tapAll(g, {"GraphicsQuality"}); // High -> Low
    const std::uint32_t low = draw();
    EXPECT_EQ(nullRenderer(g).lastParams().shadows.quality, engine::render::ShadowQuality::Off);
    EXPECT_FALSE(nullRenderer(g).lastParams().post.glow);
    EXPECT_FALSE(nullRenderer(g).lastParams().post.blur);

    tapAll(g, {"GraphicsQuality"}); // Low -> Medium
    const std::uint32_t medium = draw();
    EXPECT_EQ(nullRenderer(g).lastParams().shadows.quality, engine::render::ShadowQuality::Low);
    // The comparisons are strict: every step has to change the amount of scenery drawn, not just
    // the shadows and effects.
    EXPECT_LT(low, medium);
    EXPECT_LT(medium, high);

    // What the frame-rate watchdog turned off stays off when another setting changes.
    g.renderSystem.settings().shadowQuality = engine::render::ShadowQuality::Off;
    // Quality is still Medium here, which stands for ShadowQuality::Low. If an unrelated change
    // applied the whole quality choice again, the shadows would come back on and undo the
    // reduction.
    tapAll(g, {"EffectsVolumeDown"});
    draw();
    EXPECT_EQ(nullRenderer(g).lastParams().shadows.quality, engine::render::ShadowQuality::Off);
}

TEST(PlayerSettings, InterfaceScaleChangesTheControlsButNotTheSettingsScreen) {
    GameFixture g;
    openSettingsAtHome(g);
    // layout() runs first because a rectangle is only as recent as the last layout; without it a
    // size from before the scale change could be returned. The button must exist in the scene, as
    // the result of the search is used unchecked.
    auto sizeOf = [&](const char* op) {
        g.ui.layout();
        return g.ui.findButton(op)
            ->gameObject()
            ->getComponent<engine::ui::RectTransform>()
            ->screenRect()
            .size();
    };
    const glm::vec2 back = sizeOf("CloseSettings");
    // Twenty taps are more than the limit needs, so the extra ones also check that the value stops
    // at 150.
    for (int i = 0; i < 20; ++i)
        tapAll(g, {"InterfaceScaleUp"}); // up to the 150 % limit
    EXPECT_EQ(g.prefs.get("ui_scale"), 150);
    // The comparison is exact: the screen with the scale buttons must not grow under the finger
    // that is tapping them.
    EXPECT_EQ(sizeOf("CloseSettings"), back);
    tapAll(g, {"CloseSettings"});
    // After the reload the scale comes from the store, so the sizes below also show that it is
    // applied at start.
    g.load();
    g.frames(2);
    const glm::vec2 big = sizeOf("NewGame");
    // The home screen grows as far as it still fits the screen (its menu fills the height already).
    const float grown = g.gc()->_homeUI->getComponent<engine::ui::Canvas>()->maxInterfaceScale;
    // The canvas's own maximum caps the chosen 1.5. It has to lie above 1, or the setting would
    // have no effect on this screen.
    EXPECT_GT(grown, 1.f);
    EXPECT_LE(grown, 1.5f);
    // Measuring again at scale 1 gives the base size, and the earlier size must be exactly the
    // capped factor times that, in both directions.
    g.ui.setInterfaceScale(1.f);
    const glm::vec2 normal = sizeOf("NewGame");
    EXPECT_NEAR(big.x, normal.x * grown, 0.01f);
    EXPECT_NEAR(big.y, normal.y * grown, 0.01f);
}

TEST(PlayerSettings, TheScreenIsReachedFromHomeAndPauseAndReturnsThere) {
    GameFixture g;
    g.startGame();
    GameController* c = g.gc();
    EXPECT_FALSE(g.tap("Settings")) << "not while the game runs";
    tapAll(g, {"Pause", "Settings"});
    // The pause screen is hidden while the settings are open, so its buttons cannot be hit through
    // them.
    EXPECT_FALSE(c->_pauseUI->activeSelf());
    EXPECT_TRUE(settingsOf(g)->_settingsUI->activeSelf());
    // A setting is changed before closing, to show that applying it neither resumes the game nor
    // restarts its clock; the checks below still expect a time scale of 0.
    tapAll(g, {"EffectsVolumeDown", "CloseSettings"});
    EXPECT_TRUE(c->_pauseUI->activeSelf());
    EXPECT_EQ(GameController::_gameState, GAME_STATES::PAUSED);
    EXPECT_EQ(g.e.time().timeScale, 0.f);
    tapAll(g, {"Resume"});
    EXPECT_EQ(GameController::_gameState, GAME_STATES::STARTED);
}

TEST(PlayerSettings, ResettingRecordsAsksFirstThenErasesEveryDifficultysRecords) {
    GameFixture g;
    // The list mixes plain keys with keys ending in a difficulty, because each difficulty stores
    // its own records and all of them must go.
    for (const char* k : {"HI_SCORE", "BEST_KILLED", "BEST_WAVES", "GAMES_NO_HIGH_SCORE",
                          "TOTAL_KILLED_COUNT", "HI_SCORE_HARD", "BEST_WAVES_RELAXED"})
        g.prefs.set(k, 42);
    g.prefs.set("FIRST_RUN", 1);
    openSettingsAtHome(g);
    tapAll(g, {"ResetRecords"});
    EXPECT_EQ(g.prefs.get("HI_SCORE"), 42) << "the first tap only asks";
    // The question is cancelled once and asked again before it is confirmed, so a cancelled
    // question must leave the control usable.
    tapAll(g, {"ResetRecordsCancel", "ResetRecords", "ResetRecordsConfirm"});
    for (const char* k : {"HI_SCORE", "BEST_KILLED", "BEST_WAVES", "GAMES_NO_HIGH_SCORE",
                          "TOTAL_KILLED_COUNT", "HI_SCORE_HARD", "BEST_WAVES_RELAXED"})
        EXPECT_EQ(g.prefs.get(k), 0) << k;
    // The running game keeps its own copy of the record. It must drop to 0 without a reload, or
    // the old record would go on being compared and shown.
    EXPECT_EQ(GameController::_highScore, 0);
    EXPECT_EQ(g.prefs.get("FIRST_RUN"), 1) << "not a record";
}

// ---------------------------------------------------------------- difficulty

TEST(Difficulty, RelaxedAndHardScaleTheMonstersOfTheSameGame) {
    struct Monster {
        float hp, speed, damage;
    };
    auto firstWave = [](const char* choice) {
        // The seed is set before the fixture is built, so every call draws the same random numbers
        // and gets the same monsters in the same order. The comparison by index below depends on
        // this.
        engine::processRandom().setSeed(7);
        GameFixture g;
        g.prefs.set("FIRST_RUN", 1);
        g.load();
        g.frames(2);
        EXPECT_TRUE(g.tap(choice));
        g.frames(1);
        EXPECT_TRUE(g.tap("NewGame"));
        g.seconds(2.5f);
        // The numbers are copied out because the monsters go away with the fixture when the lambda
        // returns.
        std::vector<Monster> out;
        // An entry can be empty when its monster no longer exists, so both the entry and its
        // component are checked.
        for (auto& m : g.gc()->_allMonsters)
            if (m)
                if (auto* mc = m->getComponent<MonsterController>())
                    out.push_back({mc->_info->HP, mc->_info->speed, mc->_info->damage});
        return out;
    };
    const auto normal = firstWave("DifficultyNormal");
    ASSERT_FALSE(normal.empty());
    // The first wave's grunt keeps its single hit point: one hit kills it at every difficulty.
    for (auto [choice, walk, damage] :
         {std::tuple{"DifficultyRelaxed", 1.2f, 0.75f}, std::tuple{"DifficultyHard", 0.8f, 1.25f}}) {
        SCOPED_TRACE(choice);
        const auto scaled = firstWave(choice);
        ASSERT_EQ(scaled.size(), normal.size());
        // The two factors run in opposite directions: Relaxed multiplies speed by 1.2 and damage
        // by 0.75, Hard by 0.8 and 1.25. A larger speed value thus goes with the easier game, so
        // do not turn the factors round to match the field's name.
        for (std::size_t i = 0; i < normal.size(); ++i) {
            EXPECT_FLOAT_EQ(scaled[i].hp, normal[i].hp);
            EXPECT_FLOAT_EQ(scaled[i].speed, normal[i].speed * walk);
            EXPECT_FLOAT_EQ(scaled[i].damage, normal[i].damage * damage);
        }
    }
}

// Hit points move by whole points only, so the weak classes (1 to 4) need the same hits at every damage step.
TEST(Difficulty, HitPointsMoveByWholePointsAndSpareTheWeakClasses) {
    // The table fits a change of one fifth, cut to whole points and then taken off or added. For
    // 73 a fifth is 14.6, cut to 14, which gives 59 and 87. For 4 it is 0.8, cut to 0, so nothing
    // changes. 4.5 keeps its fraction because the change is cut, not the result.
    const struct {
        float hp, relaxed, hard;
    } cases[] = {{1, 1, 1},   {2, 2, 2},    {4, 4, 4},    {5, 4, 6},
                 {10, 8, 12}, {35, 28, 42}, {73, 59, 87}, {4.5f, 4.5f, 4.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hp);
        EXPECT_EQ(DifficultyHp(c.hp, GAME_DIFFICULTY::RELAXED), c.relaxed);
        EXPECT_EQ(DifficultyHp(c.hp, GAME_DIFFICULTY::HARD), c.hard);
        INFO normal;
        normal.HP = c.hp;
        // Normal goes through the same function as the others and must hand the hit points back
        // untouched.
        ApplyDifficulty(normal, GAME_DIFFICULTY::NORMAL);
        EXPECT_EQ(normal.HP, c.hp);
    }
}

TEST(Difficulty, EachKeepsItsOwnRecordsAndLeaderboardsAndNormalKeepsTheOldKeys) {
    struct Case {
        const char* choice;
        GAME_DIFFICULTY d;
        const char* hiScoreKey;
        const char* bestWavesKey;
    } cases[] = {{"DifficultyRelaxed", GAME_DIFFICULTY::RELAXED, "HI_SCORE_RELAXED", "BEST_WAVES_RELAXED"},
                 {"DifficultyNormal", GAME_DIFFICULTY::NORMAL, "HI_SCORE", "BEST_WAVES"},
                 {"DifficultyHard", GAME_DIFFICULTY::HARD, "HI_SCORE_HARD", "BEST_WAVES_HARD"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        GameFixture g;
        g.prefs.set("FIRST_RUN", 1);
        g.prefs.set("HI_SCORE", 500); // Normal's record must not hide a first record elsewhere
        g.load();
        g.frames(3); // signed in
        ASSERT_TRUE(g.tap(c.choice));
        g.frames(1);
        EXPECT_EQ(g.prefs.get("difficulty"), static_cast<int>(c.d));
        ASSERT_TRUE(g.tap("NewGame"));
        g.seconds(2.5f);
        GameController* gc = g.gc();
        GameController::_score = 120;
        GameController::waves = 4;
        // One hit point against an attack of 5 ends the game at once, with the score and wave just
        // set by hand.
        gc->_initialHP = 1.f;
        gc->_controller_MonsterAttack(5.f);
        // The wait grows with the field: 2 s for the game-over routine, 0.2 s for each monster
        // still standing, and half a second to spare. The records are written at the end of it.
        g.seconds(2.f + 0.2f * static_cast<float>(gc->_allMonsters.size()) + 0.5f);
        g.frames(2);
        const bool normal = c.d == GAME_DIFFICULTY::NORMAL;
        // On Normal the stored 500 stays, since 120 is lower. On the other two nothing was stored
        // under their own key, so 120 becomes the first record.
        EXPECT_EQ(g.prefs.get(c.hiScoreKey), normal ? 500 : 120) << "120 beats no record, not Normal's 500";
        EXPECT_EQ(g.prefs.get(c.bestWavesKey), 4);
        // The other two keys must still be 0, which catches a record written under more than one
        // difficulty. Going through std::string compares the text and not the pointers.
        for (const char* other : {"BEST_WAVES", "BEST_WAVES_RELAXED", "BEST_WAVES_HARD"})
            if (std::string(other) != c.bestWavesKey) {
                EXPECT_EQ(g.prefs.get(other), 0) << other;
            }
        // The board's id depends on the difficulty too, so finding the 4 here shows that the
        // result was sent to the matching board.
        const auto board =
            g.gameService->bestScores(LeaderboardId(&g.settings, LeaderboardNames::BestWaves, c.d), 1);
        ASSERT_EQ(board.size(), 1u);
        EXPECT_EQ(board.front().score, 4);
    }
}

TEST(Difficulty, AContinuedGameKeepsTheDifficultyItWasSavedAt) {
    GameFixture g;
    g.prefs.set("FIRST_RUN", 1);
    g.load();
    g.frames(2);
    tapAll(g, {"DifficultyHard", "NewGame"});
    g.seconds(2.5f);
    tapAll(g, {"Pause", "Save", "Quit"});
    // Quit reloads the scene after a short delay, so the home screen's controls are there only
    // after this wait.
    g.seconds(1.f);
    // A different difficulty is chosen on purpose, so that the saved one and the chosen one cannot
    // be confused.
    tapAll(g, {"DifficultyRelaxed"});
    EXPECT_EQ(GameController::_difficulty, GAME_DIFFICULTY::RELAXED);
    tapAll(g, {"Continue"});
    // This is checked one frame after the tap, before the preparation ends: the saved difficulty
    // has to be back before the game starts to run.
    EXPECT_EQ(GameController::_difficulty, GAME_DIFFICULTY::HARD);
    g.seconds(2.5f);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::STARTED);
}

// ---------------------------------------------------------------- fast-forward

TEST(FastForward, DoublesTheFrameStepsOnlyWhileAGameRunsOutsideTheTutorial) {
    GameFixture g;
    g.startGame();
    EXPECT_EQ(g.e.time().stepsPerFrame, 1);
    tapAll(g, {"FastForward"});
    EXPECT_EQ(g.e.time().stepsPerFrame, 2);
    tapAll(g, {"FastForward"});
    EXPECT_EQ(g.e.time().stepsPerFrame, 1);
    // Fast-forward is switched on and then paused, and the step count must drop to 1 straight
    // away. After Resume it stays at 1 until the player taps again.
    tapAll(g, {"FastForward", "Pause"});
    EXPECT_EQ(g.e.time().stepsPerFrame, 1);
    tapAll(g, {"Resume"});
    EXPECT_EQ(g.e.time().stepsPerFrame, 1) << "a pause switches it off";
    tapAll(g, {"FastForward"});
    // The base is brought down while fast-forward is on, so the end of the game has to reset it by
    // itself.
    g.gc()->_initialHP = 1.f;
    g.gc()->_controller_MonsterAttack(5.f);
    g.frames(1);
    EXPECT_EQ(g.e.time().stepsPerFrame, 1) << "and so does the game's end";
}

TEST(FastForward, TheTutorialPlaysAtNormalSpeed) {
    // FIRST_RUN is left unset here, which makes the new game open with the tutorial.
    GameFixture g;
    g.load();
    g.frames(2);
    tapAll(g, {"NewGame"});
    g.seconds(2.5f);
    ASSERT_TRUE(g.gc()->_waitingForGuideTap);
    // The button is there and takes the tap, so the refusal has to come from the game's state and
    // not from a hidden control.
    ASSERT_TRUE(g.tap("FastForward"));
    g.frames(1);
    EXPECT_EQ(g.e.time().stepsPerFrame, 1);
}

// ---------------------------------------------------------------- leaving mid-game

TEST(LeavingMidGame, OnlyAGameInProgressIsSaved) {
    // saved serves for two checks: what SaveRunInProgress returns and whether the file exists.
    // They must agree, so a true without a file fails, and so does a file written despite a false.
    struct Case {
        const char* name;
        std::function<void(GameFixture&)> reach;
        bool saved;
    } cases[] = {
        {"home screen",
         [](GameFixture& g) {
             g.load();
             g.frames(2);
         },
         false},
        {"running", [](GameFixture& g) { g.startGame(); }, true},
        {"paused",
         [](GameFixture& g) {
             g.startGame();
             tapAll(g, {"Pause"});
         },
         true},
        {"over",
         [](GameFixture& g) {
             g.startGame();
             g.gc()->_initialHP = 1.f;
             g.gc()->_controller_MonsterAttack(5.f);
             g.frames(1);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture g;
        // This is set before reach runs, because reach loads the scene and a tutorial would
        // otherwise hold the game.
        g.prefs.set("FIRST_RUN", 1);
        c.reach(g);
        EXPECT_EQ(g.gc()->SaveRunInProgress(), c.saved);
        EXPECT_EQ(engine::platform::fileExists(g.gc()->SavedGamePath()), c.saved);
    }
}

TEST(LeavingMidGame, GoingToTheBackgroundPausesAndSavesAndComingBackShowsThePauseScreen) {
    GameFixture g;
    g.startGame();
    g.seconds(3.f);
    g.e.notifyApplicationPause(true);
    g.frames(1);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::PAUSED);
    EXPECT_TRUE(engine::platform::fileExists(g.gc()->SavedGamePath()));
    // After an ordinary pause this text is "SAVE". The changed text tells the player on return
    // that the game has already been stored.
    EXPECT_EQ(g.gc()->_saveGameText->text, "GAME SAVED");
    g.e.notifyApplicationPause(false);
    // Several frames are run after the return so that a delayed resume would show up too.
    g.frames(5);
    EXPECT_EQ(GameController::_gameState, GAME_STATES::PAUSED);
    EXPECT_TRUE(g.gc()->_pauseUI->activeSelf());
}

TEST(LeavingMidGame, TheTutorialGameIsSavedTooThoughItCannotPause) {
    GameFixture g;
    g.load();
    g.frames(2);
    tapAll(g, {"NewGame"});
    g.seconds(2.5f);
    ASSERT_TRUE(g.gc()->_waitingForGuideTap);
    // The tutorial panel is holding the game at this point, so saving must not depend on the pause
    // going through. That is why the test looks at the file and not at the game state.
    g.e.notifyApplicationPause(true);
    g.frames(1);
    EXPECT_TRUE(engine::platform::fileExists(g.gc()->SavedGamePath()));
}
