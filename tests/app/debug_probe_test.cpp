/*
 * Runs the real game through GameHarness and prints its inner state frame by frame, for a person
 * to read; apart from one check that the game started, nothing is asserted. Trace lets Autoplay
 * drive the game through the harness's input hook, while the other probes call the game controller
 * directly. They follow the camera, single shots and a burst of shots. Each probe builds its own
 * harness, but the log, the game state and the projectile counter are static members, reached
 * through their classes and not through the harness.
 */
#include "game/waves/MonsterController.h"
#include "../game/combat/GameHarness.h"
#include "app/Autoplay.h"
#include "engine/render/View.h"
#include <gtest/gtest.h>
#include "game/presentation/LOGS.h"
[[maybe_unused]] static bool c_marker(harness::GameHarness& h) {
    auto& c = h.game();
    if (auto* m = c._targetObject.get()) { if (m->activeSelf()) std::printf("marker %.1f %.1f %.1f\n", m->position().x, m->position().y, m->position().z); }
    return false;
}
using harness::GameHarness;
using harness::QV::GameController;
// Plays up to three waves and stops after 1800 frames if the player hasn't finished by then.
TEST(Probe, Trace) {
    GameHarness h(1, false);
    app::AutoplaySettings s; s.maxWaves = 3;
    app::Autoplay player(h.engine, h.input, h.ui, s);
    // The player acts from inside runFrame, in the input phase, so its touches reach the game in
    // the same frame.
    h.onInput = [&] { player.step(); };
    GameController::_MY_LOG = true;
    for (int f = 0; f < 1800 && !player.finished(); ++f) {
        static std::size_t seenLines = 0;
        const auto& L = harness::QV::LOGS::lines();
        if (f > 60 && f < 400) { for (auto& l : L) if (l.rfind("ExplodeAt", 0) == 0) { if (seenLines++ % 1 == 0) {} } }
        // rfind with position 0 matches only at the start of a line, while "dead" may stand
        // anywhere. The log is read before this pass runs its frame, so something logged while
        // frame 100 ran is printed as f101.
        for (auto& l : L) if (l.rfind("ExplodeAt", 0) == 0 || l.find("dead") != std::string::npos) std::printf("LOG f%d %s\n", f, l.c_str());
        // Emptied on each pass, so a line is printed once and not again on later frames.
        harness::QV::LOGS::Clear();

        h.engine.runFrame(GameHarness::kDt);
        // A single snapshot: lists the active interface objects whose rectangle covers one fixed
        // screen point, to show what could be catching a touch there.
        if (f == 735) {
            h.engine.forEachObject([&](const engine::GameObject& o) {
                auto* rt = o.getComponent<engine::ui::RectTransform>();
                if (!rt || !o.activeInHierarchy() || o.isTemplate()) return;
                if (!rt->screenRect().contains({281.5f, 395.f})) return;
                auto* g = o.getComponent<engine::ui::Graphic>();
                // An object without a Graphic is still listed, with zeros for its raycast flag and
                // alpha.
                std::printf("UI %s graphic %d raycast %d alpha %.2f\n", o.name().c_str(), g ? 1 : 0, g ? g->raycastTarget : 0, g ? g->color.a : 0.f);
            });
        }
        // Both ends are left out, so this prints at frames 305, 310 and so on up to 695.
        // Projectiles are found by their object name, and templates are skipped because they
        // aren't in play.
        if (f > 300 && f < 700 && f % 5 == 0) {
            h.engine.forEachObject([&](const engine::GameObject& o) { if (!o.isTemplate() && o.name() == "PROJECTILE(Clone)") std::printf("P f%d %u (%.1f %.1f %.1f)\n", f, o.id().index, o.position().x, o.position().y, o.position().z); });
            if (auto* mk = h.game()._targetObject.get()) std::printf("M f%d marker %d (%.1f %.1f %.1f)\n", f, mk->activeSelf(), mk->position().x, mk->position().y, mk->position().z);
        }
        // Prints each of the first 35 frames, then one in thirty.
        if (f % 30 == 0 || f < 35) {
            auto& c = h.game();
            std::printf("f%d state %d wait %d step %d canFire %d ui %d targeting %d monsters %zu shots %d\n", f, (int)GameController::_gameState, c._waitingForGuideTap, c._guideStep, c._canFire, c._uiAction, c._isTargeting, c._allMonsters.size(), player.shots());
            // Both camera addresses are printed so that a reader can tell whether the renderer
            // uses the same camera as the controller.
            auto* cam = c.mainCameraComponent();
            { auto cp = cam->gameObject()->position(); auto cf = cam->gameObject()->forward(); std::printf("  cam (%.1f %.1f %.1f) fwd (%.2f %.2f %.2f) rs cam %p ours %p\n", cp.x,cp.y,cp.z,cf.x,cf.y,cf.z, (void*)h.render.mainCamera(), (void*)cam); }
            for (auto& m : c._allMonsters) if (m) {
                auto p = m->position();
                // The screen size given to worldToScreen and to the projection must be the same,
                // or the printed point would not match the picture.
                auto sp = engine::render::worldToScreen(p, {1280,720}, cam->viewMatrix(), cam->projectionMatrix({1280,720}));
                auto* mc = m->getComponent<harness::QV::MonsterController>();
                auto body = h.physics.bodyOf(m.get());
                // The body's pose is printed next to the object's own position, so a gap between
                // physics and scene shows up in one line.
                auto bp = h.physics.world().pose(body).position;
                std::printf("   %u %s (%.1f %.1f %.1f) screen (%.0f %.0f %.1f) hp %.2f last %d body %d en %d (%.1f %.1f %.1f) shapes %zu active %d\n", m->id().index, m->name().c_str(), p.x,p.y,p.z, sp.x, sp.y, sp.z, mc->_info->HP, mc->lastHitByProjectileID, h.physics.world().isValid(body), h.physics.world().isEnabled(body), bp.x, bp.y, bp.z, h.physics.world().shapeCount(body), m->activeInHierarchy());
            }
        }
    }
}

// Prints the camera before running each frame, so f0 is the state before any frame. NewGame is
// called after the f5 line is printed, which makes f6 the first line that can show its effect.
TEST(Probe, Camera) {
    GameHarness h(1, false);
    for (int f = 0; f < 40; ++f) {
        auto& c = h.game();
        auto cp = c.mainCamera()->position();
        std::printf("f%d state %d cam (%.2f %.2f %.2f) orig (%.1f %.1f %.1f) tweens %zu\n", f, (int)GameController::_gameState, cp.x, cp.y, cp.z, c._originalMainCamPosition.x, c._originalMainCamPosition.y, c._originalMainCamPosition.z, h.engine.tweenCount());
        if (f == 5) c.NewGame();
        h.engine.runFrame(GameHarness::kDt);
    }
}
#include "game/combat/Projectile.h"
#include "game/waves/MonsterController.h"
// Follows one shot at the first monster from firing until the projectile is gone, for at most 120
// frames.
TEST(Probe, Shot) {
    GameHarness h(1, true);
    ASSERT_TRUE(h.startGame());
    auto& c = h.game();
    // Waits for a monster because front() needs a list that isn't empty.
    h.runUntil([&] { return !c._allMonsters.empty(); });
    h.run(60);
    auto* m = c._allMonsters.front().get();
    auto* mc = m->getComponent<harness::QV::MonsterController>();
    std::printf("monster %s at %.1f %.1f %.1f hp %.1f\n", m->name().c_str(), m->position().x, m->position().y, m->position().z, mc->_info->HP);
    // Aims at where the monster stands now, just above y = 0, with no lead for the time the shot
    // is in flight.
    glm::vec3 t = m->position(); t.y = 0.1f;
    // Read before firing, so the last line shows how far the counter moved during the probe.
    int before = harness::QV::Projectile::projectileIDCount;
    c.FireAt(t);
    for (int f = 0; f < 120; ++f) {
        // The frame runs before the search, so the shot has had one frame to appear. If no
        // projectile is found, the shot is taken as over and the loop ends.
        h.engine.runFrame(GameHarness::kDt);
        engine::GameObject* p = nullptr;
        // The visitor gets const objects, hence the cast. With several projectiles about, the last
        // one visited is kept.
        h.engine.forEachObject([&](const engine::GameObject& o) { if (!o.isTemplate() && o.name() == "PROJECTILE(Clone)") p = const_cast<engine::GameObject*>(&o); });
        if (p && f % 3 == 0) std::printf("f%d proj %.1f %.1f %.1f  monster %.1f %.1f %.1f hp %.1f name %s\n", f, p->position().x, p->position().y, p->position().z, m->position().x, m->position().y, m->position().z, mc->_info->HP, m->name().c_str());
        if (!p) { std::printf("f%d gone; hp %.1f name %s killed %d\n", f, mc->_info->HP, m->name().c_str(), c._killed); break; }
    }
    std::printf("ids %d -> %d\n", before, harness::QV::Projectile::projectileIDCount);
}
// Fires one shot at a fixed point while the guide is at step 4 or later, and prints the front
// monster's physics body beforehand.
TEST(Probe, FrozenShot) {
    GameHarness h(1, false);
    h.run(20);
    h.game().NewGame();
    auto& c = h.game();
    h.runUntil([&] { return c._waitingForGuideTap; });
    // Advances the guide by calling it directly instead of tapping, with a short run after each
    // step so the game can act on it.
    while (c._guideStep < 4) { c.GuideNextStep(); h.run(2); }
    auto* m = c._allMonsters.front().get();
    std::printf("front %s at %.2f %.2f %.2f\n", m->name().c_str(), m->position().x, m->position().y, m->position().z);
    auto body = h.physics.bodyOf(m);
    std::printf("body valid %d pose %.2f %.2f %.2f enabled %d motion %d layer %d\n", h.physics.world().isValid(body), h.physics.world().pose(body).position.x, h.physics.world().pose(body).position.y, h.physics.world().pose(body).position.z, h.physics.world().isEnabled(body), (int)h.physics.world().motionType(body), h.physics.world().layer(body));
    // Set right before FireAt, replacing whatever angle the game had there, so the shot is the
    // same on each run.
    c._currentRandomProjectileAngle = 55;
    c.FireAt({3.f, 0.1f, -34.f});
    for (int f = 0; f < 150; ++f) {
        h.engine.runFrame(GameHarness::kDt);
        engine::GameObject* p = nullptr;
        h.engine.forEachObject([&](const engine::GameObject& o) { if (!o.isTemplate() && o.name() == "PROJECTILE(Clone)") p = const_cast<engine::GameObject*>(&o); });
        if (!p) { std::printf("f%d gone\n", f); break; }
        auto pp = p->position();
        // Prints only near the target (3, -34), measured on the ground plane without height. A
        // projectile at x 5, z -31 is 3.6 away and is printed; at x 6, z -31 it is 4.2 away and is
        // not.
        if (glm::length(glm::vec2(pp.x - 3.f, pp.z + 34.f)) < 4.f) std::printf("f%d proj %.2f %.2f %.2f\n", f, pp.x, pp.y, pp.z);
    }
    // The shot may have removed the last monster, so the list is checked before front() is used.
    std::printf("front now %s monsters %zu\n", c._allMonsters.empty() ? "-" : c._allMonsters.front()->name().c_str(), c._allMonsters.size());
}
// Uses the same guide setup as FrozenShot, but sends ten shots at one point and then prints which
// projectile last hit the front monster.
TEST(Probe, FrozenBurst) {
    GameHarness h(1, false);
    h.run(20);
    h.game().NewGame();
    auto& c = h.game();
    h.runUntil([&] { return c._waitingForGuideTap; });
    while (c._guideStep < 4) { c.GuideNextStep(); h.run(2); }
    auto* m = c._allMonsters.front().get();
    for (int k = 0; k < 10; ++k) {
        // Steps the angle from 40 to 67 in threes, so the shots reach the same target along
        // different arcs.
        c._currentRandomProjectileAngle = 40 + 3 * k;
        c.FireAt({3.f, 0.1f, -34.f});
        h.run(4);
    }
    h.run(150);
    std::printf("front %s last %d\n", m->name().c_str(), m->getComponent<harness::QV::MonsterController>()->lastHitByProjectileID);
}
