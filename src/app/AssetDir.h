#pragma once
// Where the game's read-only files (resource texts, settings, fonts) are. In order: the folder given on the
// command line; the installed layout beside the binary (<prefix>/bin/cannonhold reads
// <prefix>/share/cannonhold); the tree the binary was built from, for a binary that lies in that tree. An
// installed game never needs its source tree, and never uses it: without its own assets it does not start.
#include "engine/platform/Result.h"

#include <filesystem>
#include <string>

namespace app {

struct AssetSearch {
    std::filesystem::path explicitDir;   // --asset-dir; empty when not given
    std::filesystem::path executableDir; // folder of the running binary; empty when unknown
    std::filesystem::path buildTreeDir;  // the assets of the tree the binary was built from (<tree>/assets)
};

// The folder to read assets from, or a message naming every place that was tried.
engine::platform::Result<std::filesystem::path> findAssetDir(const AssetSearch& search);

// What is wrong with the shipped files in `dir` (a font cut or damaged, a resource text or the settings
// that are not JSON), or empty when they can be read. Checked at start-up: a damaged installation ends
// with a message naming the file rather than a crash or a game without text.
std::string assetProblem(const std::filesystem::path& dir);

// The folder of the running binary (from /proc/self/exe); empty when it cannot be read.
std::filesystem::path executableDir();

} // namespace app
