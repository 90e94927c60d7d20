#pragma once
// The per-user folder that holds everything the game writes: the key-value store, the save file, the
// local service records and the analytics log.
#include "engine/platform/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace engine::platform {

class DataFolder {
public:
    // With an empty `overridePath`: SDL's preference path for org and app "cannonhold"
    // ($XDG_DATA_HOME or ~/.local/share on Linux). Otherwise the given folder. The folder is created if
    // missing and checked by creating and removing a probe file in it; a folder that cannot be created
    // gives an error that names it. One that exists but cannot be written (a read-only mount, no
    // permission) is returned with writable() false: the game is played, and nothing it writes is kept.
    static Result<DataFolder> resolve(std::string_view overridePath = {});

    bool writable() const { return writable_; }

    // The folder as resolved (SDL's path ends in '/', an override is kept as given).
    const std::string& path() const { return path_; }
    // `name` inside the folder, without a doubled separator when the path already ends in '/'.
    std::filesystem::path file(std::string_view name) const;

private:
    DataFolder(std::string path, bool writable) : path_(std::move(path)), writable_(writable) {}
    std::string path_;
    bool writable_ = true;
};

} // namespace engine::platform
