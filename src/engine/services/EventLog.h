#pragma once
// Append-only JSON-lines file shared by the local analytics stand-ins. A file that cannot be written costs
// one log line in the process, however many writers share it; later events keep trying (the folder may come
// back) but stay silent until a write has worked again.
#include <nlohmann/json_fwd.hpp>

#include <filesystem>

namespace engine::services::detail {

class EventLog {
public:
    explicit EventLog(std::filesystem::path file);
    // Adds "time" (UTC, ISO 8601 with milliseconds) to the record and appends it as one line.
    // Returns false when the line could not be written.
    bool append(nlohmann::json record);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Shortest decimal text of a float, so 0.1f is logged as 0.1 and not as its double expansion.
double cleanNumber(float value);

} // namespace engine::services::detail
