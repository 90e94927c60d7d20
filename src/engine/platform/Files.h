#pragma once
// Whole-file access for the data folder: existence, reading, and replacing a file so that a crash or a
// failed write never leaves a half-written file in its place.
#include "engine/platform/Result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::platform {

// True when `path` names a regular file (following symlinks); false for folders and on any error.
bool fileExists(const std::filesystem::path& path);

Result<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path);
Result<std::string> readTextFile(const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `target`, flushes it to disk, renames it over `target` and
// flushes the folder. On failure before the rename the previous `target` is untouched and the temporary
// file is removed. A failure to flush the folder after the rename is reported too: the new content is in
// place but may not survive a power loss.
Status replaceFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
Status replaceFileAtomically(const std::filesystem::path& target, std::string_view text);

// Renames `from` to `to`, replacing an existing `to` in one step, then flushes the folder(s).
Status renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `file` to "<file>.<tag>-<UTC time stamp to the microsecond>" beside it and removes the oldest such
// copies past the newest `keep`. Returns the new path, or an empty one when the file could not be moved.
std::filesystem::path moveAsideStamped(const std::filesystem::path& file, std::string_view tag, int keep);

// Removes what an interrupted replaceFileAtomically or folder probe leaves behind in `folder`
// (".NAME.tmp-XXXXXX", ".write-probe-XXXXXX") when it is older than `minAge`, so a write still in progress
// in another process is left alone. Returns how many were removed.
int removeLeftoverTemporaryFiles(const std::filesystem::path& folder,
                                 std::filesystem::file_time_type::duration minAge = std::chrono::seconds(10));

} // namespace engine::platform
