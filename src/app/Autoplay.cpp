#include "app/Autoplay.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/WebCompat.h"
#include "engine/input/TerrainGestures.h"
#include "engine/render/Components.h"
#include "engine/render/View.h"
#include "engine/ui/UiSystem.h"
#include "game/combat/CannonController.h"
#include "game/combat/Projectile.h"
#include "game/difficulty/DIFFICULTY_CONTROLLER.h"
#include "game/flow/GameController.h"
#include "game/waves/MonsterController.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace app {

using namespace COM::HALVORIN::QV;
using engine::input::PointerEvent;
using engine::input::PointerPhase;

namespace {

// Farthest monster (horizontally, from the cannon) worth a shot.
constexpr float kRange = 85.f;
// A monster this close to the cannon is a threat, shot first (archers and dragons shoot from 20 out); chests
// wait until none is. A less skilled player sees only the ones right at the base coming, but anyone notices
// a monster that is attacking.
constexpr float kThreat = 23.f;
constexpr float kNewcomerThreat = 10.f;
// Kept clear of the screen's edges, where the gesture router would clamp the pointer.
constexpr float kMargin = 12.f;
// The press lands this far from the aim point, so the drag to it always passes the drag threshold.
constexpr float kPressOffset = 28.f;
// Lead a walker by this share of the flight time to the aimed ground point. The shots are flat and the aim
// point lies just behind the body, so the ball meets the body about when it would reach the ground (found by
// playing).
constexpr float kLeadShare = 1.f;
// Frames a new scene is left alone before the first tap.
constexpr int kSettleFrames = 15;
// Frames between shots in the tutorial's kill step, where the cannon never needs to reload.
constexpr int kTutorialShotPause = 40;
// How far behind a monster's feet (seen from the cannon) the ground under its body's image lies.
constexpr float kBeyond = 1.2f;

std::uint64_t keyOf(engine::ObjectId id) {
    return id.packed();
}

float horizontal(glm::vec3 a, glm::vec3 b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

} // namespace

Autoplay::Autoplay(engine::Engine& engine, engine::input::InputSystem& input, engine::ui::UiSystem& ui,
                   AutoplaySettings settings)
    : engine_(engine), input_(input), ui_(ui), settings_(settings) {
    settings_.skill = std::clamp(std::isfinite(settings_.skill) ? settings_.skill : 1.f, 0.f, 1.f);
    noise_ = settings_.seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    // A newcomer does not lead a walker at all; from middling skill on more and more of the flight time.
    leadShare_ = kLeadShare * std::clamp((settings_.skill - 0.3f) / 0.6f, 0.f, 1.f);
    threat_ =
        kNewcomerThreat + (kThreat - kNewcomerThreat) * std::clamp((settings_.skill - 0.3f) / 0.7f, 0.f, 1.f);
}

Autoplay::~Autoplay() {
    if (GameController* c = controller_.get()) c->WaveStarted.unsubscribe(waveToken_);
}

float Autoplay::uniform() {
    // splitmix64: the player's own mistakes never draw from the game's random source.
    std::uint64_t z = (noise_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

int Autoplay::reactionFrames() {
    const float miss = 1.f - settings_.skill;
    if (miss <= 0.f) return 0;
    // Up to about two seconds before a newcomer notices the cannon is loaded again.
    const float seconds = miss * (0.5f + 1.5f * uniform());
    const float dt = std::max(engine_.time().unscaledDeltaTime, 1.f / 240.f);
    return static_cast<int>(std::lround(seconds / dt));
}

glm::vec3 Autoplay::aimError(float distance) {
    const float miss = 1.f - settings_.skill;
    if (miss <= 0.f) return glm::vec3(0.f);
    // Normal error on the ground, growing with the distance of the aim point.
    const float sigma = miss * (1.2f + 0.07f * distance);
    const float u1 = std::max(uniform(), 1e-6f), u2 = uniform();
    const float r = sigma * std::sqrt(-2.f * std::log(u1));
    const float a = 6.2831853f * u2;
    return glm::vec3(r * std::cos(a), 0.f, r * std::sin(a));
}

GameController* Autoplay::controller() {
    if (!controller_)
        if (engine::GameObject* o = engine_.find("GameController")) {
            controller_ = o->getComponent<GameController>();
            if (GameController* c = controller_.get()) {
                waveToken_ = c->WaveStarted.subscribe(
                    [this](int wave, const WAVE_INFO& info) { onWaveStarted(wave, info); });
            }
            // A freshly loaded scene is still starting up: look before touching anything, as a person would.
            cooldown_ = kSettleFrames;
        }
    return controller_.get();
}

void Autoplay::finish(std::string result) {
    if (finished()) return;
    result_ = std::move(result);
    if (gesture_ != Gesture::Idle) {
        if (watching)
            watching();
        else
            input_.cancel();
    }
    gesture_ = Gesture::Idle;
}

glm::vec3 Autoplay::Lead(glm::vec3 muzzle, glm::vec3 position, glm::vec3 velocity, int angleDegrees,
                         float gravity) {
    return Lead(muzzle, position, velocity, angleDegrees, gravity, kLeadShare);
}

glm::vec3 Autoplay::Lead(glm::vec3 muzzle, glm::vec3 position, glm::vec3 velocity, int angleDegrees,
                         float gravity, float share) {
    glm::vec3 aim = position;
    if (!(share > 0.f)) return aim;
    for (int round = 0; round < 2; ++round) {
        const auto launch = Projectile::LaunchVelocity(muzzle, aim, angleDegrees, gravity);
        if (!launch) break;
        const float speed = glm::length(glm::vec2(launch->x, launch->z));
        if (!(speed > 0.f)) break;
        const float flight = horizontal(aim, muzzle) / speed;
        aim = position + glm::vec3(velocity.x, 0.f, velocity.z) * flight * share;
    }
    return aim;
}

void Autoplay::observe(GameController& c) {
    std::swap(previous_, current_);
    current_.clear();
    const double now = engine_.time().time;
    for (const auto& ref : c._allMonsters)
        if (engine::GameObject* m = ref.get()) current_[keyOf(m->id())] = Seen{m->position(), now};
}

void Autoplay::onWaveStarted(int wave, const WAVE_INFO& info) {
    GameController* c = controller_.get();
    const float hp = c ? c->_initialHP : 0.f;
    for (std::size_t i = openFrom_; i < waveFigures_.size(); ++i)
        waveFigures_[i].hpEnd = hp;
    openFrom_ = waveFigures_.size();
    WaveFigures f;
    f.wave = wave;
    for (const auto& unit : info.units)
        if (unit)
            for (const auto& group : unit->groups)
                if (group && group->info) {
                    ++f.monsters;
                    f.dscore += DIFFICULTY_CONTROLLER::CalculateDScore(*group->info);
                }
    const std::size_t left = c && c->_allWaves ? c->_allWaves->waves.size() : 0;
    f.generated = authoredLeft_ == 0;
    authoredLeft_ = left;
    f.hpStart = f.hpEnd = hp;
    f.startSeconds = engine_.time().time;
    waveFigures_.push_back(f);
}

void Autoplay::trackWaveFigures(GameController& c) {
    int spent = 0;
    if (c._gameUpgrades) {
        const UPGRADE_INFO* tables[3] = {c._gameUpgrades->upgrade_damage.get(),
                                         c._gameUpgrades->upgrade_firerate.get(),
                                         c._gameUpgrades->upgrade_radius.get()};
        for (int i = 0; i < 3; ++i) {
            const std::size_t size = tables[i] ? tables[i]->costs.size() : 0;
            if (size < lastTableSizes_[i]) spent += static_cast<int>(lastTableCosts_[i]);
            lastTableSizes_[i] = size;
            lastTableCosts_[i] = size ? tables[i]->costs.front() : 0.f;
        }
    }
    // Seen before the next wave advance: whether the next wave comes from the authored list.
    authoredLeft_ = c._allWaves ? c._allWaves->waves.size() : 0;
    const int earned = c._initialGold - lastGold_ + spent;
    lastGold_ = c._initialGold;
    if (waveFigures_.empty()) return;
    WaveFigures& last = waveFigures_.back();
    last.goldSpent += spent;
    if (earned > 0) last.goldEarned += earned;
    for (std::size_t i = openFrom_; i < waveFigures_.size(); ++i)
        waveFigures_[i].hpEnd = c._initialHP;
}

glm::vec3 Autoplay::velocityOf(engine::ObjectId id, glm::vec3 position) const {
    const auto it = previous_.find(keyOf(id));
    if (it == previous_.end()) return glm::vec3(0.f);
    const double dt = engine_.time().time - it->second.time;
    if (!(dt > 0.0)) return glm::vec3(0.f);
    glm::vec3 v = (position - it->second.position) / static_cast<float>(dt);
    v.y = 0.f;
    return v;
}

void Autoplay::step() {
    timespec a{}, b{};
    clock_gettime(engine::compat::kThreadCpuClock, &a);
    stepInner();
    clock_gettime(engine::compat::kThreadCpuClock, &b);
    ownSeconds_ =
        static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

void Autoplay::stepInner() {
    if (finished()) return;
    GameController* c = controller();
    if (!c) return;
    observe(*c);
    trackWaveFigures(*c);

    const double now = engine_.time().unscaledTime;
    if (GameController::waves != lastWaves_ || c->_killed != lastKilled_) {
        lastWaves_ = GameController::waves;
        lastKilled_ = c->_killed;
        lastProgress_ = now;
    }
    // The game's state lives in statics that outlast a scene: only a game seen running counts.
    if (cooldown_ == 0 && GameController::_gameState == GAME_STATES::STARTED) playing_ = true;
    if (playing_ && GameController::_gameState == GAME_STATES::GAME_OVER) {
        // The game-over routine stores the records in the step that shows its screen: wait for it, so an
        // autoplay game leaves the records a played one does.
        if (engine::GameObject* screen = c->_gameOverUI.get(); !screen || screen->activeSelf())
            return finish("game_over");
        return;
    }
    if (playing_ && settings_.maxWaves && GameController::waves >= *settings_.maxWaves)
        return finish("max_waves");
    if (now - lastProgress_ > settings_.stallSeconds) {
        engine::log::warn("autoplay: nothing happened for {:.0f} s; giving up", settings_.stallSeconds);
        return finish("stalled");
    }

    if (gesture_ != Gesture::Idle) return continueShot(*c);
    if (cooldown_ > 0) {
        --cooldown_;
        return;
    }
    switch (GameController::_gameState) {
    case GAME_STATES::INTRO:
        if (tap("NewGame")) cooldown_ = 30;
        break;
    case GAME_STATES::PAUSED:
        if (tap("Resume")) cooldown_ = 10;
        break;
    case GAME_STATES::STARTED:
        if (c->_waitingForGuideTap) {
            // The kill step has no panel control: every press there loads the cannon.
            if (c->_guideStep == 4)
                startShot(*c, true);
            else if (tap("GuideNextStep"))
                cooldown_ = 5;
            break;
        }
        if (buyCheapestUpgrade(*c)) {
            cooldown_ = 2;
            break;
        }
        if (c->_canFire && !wasLoaded_) {
            // Noticing that the cannon is loaded again takes a less skilled player a moment.
            wasLoaded_ = true;
            if (const int wait = reactionFrames(); wait > 0) {
                cooldown_ = wait;
                break;
            }
        }
        if (c->_canFire) startShot(*c, false);
        break;
    case GAME_STATES::STARTING:
    case GAME_STATES::GAME_OVER:
        break;
    }
}

void Autoplay::send(const engine::input::PointerEvent& e) {
    if (watching)
        watching();
    else
        input_.inject(e);
}

bool Autoplay::tap(std::string_view operation) {
    engine::ui::Button* b = ui_.findButton(operation);
    if (!b) return false;
    auto* rect = b->gameObject()->getComponent<engine::ui::RectTransform>();
    if (!rect) return false;
    const glm::vec2 p = rect->screenRect().centre();
    send(PointerEvent::mouse(PointerPhase::Down, p));
    send(PointerEvent::mouse(PointerPhase::Up, p));
    return true;
}

bool Autoplay::buyCheapestUpgrade(GameController& c) {
    if (!c._gameUpgrades) return false;
    struct Option {
        const UPGRADE_INFO* table;
        const char* operation;
    };
    const Option options[] = {{c._gameUpgrades->upgrade_damage.get(), "UpgradeDamage"},
                              {c._gameUpgrades->upgrade_firerate.get(), "UpgradeFireRate"},
                              {c._gameUpgrades->upgrade_radius.get(), "UpgradeRadius"}};
    const Option* cheapest = nullptr;
    // A wider blast is what holds off formations: take the radius step first whenever it is affordable.
    if (const Option& r = options[2];
        r.table && !r.table->costs.empty() && static_cast<float>(c._initialGold) >= r.table->costs.front())
        cheapest = &r;
    for (const Option& o : options) {
        if (cheapest == &options[2]) break;
        if (!o.table || o.table->costs.empty()) continue;
        const float cost = o.table->costs.front();
        if (static_cast<float>(c._initialGold) < cost) continue;
        if (!cheapest || cost < cheapest->table->costs.front()) cheapest = &o;
    }
    if (!cheapest) return false;
    const std::size_t before = cheapest->table->costs.size();
    if (!tap(cheapest->operation)) return false;
    if (cheapest->table->costs.size() < before) {
        ++upgradesBought_;
        lastUpgradeSeconds_ = engine_.time().time;
    }
    return true;
}

std::optional<float> Autoplay::groundHeight(float x, float z) {
    auto* physics = engine_.service<engine::physics::PhysicsSystem>();
    const int terrain = engine_.layers().index("TERRAIN");
    if (!physics || terrain < 0) return std::nullopt;
    physics->raycastAll({x, 80.f, z}, {0.f, -1.f, 0.f}, 200.f, 1u << terrain, hits_);
    std::optional<float> top;
    for (const auto& h : hits_)
        if (!top || h.point.y > *top) top = h.point.y;
    return top;
}

std::optional<Autoplay::Aim> Autoplay::aimAt(GameController& c, glm::vec3 world, bool body) {
    world += shotError_;
    // A person points at a monster's body, not at the ground under it: the terrain seen just behind the body
    // is where the shot lands, and a shallow shot on its way there passes through the body.
    if (body && c._cannonController) {
        const glm::vec3 from = c._cannonController->gameObject()->position();
        const glm::vec2 away(world.x - from.x, world.z - from.z);
        if (const float len = glm::length(away); len > 1e-3f) {
            world.x += away.x / len * kBeyond;
            world.z += away.y / len * kBeyond;
        }
    }
    engine::render::Camera* cam = c.mainCameraComponent();
    auto* rs = engine_.service<engine::render::RenderSystem>();
    if (!cam) return std::nullopt;
    const auto ground = groundHeight(world.x, world.z);
    if (!ground) return std::nullopt;
    const glm::vec3 point(world.x, *ground, world.z);
    const glm::vec2 viewport = rs ? glm::vec2(rs->viewport()) : glm::vec2(1280.f, 720.f);
    const glm::vec3 s =
        engine::render::worldToScreen(point, viewport, cam->viewMatrix(), cam->projectionMatrix(viewport));
    if (!(s.z > 0.f)) return std::nullopt;
    const glm::vec2 screen(s.x, s.y);
    if (screen.x < kMargin || screen.y < kMargin || screen.x > viewport.x - kMargin ||
        screen.y > viewport.y - kMargin)
        return std::nullopt;
    // Panels and labels let a touch through to the field; only a control would take it.
    if (ui_.hitTest(screen)) return std::nullopt;
    return Aim{point, screen};
}

engine::GameObject* Autoplay::liveChest() {
    engine::GameObject* found = nullptr;
    engine_.forEachObject([&](const engine::GameObject& o) {
        if (found || o.parent() || o.isTemplate() || !o.activeInHierarchy() || o.isPendingDestroy()) return;
        if (o.name().find("CHEST") != std::string::npos) found = const_cast<engine::GameObject*>(&o);
    });
    return found;
}

std::optional<Autoplay::Aim> Autoplay::chooseAim(GameController& c, int angleDegrees, bool tutorialKill) {
    CannonController* cannon = c._cannonController.get();
    if (!cannon) return std::nullopt;
    const glm::vec3 base = cannon->gameObject()->position();
    const glm::vec3 muzzle = cannon->GetStartProjectilePosition();
    auto* physics = engine_.service<engine::physics::PhysicsSystem>();
    const float g = physics ? glm::length(physics->world().gravity()) : 9.81f;

    candidates_.clear();
    bool threat = false;
    for (const auto& ref : c._allMonsters) {
        engine::GameObject* m = ref.get();
        if (!m || !m->activeInHierarchy() || m->name() == "DEAD") continue;
        const glm::vec3 pos = m->position();
        const glm::vec3 predicted = Lead(muzzle, pos, velocityOf(m->id(), pos), angleDegrees, g, leadShare_);
        const float toCannon = horizontal(predicted, base);
        // Whatever the skill, a monster that has stopped to attack is noticed: the base's hit points fall.
        const MonsterController* mc = m->getComponent<MonsterController>();
        const bool hurting = toCannon < threat_ || (mc && mc->_reachedTarget);
        if (hurting) threat = true;
        if (toCannon > kRange) continue;
        candidates_.push_back({m->id(), predicted, toCannon, hurting});
    }
    // The tutorial's kill step: the frozen monster (the first one) before the others.
    if (tutorialKill && !c._allMonsters.empty())
        if (engine::GameObject* first = c._allMonsters.front().get())
            for (const Candidate& cand : candidates_)
                if (cand.id == first->id())
                    if (auto aim = aimAt(c, cand.predicted, true)) return aim;
    if (!threat)
        if (engine::GameObject* chest = liveChest())
            if (auto aim = aimAt(c, chest->position())) return aim;
    if (candidates_.empty()) return std::nullopt;

    // Monsters at the base come first (nearest first: they are hitting it); otherwise rank by how many others
    // a blast there would catch, then by closeness to the base.
    const float reach = std::max(c._currentExplosionRadius, 1.f);
    struct Ranked {
        std::size_t index;
        int count;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(candidates_.size());
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        int count = 0;
        for (const Candidate& other : candidates_)
            count += horizontal(candidates_[i].predicted, other.predicted) <= reach ? 1 : 0;
        ranked.push_back({i, count});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& x, const Ranked& y) {
        const bool xThreat = candidates_[x.index].threat, yThreat = candidates_[y.index].threat;
        if (xThreat != yThreat) return xThreat;
        if (!xThreat && x.count != y.count) return x.count > y.count;
        return candidates_[x.index].toCannon < candidates_[y.index].toCannon;
    });
    // The best few that can be aimed at on screen; a blast aims at the middle of its group.
    const std::size_t tries = std::min<std::size_t>(ranked.size(), 6);
    for (std::size_t k = 0; k < tries; ++k) {
        const Candidate& best = candidates_[ranked[k].index];
        glm::vec3 centre = best.predicted;
        if (c._currentExplosionRadius > 0.f) {
            glm::vec3 sum(0.f);
            int n = 0;
            for (const Candidate& other : candidates_)
                if (horizontal(best.predicted, other.predicted) <= reach) {
                    sum += other.predicted;
                    ++n;
                }
            centre = sum / static_cast<float>(n);
        }
        if (auto aim = aimAt(c, centre, true)) return aim;
        if (auto aim = aimAt(c, best.predicted, true)) return aim;
    }
    return std::nullopt;
}

void Autoplay::startShot(GameController& c, bool tutorialKill) {
    shotError_ = glm::vec3(0.f);
    // Before the press draws the real launch angle, assume the middle of its range.
    const int typicalAngle = (c._initialProjectileAngleMin + c._initialProjectileAngleMax) / 2;
    auto aim = chooseAim(c, typicalAngle, tutorialKill);
    if (aim && settings_.skill < 1.f) {
        // One mistake per shot, kept for the whole drag.
        const glm::vec3 base =
            c._cannonController ? c._cannonController->gameObject()->position() : glm::vec3(0.f);
        shotError_ = aimError(horizontal(aim->ground, base));
        if (auto off = aimAt(c, aim->ground))
            aim = off;
        else
            shotError_ = glm::vec3(0.f);
    }
    if (!aim) {
        cooldown_ = 3;
        return;
    }
    auto* rs = engine_.service<engine::render::RenderSystem>();
    const glm::vec2 viewport = rs ? glm::vec2(rs->viewport()) : glm::vec2(1280.f, 720.f);
    // Press a little off the aim point, on the side of the screen's middle, then drag onto it.
    const glm::vec2 toMiddle = viewport * 0.5f - aim->screen;
    const float len = glm::length(toMiddle);
    glm::vec2 press = aim->screen + (len > 1.f ? toMiddle / len : glm::vec2(0.f, 1.f)) * kPressOffset;
    if (ui_.hitTest(press)) press = aim->screen + glm::vec2(0.f, kPressOffset);
    pressPoint_ = press;
    releasePoint_ = aim->screen;
    shotIsTutorialKill_ = tutorialKill;
    send(PointerEvent::mouse(PointerPhase::Down, press));
    gesture_ = Gesture::Pressed;
}

void Autoplay::continueShot(GameController& c) {
    if (gesture_ == Gesture::Pressed) {
        // The press drew the launch angle: lead the target by this shot's own flight time.
        if (const auto aim = chooseAim(c, c._currentRandomProjectileAngle, shotIsTutorialKill_)) {
            releasePoint_ = aim->screen;
            if (glm::length(releasePoint_ - pressPoint_) <= 10.f) releasePoint_.y += 12.f;
        }
        send(PointerEvent::mouse(PointerPhase::Move, releasePoint_));
        gesture_ = Gesture::Dragged;
        return;
    }
    const bool loaded = c._canFire;
    send(PointerEvent::mouse(PointerPhase::Up, releasePoint_));
    if (loaded && !c._canFire) {
        ++shots_;
        wasLoaded_ = false;
    }
    gesture_ = Gesture::Idle;
    // In the tutorial every press is loaded: still wait for the shot to land, as a person would.
    cooldown_ = shotIsTutorialKill_ ? kTutorialShotPause : 1;
}

} // namespace app
