#pragma once
// Resource texts by name: "waves1" is <asset dir>/waves1.json, "upgrades" is <asset dir>/upgrades.json.
#include "engine/platform/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace engine::platform {

class ResourceTexts {
public:
    explicit ResourceTexts(std::filesystem::path assetDir) : assetDir_(std::move(assetDir)) {}

    std::filesystem::path pathOf(std::string_view name) const;
    // The whole text, or an error naming the resource and its file; the caller decides how to log it.
    Result<std::string> load(std::string_view name) const;

    const std::filesystem::path& assetDir() const { return assetDir_; }

private:
    std::filesystem::path assetDir_;
};

} // namespace engine::platform
