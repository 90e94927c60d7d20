#include "../game/combat/GameHarness.h"
#include "app/Autoplay.h"
#include "engine/render/View.h"
#include <gtest/gtest.h>
using harness::GameHarness;
using harness::QV::GameController;
TEST(Probe, Trace) {
    GameHarness h(1, false);
    app::AutoplaySettings s; s.maxWaves = 3;
    app::Autoplay player(h.engine, h.input, h.ui, s);
    h.onInput = [&] { player.step(); };
    for (int f = 0; f < 1800 && !player.finished(); ++f) {
        h.engine.runFrame(GameHarness::kDt);
        if (f % 30 == 0 || f < 35) {
            auto& c = h.game();
            std::printf("f%d state %d wait %d step %d canFire %d ui %d targeting %d monsters %zu shots %d\n", f, (int)GameController::_gameState, c._waitingForGuideTap, c._guideStep, c._canFire, c._uiAction, c._isTargeting, c._allMonsters.size(), player.shots());
            auto* cam = c.mainCameraComponent();
            { auto cp = cam->gameObject()->position(); auto cf = cam->gameObject()->forward(); std::printf("  cam (%.1f %.1f %.1f) fwd (%.2f %.2f %.2f) rs cam %p ours %p\n", cp.x,cp.y,cp.z,cf.x,cf.y,cf.z, (void*)h.render.mainCamera(), (void*)cam); }
            for (auto& m : c._allMonsters) if (m) {
                auto p = m->position();
                auto sp = engine::render::worldToScreen(p, {1280,720}, cam->viewMatrix(), cam->projectionMatrix({1280,720}));
                std::printf("   %s (%.1f %.1f %.1f) screen (%.0f %.0f %.1f)\n", m->name().c_str(), p.x,p.y,p.z, sp.x, sp.y, sp.z);
            }
        }
    }
}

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
