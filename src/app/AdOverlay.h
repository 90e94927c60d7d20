#pragma once
// Draws the ad network stand-in's banner and full-screen ads over the game, and decides which touches they
// take.
//
// Touches: while a full-screen ad (interstitial or rewarded video) is on screen it takes every pointer event,
// so nothing reaches the game under it. A release on its close control closes it (a rewarded video closed
// before its countdown ends pays nothing); a release anywhere else is a tap on the ad itself. The banner
// takes no touches: it only shows while the game is paused, above the pause screen's controls.
#include "engine/input/Pointer.h"

#include <string_view>

namespace engine::render {
class Renderer;
}
namespace engine::services {
class AdSurface;
}

namespace app {

// The operation name a control script taps to press the close control of the full-screen ad.
inline constexpr std::string_view kCloseAdOperation = "CloseAd";

struct AdOverlayRect {
    float x = 0, y = 0, width = 0, height = 0; // pixels, origin bottom-left, y up
    bool contains(float px, float py) const {
        return px >= x && px <= x + width && py >= y && py <= y + height;
    }
};

// Where the close control of a full-screen ad sits on a screen of this size (its top-right corner).
AdOverlayRect adCloseControlRect(float width, float height);

void drawAdOverlay(engine::render::Renderer& renderer, const engine::services::AdSurface& surface,
                   float width, float height);
// True when a full-screen ad is showing and took the pointer (the game must not see it).
bool adOverlayTakesPointer(engine::services::AdSurface& surface, const engine::input::PointerEvent& e,
                           float width, float height);
// A control script's tap by name: "CloseAd" presses the close control of the full-screen ad on screen. True
// when the name was that control and an ad was there to close.
bool adOverlayTapControl(engine::services::AdSurface& surface, std::string_view operation);

} // namespace app
