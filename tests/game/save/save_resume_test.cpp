// Saving from the pause screen and continuing from the home screen, in the real scene.
#include "support/SaveFixture.h"

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/platform/Files.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

using namespace savetest;
namespace fs = std::filesystem;

namespace {

// The colours are compared exactly, without a tolerance, so they are written as channel over 255:
// 226 gives about 0.886.
const glm::vec4 kActiveRed{226.f / 255.f, 25.f / 255.f, 25.f / 255.f, 1.f};
const glm::vec4 kSavedGreyRed{137.f / 255.f, 98.f / 255.f, 98.f / 255.f, 1.f};

// Damage 3, radius 2 and fire rate 1.5 each equal a step in knownTables, so the tests meet the
// case where the current value and a step are the same. Most of the numbers differ from one
// another, which exposes fields that were swapped in the file.
SAVED_DATA totals() {
    SAVED_DATA d;
    d.HP = 6.5f;
    d.MAX_HP = 10.f;
    d.GOLD = 345;
    d.WAVES = 4;
    d.DAMAGE = 3.f;
    d.RADIUS = 2.f;
    d.FIRE_RATE = 1.5f;
    d.SCORE = 1234;
    d.KILLED = 17;
    return d;
}

// Each cost is ten times its value, so a pair that slipped apart during trimming can be seen from
// the numbers alone.
Shared<UPGRADE_INFO> table(std::vector<float> values) {
    auto t = std::make_shared<UPGRADE_INFO>();
    t->values = values;
    for (float v : values)
        t->costs.push_back(v * 10.f);
    return t;
}

// Known tables and authored waves in the freshly loaded scene, so the trimming is checked against fixed data.
void knownTables(GameController& c) {
    c._gameUpgrades = std::make_shared<GAME_UPGRADE>();
    c._gameUpgrades->upgrade_damage = table({2, 3, 4, 5});
    c._gameUpgrades->upgrade_radius = table({1, 2, 3});
    // Fire-rate steps go down where the other two tables go up, so a step counts as reached when
    // it is greater than or equal to the current value.
    c._gameUpgrades->upgrade_firerate = table({1.8f, 1.5f, 1.2f});
    c._allWaves = std::make_shared<WAVES>();
    for (int i = 1; i <= 6; ++i) {
        auto w = std::make_shared<WAVE_INFO>();
        w->index = i;
        c._allWaves->waves.push_back(w);
    }
}

// Gives the index of each authored wave that is left, in list order, so a test can compare the
// whole list at once.
std::vector<int> waveIndices(const GameController& c) {
    std::vector<int> out;
    for (const auto& w : c._allWaves->waves)
        out.push_back(w->index);
    return out;
}

// Plain pointers that own nothing: they must not be used after the monster is destroyed or the
// scene is loaded again.
struct LiveMonster {
    engine::GameObject* object;
    MonsterController* mc;
};
// Entries whose get() gives null are skipped, so the result can be shorter than _allMonsters. The
// order is kept, and the tests rely on it to match monsters with the order in which they were
// spawned.
std::vector<LiveMonster> liveMonsters(GameController& c) {
    std::vector<LiveMonster> out;
    for (auto& r : c._allMonsters)
        if (engine::GameObject* o = r.get()) out.push_back({o, o->getComponent<MonsterController>()});
    return out;
}

} // namespace

// The _saved flag blocks repeated saves and is cleared when the pause screen is opened again,
// together with the label and its colour.
TEST(SaveFromPause, OneSavePerVisitOfThePauseScreen) {
    SaveFixture f;
    f.load();
    f.setTotals(totals());
    f.pauseAndSave();
    GameController* c = f.gc();
    ASSERT_TRUE(fs::exists(f.savePath()));
    EXPECT_TRUE(c->_saved);
    EXPECT_EQ(c->_saveGameText->text, "GAME SAVED");
    EXPECT_EQ(c->_saveGameText->color, kSavedGreyRed);

    // The second press in the same visit writes nothing.
    fs::remove(f.savePath());
    // The file was deleted just before, so a second write would show up as a new file. Comparing
    // contents would not reveal it, since both saves would hold the same state.
    f.tap("Save");
    EXPECT_FALSE(fs::exists(f.savePath()));

    // The next visit may save again.
    f.tap("Resume");
    f.tap("Pause");
    EXPECT_FALSE(c->_saved);
    EXPECT_EQ(c->_saveGameText->text, "SAVE");
    EXPECT_EQ(c->_saveGameText->color, kActiveRed);
    f.tap("Save");
    EXPECT_TRUE(fs::exists(f.savePath()));
}

TEST(SaveFromPause, AFailedWriteKeepsTheSaveControlAsItWas) {
    SaveFixture f;
    f.load();
    GameController* c = f.gc();
    // The folder "gone" is never created in this test, so opening the file for writing fails. The
    // path is changed after loading, which leaves the start of the scene undisturbed.
    c->services.dataFolder = (f.folder / "gone").string();
    engine::log::Capture log;
    f.pauseAndSave();
    // The flag must stay false after a failure, or the player could not try again during this
    // visit.
    EXPECT_FALSE(c->_saved);
    EXPECT_EQ(c->_saveGameText->text, "SAVE");
    EXPECT_EQ(c->_saveGameText->color, kActiveRed);
    EXPECT_TRUE(log.contains("cannot write"));
    // Nothing was left behind in the real folder either.
    EXPECT_FALSE(fs::exists(f.savePath()));
}

TEST(SaveFromPause, TheContinueEntryFollowsTheFileWithEitherFormOfFolderPath) {
    // A data folder given with and without the final slash must lead to the same file, with no
    // doubled or missing separator.
    for (bool slash : {false, true}) {
        SCOPED_TRACE(slash ? "folder ends in '/'" : "folder without '/'");
        SaveFixture f(slash);
        f.load();
        EXPECT_EQ(f.gc()->SavedGamePath(), f.savePath());
        EXPECT_FALSE(f.gc()->_canContinue);
        // Taken by value before the save. The check below it makes sure that the entry is not red
        // to begin with, so red after quitting really is a change.
        const glm::vec4 sceneColour = f.gc()->_textContinueMenu->color;
        EXPECT_NE(sceneColour, kActiveRed);
        f.setTotals(totals());
        f.pauseAndSave();
        ASSERT_TRUE(fs::exists(f.savePath()));
        f.quit();
        // The controller is asked for again after quitting, because the home screen comes with a
        // newly loaded scene and the earlier pointer would belong to the old one.
        EXPECT_TRUE(f.gc()->_canContinue);
        EXPECT_EQ(f.gc()->_textContinueMenu->color, kActiveRed);
    }
}

TEST(ResumeSavedGame, RestoresTotalsTablesWavesAndMonstersWhereTheyStood) {
    SaveFixture f;
    f.load();
    f.setTotals(totals());
    const glm::vec3 p0{20.f, 0.2f, -30.f}, p1{12.f, 0.2f, 40.f}, p2{25.f, 0.2f, 3.f};
    // The numbers after the class are HP, walk time and attack range. The last argument of spawn
    // is the walk time already used up, which the checks at the end of this test subtract.
    auto grunt = info(CLASSES::GRUNT, 4.5f, 30.f, 2.5f);
    auto king = info(CLASSES::KING, 40.f, 60.f, 3.f);
    king->KING_SIZE = true;
    f.spawn("MONSTER_01", p0, grunt, 12.f);
    f.spawn("MONSTER_05_KING", p1, king, 20.f);
    f.spawn("MONSTER_04_MAGE", p2, info(CLASSES::ARCHER, 2.f, 36.f, 10.f), 0.f);
    // A copy of a copy keeps only the template's name in the file.
    f.gc()->_allMonsters[1]->setName("MONSTER_05_KING(Clone)(Clone)");
    f.pauseAndSave();
    ASSERT_TRUE(f.gc()->_saved);

    // knownTables runs in the reloaded scene before the game is continued. The order matters:
    // resuming trims whatever tables and waves it finds, so replacing them later would undo the
    // trimming.
    ASSERT_TRUE(f.quitAndContinue(knownTables));
    GameController* c = f.gc();
    const SAVED_DATA t = totals();
    EXPECT_EQ(c->_initialHP, t.HP);
    EXPECT_EQ(c->_maxHP, t.MAX_HP);
    EXPECT_EQ(c->_initialGold, t.GOLD);
    EXPECT_EQ(GameController::waves, t.WAVES);
    EXPECT_EQ(c->_currentDamage, t.DAMAGE);
    EXPECT_EQ(c->_currentExplosionRadius, t.RADIUS);
    EXPECT_EQ(c->_firingRate, t.FIRE_RATE);
    EXPECT_EQ(GameController::_score, t.SCORE);
    EXPECT_EQ(c->_killed, t.KILLED);
    EXPECT_EQ(c->_hpText->text, "6.5");
    EXPECT_EQ(c->_goldText->text, "345");
    EXPECT_EQ(c->_killText->text, "17");
    EXPECT_EQ(c->_scoreText->text, "1234");
    EXPECT_EQ(c->_waveText->text, "4");
    // 6.5 HP out of a maximum of 10 fills 0.65 of the bar.
    EXPECT_FLOAT_EQ(c->_hpProgress->fillAmount, 0.65f);

    // Steps already reached are gone (equal values included); four authored waves were begun.
    EXPECT_EQ(c->_gameUpgrades->upgrade_damage->values, (std::vector<float>{4, 5}));
    EXPECT_EQ(c->_gameUpgrades->upgrade_damage->costs, (std::vector<float>{40, 50}));
    // At radius 2 the steps 1 and 2 are gone and 3 is left.
    EXPECT_EQ(c->_gameUpgrades->upgrade_radius->values, (std::vector<float>{3}));
    // At fire rate 1.5 both 1.8 and 1.5 count as reached, since lower is the better value in this
    // table.
    EXPECT_EQ(c->_gameUpgrades->upgrade_firerate->values, (std::vector<float>{1.2f}));
    // Six waves were authored and WAVES is 4, so waves 1 to 4 are dropped.
    EXPECT_EQ(waveIndices(*c), (std::vector<int>{5, 6}));

    // Screens and state as a started game has them.
    EXPECT_EQ(GameController::_gameState, GAME_STATES::STARTED);
    EXPECT_FALSE(c->_uiAction);
    // The save was made on the pause screen, so the test makes sure that the resumed game runs at
    // its normal speed and is not left standing still.
    EXPECT_EQ(f.e.time().timeScale, c->_gameSpeed);
    EXPECT_FALSE(c->_homeUI->activeSelf());
    EXPECT_TRUE(c->_ingameUI->activeSelf());
    EXPECT_FALSE(c->_logo->activeSelf());
    EXPECT_FALSE(c->_helpIcon->activeSelf());
    EXPECT_FALSE(c->mainCamera()->getComponent<engine::render::ScreenBlur>()->enabled());
    EXPECT_EQ(c->_reloadInfo->text, "Reloading ...");
    // The camera gets there by a movement, so a small tolerance is allowed here, whereas the
    // monsters' positions are compared exactly.
    EXPECT_LT(glm::distance(c->mainCamera()->position(), c->_originalMainCamPosition), 1e-3f);

    // The monsters, in order, from their templates, where they stood, with their records.
    const auto live = liveMonsters(*c);
    ASSERT_EQ(live.size(), 3u);
    // One "(Clone)" for each, even for the king that was saved with two: the suffixes are stripped
    // for the file, and making the copy adds one back.
    const char* names[] = {"MONSTER_01(Clone)", "MONSTER_05_KING(Clone)", "MONSTER_04_MAGE(Clone)"};
    const glm::vec3 at[] = {p0, p1, p2};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(live[i].object->name(), names[i]);
        EXPECT_EQ(live[i].object->position(), at[i]);
        ASSERT_NE(live[i].mc, nullptr);
        // The target is not stored by the test but worked out again from the cannon, raised by
        // each monster's own offset.
        glm::vec3 target = f.cannonPosition();
        target.y += live[i].mc->_additionalYOffset;
        EXPECT_EQ(live[i].mc->_target, target);
        // Exactly one entry: none would leave the attack without effect, and two would make it
        // count twice.
        EXPECT_EQ(live[i].mc->MonsterAttack.size(), 1u);
    }
    EXPECT_EQ(live[0].mc->_info->HP, 4.5f);
    EXPECT_EQ(live[1].mc->_info->type, CLASSES::KING);
    EXPECT_TRUE(live[1].mc->_info->KING_SIZE);
    EXPECT_EQ(live[2].mc->_info->attackRange, 10.f);
    // The walk time still ahead: the saved walk time less the time already walked.
    EXPECT_FLOAT_EQ(live[0].mc->_info->speed, 18.f);
    // 60 less the 20 already walked leaves 40. The third monster had not started walking, so its
    // 36 is unchanged.
    EXPECT_FLOAT_EQ(live[1].mc->_info->speed, 40.f);
    EXPECT_FLOAT_EQ(live[2].mc->_info->speed, 36.f);
}

// Two monsters point to one INFO object when saved and must share one again afterwards, not get
// two equal copies.
TEST(ResumeSavedGame, MonstersSharingOneInfoAndUnknownTemplates) {
    SaveFixture f;
    f.load();
    f.setTotals(totals());
    auto shared = info(CLASSES::WARRIROR, 9.f, 40.f, 2.f);
    f.spawn("MONSTER_02", {20.f, 0.2f, -10.f}, shared, 0.f);
    f.spawn("MONSTER_02", {22.f, 0.2f, -10.f}, shared, 0.f);
    f.spawn("MONSTER_03", {24.f, 0.2f, -10.f}, info(CLASSES::GRUNT, 3.f, 30.f, 2.f), 0.f);
    // The template is looked up by the name without its suffix, and nothing in the scene matches
    // this one.
    f.gc()->_allMonsters[2]->setName("NO_SUCH_TEMPLATE(Clone)");
    f.pauseAndSave();

    ASSERT_TRUE(f.quitAndContinue());
    const auto live = liveMonsters(*f.gc());
    ASSERT_EQ(live.size(), 2u); // the unknown template is left out, the others come back
    // Compares the pointers, not the contents.
    EXPECT_EQ(live[0].mc->_info, live[1].mc->_info);
    EXPECT_EQ(live[0].mc->_info->HP, 9.f);
}

TEST(ResumeSavedGame, AnEmptyFieldResumesWithNoMonstersAndTheNextWaveStarts) {
    SaveFixture f;
    f.load();
    SAVED_DATA t = totals();
    // Set low so that authored waves remain to be started after the resume.
    t.WAVES = 2;
    f.setTotals(t);
    f.pauseAndSave();

    ASSERT_TRUE(f.quitAndContinue());
    GameController* c = f.gc();
    EXPECT_TRUE(c->_allMonsters.empty());
    EXPECT_EQ(c->_currentWaveTotalMonsters, 0);
    EXPECT_EQ(GameController::waves, 2);
    // Continuing must not start a wave by itself: the count is still 2 right after it. The first
    // frame finds no monsters on the field and begins wave 3.
    f.frames(1);
    EXPECT_EQ(GameController::waves, 3);
    EXPECT_FALSE(c->_allMonsters.empty());
}

TEST(ResumeSavedGame, AMonsterThatHadReachedTheBaseAttacksAgainFromWhereItStood) {
    SaveFixture f;
    f.load();
    f.setTotals(totals());
    glm::vec3 target = f.cannonPosition();
    // About 2 units from the cannon with an attack range of 2.5, so the monster is already close
    // enough to attack. One unit of its 30 walk time is left.
    engine::GameObject* m = f.spawn("MONSTER_01", target + glm::vec3(2.f, 0.2f, 0.f),
                                    info(CLASSES::GRUNT, 5.f, 30.f, 2.5f), 29.f);
    // Called by hand to bring the monster into its attacking state before the save, without
    // simulating the walk.
    m->getComponent<MonsterController>()->ReachedTarget();
    // Read after the call above, so a change of position made by it would be part of what is
    // saved.
    const glm::vec3 stood = m->position();
    f.pauseAndSave();

    ASSERT_TRUE(f.quitAndContinue());
    const auto live = liveMonsters(*f.gc());
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].object->position(), stood);
    // The flag does not come back from the file. The monster resumes as a walking one and finds
    // out on the next frame that it is in range, which sets the flag again.
    EXPECT_FALSE(live[0].mc->_reachedTarget);
    f.frames(1);
    EXPECT_TRUE(live[0].mc->_reachedTarget);
    EXPECT_LE(glm::distance(live[0].object->position(), live[0].mc->_target), 2.5f);
}

TEST(ResumeSavedGame, ContinuingAgainRestoresTheSameSavedState) {
    SaveFixture f;
    f.load();
    f.setTotals(totals());
    f.spawn("MONSTER_02", {20.f, 0.2f, -10.f}, info(CLASSES::WARRIROR, 9.f, 40.f, 2.f), 5.f);
    f.pauseAndSave();
    // A copy of the whole file, to be compared byte for byte after the game has been resumed and
    // played on.
    const auto savedBytes = engine::platform::readFile(f.savePath()).value();

    ASSERT_TRUE(f.quitAndContinue());
    // Play on: the monster dies, gold and score change, then quit to the home screen.
    GameController* c = f.gc();
    // Moves gold and score away from the saved values, so that a second resume which left them
    // alone would give 845 and 2134 and fail.
    c->_initialGold += 500;
    GameController::_score += 900;
    // The object is destroyed and its entry removed, so the field differs from the saved one in
    // its monsters as well.
    f.e.destroy(c->_allMonsters[0].get());
    c->_allMonsters.clear();
    f.tap("Pause");
    f.quit();
    ASSERT_EQ(GameController::_gameState, GAME_STATES::INTRO);
    // The file is never changed by resuming.
    EXPECT_EQ(engine::platform::readFile(f.savePath()).value(), savedBytes);

    ASSERT_TRUE(f.gc()->_canContinue);
    // The game is already on the home screen, so the entry is tapped directly and the test waits
    // for the game to start.
    f.tap("Continue");
    ASSERT_TRUE(f.runUntil(GAME_STATES::STARTED));
    // The old pointer refers to the controller of the scene that was left, so it is replaced
    // before use.
    c = f.gc();
    EXPECT_EQ(c->_initialGold, 345);
    EXPECT_EQ(GameController::_score, 1234);
    const auto live = liveMonsters(*c);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].object->position(), glm::vec3(20.f, 0.2f, -10.f));
    // 40 less 5. Starting from the file both times gives 35 again, where a second subtraction from
    // the resumed value would give 30.
    EXPECT_FLOAT_EQ(live[0].mc->_info->speed, 35.f);
}

// ---------------------------------------------------------------- a save that cannot be read

namespace {

// Replaces the whole content of the file. Binary mode matters because some platforms would
// otherwise translate line-end bytes.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

// Whatever is wrong with the file, Continue must end on a fresh home screen. A file that still
// exists is moved aside with its bytes intact, so nothing the player had is lost.
TEST(ResumeSavedGame, AnUnreadableSaveIsKeptAsideAndTheHomeScreenSaysWhere) {
    struct Case {
        const char* what;
        bool vanish; // removed after Continue, before it is read
        // The lambdas capture nothing, so they convert to plain function pointers. The bytes come
        // in by value, which lets each one alter and return its own copy. Null means that the file
        // is left as it was saved.
        std::vector<std::uint8_t> (*bytes)(std::vector<std::uint8_t> good); // what the file holds instead
    };
    const Case cases[] = {
        {"truncated", false,
         [](std::vector<std::uint8_t> b) {
             b.resize(b.size() / 2);
             return b;
         }},
        {"corrupt", false,
         [](std::vector<std::uint8_t> b) {
             // Flipping all eight bits guarantees that the byte changes, whatever it was.
             b[20] ^= 0xff;
             b[b.size() - 10] = 0x33;
             return b;
         }},
        {"another root class", false,
         [](std::vector<std::uint8_t> b) {
             // Rename the root class in place (same length): the reader finds a class the save does not hold.
             const std::string from = "COM.HALVORIN.QV.SAVED_DATA", to = "COM.HALVORIN.QV.SAVED_DAT0";
             // Finds the first place where the class name is written. Both names have the same
             // length, so no byte after it moves.
             auto at = std::search(b.begin(), b.end(), from.begin(), from.end());
             std::copy(to.begin(), to.end(), at);
             return b;
         }},
        {"vanished", true, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SaveFixture f;
        f.load();
        f.setTotals(totals());
        f.spawn("MONSTER_02", {20.f, 0.2f, -10.f}, info(CLASSES::WARRIROR, 9.f, 40.f, 2.f), 5.f);
        f.pauseAndSave();
        if (k.bytes) writeFile(f.savePath(), k.bytes(engine::platform::readFile(f.savePath()).value()));
        // An older unreadable file is kept too.
        const std::string older = (f.folder / "game.saved.unreadable-20000101-000000.000000").string();
        writeFile(older, {'o', 'l', 'd'});
        // The damaged bytes as they are before Continue, to be compared with the copy that is set
        // aside.
        const auto held = engine::platform::readFile(f.savePath());

        f.quit();
        ASSERT_TRUE(f.gc()->_canContinue);
        // Counted after quitting, so that the difference measured later comes from the failed
        // Continue alone.
        const std::uint64_t loads = f.e.sceneLoads();
        engine::log::Capture log;
        f.tap("Continue");
        // The file is still there when the home screen is built and when Continue is tapped. It
        // can be removed in between because the read waits for the camera move.
        if (k.vanish) fs::remove(f.savePath());
        f.frames(30); // the camera move (0.75 s), the read, the reload and the new scene's start-up

        EXPECT_EQ(f.e.sceneLoads(), loads + 1);
        EXPECT_TRUE(log.contains("cannot read")) << (log.lines().empty() ? "" : log.lines().front());
        EXPECT_FALSE(fs::exists(f.savePath()));
        const auto copies = f.asideCopies();
        // The older file is always among the copies. A vanished save adds nothing to it, the other
        // cases add one.
        ASSERT_EQ(copies.size(), k.vanish ? 1u : 2u);
        EXPECT_EQ(engine::platform::readFile(older).value(), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        if (!k.vanish) {
            EXPECT_TRUE(log.contains("at byte"));
            // The copy must hold the damaged bytes unchanged, not a repaired or shortened version.
            EXPECT_EQ(engine::platform::readFile(copies.back()).value(), held.value());
        }

        // The new home screen: no continue, and the message for five seconds. Start-up shows it; calling it
        // again does nothing.
        GameController* c = f.gc();
        c->ShowStorageNotices();
        EXPECT_EQ(GameController::_gameState, GAME_STATES::INTRO);
        EXPECT_FALSE(c->_canContinue);
        EXPECT_EQ(c->_reloadInfo->text,
                  k.vanish ? std::string("Saved game could not be read")
                           : "Saved game could not be read; kept as " + copies.back().filename().string());
        EXPECT_TRUE(c->_reloadInfo->gameObject()->activeSelf());
        // This flag is static and so outlives the scene reload, which is how the new scene learns
        // of the failure. It must be cleared once the message is up, or each later load would show
        // it again.
        EXPECT_FALSE(GameController::_savedGameUnreadable);
        // The loop variable is a reference, so its address tells which row is running. The timing
        // is the same for all rows, and checking it for the first one keeps the test short.
        if (&k == &cases[0]) { // the five seconds, once
            f.frames(140);
            EXPECT_TRUE(c->_reloadInfo->gameObject()->activeSelf());
            // The two counts lie on either side of the end of the message: it is still up after
            // 140 more frames and gone after 155. The gap leaves room for the frames that already
            // ran since the reload.
            f.frames(15);
            EXPECT_FALSE(c->_reloadInfo->gameObject()->activeSelf());
        }

        // The next scene load is an ordinary one again.
        f.load();
        // With the file moved away there is nothing to continue, and the message must not return.
        EXPECT_FALSE(f.gc()->_canContinue);
        EXPECT_FALSE(f.gc()->_reloadInfo->gameObject()->activeSelf());
    }
}
