#include "engine/platform/DataFolder.h"

#include "engine/core/Log.h"
#include "engine/platform/Files.h"

#include <SDL.h>
#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace engine::platform {
namespace {

constexpr const char* kOrg = "cannonhold";
constexpr const char* kApp = "cannonhold";
#ifdef __EMSCRIPTEN__
constexpr bool kBrowser = true;
#else
constexpr bool kBrowser = false;
#endif

// Fails when the folder cannot be had at all; `writable` tells whether anything written there is kept.
Status prepare(const std::string& folder, bool& writable) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return Status::failure(fmt::format("cannot create data folder '{}': {}", folder, ec.message()));
    if (!std::filesystem::is_directory(folder, ec))
        return Status::failure(fmt::format("data folder '{}' is not a folder", folder));
    // Permission bits alone say little (root, read-only mounts): try a real write.
    std::string probe = (std::filesystem::path(folder) / ".write-probe-XXXXXX").string();
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err != EACCES && err != EROFS && err != EPERM)
            return Status::failure(
                fmt::format("data folder '{}' is not writable: {}", folder, std::strerror(err)));
        log::warn("data folder '{}' is not writable ({}): the game is played, and nothing it writes is kept",
                  folder, std::strerror(err));
        writable = false;
        return Status::success();
    }
    writable = true;
    ::close(fd);
    ::unlink(probe.c_str());
    // A process killed mid-save leaves its temporary file: without this they pile up run after run.
    removeLeftoverTemporaryFiles(folder);
    return Status::success();
}

} // namespace

Result<DataFolder> DataFolder::resolve(std::string_view overridePath) {
    std::string folder;
    if (!overridePath.empty()) {
        folder.assign(overridePath);
    } else if (kBrowser) {
        // The page keeps this folder in IndexedDB (mounted and read in before the game starts).
        folder = "/data/";
    } else {
        char* pref = SDL_GetPrefPath(kOrg, kApp);
        if (pref == nullptr)
            return Result<DataFolder>::failure(
                fmt::format("cannot find or create the per-user data folder: {}", SDL_GetError()));
        folder = pref;
        SDL_free(pref);
    }
    bool writable = true;
    if (auto s = prepare(folder, writable); !s) return Result<DataFolder>::failure(s);
    return Result<DataFolder>::success(DataFolder(std::move(folder), writable));
}

std::filesystem::path DataFolder::file(std::string_view name) const {
    // Both "/a/" and "/a" give "/a/x" for the name "x".
    if (!path_.empty() && path_.back() == '/') return std::filesystem::path(path_ + std::string(name));
    return std::filesystem::path(path_ + "/" + std::string(name));
}

} // namespace engine::platform
