// Frame cost of the GL renderer at 1280x720 offscreen (llvmpipe on machines without a GPU). Thread count of
// llvmpipe follows LP_NUM_THREADS. Set CANNONHOLD_RENDER_BENCH_PNG to keep a screenshot of the last frame.
#include "engine/render/GLRenderer.h"
#include "engine/render/Window.h"
#include "support/DemoScene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace engine::render;

namespace {

struct Gl {
    std::unique_ptr<Window> window;
    std::unique_ptr<GLRenderer> renderer;
};

Gl& gl() {
    static Gl g = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Gl r;
        WindowConfig wc;
        wc.hidden = true;
        wc.vsync = false;
        wc.highDpi = false;
        r.window = Window::create(wc);
        if (r.window) r.renderer = GLRenderer::create({shippedFonts(CANNONHOLD_ASSET_DIR "/fonts")});
        return r;
    }();
    return g;
}

// Args: extra triangles, shadow quality (0, 512, 1024, 2048), post effects (0 none, 1 glow, 2 glow, bloom,
// ambient occlusion and colour grading).
void BM_RenderFrame(benchmark::State& state) {
    Gl& g = gl();
    if (!g.renderer) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const DemoScene scene = makeDemoScene(static_cast<std::size_t>(state.range(0)));
    const glm::ivec2 size = g.window->drawableSize();
    FrameParams p = scene.frameParams(size, static_cast<ShadowQuality>(state.range(1)));
    p.post.glow = state.range(2) >= 1;
    p.post.bloom = p.post.ambientOcclusion = p.post.colourGrading = state.range(2) >= 2;
    auto frame = [&] {
        g.renderer->beginFrame(p);
        scene.submit(*g.renderer, size, p);
        g.renderer->endFrame();
        g.window->swap();
        g.window->finish();
    };
    frame(); // uploads and shader compiles happen here, not in the timing
    for (auto _ : state)
        frame();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = static_cast<double>(scene.triangles);
    if (const char* png = std::getenv("CANNONHOLD_RENDER_BENCH_PNG")) {
        g.renderer->beginFrame(p);
        scene.submit(*g.renderer, size, p);
        g.renderer->endFrame();
        g.window->savePng(png);
        g.window->swap();
    }
}

} // namespace

BENCHMARK(BM_RenderFrame)
    ->ArgNames({"tris", "shadow", "post"})
    ->Args({50000, 0, 0})
    ->Args({50000, 1024, 0})
    ->Args({50000, 2048, 0})
    ->Args({50000, 0, 1})
    ->Args({50000, 1024, 1})
    ->Args({50000, 0, 2})
    ->Args({200000, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
