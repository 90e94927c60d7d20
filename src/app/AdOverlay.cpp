#include "app/AdOverlay.h"

#include "engine/render/Renderer.h"
#include "engine/services/AdNetwork.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace app {

using namespace engine;

void drawAdOverlay(render::Renderer& renderer, const services::AdSurface& surface, float width, float height) {
    const auto ov = surface.overlay(width, height, width / 1280.f);
    if (ov.bannerVisible) {
        const float h = ov.banner.height;
        render::Rect r{{ov.banner.x, height - ov.banner.y - h}, {ov.banner.width, h}};
        renderer.drawRect(r, glm::vec4(0.15f, 0.15f, 0.18f, 0.95f));
        renderer.drawText("Advertisement", r.position + r.size * 0.5f, h * 0.4f, glm::vec4(1.f), render::kAlignCentre);
    }
    if (ov.interstitialShowing || ov.rewardedShowing) {
        renderer.drawRect(render::Rect{{0.f, 0.f}, {width, height}}, glm::vec4(0.05f, 0.06f, 0.09f, 0.96f));
        const glm::vec2 c{width * 0.5f, height * 0.5f};
        const float px = height / 14.f;
        renderer.drawText(ov.rewardedShowing ? "Rewarded video" : "Advertisement", c + glm::vec2(0, px), px,
                          glm::vec4(1.f), render::kAlignCentre, render::FontStyle::Bold);
        const std::string sub = ov.rewardedShowing
                                    ? fmt::format("Reward in {:.0f} s", std::ceil(ov.rewardedSecondsLeft))
                                    : std::string("Tap to close");
        renderer.drawText(sub, c - glm::vec2(0, px), px * 0.6f, glm::vec4(0.8f), render::kAlignCentre);
    }
}

bool adOverlayTakesPointer(services::AdSurface& surface, const input::PointerEvent& e, float width, float height) {
    const auto ov = surface.overlay(width, height, width / 1280.f);
    if (!ov.interstitialShowing && !ov.rewardedShowing) return false;
    if (e.phase == input::PointerPhase::Up && ov.interstitialShowing) surface.closeInterstitial();
    return true;
}

} // namespace app
