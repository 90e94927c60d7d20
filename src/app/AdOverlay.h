#pragma once
// Draws the ad network stand-in's banner and full-screen ads over the game, and lets a touch close them.
#include "engine/input/Pointer.h"

namespace engine::render {
class Renderer;
}
namespace engine::services {
class AdSurface;
}

namespace app {

void drawAdOverlay(engine::render::Renderer& renderer, const engine::services::AdSurface& surface, float width,
                   float height);
// True when a full-screen ad is showing and took the pointer (the game must not see it).
bool adOverlayTakesPointer(engine::services::AdSurface& surface, const engine::input::PointerEvent& e, float width,
                           float height);

} // namespace app
