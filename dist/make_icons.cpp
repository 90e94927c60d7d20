// Writes the installed icons: OUT_DIR/NAME.svg and OUT_DIR/{64,128,256}/NAME.png.
// Usage: cannonhold_icons OUT_DIR NAME
#include "app/Icon.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// Renders the icon once as vector text and once per pixel size, folding the results into one flag
// that sets the exit code.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR NAME\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::string name = argv[2];
    std::filesystem::create_directories(out);
    const std::filesystem::path svgPath = out / (name + ".svg");
    // The temporary stream closes at the end of this statement, so the text is flushed before
    // file_size measures it.
    std::ofstream(svgPath) << app::icon::svg();
    bool ok = std::filesystem::file_size(svgPath) > 0;
    for (int px : {64, 128, 256}) {
        const std::filesystem::path dir = out / std::to_string(px);
        std::filesystem::create_directories(dir);
        const std::vector<std::uint8_t> rgba = app::icon::pixels(px);
        // Once ok is false, later sizes are no longer written. The stride is four bytes per pixel,
        // 256 for 64.
        ok = ok && stbi_write_png((dir / (name + ".png")).c_str(), px, px, 4, rgba.data(), px * 4) != 0;
    }
    if (!ok) std::fprintf(stderr, "cannot write the icons to %s\n", out.c_str());
    return ok ? 0 : 1;
}
