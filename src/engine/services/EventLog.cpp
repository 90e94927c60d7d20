/*
 * Stamps a JSON record with the current UTC time and appends it to the log as one line. The file
 * is opened and closed within a single append, so no descriptor is held between events and a path
 * that works again is picked up by the next one. A static set of failing paths, shared by all
 * instances, decides when a warning is logged.
 */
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Never waits: a FIFO or device in the log's place would hold the game (a FIFO until someone reads it).
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        // Checked on the descriptor rather than the path, so the answer is about the file actually
        // opened.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ok = false;
            errno = EINVAL;
        }
        // write() may take only part of the line: if 60 of 100 bytes go out, the next pass starts
        // at byte 60 with 40 left.
        for (std::size_t done = 0; ok && done < line.size();) {
            const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += static_cast<std::size_t>(n);
        }
        // close() can change errno, so the earlier cause is kept for the warning below.
        const int saved = errno;
        ok = (::close(fd) == 0) && ok;
        if (!ok && saved) errno = saved;
    }
    // Both analytics services write the same file: one warning per file and outage, not one per writer.
    static std::set<std::string> failing;
    if (ok) {
        failing.erase(path_.string());
        platform::dataFolderChanged();
    } else if (failing.insert(path_.string()).second) {
        log::warn("analytics: cannot write event log '{}' ({}); events are dropped", path_.string(),
                  errno == EINVAL ? "not a regular file"
                  : errno         ? std::strerror(errno)
                                  : "write failed");
    }
    return ok;
}

double cleanNumber(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    // Widening 0.1f directly gives 0.10000000149011612; its shortest text is "0.1", which parses
    // to the double nearest 0.1.
    return std::strtod(fmt::format("{}", value).c_str(), nullptr);
}

} // namespace engine::services::detail
