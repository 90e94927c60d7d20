#pragma once
// Makes a file or folder unwritable for this process (a folder then refuses new files), also for root, which
// ignores permission bits and gets the immutable flag instead. False where neither can be done.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace testing_fs {

inline bool setReadOnly(const std::filesystem::path& p, bool on) {
    namespace fs = std::filesystem;
    const bool folder = fs::is_directory(p);
    if (::geteuid() != 0) {
        const fs::perms readOnly =
            folder ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_read;
        const fs::perms writable =
            folder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
        fs::permissions(p, on ? readOnly : writable);
        return true;
    }
    const int fd = ::open(p.c_str(), folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

} // namespace testing_fs
