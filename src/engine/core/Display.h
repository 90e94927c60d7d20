#pragma once
// What the platform knows about the screen, handed to the scene as a service.
namespace engine {

struct DisplayInfo {
    float dpi = 0.f;                      // dots per inch of the display; 0 when unknown
    float fixedDensityFactor = 1.f;       // the engine's fixed-density resolution factor
    float width = 1280.f, height = 720.f; // drawable size in pixels
};

} // namespace engine
