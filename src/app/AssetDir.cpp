/*
 * Picks the folder the game's assets are read from and checks the files in it. The search tries an
 * explicit folder, then the installed one, then the build tree, and stops at the first that fits
 * or returns a message saying where it looked. It tests little more than that a folder is there,
 * so unreadable or damaged files come to light only in the separate content check. The
 * executable's own folder anchors the installed path and decides whether the build tree may be
 * used.
 */
#include "app/AssetDir.h"

#include "engine/render/Font.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

namespace app {

namespace {
// Every asset folder has the shipped settings; a folder without them is someone else's.
bool holdsAssets(const std::filesystem::path& dir) {
    // With an error code the test answers false for a missing or unreachable path instead of
    // throwing.
    std::error_code ec;
    return !dir.empty() && std::filesystem::is_regular_file(dir / "settings.json", ec);
}
} // namespace

engine::platform::Result<std::filesystem::path> findAssetDir(const AssetSearch& s) {
    using R = engine::platform::Result<std::filesystem::path>;
    if (!s.explicitDir.empty()) {
        // An explicit choice is never overridden, but a mistyped one is reported here rather than as a
        // missing file later.
        std::error_code ec;
        if (!std::filesystem::is_directory(s.explicitDir, ec))
            return R::failure(fmt::format("--asset-dir '{}' is not a folder", s.explicitDir.string()));
        return R::success(s.explicitDir);
    }
    std::string tried;
    if (!s.executableDir.empty()) {
        // The path is tidied as text only: /usr/bin gives /usr/share/cannonhold.
        const std::filesystem::path installed =
            (s.executableDir / ".." / "share" / "cannonhold").lexically_normal();
        if (holdsAssets(installed)) return R::success(installed);
        tried += fmt::format(" '{}'", installed.string());
    }
    // The build tree's assets belong to the binaries built in that tree. An installed copy whose own assets
    // are missing would otherwise run on whatever that tree holds now, which may be another version.
    std::error_code ec;
    // Both paths have their links resolved first, so one folder reached by two routes still
    // compares equal.
    const std::filesystem::path tree = std::filesystem::weakly_canonical(s.buildTreeDir.parent_path(), ec);
    const std::filesystem::path exe = std::filesystem::weakly_canonical(s.executableDir, ec);
    // Compares whole path components, not characters: with tree /w/build, /w/build/bin uses up the
    // tree and counts as built here, while /w/build2/bin stops at build2 and does not.
    const auto [treeEnd, exeAt] = std::mismatch(tree.begin(), tree.end(), exe.begin(), exe.end());
    // An unknown executable folder cannot be compared, so the build tree stays allowed.
    const bool builtHere = s.executableDir.empty() || treeEnd == tree.end();
    if (!builtHere) {
        return R::failure(fmt::format("no game assets found in{} (the installed game does not use the assets "
                                      "of the tree '{}' it was built from); reinstall it or give the folder "
                                      "with --asset-dir",
                                      tried, tree.string()));
    }
    if (holdsAssets(s.buildTreeDir)) return R::success(s.buildTreeDir);
    tried += fmt::format(" '{}'", s.buildTreeDir.string());
    return R::failure(
        fmt::format("no game assets found (looked in{}); give the folder with --asset-dir", tried));
}

std::string assetProblem(const std::filesystem::path& dir) {
    auto bytes = [](const std::filesystem::path& p) -> std::optional<std::vector<unsigned char>> {
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    };
    for (const char* name : {"fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf"}) {
        const auto file = dir / name;
        const auto data = bytes(file);
        if (!data) return fmt::format("game asset '{}' cannot be read", file.string());
        // An empty string means no problem, here as in this function's own result.
        if (const std::string problem = engine::render::trueTypeProblem(*data); !problem.empty())
            return fmt::format("game asset '{}' is damaged: {}", file.string(), problem);
    }
    for (const char* name : {"settings.json", "waves1.json", "upgrades.json"}) {
        const auto file = dir / name;
        const auto data = bytes(file);
        if (!data) return fmt::format("game asset '{}' cannot be read", file.string());
        // Exceptions are off, so bad syntax yields a discarded value; the contents are not checked
        // further.
        if (nlohmann::json::parse(data->begin(), data->end(), nullptr, false).is_discarded())
            return fmt::format("game asset '{}' is damaged: not valid JSON", file.string());
    }
    return {};
}

std::filesystem::path executableDir() {
    std::error_code ec;
    // Linux keeps this link to the running binary; if it cannot be read, the result is an empty
    // path.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

} // namespace app
