// A monster's walk, its attacks, hits and deaths, and the base's side of an attack.
#include "support/WavesFixture.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "game/flow/GameFormat.h"
#include "game/presentation/LOW_FPS_INDICATOR.h"
#include "game/waves/CannonBaseController.h"

#include <glm/geometric.hpp>

using namespace waves_test;
using QV::GAME_STATES;
using QV::GameController;
using QV::INFO;
using QV::MonsterController;

namespace {

// Frames run at thirty a second here, so an event due at an exact second can land up to one kDt
// late; the extra 1e-3 in the timing checks is for float rounding.
constexpr float kDt = 1.f / 30.f;

// speed holds the walk time in seconds, not a velocity: with 30, a monster 60 units out covers 2
// units a second and one 30 units out covers 1.
INFO grunt(float hp = 1.f, float walk = 30.f, float range = 2.5f) {
    INFO i;
    i.type = QV::CLASSES::GRUNT;
    i.HP = hp;
    i.damage = 1.f;
    i.speed = walk;
    i.attackRange = range;
    return i;
}

// A monster whose template carries clips named "m_<name>" (or an animator with the same names as triggers).
struct Animated : Field {
    // Instances are cloned from this object, so a test that needs another template value, such as
    // a missile prefab, sets it here before its first spawn.
    engine::GameObject* tmpl = nullptr;
    std::vector<float> attacks; // game time of each MonsterAttack

    explicit Animated(bool animator = false, std::vector<std::string> hits = {"hit"}) {
        tmpl = monsterTemplate("MONSTER_TEST");
        auto* mc = tmpl->getComponent<MonsterController>();
        mc->_animationClipPrefix = "m";
        mc->_hitAnimationNamesNoPrefix = std::move(hits);
        mc->_useAnimationController = animator;
        const char* names[] = {"walk", "attack", "hit", "die", "laugh"};
        if (animator) {
            auto* a = tmpl->addComponent<engine::Animator>();
            // The death trigger is "dead" where the clip of the other variant is "m_die", and
            // triggers carry no prefix, so expected names differ between the two kinds of monster.
            for (const char* n : {"walk", "attack", "hit", "dead", "laugh"}) {
                auto clip = std::make_shared<engine::AnimationClip>();
                clip->name = std::string("clip_") + n;
                a->addClip(clip);
                a->addTransition({n, clip->name, true});
            }
        } else {
            auto* a = tmpl->addComponent<engine::Animation>();
            for (const char* n : names) {
                auto clip = std::make_shared<engine::AnimationClip>();
                clip->name = std::string("m_") + n;
                clip->length = 0.5f;
                a->addClip(clip);
            }
        }
        tmpl->addComponent<engine::audio::AudioSource>();
    }
    // Each monster gets its own copy of the record, so damage to one leaves the others alone. The
    // record is set before Target, which works from its speed. The strikes of all spawned monsters
    // go into the one attacks list, and the handler holds a pointer to this fixture, which
    // therefore must not be copied or moved while its monsters live.
    MonsterController* spawn(glm::vec3 at, glm::vec3 target, INFO info) {
        engine::GameObject* o = e.instantiate(tmpl, at, glm::quat(1, 0, 0, 0));
        auto* m = o->getComponent<MonsterController>();
        m->_info = std::make_shared<INFO>(info);
        m->Target(target, 0.f);
        m->MonsterAttack.subscribe([this](float) { attacks.push_back(static_cast<float>(e.time().time)); });
        return m;
    }
    // With an Animator this gives the last trigger fired, otherwise the name of the current clip;
    // the same hit therefore reads "hit" or "m_hit".
    static std::string clip(MonsterController* m) {
        if (auto* a = m->gameObject()->getComponent<engine::Animator>()) return a->lastTrigger();
        return m->gameObject()->getComponent<engine::Animation>()->currentClip();
    }
};

} // namespace

TEST(MonsterWalk, SixtyUnitsInWalkTimeThirtyStopsAtRangeAfter2875SecondsThenAttacksEverySecond) {
    Animated f;
    const glm::vec3 target(-14.f, 0.f, 0.f);
    MonsterController* m = f.spawn(target + glm::vec3(60.f, 0.f, 0.f), target, grunt());
    EXPECT_EQ(Animated::clip(m), "m_walk");
    float stoppedAt = -1.f;
    // The 40 second limit ends the loop for a monster that does not arrive; stoppedAt then stays
    // -1 and the first check below fails.
    for (int i = 0; i < 40 * 30 && stoppedAt < 0.f; ++i) {
        f.frames(1);
        if (m->_reachedTarget) stoppedAt = m->CurrentMoveDuration();
        // i counts from zero, so this is the state after 450 frames, or 15 seconds: 30 of the 60
        // units walked.
        if (i == 15 * 30 - 1) { // halfway through its walk time: 2 units a second
            EXPECT_NEAR(glm::distance(m->gameObject()->position(), target), 30.f, 0.05f);
        }
    }
    EXPECT_GE(stoppedAt, 28.75f - 1e-3f);
    EXPECT_LT(stoppedAt, 28.75f + kDt + 1e-3f);
    EXPECT_LE(glm::distance(m->gameObject()->position(), target), 2.5f);
    EXPECT_EQ(Animated::clip(m), "m_attack");

    const float arrived = static_cast<float>(f.e.time().time);
    // Three and a half seconds hold the strikes at 1, 2 and 3 seconds and end well before a
    // fourth, so a late frame cannot change the count.
    f.frames(static_cast<int>(3.5f * 30));
    ASSERT_EQ(f.attacks.size(), 3u);
    EXPECT_NEAR(f.attacks[0] - arrived, 1.f, kDt + 1e-3f);
    EXPECT_NEAR(f.attacks[1] - f.attacks[0], 1.f, kDt + 1e-3f);
    EXPECT_NEAR(f.attacks[2] - f.attacks[1], 1.f, kDt + 1e-3f);
    // It stopped: later frames leave it where it is.
    const glm::vec3 p = m->gameObject()->position();
    f.frames(30);
    EXPECT_EQ(m->gameObject()->position(), p);
}

TEST(MonsterWalk, AResumedMonsterWalksOnlyTheTimeThatWasLeft) {
    Field f;
    const glm::vec3 target(0.f);
    // Walk time 30, 12 seconds already walked: 18 left, from where it was saved (36 units out).
    engine::GameObject* o =
        f.e.instantiate(f.gc->_monsterPrefabs[0].get(), {36.f, 0.f, 0.f}, glm::quat(1, 0, 0, 0));
    auto* m = o->getComponent<MonsterController>();
    m->_info = std::make_shared<INFO>(grunt(1.f, 30.f, 0.f));
    m->Target(target, 12.f);
    // Target takes the seconds already walked off the record's own speed, 30 - 12 = 18, and starts
    // the move clock at zero again. 36 units in 18 seconds keep the pace of 2 units a second, so 9
    // seconds later 18 units remain.
    EXPECT_FLOAT_EQ(m->_info->speed, 18.f);
    EXPECT_FLOAT_EQ(m->CurrentMoveDuration(), 0.f);
    f.frames(9 * 30);
    EXPECT_NEAR(o->position().x, 18.f, 0.05f);
    // The extra frame makes up for rounding in the summed frame times, which could leave the clock
    // just short of 18. With a range of 0 the walk ends on the target itself.
    f.frames(9 * 30 + 1);
    EXPECT_TRUE(m->_reachedTarget);
    EXPECT_NEAR(o->position().x, 0.f, 1e-4f);
}

TEST(MonsterWalk, HeldStillOutsideAGameAndByTheTutorial) {
    Animated f;
    // Its range of 20 already covers the 10 units to the target, so without the hold it would stop
    // and start attacking at once.
    MonsterController* held = f.spawn({10.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, grunt(1.f, 10.f, 20.f));
    held->PauseForGuide();
    // This one walks 40 units in 10 seconds; after 3 seconds it is still 28 units out, far beyond
    // its range of 1, so the pause catches it in mid walk.
    MonsterController* paused = f.spawn({0.f, 0.f, 40.f}, {0.f, 0.f, 0.f}, grunt(1.f, 10.f, 1.f));
    f.frames(90);
    EXPECT_FLOAT_EQ(held->CurrentMoveDuration(), 0.f);
    EXPECT_FALSE(held->_reachedTarget); // within range, but never looked
    EXPECT_TRUE(f.attacks.empty());
    const float walked = paused->CurrentMoveDuration();
    EXPECT_NEAR(walked, 3.f, 1e-3f);
    // The state is a static of GameController that the monsters follow without being told: both
    // the walk clock and the position stand still for the next two seconds.
    GameController::_gameState = GAME_STATES::PAUSED;
    const glm::vec3 p = paused->gameObject()->position();
    f.frames(60);
    EXPECT_FLOAT_EQ(paused->CurrentMoveDuration(), walked);
    EXPECT_EQ(paused->gameObject()->position(), p);
}

TEST(MonsterWalk, FirstContactRaisesTheWalksStartOnce) {
    Field f;
    // Walk time 50: the raise of 1.75 takes 50 x 1.2 / 30 = 2 seconds.
    MonsterController* m = f.monster({30.f, 0.f, 0.f}, {-14.f, 0.f, 0.f}, grunt(1.f, 50.f));
    f.frames(5);
    EXPECT_FALSE(m->_raiseUp);
    engine::Contact touch;
    touch.phase = engine::Contact::Phase::Stay;
    m->onContact(touch);
    EXPECT_FALSE(m->_raiseUp) << "only the moment of touching starts it";
    touch.phase = engine::Contact::Phase::Enter;
    m->onContact(touch);
    ASSERT_TRUE(m->_raiseUp);
    EXPECT_NEAR(m->_raiseUpDuration, 2.f, 1e-5f);
    // Two seconds are 60 frames. After 59 the raise is just short of done, and the two frames that
    // follow carry it past the end whichever way the sum rounds.
    f.frames(59);
    EXPECT_FALSE(m->_raiseUpDone);
    f.frames(2);
    EXPECT_TRUE(m->_raiseUpDone);
    // One frame adds 1.75 / 60, about 0.029, which is where the tolerance of 0.03 comes from.
    EXPECT_NEAR(m->_startPosition.y, 1.75f, 0.03f); // one frame of overshoot at most
    const float raised = m->_startPosition.y;
    // A second touch neither restarts the raise nor adds to it: the start height and the duration
    // keep their values.
    m->onContact(touch);
    f.frames(30);
    EXPECT_FLOAT_EQ(m->_startPosition.y, raised);
    EXPECT_FLOAT_EQ(m->_raiseUpDuration, 2.f);
    // The climb is the raise times the part of the walk still ahead.
    const float t = m->CurrentMoveDuration() / 50.f;
    // The raise lifts the start of the walk and not its end, so the height fades on the way: at t
    // = 0.1 nine tenths of it are left, at the target nothing.
    EXPECT_NEAR(m->gameObject()->position().y, raised * (1.f - t), 1e-3f);
}

TEST(MonsterAttacks, TheBaseTriggerStopsAMonsterOnlyWhenItEnters) {
    Animated f;
    engine::GameObject* trigger = f.e.create("BASE_TRIGGER");
    auto* base = trigger->addComponent<QV::CannonBaseController>();
    // The monster is 44 units from its target with a range of 2.5, so in this short test it can
    // only be stopped by the contact, not by arriving.
    MonsterController* m = f.spawn({30.f, 0.f, 0.f}, {-14.f, 0.f, 0.f}, grunt(1.f, 30.f, 2.5f));
    engine::Contact c;
    c.other = m->gameObject();
    c.phase = engine::Contact::Phase::Stay;
    base->onContact(c);
    EXPECT_FALSE(m->_reachedTarget);
    c.phase = engine::Contact::Phase::Enter;
    base->onContact(c);
    EXPECT_TRUE(m->_reachedTarget);
    // A standing monster keeps touching the volume; that must not postpone its attacks.
    for (int i = 0; i < 45; ++i) {
        c.phase = engine::Contact::Phase::Stay;
        base->onContact(c);
        f.frames(1);
    }
    // 45 frames are one and a half seconds, enough for one strike. If each Stay started the attack
    // afresh, the strike would keep moving ahead and the list would be empty.
    EXPECT_EQ(f.attacks.size(), 1u);
    // Something that is not a monster is ignored.
    MonsterController* other = f.spawn({30.f, 0.f, 5.f}, {-14.f, 0.f, 0.f}, grunt());
    // The object still has its MonsterController and only its name differs, so the case pins down
    // that the base goes by the name.
    other->gameObject()->setName("DEAD");
    c.other = other->gameObject();
    c.phase = engine::Contact::Phase::Enter;
    base->onContact(c);
    EXPECT_FALSE(other->_reachedTarget);
}

TEST(MonsterAttacks, RangedMonstersLaunchTheirMissileAndDealTheDamageAtOnce) {
    Animated f;
    engine::GameObject* fx = f.e.createTemplate("FX");
    f.tmpl->getComponent<MonsterController>()->_rangeAttackFXPrefab = fx;
    const glm::vec3 target(-14.f, 1.25f, 0.f);
    // Distance and range are both 20, so the limit itself counts as within range and no walking
    // comes before the first strike.
    MonsterController* m = f.spawn(target + glm::vec3(20.f, 0.f, 0.f), target, grunt(1.f, 45.f, 20.f));
    f.frames(1);
    ASSERT_TRUE(m->_reachedTarget); // within range from the start
    f.frames(31);
    // The strike is reported while the missile has nearly all of its flight ahead, so the damage
    // does not wait for the impact.
    ASSERT_EQ(f.attacks.size(), 1u);
    // A Ref tests false once its object is destroyed, which lets the checks below look at the
    // missile after its removal.
    const engine::Ref<engine::GameObject> first(f.e.find("FX(Clone)"));
    ASSERT_TRUE(first);
    // Monster and target are both at height 1.25, so the missile is expected near 4.25; the slack
    // covers the little it has flown since its launch.
    EXPECT_NEAR(first->position().y, target.y + 3.f, 0.3f);
    // 20 frames are 0.67 seconds of the 1.25 second flight, and the next 20 make 1.33, just past
    // its end.
    f.frames(20);
    ASSERT_TRUE(first);
    EXPECT_GT(glm::distance(first->position(), target), 0.5f); // still flying
    f.frames(20);
    EXPECT_FALSE(first) << "removed when its flight of 1.25 s is over";
    // The next one is in flight; its monster dies, and the missile must not stay behind.
    ASSERT_EQ(f.attacks.size(), 2u);
    // The first missile is gone by now, so the search by name can only return the second.
    const engine::Ref<engine::GameObject> second(f.e.find("FX(Clone)"));
    ASSERT_TRUE(second);
    f.e.destroy(m->gameObject());
    // One and a half seconds outlast what is left of the second missile's flight, so it has to be
    // gone even though its monster did not live to see it land.
    f.frames(45);
    EXPECT_FALSE(second);
}

TEST(MonsterDamage, HitsAndTheThreeWaysToDie) {
    struct Case {
        const char* name;
        float hp, damage;
        // explode is what the caller of Damage asks for and slicingOff is the global switch
        // against it; a monster is sliced only if the first is set, the second is not, and it has
        // no Animator.
        bool explode, slicingOff, animator;
        bool died;
        const char* clip; // the clip (or trigger) playing afterwards
        bool removedAfter2s;
    };
    // Damage equal to the hit points kills: 1 - 1 = 0 counts as dead. A sliced monster starts no
    // death clip, so "m_walk" is still the current one, and it outlasts the two seconds. The other
    // deaths play their clip or trigger and the object is removed.
    const Case cases[] = {
        {"survives", 1.f, 0.5f, true, false, false, false, "m_hit", false},
        {"dies, sliced", 1.f, 1.5f, true, false, false, true, "m_walk", false},
        {"dies, slicing off", 1.f, 1.5f, true, true, false, true, "m_die", true},
        {"dies, not asked to explode", 1.f, 1.f, false, false, false, true, "m_die", true},
        {"animator survives", 2.f, 1.f, true, false, true, false, "hit", false},
        {"animator dies", 1.f, 1.f, true, false, true, true, "dead", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Animated f(c.animator);
        // This switch is static and would carry over into later cases and tests, so it is put back
        // at the end of each round.
        QV::LOW_FPS_INDICATOR::isTurnedOffExplode = c.slicingOff;
        MonsterController* m = f.spawn({30.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, grunt(c.hp));
        engine::GameObject* text = f.e.create("HP", m->gameObject());
        m->_txtHP = text->addComponent<engine::render::TextMesh>();
        // One frame gives the monster the chance to write its hit points into the text assigned
        // just above.
        f.frames(1);
        EXPECT_EQ(m->_txtHP->text, QV::FormatN(c.hp, 0));
        const engine::Ref<engine::GameObject> self(m->gameObject());
        EXPECT_EQ(m->Damage(c.damage, glm::vec3(0.f), c.explode), c.died);
        // The record is not held at zero: 1 - 1.5 leaves -0.5. The base's hit points, in contrast,
        // stop at zero.
        EXPECT_FLOAT_EQ(m->_info->HP, c.hp - c.damage);
        EXPECT_EQ(m->gameObject()->getComponent<engine::audio::AudioSource>()->plays(), 1);
        EXPECT_EQ(Animated::clip(m), c.clip);
        EXPECT_EQ(text->activeSelf(), !c.died);
        if (!c.died) {
            EXPECT_EQ(m->_txtHP->text, QV::FormatN(c.hp - c.damage, 0));
        }
        // 61 frames go just past the two seconds after which a monster that died with its clip is
        // removed.
        f.frames(61);
        EXPECT_EQ(static_cast<bool>(self), !c.removedAfter2s);
        QV::LOW_FPS_INDICATOR::isTurnedOffExplode = false;
    }
}

TEST(MonsterDamage, AfterAHitTheAttackResumesASecondLaterAndItsNextStrikeASecondAfterThat) {
    Animated f;
    MonsterController* m = f.spawn({3.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, grunt(5.f, 30.f, 5.f));
    f.frames(1);
    ASSERT_TRUE(m->_reachedTarget);
    f.frames(15); // half a second into the attack
    m->Damage(1.f, glm::vec3(0.f), true);
    EXPECT_EQ(Animated::clip(m), "m_hit");
    // Counted from arrival, the hit comes at 0.5 seconds, the strike already due at 1.0 still
    // lands, and the attack clip returns at 1.5. The strike clock starts again there, so the next
    // strike comes at 2.5 and not at 2.0.
    f.frames(31);
    EXPECT_EQ(Animated::clip(m), "m_attack");
    const float resumed = static_cast<float>(f.e.time().time);
    ASSERT_EQ(f.attacks.size(), 1u); // the strike due 0.5 s after the hit still came
    f.frames(32);
    ASSERT_EQ(f.attacks.size(), 2u);
    EXPECT_NEAR(f.attacks[1] - resumed, 1.f, kDt + 1e-3f);
}

TEST(MonsterDamage, WithoutHitNamesTheHitPoseStaysButAttacksComeOnTime) {
    Animated f(false, {});
    MonsterController* m = f.spawn({3.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, grunt(5.f, 30.f, 5.f));
    f.frames(1);
    m->Damage(1.f, glm::vec3(0.f), true);
    // With no hit names listed the hit pose is not followed by a return to "m_attack", but the
    // strikes do not depend on it: two and a half seconds hold those at about 1 and 2.
    f.frames(75);
    EXPECT_EQ(Animated::clip(m), "m_hit");
    EXPECT_EQ(f.attacks.size(), 2u);
}

TEST(MonsterDamage, AMonsterKilledSoonAfterAHitKeepsItsDeath) {
    for (bool attacking : {false, true}) {
        SCOPED_TRACE(attacking ? "attacking" : "walking");
        Animated f;
        // A sliced monster plays no death clip, so slicing is switched off to give the test a clip
        // to look for.
        QV::LOW_FPS_INDICATOR::isTurnedOffExplode = true;
        MonsterController* m =
            f.spawn({attacking ? 3.f : 30.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, grunt(2.f, 30.f, 5.f));
        f.frames(1);
        m->Damage(1.f, glm::vec3(0.f), true);
        f.frames(10);
        m->Damage(1.f, glm::vec3(0.f), true);
        // This is 40 frames after the first hit, past the one second at which the monster would go
        // back to walking or attacking, and only one second after the death, so the object is
        // still there to be read.
        f.frames(30); // the Continue of the first hit is due
        EXPECT_EQ(Animated::clip(m), "m_die");
        EXPECT_TRUE(f.attacks.empty());
        QV::LOW_FPS_INDICATOR::isTurnedOffExplode = false;
    }
}

// ---------------------------------------------------------------- the base

namespace {
struct Base : Field {
    engine::ui::Text* hpText = nullptr;
    engine::ui::Image* hpBar = nullptr;
    engine::GameObject* hud = nullptr;
    Base() {
        GameController* c = gc;
        hpText = e.create("HP_TEXT")->addComponent<engine::ui::Text>();
        hpBar = e.create("HP_BAR")->addComponent<engine::ui::Image>();
        hud = e.create("DAMAGE_HUD");
        // The display starts hidden, so finding it active afterwards shows that an attack lit it.
        hud->setActive(false);
        c->_hpText = hpText;
        c->_hpProgress = hpBar;
        c->_damageHUD = hud;
        engine::GameObject* indicator = e.createTemplate("HIT_INDICATOR");
        indicator->addComponent<engine::render::TextMesh>();
        c->_hitDamageIndicatorPrefab = indicator;
    }
    // Searches the pool from its newest entry backwards, passing over entries whose object is gone
    // or switched off, and gives an empty string if none is showing.
    std::string lastIndicator() const {
        for (auto it = gc->_hitIndicatorsPool.rbegin(); it != gc->_hitIndicatorsPool.rend(); ++it)
            if (engine::GameObject* o = it->get(); o && o->activeSelf())
                return o->getComponent<engine::render::TextMesh>()->text;
        return "";
    }
};
} // namespace

TEST(BaseAttack, HitPointsStopAtZeroTheGameEndsAndASecondAttackInTheSameFrameIsIgnored) {
    Base f;
    f.gc->_initialHP = 0.5f;
    f.gc->_controller_MonsterAttack(1.f);
    EXPECT_EQ(f.gc->_initialHP, 0.f);
    EXPECT_EQ(f.hpText->text, "0.00");
    EXPECT_EQ(f.hpBar->fillAmount, 0.f);
    // The indicator shows the full damage of the attack, not the 0.5 hit points that were left to
    // lose.
    EXPECT_EQ(f.lastIndicator(), "-1");
    EXPECT_EQ(GameController::_gameState, GAME_STATES::GAME_OVER);
    EXPECT_TRUE(f.hud->activeSelf());
    f.gc->_controller_MonsterAttack(3.f);
    EXPECT_EQ(f.gc->_initialHP, 0.f);
    // The pool still has a single indicator, so the second attack returned before showing
    // anything, not merely before lowering the hit points.
    EXPECT_EQ(f.gc->_hitIndicatorsPool.size(), 1u);
}

TEST(BaseAttack, EachAttackLowersTheHitPointsAndFlashesTheDamageDisplay) {
    Base f;
    // The base starts with 10 hit points: 10 - 0.4 = 9.6, and the bar is filled to 9.6 / 10.
    f.gc->_controller_MonsterAttack(0.4f);
    EXPECT_FLOAT_EQ(f.gc->_initialHP, 9.6f);
    EXPECT_EQ(f.hpText->text, "9.60");
    EXPECT_FLOAT_EQ(f.hpBar->fillAmount, 0.96f);
    // The indicator has no decimals, so 0.4 is rounded to 0 and keeps its minus sign.
    EXPECT_EQ(f.lastIndicator(), "-0");
    EXPECT_EQ(GameController::_gameState, GAME_STATES::STARTED);
    EXPECT_TRUE(f.hud->activeSelf());
    f.frames(15);
    // This second attack comes half a second into the first flash; a hide counted from it would
    // not be due until 1.5 seconds.
    f.gc->_controller_MonsterAttack(1.f);
    // The first flash's delayed hide is not cancelled: dark one second after the first attack...
    f.frames(16);
    EXPECT_FALSE(f.hud->activeSelf());
    // ...and lit again by the next.
    f.gc->_controller_MonsterAttack(1.f);
    EXPECT_TRUE(f.hud->activeSelf());
}
