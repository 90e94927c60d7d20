#pragma once
// Where the game's read-only files (resource texts, settings, fonts) are. In order: the folder given on the
// command line; the installed layout beside the binary (<prefix>/bin/cannonhold reads
// <prefix>/share/cannonhold); the tree the binary was built from. An installed game never needs its source
// tree.
#include "engine/platform/Result.h"

#include <filesystem>

namespace app {

struct AssetSearch {
    std::filesystem::path explicitDir;   // --asset-dir; empty when not given
    std::filesystem::path executableDir; // folder of the running binary; empty when unknown
    std::filesystem::path buildTreeDir;  // the assets of the tree the binary was built from
};

// The folder to read assets from, or a message naming every place that was tried.
engine::platform::Result<std::filesystem::path> findAssetDir(const AssetSearch& search);

// The folder of the running binary (from /proc/self/exe); empty when it cannot be read.
std::filesystem::path executableDir();

} // namespace app
