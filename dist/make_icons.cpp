// Writes the installed icons: OUT_DIR/NAME.svg and OUT_DIR/{64,128,256}/NAME.png.
// Usage: cannonhold_icons OUT_DIR NAME
//        cannonhold_icons --web OUT_DIR   (the web app's icon-{192,512}.png and icon-maskable-{192,512}.png)
#include "app/Icon.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool writePng(const std::filesystem::path& path, int px, const std::vector<std::uint8_t>& rgba) {
    return stbi_write_png(path.c_str(), px, px, 4, rgba.data(), px * 4) != 0;
}

// A maskable icon is cut to any shape by the launcher, down to a circle of 80% of its size: the tile goes in
// at 80% over an opaque square of the sky's colour, so nothing that matters is cut and no corner shows
// through.
std::vector<std::uint8_t> maskable(int px) {
    const int inner = px * 4 / 5, at = (px - inner) / 2;
    const std::vector<std::uint8_t> tile = app::icon::pixels(inner);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(px) * px * 4);
    for (std::size_t i = 0; i < out.size(); i += 4)
        out[i] = 0x3f, out[i + 1] = 0x8f, out[i + 2] = 0xd8, out[i + 3] = 255;
    for (int y = 0; y < inner; ++y)
        for (int x = 0; x < inner; ++x) {
            const std::uint8_t* s = &tile[(static_cast<std::size_t>(y) * inner + x) * 4];
            std::uint8_t* d = &out[(static_cast<std::size_t>(y + at) * px + x + at) * 4];
            const int a = s[3];
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
        }
    return out;
}

int writeWebIcons(const std::filesystem::path& out) {
    std::filesystem::create_directories(out);
    bool ok = true;
    for (int px : {192, 512}) {
        ok = ok && writePng(out / ("icon-" + std::to_string(px) + ".png"), px, app::icon::pixels(px));
        ok = ok && writePng(out / ("icon-maskable-" + std::to_string(px) + ".png"), px, maskable(px));
    }
    if (!ok) std::fprintf(stderr, "cannot write the web icons to %s\n", out.c_str());
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--web") return writeWebIcons(argv[2]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR NAME | --web OUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::string name = argv[2];
    std::filesystem::create_directories(out);
    const std::filesystem::path svgPath = out / (name + ".svg");
    std::ofstream(svgPath) << app::icon::svg();
    bool ok = std::filesystem::file_size(svgPath) > 0;
    for (int px : {64, 128, 256}) {
        const std::filesystem::path dir = out / std::to_string(px);
        std::filesystem::create_directories(dir);
        ok = ok && writePng(dir / (name + ".png"), px, app::icon::pixels(px));
    }
    if (!ok) std::fprintf(stderr, "cannot write the icons to %s\n", out.c_str());
    return ok ? 0 : 1;
}
