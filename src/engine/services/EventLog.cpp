#include "engine/services/EventLog.h"

#include "engine/core/Log.h"
#include "engine/platform/Storage.h"

#include <fmt/chrono.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <system_error>

namespace engine::services::detail {

EventLog::EventLog(std::filesystem::path file) : path_(std::move(file)) {}

bool EventLog::append(nlohmann::json record) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    record["time"] = fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z",
                                 fmt::gmtime(static_cast<std::time_t>(ms / 1000)), ms % 1000);
    const std::string line = record.dump() + "\n";

    std::error_code ec;
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
    errno = 0;
    std::FILE* f = std::fopen(path_.c_str(), "ab");
    bool ok = f != nullptr;
    if (ok) {
        ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
        ok = (std::fclose(f) == 0) && ok;
    }
    // Both analytics services write the same file: one warning per file and outage, not one per writer.
    static std::set<std::string> failing;
    if (ok) {
        failing.erase(path_.string());
        platform::dataFolderChanged();
    } else if (failing.insert(path_.string()).second) {
        log::warn("analytics: cannot write event log '{}' ({}); events are dropped", path_.string(),
                  errno ? std::strerror(errno) : "write failed");
    }
    return ok;
}

double cleanNumber(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    return std::strtod(fmt::format("{}", value).c_str(), nullptr);
}

} // namespace engine::services::detail
