/*
 * Paints the ad surface's current state with plain rectangles and text, and turns releases and
 * scripted taps into calls on that surface. No state is kept here: drawing, pointer handling and
 * the scripted tap each ask the surface for a fresh overlay, so a change made by one shows up in
 * the next call of another. Drawing and pointer handling must be given the same screen size,
 * because both derive the close control's rectangle from it and a mismatch would separate the
 * visible control from the spot that reacts.
 */
#include "app/AdOverlay.h"

#include "engine/render/Renderer.h"
#include "engine/services/AdNetwork.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace app {

using namespace engine;

namespace {

// Sizes follow the screen's short side (720 pixels at the reference), so a portrait phone gets the same ad
// as a landscape one. Banner units are density-independent: 320 x 50 at the reference.
float unitOf(float width, float height) {
    return std::min(width, height) / 720.f;
}
// Passed to the surface by both drawing and pointer handling, so the two ask for the same layout.
float bannerScale(float width, float height) {
    return unitOf(width, height);
}

// A line of the card, made smaller when it would not fit the card's width.
void cardText(render::Renderer& renderer, std::string_view text, glm::vec2 at, float px, float maxWidth,
              const glm::vec4& colour, render::FontStyle style) {
    // Without a font there is nothing to measure, so the requested size is kept.
    if (renderer.hasFont()) {
        const float w = renderer.measureText(text, px, style).x;
        if (w > maxWidth && w > 0.f) px *= maxWidth / w;
    }
    renderer.drawText(text, at, px, colour, render::kAlignCentre, style);
}

render::Rect toRect(const AdOverlayRect& r) {
    return render::Rect{{r.x, r.y}, {r.width, r.height}};
}

// The pale rectangle goes first and the dark one, inset on all sides, over it; what stays
// uncovered forms the border, at least 2 pixels wide.
void drawCloseControl(render::Renderer& renderer, float width, float height, const char* label) {
    const AdOverlayRect c = adCloseControlRect(width, height);
    renderer.drawRect(toRect(c), glm::vec4(1.f, 1.f, 1.f, 0.16f));
    const float inset = std::max(2.f, c.height * 0.06f);
    renderer.drawRect(render::Rect{{c.x + inset, c.y + inset}, {c.width - 2 * inset, c.height - 2 * inset}},
                      glm::vec4(0.10f, 0.11f, 0.14f, 1.f));
    cardText(renderer, label, {c.x + c.width * 0.5f, c.y + c.height * 0.5f}, c.height * 0.42f,
             c.width * 0.85f, glm::vec4(1.f), render::FontStyle::Bold);
}

} // namespace

// At 1280 x 720 the size is 96 and the margin 28.8, giving a control 153.6 wide and 96 high at
// (1097.6, 595.2). Below a short side of 360 the size stays at 48.
AdOverlayRect adCloseControlRect(float width, float height) {
    // 48 dp: a phone's short side is about 360 dp.
    const float size = std::max(48.f, std::min(width, height) * (48.f / 360.f));
    const float margin = size * 0.3f;
    return {width - margin - size * 1.6f, height - margin - size, size * 1.6f, size};
}

// Order matters: the banner comes first, so the opaque backdrop of a full-screen ad covers it.
void drawAdOverlay(render::Renderer& renderer, const services::AdSurface& surface, float width,
                   float height) {
    const auto ov = surface.overlay(width, height, bannerScale(width, height));
    if (ov.bannerVisible) {
        // The network places the banner with a top-left origin; the renderer's origin is bottom-left.
        const float h = ov.banner.height;
        // On a screen 720 high, a banner 50 high at y 0 from the top gets its lower edge at 670.
        const render::Rect r{{ov.banner.x, height - ov.banner.y - h}, {ov.banner.width, h}};
        renderer.drawRect(r, glm::vec4(0.93f, 0.93f, 0.90f, 0.97f));
        renderer.drawRect(render::Rect{r.position, {r.size.x, std::max(1.f, h * 0.05f)}},
                          glm::vec4(0.98f, 0.78f, 0.20f, 1.f));
        const float badge = h * 0.5f;
        renderer.drawRect(
            render::Rect{{r.position.x + h * 0.2f, r.position.y + (h - badge) * 0.5f}, {badge * 1.3f, badge}},
            glm::vec4(0.98f, 0.78f, 0.20f, 1.f));
        renderer.drawText("AD", {r.position.x + h * 0.2f + badge * 0.65f, r.position.y + h * 0.5f},
                          badge * 0.75f, glm::vec4(0.1f, 0.1f, 0.1f, 1.f), render::kAlignCentre,
                          render::FontStyle::Bold);
        // Moved right of the banner's centre to leave room for the badge at its left end.
        renderer.drawText("Advertisement", r.position + r.size * 0.5f + glm::vec2(badge * 0.6f, 0.f),
                          h * 0.4f, glm::vec4(0.15f, 0.15f, 0.18f, 1.f), render::kAlignCentre);
    }
    if (!ov.interstitialShowing && !ov.rewardedShowing) return;

    renderer.drawRect(render::Rect{{0.f, 0.f}, {width, height}}, glm::vec4(0.05f, 0.06f, 0.09f, 1.f));
    const glm::vec2 c{width * 0.5f, height * 0.5f};
    const float u = unitOf(width, height);
    // A fourteenth of the short side, about 51 pixels at 720; the card's text sizes and line
    // offsets are multiples of it.
    const float px = 720.f * u / 14.f;
    // A card in the middle stands for the advertiser's picture; its lines keep inside it.
    const glm::vec2 card{std::min(width * 0.86f, 800.f * u), 330.f * u};
    const float inner = card.x * 0.9f;
    renderer.drawRect(render::Rect{c - card * 0.5f, card}, glm::vec4(0.16f, 0.18f, 0.24f, 1.f));
    // Lies inside the card, flush with its top edge.
    renderer.drawRect(
        render::Rect{{c.x - card.x * 0.5f, c.y + card.y * 0.5f - px * 0.12f}, {card.x, px * 0.12f}},
        glm::vec4(0.98f, 0.78f, 0.20f, 1.f));
    const glm::vec4 dim(0.75f, 0.77f, 0.82f, 1.f), gold(0.98f, 0.78f, 0.20f, 1.f);
    if (ov.rewardedShowing) {
        cardText(renderer, "Rewarded video", c + glm::vec2(0, px * 1.2f), px, inner, glm::vec4(1.f),
                 render::FontStyle::Bold);
        // Rounded up so that the last fraction of a second still reads 1; "Reward earned" appears
        // only once no time is left.
        const int left = static_cast<int>(std::ceil(std::max(0.f, ov.rewardedSecondsLeft)));
        const std::string sub = left > 0 ? fmt::format("Reward in {} s", left) : std::string("Reward earned");
        cardText(renderer, sub, c - glm::vec2(0, px * 0.2f), px * 0.7f, inner, gold, render::FontStyle::Bold);
        cardText(renderer, "Watch to the end for the reward", c - glm::vec2(0, px * 1.3f), px * 0.42f, inner,
                 dim, render::FontStyle::Regular);
        drawCloseControl(renderer, width, height, "SKIP");
    } else {
        cardText(renderer, "Advertisement", c + glm::vec2(0, px * 0.6f), px, inner, glm::vec4(1.f),
                 render::FontStyle::Bold);
        cardText(renderer, "The game goes on when you close this ad", c - glm::vec2(0, px * 0.7f), px * 0.42f,
                 inner, dim, render::FontStyle::Regular);
        drawCloseControl(renderer, width, height, "X");
    }
}

bool adOverlayTakesPointer(services::AdSurface& surface, const input::PointerEvent& e, float width,
                           float height) {
    const auto ov = surface.overlay(width, height, bannerScale(width, height));
    if (!ov.interstitialShowing && !ov.rewardedShowing) return false;
    // Presses and moves are swallowed without effect; where the release lands decides between
    // closing and clicking.
    if (e.phase != input::PointerPhase::Up) return true;
    if (adCloseControlRect(width, height).contains(e.position.x, e.position.y)) {
        if (ov.interstitialShowing)
            surface.closeInterstitial();
        else
            surface.closeRewardedVideo();
    } else {
        surface.clickAd();
    }
    return true;
}

bool adOverlayTapControl(services::AdSurface& surface, std::string_view operation) {
    if (operation != kCloseAdOperation) return false;
    // Only the two showing flags are read, not the banner's placement, so a fixed size is enough.
    const auto ov = surface.overlay(1280.f, 720.f);
    if (ov.interstitialShowing) {
        surface.closeInterstitial();
        return true;
    }
    if (ov.rewardedShowing) {
        surface.closeRewardedVideo();
        return true;
    }
    return false;
}

} // namespace app
