// Explosion resolution: the direct hit and every monster within the blast radius take the full damage, kills
// pay score and gold with coins and floating numbers; chests give gold or hit points.
#include "engine/render/Components.h"
#include "engine/ui/Widgets.h"
#include "game/combat/CannonController.h"
#include "game/combat/Rewards.h"
#include "game/destruction/MyExploderV2.h"
#include "game/flow/GameController.h"
#include "game/flow/GameFormat.h"
#include "game/presentation/GOLD_COIN_COUNTER.h"
#include "game/presentation/LOGS.h"
#include "game/presentation/LOW_FPS_INDICATOR.h"
#include "game/records/Arithmetic.h"
#include "game/waves/MonsterController.h"

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <string>

namespace COM::HALVORIN::QV {

namespace {

std::string text(glm::vec3 v) {
    return fmt::format("({}, {}, {})", FormatGeneral(v.x), FormatGeneral(v.y), FormatGeneral(v.z));
}

// Prefers the object's own text mesh over one in a child; an object with neither is left
// unchanged.
void setText(engine::GameObject* o, const std::string& s) {
    if (auto* t = o->getComponent<engine::render::TextMesh>())
        t->text = s;
    else if (auto* child = o->getComponentInChildren<engine::render::TextMesh>(true))
        child->text = s;
}

} // namespace

// ---------------------------------------------------------------- the rules

float DistanceFactor(float distanceToCannon, float divisor) {
    // The factor is 1 at the cannon and grows by 1 for every `divisor` units: distance 50 with
    // divisor 100 gives 1.5. The divisor must not be zero.
    return distanceToCannon / divisor + 1.f;
}

KillReward RewardFor(float factor, const INFO& info) {
    KillReward r;
    r.score = TruncToInt(factor * static_cast<float>(info.baseScore));
    r.gold = TruncToInt(factor * static_cast<float>(info.baseGold));
    // A kill whose gold comes out as zero still pays one coin, so there is something to show and
    // drop.
    if (r.gold == 0) r.gold = 1;
    return r;
}

bool WithinBlast(glm::vec3 impact, glm::vec3 monster, float radius) {
    // Height is ignored and the edge counts as inside: an impact at (0, 5, 0) reaches a monster at
    // (3, 0, 4) with radius 5.
    const float e = glm::length(glm::vec2(impact.x, impact.z) - glm::vec2(monster.x, monster.z));
    return e <= radius;
}

int ChestGoldMultiplier(int waveCount) {
    // Integer division makes steps of ten waves: waves 0 to 19 give 1, wave 20 gives 2, wave 35
    // gives 3.
    const int m = waveCount / 10;
    return m == 0 ? 1 : m;
}

int ChestHpBonus(int q) {
    // A roll of 60 still gives 1 point, 61 gives 2 and 86 gives 3.
    return q <= 60 ? 1 : q <= 85 ? 2 : 3;
}

// ---------------------------------------------------------------- the explosion

void GameController::_projectileScript_ExplodeAt(glm::vec3 _position, PROJECTILE_INFO _projectileInfo,
                                                 Object _monster, glm::vec3 _force) {
    const int id = _projectileInfo.projectileID;
    const float damage = _projectileInfo.damage;
    const float radius = _projectileInfo.explosionRadius;
    // How many struck monsters may break apart in one explosion. A direct hit uses one of the
    // five, leaving four for the blast.
    int allowance = 5;
    engine::GameObject* direct = _monster.get();
    const int shown = TruncToInt(damage);

    // Damage may start a monster's slicing, which can remove its object: everything the reward needs is read
    // before the call.
    auto killReward = [&](const Object& ref, const glm::vec3& at, const std::string& name, const INFO& info) {
        if (_MY_LOG) LOGS::AddLog(fmt::format("Monster {} dead", name));
        // The name is the dead mark that both the direct-hit check and the candidate scan test, so
        // an object that outlives its kill is not paid for twice. The log above uses the name
        // copied earlier.
        if (engine::GameObject* m = ref.get()) m->setName("DEAD");
        float distance = 0.f;
        // Without a cannon the distance stays 0, so the reward factor is 1.
        if (CannonController* cannon = _cannonController.get())
            distance = glm::length(at - cannon->gameObject()->position());
        const KillReward reward = RewardFor(DistanceFactor(distance, _distanceToMultiplierScore), info);
        _score = SaturatingAdd(_score, reward.score);
        _initialGold = SaturatingAdd(_initialGold, reward.gold);
        // Runs after the gold has changed, so it sees the new total.
        CanUpgrade();
        GoldIndicator(at, reward.gold);
        if (auto* t = _scoreText.get()) t->setText(std::to_string(_score));
        if (auto* t = _goldText.get()) t->setText(std::to_string(_initialGold));
        _killed = SaturatingAdd(_killed, 1);
        if (auto* t = _killText.get()) t->setText(std::to_string(_killed));
        // Erasing here is possible during the blast because that loop walks its own candidate
        // list, not _allMonsters.
        if (auto it = std::find(_allMonsters.begin(), _allMonsters.end(), ref); it != _allMonsters.end())
            _allMonsters.erase(it);
        GenerateGoldCoins(reward.gold, at);
    };
    // One damage call with its consequences, on a monster whose controller the caller has found.
    auto strike = [&](const Object& ref, bool explodeWhenDead) {
        // The caller guarantees a live object with a MonsterController; neither pointer is checked
        // here.
        engine::GameObject* m = ref.get();
        auto* mc = m->getComponent<MonsterController>();
        const glm::vec3 at = m->position();
        const std::string name = m->name();
        const Shared<INFO> info = mc->_info;
        // Marked before the damage, so another report from the same projectile finds the id and
        // leaves this monster alone.
        mc->lastHitByProjectileID = id;
        if (mc->Damage(damage, _force, explodeWhenDead)) killReward(ref, at, name, *info);
        // The number appears for kills too, at the position copied before Damage, since the object
        // may be gone by now.
        HitIndicator(at, shown);
    };

    // 1. the debug log
    if (_MY_LOG)
        LOGS::AddLog(fmt::format("ExplodeAt: {} hit monster: {}, projectileID: {}", text(_position),
                                 direct ? direct->name() : std::string("NO"), id));
    // 2. the direct hit
    if (direct) {
        // Touching a dead monster ends the whole explosion, including its blast on the neighbours.
        if (direct->name() == "DEAD") {
            if (_MY_LOG) LOGS::AddLog(fmt::format("Monster {} already dead.", direct->name()));
            return;
        }
        // A direct object without a MonsterController takes no damage, but the blast around it
        // still goes ahead with the full allowance.
        if (auto* mc = direct->getComponent<MonsterController>()) {
            if (mc->lastHitByProjectileID == id) {
                if (_MY_LOG)
                    LOGS::AddLog(
                        fmt::format("Monster {} already hit by this projectile {}", direct->name(), id));
                return;
            }
            strike(_monster, true);
            allowance = 4;
        }
    }
    // 3. without a blast radius the direct hit is all
    if (!(radius > 0.f)) return;
    if (_MY_LOG) LOGS::AddLog(fmt::format("Finding monsters around radius {}", FormatGeneral(radius)));
    // 4. candidates, from the newest monster to the oldest
    std::vector<Object> candidates;
    // Walking backwards keeps the erase below harmless: it only shifts entries already visited.
    // The test comes before the decrement, so an empty list is skipped and index 0 is still
    // reached.
    for (std::size_t i = _allMonsters.size(); i-- > 0;) {
        engine::GameObject* m = _allMonsters[i].get();
        if (!m) {
            _allMonsters.erase(_allMonsters.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (m->name() == "DEAD") {
            if (_MY_LOG) LOGS::AddLog(fmt::format("Monster {} already dead.", m->name()));
            continue;
        }
        // The direct hit has already taken its damage above.
        if (m == direct) {
            if (_MY_LOG) LOGS::AddLog(fmt::format("The same monster: {}", m->name()));
            continue;
        }
        if (_MY_LOG) {
            const float e = glm::length(glm::vec2(_position.x, _position.z) -
                                        glm::vec2(m->position().x, m->position().z));
            LOGS::AddLog(
                fmt::format("Distance {} compare radius {}", FormatGeneral(e), FormatGeneral(radius)));
        }
        // Only collected here, because striking at once could erase from _allMonsters in the
        // middle of this scan.
        if (WithinBlast(_position, m->position(), radius)) candidates.push_back(_allMonsters[i]);
    }
    // 5. the full damage to each, the first ones allowed to break apart
    for (const Object& ref : candidates) {
        // Looked up again, since an earlier strike in this loop may have removed the object.
        engine::GameObject* m = ref.get();
        auto* mc = m ? m->getComponent<MonsterController>() : nullptr;
        if (!mc) continue;
        if (mc->lastHitByProjectileID == id) {
            if (_MY_LOG)
                LOGS::AddLog(fmt::format("Monster {} already hit by this projectile {}", m->name(), id));
            continue;
        }
        // After a direct hit the first four may break apart, otherwise the first five; the rest
        // take the same damage without it. Survivors use up the allowance too.
        strike(ref, allowance > 0);
        --allowance;
    }
}

// ---------------------------------------------------------------- indicators and coins

namespace {

// Takes the first inactive member of a pool, or grows the pool by one copy of the template under its root.
void ShowPooled(engine::Engine& e, std::vector<GameController::Object>& pool, engine::GameObject* prefab,
                engine::GameObject* root, glm::vec3 position, glm::quat rotation, const std::string& s) {
    for (auto& ref : pool) {
        engine::GameObject* o = ref.get();
        // Active members are still on show and empty references have lost their object; neither
        // can be reused.
        if (!o || o->activeSelf()) continue;
        o->setPosition(position);
        o->setRotation(rotation);
        setText(o, s);
        o->setActive(true);
        return;
    }
    if (!prefab) return;
    engine::GameObject* o = e.instantiate(prefab);
    // Hidden while it is placed, so it does not appear at the template's position first.
    o->setActive(false);
    o->setPosition(position);
    o->setRotation(rotation);
    if (root) o->setParent(root, true);
    o->setActive(true);
    setText(o, s);
    // Joins the pool while active, so it is reused only once something has deactivated it.
    pool.emplace_back(o);
}

} // namespace

void GameController::HitIndicator(glm::vec3 _position, int _hit) {
    // Takes the camera's rotation so the number faces the view; without a camera it stays
    // unrotated. The offset puts damage at -2 X and gold at +2 X, keeping the two apart when one
    // kill shows both.
    const glm::quat rot = mainCamera() ? mainCamera()->rotation() : glm::quat(1.f, 0.f, 0.f, 0.f);
    ShowPooled(engine(), _hitIndicatorsPool, _hitDamageIndicatorPrefab.get(), _hitIndicatorPoolRoot.get(),
               _position + glm::vec3(-2.f, 3.f, 0.f), rot, fmt::format("-{}", _hit));
}

void GameController::GoldIndicator(glm::vec3 _position, int _bonusGold) {
    const glm::quat rot = mainCamera() ? mainCamera()->rotation() : glm::quat(1.f, 0.f, 0.f, 0.f);
    ShowPooled(engine(), _goldIndicatorsPool, _bonusGoldIndicatorPrefab.get(), _goldIndicatorPoolRoot.get(),
               _position + glm::vec3(2.f, 3.f, 0.f), rot, std::to_string(_bonusGold));
}

void GameController::BonusHPIndicator(glm::vec3 _position, int _bonusHP) {
    engine::GameObject* prefab = _bonusHPIndicatorPrefab.get();
    if (!prefab) return;
    // Repairs have no pool: each call creates a new copy, and without a template nothing is shown.
    engine::GameObject* o = engine().instantiate(prefab);
    o->setActive(false);
    o->setPosition(_position + glm::vec3(2.f, 3.f, 0.f));
    if (mainCamera()) o->setRotation(mainCamera()->rotation());
    o->setActive(true);
    setText(o, std::to_string(_bonusHP));
}

void GameController::GenerateGoldCoins(int _numberOfGoldCoins, glm::vec3 _position) {
    // Checked once per reward, so a count of exactly 100 still lets a whole new batch drop.
    if (GOLD_COIN_COUNTER::activeGoldCoins > 100) return;
    // One reward never drops more coins than the pool holds: a rich kill would otherwise create thousands.
    _numberOfGoldCoins = std::clamp(_numberOfGoldCoins, 0, 100);
    const glm::vec3 at = _position + glm::vec3(0.f, 3.f, 0.f);
    // Shared by both loops: for 30 coins with 12 idle in the pool, 12 are reused and the second
    // loop creates 18.
    int placed = 0;
    for (auto& ref : _goldCoinsPool) {
        if (placed >= _numberOfGoldCoins) break;
        engine::GameObject* coin = ref.get();
        if (!coin || coin->activeSelf()) continue;
        coin->setPosition(at);
        coin->setActive(true);
        ++placed;
    }
    engine::GameObject* prefab = _goldCoinPrefab.get();
    for (; placed < _numberOfGoldCoins && prefab; ++placed) {
        engine::GameObject* coin = engine().instantiate(prefab);
        coin->setActive(false);
        if (engine::GameObject* root = _goldCoinPoolRoot.get()) coin->setParent(root, true);
        coin->setPosition(at);
        coin->setActive(true);
        // New coins stay in the pool, so later rewards can reuse them once they are inactive.
        _goldCoinsPool.emplace_back(coin);
    }
}

// ---------------------------------------------------------------- chests

void GameController::_projectileScript_HitChest(Object _chest) {
    engine::GameObject* chest = _chest.get();
    if (!chest) return;
    // 1. where it stood
    const glm::vec3 at = chest->position();
    // 2. break it
    if (LOW_FPS_INDICATOR::isTurnedOffExplode)
        engine().destroy(chest);
    else
        startRoutine(
            MyExploderV2::Explode(_chest, glm::vec3(0.f), EXPLODE_TYPES::SLICE_USING_PLANE, 0.f, true),
            "Explode");
    // The reward uses the position saved above, because the chest may already be destroyed or
    // breaking up.
    engine::Random& random = engine().random();
    // 3. gold or repairs, a coin toss (gold when the base is whole)
    const int r = random.range(0, 2);
    // A base at full hit points takes this branch whatever the roll, so a repair is never wasted
    // on it.
    if (r == 0 || _initialHP == _maxHP) {
        // 4. gold, more in later waves
        const int bonus = random.range(5, 10) * ChestGoldMultiplier(waves);
        // In wave 25 the multiplier is 2, so a roll of 7 pays 14 gold.
        _initialGold = SaturatingAdd(_initialGold, bonus);
        CanUpgrade();
        GoldIndicator(at, bonus);
        if (auto* t = _goldText.get()) t->setText(std::to_string(_initialGold));
        GenerateGoldCoins(bonus, at);
    } else {
        // 5. repairs
        const int bonus = ChestHpBonus(random.range(0, 100));
        // Capped at the maximum: 98.5 of 100 plus 3 gives 100, though the indicator below still
        // shows the full 3.
        _initialHP = std::min(_initialHP + static_cast<float>(bonus), _maxHP);
        if (auto* t = _hpText.get()) t->setText(FormatN(_initialHP, 2));
        // A maximum of zero empties the bar instead of dividing by it.
        if (auto* bar = _hpProgress.get()) bar->fillAmount = _maxHP > 0.f ? _initialHP / _maxHP : 0.f;
        BonusHPIndicator(at, bonus);
    }
}

} // namespace COM::HALVORIN::QV
