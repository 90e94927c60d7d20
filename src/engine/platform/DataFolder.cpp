#include "engine/platform/DataFolder.h"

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

Status prepare(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return Status::failure(fmt::format("cannot create data folder '{}': {}", folder, ec.message()));
    if (!std::filesystem::is_directory(folder, ec))
        return Status::failure(fmt::format("data folder '{}' is not a folder", folder));
    // Permission bits alone say little (root, read-only mounts): try a real write.
    std::string probe = (std::filesystem::path(folder) / ".write-probe-XXXXXX").string();
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return Status::failure(
            fmt::format("data folder '{}' is not writable: {}", folder, std::strerror(errno)));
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
    if (auto s = prepare(folder); !s) return Result<DataFolder>::failure(s);
    return Result<DataFolder>::success(DataFolder(std::move(folder)));
}

std::filesystem::path DataFolder::file(std::string_view name) const {
    if (!path_.empty() && path_.back() == '/') return std::filesystem::path(path_ + std::string(name));
    return std::filesystem::path(path_ + "/" + std::string(name));
}

} // namespace engine::platform
