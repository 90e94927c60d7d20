// The monster templates of "GameScene", and monsters walking the real field to the real base.
#include "support/WavesFixture.h"

#include "engine/audio/AudioSource.h"
#include "game/difficulty/DIFFICULTY_CONTROLLER.h"
#include "game/records/EnumNames.h"
#include "game/waves/CannonBaseController.h"

#include <glm/geometric.hpp>

using namespace waves_test;
using QV::GameController;
using QV::MonsterController;

// Walks the controller's template list by index and checks the parts that the monster code reaches
// for: collider, health text, sound, skinned body and animation clips. The null checks are
// assertions because the lines after them dereference the pointer.
TEST(MonsterTemplates, ElevenInOrderEachReadyToWalkFightAndDie) {
    Scene s;
    GameController* gc = s.gc();
    ASSERT_NE(gc, nullptr);
    ASSERT_EQ(gc->_monsterPrefabs.size(), 11u);
    const int monsters = s.e.layers().index("MONSTERS");
    for (int i = 0; i < 11; ++i) {
        engine::GameObject* t = gc->_monsterPrefabs[static_cast<std::size_t>(i)].get();
        ASSERT_NE(t, nullptr);
        SCOPED_TRACE(t->name());
        // The position in the list is the enum value, so a template inserted or moved without the
        // same change in MONSTER_TYPES fails here.
        EXPECT_EQ(t->name(), QV::nameOf(static_cast<QV::MONSTER_TYPES>(i)));
        EXPECT_TRUE(t->isTemplate());
        EXPECT_EQ(t->layer(), monsters);
        auto* mc = t->getComponent<MonsterController>();
        ASSERT_NE(mc, nullptr);
        EXPECT_NE(t->getComponent<engine::physics::Collider>(), nullptr)
            << "projectiles look on the touched object";
        ASSERT_TRUE(mc->_txtHP);
        // The health text must hang directly under its own template; a reference to another
        // template's text would pass the null check above.
        EXPECT_EQ(mc->_txtHP->gameObject()->parent(), t);
        auto* sound = t->getComponent<engine::audio::AudioSource>();
        ASSERT_NE(sound, nullptr);
        EXPECT_NE(sound->clip, nullptr);
        auto* body = t->getComponent<engine::render::SkinnedMeshRenderer>();
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(body->sharedMesh);
        EXPECT_LT(body->sharedMesh->triangleCount(), 700u);
        // One entry of bone indices for each vertex, and below it one bind pose for each bone,
        // since the two lists are paired by index.
        EXPECT_EQ(body->sharedMesh->boneIndices().size(), body->sharedMesh->vertexCount());
        EXPECT_EQ(body->bones.size(), body->bindPoses.size());
        for (auto& b : body->bones)
            EXPECT_TRUE(b && b->parent());

        // Every clip the controller and the game-over routine may ask for.
        auto* clips = t->getComponent<engine::Animation>();
        ASSERT_NE(clips, nullptr);
        EXPECT_FALSE(mc->_useAnimationController);
        const std::string& p = mc->_animationClipPrefix;
        // Names are kept without their prefix and joined below, so the dragon needs
        // dragon_take_off where the others need their prefix followed by _walk. The attack and hit
        // names come from the controller itself, so a name added there is checked without touching
        // this test.
        std::vector<std::string> names{p == "dragon" ? "take_off" : "walk", "die", "idle", "idle1", "laugh"};
        names.insert(names.end(), mc->_attackAnimationNamesNoPrefix.begin(),
                     mc->_attackAnimationNamesNoPrefix.end());
        names.insert(names.end(), mc->_hitAnimationNamesNoPrefix.begin(),
                     mc->_hitAnimationNamesNoPrefix.end());
        for (const std::string& n : names)
            EXPECT_TRUE(clips->hasClip(p + "_" + n)) << p + "_" + n;
        EXPECT_FALSE(mc->_hitAnimationNamesNoPrefix.empty())
            << "a hit is always followed by the walk or attack";
    }
    // The ranged ones launch missiles; the dragon flies.
    for (auto type : {QV::MONSTER_TYPES::MONSTER_03_ARCHER, QV::MONSTER_TYPES::MONSTER_04_MAGE,
                      QV::MONSTER_TYPES::MONSTER_06}) {
        // The enum value is used directly as the index, which relies on the order checked in the
        // loop above.
        auto* mc = gc->_monsterPrefabs[static_cast<std::size_t>(type)]->getComponent<MonsterController>();
        ASSERT_TRUE(mc->_rangeAttackFXPrefab);
        EXPECT_TRUE(mc->_rangeAttackFXPrefab->isTemplate());
    }
    auto* dragon = gc->_monsterPrefabs[5]->getComponent<MonsterController>();
    EXPECT_EQ(dragon->_animationClipPrefix, "dragon");
    EXPECT_GE(dragon->_additionalYOffset, 4.f);

    ASSERT_TRUE(gc->_chestPrefab);
    EXPECT_NE(gc->_chestPrefab->name().find("CHEST"), std::string::npos);
    EXPECT_NE(gc->_chestPrefab->getComponent<engine::physics::Collider>(), nullptr);
    // Looked up by name, so renaming the object in the scene breaks this test. This volume is what
    // halts the monsters in the walking test below.
    engine::GameObject* trigger = s.e.find("BASE_TRIGGER");
    ASSERT_NE(trigger, nullptr);
    EXPECT_NE(trigger->getComponent<QV::CannonBaseController>(), nullptr);
}

// Replaces the scene's waves with a single one: three directions with three groups each, which
// makes the nine monsters expected below. It then checks them twice, once soon after they appear
// and once after the march.
TEST(MonstersOnTheField, FromEverySideTheyRiseOnFirstTouchAndStopAtTheBase) {
    Scene s;
    GameController* gc = s.gc();
    // The game state and the wave number are static members, so they belong to the class and not
    // to this scene's controller.
    GameController::_gameState = QV::GAME_STATES::STARTED;
    gc->_allWaves->waves.clear();
    GameController::waves = 5;
    auto w = std::make_shared<QV::WAVE_INFO>();
    const QV::CLASSES classes[] = {QV::CLASSES::GRUNT, QV::CLASSES::WARRIROR, QV::CLASSES::KING};
    for (auto d : {QV::DIRECTION::UP, QV::DIRECTION::LEFT, QV::DIRECTION::RIGHT}) {
        auto u = std::make_shared<QV::WAVE_UNIT>();
        u->formationRows = 2;
        u->formationCols = 2;
        u->direction = d;
        u->formation = QV::FORMATION_TYPES::SQUARE;
        // A 2 by 2 formation has four places; only positions 0 to 2 are filled, so the last stays
        // empty.
        for (int i = 0; i < 3; ++i) {
            auto g = std::make_shared<QV::UNIT_GROUP>();
            g->position = i;
            g->info = QV::DIFFICULTY_CONTROLLER::GenerateBaseInfo(classes[i]);
            // Overrides the generated speed, so the three classes march alike and arrive within
            // the frames run below.
            g->info->speed = 30.f;
            u->groups.push_back(g);
        }
        w->units.push_back(u);
    }
    gc->_allWaves->waves.push_back(w);
    gc->_currentWaveTotalMonsters = 0;
    // Despite its name, _initialHP is the running health: it falls as the base is hit, so the
    // starting value is saved here for the last check.
    const float hp = gc->_initialHP;
    s.frames(60);
    ASSERT_EQ(gc->_allMonsters.size(), 9u);
    for (auto& o : gc->_allMonsters) {
        auto* m = o->getComponent<MonsterController>();
        EXPECT_TRUE(m->_raiseUp) << o->name() << " touched the ground";
    }
    s.frames(29 * 30);
    const glm::vec3 base(-14.f, 0.f, 0.f);
    for (auto& o : gc->_allMonsters) {
        auto* m = o->getComponent<MonsterController>();
        ASSERT_TRUE(m->_reachedTarget) << o->name();
        // Stopped by the trigger volume (7 units out), before their attack range of 2.5 or 5.
        const glm::vec3 p = o->position();
        // Height is left out by measuring on x and z only. A monster halted at x = -7, z = 0 is 7
        // from the base and passes; one that walked on to its attack range of 5 would fail.
        EXPECT_GT(glm::distance(glm::vec2(p.x, p.z), glm::vec2(base.x, base.z)), 6.f) << o->name();
    }
    EXPECT_LT(gc->_initialHP, hp);
}

// Runs the scene's own first wave with nobody firing, until the base falls.
TEST(MonstersOnTheField, UnopposedTheFirstWaveTakesTheBase) {
    Scene s;
    GameController* gc = s.gc();
    GameController::_gameState = QV::GAME_STATES::STARTED;
    s.frames(2);
    ASSERT_FALSE(gc->_allMonsters.empty());
    EXPECT_EQ(GameController::waves, 1);
    // Stops at game over, or after 2700 frames, so a wave that never wins ends in a failed check
    // and not in an endless loop.
    for (int i = 0; i < 90 * 30 && GameController::_gameState != QV::GAME_STATES::GAME_OVER; ++i)
        s.frames(1);
    EXPECT_EQ(GameController::_gameState, QV::GAME_STATES::GAME_OVER);
    // An exact comparison: the last blow must leave the health at zero, not below it.
    EXPECT_EQ(gc->_initialHP, 0.f);
    EXPECT_EQ(GameController::waves, 1) << "nobody was killed, so no second wave";
}

// A run that shows nothing only counts the scene: the same meshes, skinned meshes and triangles as drawing
// it.
TEST(MonstersOnTheField, CountingTheSceneMatchesDrawingIt) {
    // Draws the scene and then counts it with no game frame in between, so both figures describe
    // the same monsters in the same places.
    Scene s;
    GameController::_gameState = QV::GAME_STATES::STARTED;
    s.frames(2);
    ASSERT_FALSE(s.gc()->_allMonsters.empty());
    engine::render::Renderer& r = s.host.renderer();
    s.host.renderSystem().drawScene();
    r.endFrame();
    // Held by value, because the count that follows changes the renderer's own figures.
    const engine::render::FrameStats drawn = r.stats();
    s.host.renderSystem().countScene();
    const engine::render::FrameStats counted = r.stats();
    // Counting adds a frame by itself, without a call to endFrame.
    EXPECT_EQ(counted.frames, drawn.frames + 1);
    // These lower bounds keep the equalities below from passing on two empty results.
    EXPECT_GE(counted.skinned, 1u);
    EXPECT_GT(counted.meshes, 5u);
    EXPECT_EQ(counted.skinned, drawn.skinned);
    EXPECT_EQ(counted.meshes, drawn.meshes);
    EXPECT_EQ(counted.triangles, drawn.triangles);
}

// Spawns two kings directly, without a wave. Their info comes from the same generator and differs
// by the KING_SIZE flag, so the second one serves as the control.
TEST(MonstersOnTheField, ABossKingIsLargerAndTintedWhileTheTemplateStaysAsItIs) {
    Scene s;
    GameController* gc = s.gc();
    auto boss = QV::DIFFICULTY_CONTROLLER::GenerateBaseInfo(QV::CLASSES::KING);
    boss->KING_SIZE = true;
    gc->InstantiateMonster(QV::DIRECTION::UP, boss, 0, 0, 26.f, 0.f, QV::FORMATION_TYPES::ROW);
    gc->InstantiateMonster(QV::DIRECTION::UP, QV::DIFFICULTY_CONTROLLER::GenerateBaseInfo(QV::CLASSES::KING),
                           0, 1, 26.f, 0.f, QV::FORMATION_TYPES::ROW);
    ASSERT_EQ(gc->_allMonsters.size(), 2u);
    auto colour = [](engine::GameObject* o) {
        // Read through the material pointer: if the boss's tint were written into a material
        // shared with the template, the plain king or the template would show it too.
        return o->getComponent<engine::render::SkinnedMeshRenderer>()->material->colour;
    };
    EXPECT_EQ(gc->_allMonsters[0]->localScale(), glm::vec3(1.5f));
    EXPECT_EQ(colour(gc->_allMonsters[0].get()), glm::vec4(1.f, 0.f, 1.f, 1.f));
    EXPECT_EQ(gc->_allMonsters[1]->localScale(), glm::vec3(1.f));
    EXPECT_EQ(colour(gc->_allMonsters[1].get()), glm::vec4(1.f));
    // The last of the eleven templates, checked after the boss has been tinted.
    EXPECT_EQ(colour(gc->_monsterPrefabs[10].get()), glm::vec4(1.f));
}
