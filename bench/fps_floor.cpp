// The frame-rate floor of this machine: a window of the game's size that only clears and swaps, as fast as
// it can. tools/perf.sh divides each windowed figure by it, so frame rates compare across machines (and
// across loads of a shared one).
// Usage: fps_floor [WIDTH HEIGHT [FRAMES]] (default 1280 720 240); prints "floor: N fps (F frames in S s)"
#include "engine/render/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int width = argc > 2 ? std::atoi(argv[1]) : 1280;
    const int height = argc > 2 ? std::atoi(argv[2]) : 720;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 240;
    if (width <= 0 || height <= 0 || frames <= 0 || SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "usage: fps_floor [WIDTH HEIGHT [FRAMES]] (with a display)\n");
        return 2;
    }
    engine::render::WindowConfig wc;
    wc.title = "fps floor";
    wc.width = width;
    wc.height = height;
    wc.vsync = false;
    auto window = engine::render::Window::create(wc);
    if (!window) return 1;
    auto frame = [&](int i) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
        }
        // A colour that changes every frame, so nothing can skip the clear.
        glClearColor(0.2f, 0.3f + 0.001f * static_cast<float>(i % 100), 0.4f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        window->swap();
    };
    for (int i = 0; i < 10; ++i)
        frame(i);
    window->finish();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame(i);
    window->finish();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("floor: %.1f fps (%d frames in %.3f s)\n", frames / s, frames, s);
    window.reset();
    SDL_Quit();
    return 0;
}
