/*
 * Maps a resource name to a JSON file in the asset folder and reads it whole on each call, without
 * caching or parsing it.
 */
#include "engine/platform/ResourceTexts.h"

#include "engine/platform/Files.h"

#include <fmt/format.h>

namespace engine::platform {

std::filesystem::path ResourceTexts::pathOf(std::string_view name) const {
    return assetDir_ / (std::string(name) + ".json");
}

Result<std::string> ResourceTexts::load(std::string_view name) const {
    const auto path = pathOf(name);
    // Tested separately so that a missing file gets its own message.
    if (!fileExists(path))
        return Result<std::string>::failure(
            fmt::format("resource text '{}' not found: '{}' is missing", name, path.string()));
    auto text = readTextFile(path);
    if (!text) return Result<std::string>::failure(fmt::format("resource text '{}': {}", name, text.error()));
    return text;
}

} // namespace engine::platform
