#pragma once
// SDL2 window with an OpenGL context (3.3 core, or OpenGL ES 3.0 when asked or when core is refused).
// Honours SDL_VIDEODRIVER: "offscreen" renders without any X server, Xvfb works as a normal display.
#include "engine/render/Texture.h"

#include <glm/vec2.hpp>

#include <memory>
#include <string>

struct SDL_Window;

namespace engine::render {

struct WindowConfig {
    std::string title = "cannonhold";
    int width = 1280;
    int height = 720;
    bool resizable = true;
    bool highDpi = true;
    bool vsync = true;
    bool fullscreen = false;
    bool hidden = false;     // for tests and screenshots
    bool preferGles = false; // ask for OpenGL ES 3.0 first
};

class Window {
public:
    // nullptr (with one log line) when no window or GL context can be had.
    static std::unique_ptr<Window> create(const WindowConfig& config = {});
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdlWindow() const { return window_; }
    void swap();
    // Waits until the GPU (or llvmpipe) has finished every command so far (timing, screenshots).
    void finish();
    // Size of the framebuffer in pixels (can differ from the window size on high-density screens).
    glm::ivec2 drawableSize() const;
    // Size in window coordinates, the ones mouse and touch events use.
    glm::ivec2 windowSize() const;
    void setFullscreen(bool on);
    bool isFullscreen() const;
    void toggleFullscreen() { setFullscreen(!isFullscreen()); }
    void setVsync(bool on);
    // Diagonal dots per inch of the window's display; 0 when the platform does not know.
    float displayDpi() const;
    // In a browser: gives the canvas its CSS size times the device pixel ratio, the ratio at most `maxRatio`;
    // true when that changed the drawable size. Elsewhere the window system sizes the drawable: false.
    bool fitCanvas(float maxRatio);

    // The default framebuffer's back buffer (call after drawing, before swap()), rows top to bottom.
    Image readPixels() const;
    bool savePng(const std::string& path) const;

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool gles_ = false;
};

} // namespace engine::render
