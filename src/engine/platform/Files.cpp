/*
 * Reads whole files into memory, and replaces, renames, sets aside and clears out files by way of
 * POSIX calls whose errors come back as text in a Status or Result. A replacement goes through
 * writeAll() into a temporary file, an fsync, a rename and syncFolder(), in that order, so the
 * target's name leads to either the old content or the complete new one. The name pattern of that
 * temporary file is what removeLeftoverTemporaryFiles() later looks for, so the two must change
 * together.
 */
#include "engine/platform/Files.h"

#include "engine/platform/Storage.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::platform {
namespace {

std::string errnoText(int e) {
    return std::strerror(e);
}

// A bare name such as "save.dat" has an empty parent, which open() would reject, so it becomes
// ".".
std::filesystem::path folderOf(const std::filesystem::path& p) {
    auto parent = p.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// Makes a completed rename durable. Some file systems cannot sync a folder (EINVAL); there is nothing
// more to do on those. Where the platform keeps the folder elsewhere (a browser) the write-back starts here.
Status syncFolder(const std::filesystem::path& folder) {
    dataFolderChanged();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Status::failure(fmt::format("cannot open folder '{}': {}", folder.string(), errnoText(errno)));
    int rc;
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    // Saved before close(), which may overwrite errno; it means something only when rc is not 0.
    const int e = errno;
    ::close(fd);
    if (rc != 0 && e != EINVAL)
        return Status::failure(fmt::format("cannot flush folder '{}': {}", folder.string(), errnoText(e)));
    return Status::success();
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // write() may take less than it was given: of 100 bytes it may accept 60, and the next
        // turn sends the other 40. On false, errno is still that of the failed write, so the
        // caller must read it before any other call. Size 0 succeeds without writing.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

template <class Out> Result<Out> readInto(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Result<Out>::failure(fmt::format("cannot open '{}': {}", path.string(), errnoText(errno)));
    Out out;
    struct stat st {};
    // The size is only a hint that saves reallocations. The loop below reads until read() returns
    // 0, so a file that grows meanwhile, or one that reports size 0, is still read to its end.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return Result<Out>::failure(fmt::format("cannot read '{}': {}", path.string(), errnoText(e)));
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    return Result<Out>::success(std::move(out));
}

} // namespace

bool fileExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

Result<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
    return readInto<std::vector<std::uint8_t>>(path);
}

Result<std::string> readTextFile(const std::filesystem::path& path) {
    return readInto<std::string>(path);
}

Status replaceFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    const auto folder = folderOf(target);
    // The temporary file sits in the target's own folder because rename() cannot cross file
    // systems. mkostemp() replaces the six X's inside `temp` itself, so afterwards the string
    // holds the real name for unlink() and rename().
    std::string temp = (folder / fmt::format(".{}.tmp-XXXXXX", target.filename().string())).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Status::failure(
            fmt::format("cannot create a temporary file in '{}': {}", folder.string(), errnoText(errno)));

    auto fail = [&](std::string_view what, int e) {
        ::unlink(temp.c_str());
        return Status::failure(fmt::format("cannot {} '{}': {}", what, target.string(), errnoText(e)));
    };

    if (!writeAll(fd, bytes.data(), bytes.size())) {
        const int e = errno;
        ::close(fd);
        return fail("write", e);
    }
    // The content must reach the disk before the rename does; otherwise a power loss could leave
    // the target's name on a file whose data was never written.
    int rc;
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int e = errno;
        ::close(fd);
        return fail("flush", e);
    }
    // Delayed write errors can surface only at close.
    if (::close(fd) != 0) return fail("close", errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail("replace", errno);
    // The temporary name is gone once the rename succeeds, so a failure from here on is returned
    // without going through fail().
    return syncFolder(folder);
}

Status replaceFileAtomically(const std::filesystem::path& target, std::string_view text) {
    return replaceFileAtomically(
        target,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Status renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Status::failure(
            fmt::format("cannot rename '{}' to '{}': {}", from.string(), to.string(), errnoText(errno)));
    const auto toFolder = folderOf(to);
    // The destination is flushed before the source, so that the new name is on disk before the
    // removal of the old one is. An error here means the rename happened but may not last.
    if (auto s = syncFolder(toFolder); !s) return s;
    const auto fromFolder = folderOf(from);
    std::error_code ec;
    // equivalent() compares the folders themselves, not their spelling. If it fails it gives
    // false, and the cost is one more flush.
    if (!std::filesystem::equivalent(fromFolder, toFolder, ec)) return syncFolder(fromFolder);
    return Status::success();
}

namespace {

// mkstemp's six random characters after `prefix`, with `prefix` at the start or (for a replace's temporary)
// after ".NAME".
bool isLeftoverName(std::string_view name) {
    constexpr std::size_t kRandom = 6;
    if (name.size() < kRandom + 2 || name.front() != '.') return false;
    // ".save.tmp-Ab12Cd" gives the stem ".save.tmp-", whose last five characters match below.
    const std::string_view stem = name.substr(0, name.size() - kRandom);
    if (stem == ".write-probe-") return true;
    return stem.size() > 6 && stem.substr(stem.size() - 5) == ".tmp-";
}

} // namespace

int removeLeftoverTemporaryFiles(const std::filesystem::path& folder,
                                 std::filesystem::file_time_type::duration minAge) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    const auto now = std::filesystem::file_time_type::clock::now();
    int removed = 0;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isLeftoverName(name)) continue;
        std::error_code e2;
        if (!it->is_regular_file(e2) || e2) continue; // a symlink or folder of that name is not ours
        const auto written = it->last_write_time(e2);
        // With the default of 10 seconds a file written 4 seconds ago stays and one written 15
        // seconds ago goes. A time in the future gives a negative age, so that file stays too.
        if (e2 || now - written < minAge) continue;
        if (std::filesystem::remove(it->path(), e2) && !e2) ++removed;
    }
    return removed;
}

namespace {

// Sorts in time order, to the microsecond.
std::string timeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // The zero padding keeps text order equal to time order: 42 microseconds prints as 000042,
    // while a bare 42 would sort after 100000.
    return fmt::format("{:%Y%m%d-%H%M%S}.{:06d}", utc, micros);
}

} // namespace

std::filesystem::path moveAsideStamped(const std::filesystem::path& file, std::string_view tag, int keep) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string base = file.filename().string() + "." + std::string(tag) + "-";
    fs::path aside;
    // rename() would replace an earlier copy of the same name, so a new stamp is taken until the
    // name is free.
    do
        aside = file.string() + "." + std::string(tag) + "-" + timeStamp();
    while (fs::exists(aside, ec));
    fs::rename(file, aside, ec);
    if (ec) return {};
    (void)syncFolder(folderOf(file));
    std::vector<fs::path> copies;
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(base, 0) == 0) copies.push_back(it->path());
    std::sort(copies.begin(), copies.end());
    // The copies share one prefix and differ in the stamp, so they are sorted oldest first. With 5
    // copies and `keep` 2, indexes 0 to 2 are removed; a negative `keep` counts as 0.
    for (std::size_t i = 0; i + static_cast<std::size_t>(std::max(keep, 0)) < copies.size(); ++i)
        fs::remove(copies[i], ec);
    return aside;
}

} // namespace engine::platform
