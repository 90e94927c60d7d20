/*
 * Opens an SDL window with an OpenGL context, presents its frames, reports its sizes and DPI, and
 * reads its back buffer into an Image. Window::create does the whole setup and returns null after
 * a log line if a step fails; the destructor undoes it. The GL calls work on the context that
 * create made current, so they must run on the thread where it is current. In an Emscripten build
 * the pixel size comes from the page's canvas, which fitCanvas keeps in step with its CSS size.
 */
#include "engine/render/Window.h"

#include "engine/core/Log.h"
#include "engine/render/GLApi.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#endif

namespace engine::render {

namespace {
// Asks for OpenGL ES 3.0 or OpenGL 3.3 core and returns null if the driver refuses. SDL attributes
// are global and persist, so profile and version are both set again on each try.
void* tryContext(SDL_Window* w, bool gles) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    return SDL_GL_CreateContext(w);
}
} // namespace

std::unique_ptr<Window> Window::create(const WindowConfig& config) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log::error("window: SDL video could not start: {}", SDL_GetError());
        return nullptr;
    }
    // Framebuffer attributes have to be set before SDL_CreateWindow, which picks the pixel format
    // from them.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (config.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

    std::unique_ptr<Window> win(new Window());
    win->window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    config.width, config.height, flags);
    if (!win->window_) {
        log::error("window: cannot create a {}x{} OpenGL window: {}", config.width, config.height,
                   SDL_GetError());
        // With window_ null the destructor skips its SDL_QuitSubSystem, so the video start above
        // is balanced here.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    win->gles_ = config.preferGles;
    win->context_ = tryContext(win->window_, win->gles_);
    // Falls back to the other API, so preferGles is a preference and not a demand; gles_ ends up
    // naming the one that was obtained.
    if (!win->context_) {
        win->gles_ = !win->gles_;
        win->context_ = tryContext(win->window_, win->gles_);
    }
    if (!win->context_) {
        log::error("window: no OpenGL 3.3 core or OpenGL ES 3.0 context: {}", SDL_GetError());
        return nullptr; // the destructor closes the window
    }
    SDL_GL_MakeCurrent(win->window_, win->context_);
    // The swap interval applies to the current context, so this has to follow SDL_GL_MakeCurrent.
    win->setVsync(config.vsync);
    log::info("window: {} {}x{}, {} ({})", win->gles_ ? "OpenGL ES" : "OpenGL", config.width, config.height,
              reinterpret_cast<const char*>(glGetString(GL_VERSION)),
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return win;
}

// Tears down in reverse order: the context goes before the window it was made for. Either may be
// null when create gave up halfway.
Window::~Window() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}
// Blocks until the GPU has completed all GL commands issued so far.
void Window::finish() {
    glFinish();
}

#ifdef __EMSCRIPTEN__
// SDL's canvas: the page's <canvas id="canvas">. Its pixels are set here (fitCanvas) as well as by SDL, so
// the canvas itself says how many it has.
constexpr const char* kCanvas = "#canvas";
#endif

// Size in pixels, which on high-DPI displays can be larger than windowSize(); use this one for
// viewports and pixel reads.
glm::ivec2 Window::drawableSize() const {
    int w = 0, h = 0;
#ifdef __EMSCRIPTEN__
    emscripten_get_canvas_element_size(kCanvas, &w, &h);
#else
    SDL_GL_GetDrawableSize(window_, &w, &h);
#endif
    return {w, h};
}

glm::ivec2 Window::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

void Window::setFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        log::warn("window: full-screen switch failed: {}", SDL_GetError());
}

bool Window::isFullscreen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Window::setVsync(bool on) {
    // Adaptive first, then plain; drivers without vsync control keep running.
    if (on) {
        // An interval of -1 asks for adaptive vsync, where a late frame is shown at once instead
        // of waiting for the next refresh.
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
}

// Diagonal DPI of the display the window is on, or 0 when it is unknown, so callers must handle 0
// before dividing by it.
float Window::displayDpi() const {
    const int display = SDL_GetWindowDisplayIndex(window_);
    float ddpi = 0.f;
    if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) return 0.f;
    return ddpi > 0.f ? ddpi : 0.f;
}

// Resizes the canvas's pixel buffer to its CSS size times the device pixel ratio, and returns true
// only when the size changed. Other builds do nothing and return false.
bool Window::fitCanvas(float maxRatio) {
#ifdef __EMSCRIPTEN__
    double cssW = 0, cssH = 0;
    if (emscripten_get_element_css_size(kCanvas, &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS || cssW < 1 ||
        cssH < 1)
        return false;
    // The ratio is capped at maxRatio but is never below 1. A 400.5 x 300 CSS canvas with a device
    // ratio of 3 and maxRatio 2 becomes 801 x 600.
    const double ratio = std::max(1.0, std::min(emscripten_get_device_pixel_ratio(), double(maxRatio)));
    const int w = std::max(1, static_cast<int>(std::floor(cssW * ratio)));
    const int h = std::max(1, static_cast<int>(std::floor(cssH * ratio)));
    int cw = 0, ch = 0;
    emscripten_get_canvas_element_size(kCanvas, &cw, &ch);
    // Setting a canvas's size clears it even when the size is the same, so an unchanged size
    // returns early.
    if (cw == w && ch == h) return false;
    emscripten_set_canvas_element_size(kCanvas, w, h);
    return true;
#else
    (void)maxRatio;
    return false;
#endif
}

// Copies the back buffer, top row first. Call it after drawing and before swap(), since the back
// buffer's contents are undefined after a swap. The read framebuffer binding and pack alignment
// are put back for the renderer.
Image Window::readPixels() const {
    const glm::ivec2 size = drawableSize();
    Image img(size.x, size.y);
    if (img.empty()) return img;
    GLint prevRead = 0, prevPack = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    glGetIntegerv(GL_PACK_ALIGNMENT, &prevPack);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Rows must be tightly packed to match Image. With an alignment of 8, a 3-pixel row of 12
    // bytes would be padded to 16 and the read would run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, prevPack);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prevRead));
    img.flipRows(); // GL gives the bottom row first
    return img;
}

bool Window::savePng(const std::string& path) const {
    // The qualifier picks the free function; a plain savePng would find this member instead.
    return render::savePng(readPixels(), path);
}

} // namespace engine::render
