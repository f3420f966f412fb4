// Exclusive open-file-description locks on whole lock files. The wait is
// LockRange's: bounded, and cut short by a hang-up signal (a blocking
// F_OFD_SETLKW would sleep through the BBS's SIGHUP and SIGTERM until
// SIGKILL).
#include "platform/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos_files.h"
#include "platform/safe_files.h"

namespace tv {

std::optional<FileLock> FileLock::Acquire(std::string_view dosName, int waitMs) {
    std::string path = ResolveDosPath(dosName);
    UniqueFd fd = OpenForWrite(path, O_WRONLY | O_CREAT);
    if (!fd) return std::nullopt;
    if (const int err = InjectedFileFault("lock", path)) {
        errno = err;
        return std::nullopt;
    }
    if (!LockRange(fd.get(), 0, 0, waitMs, kHangupWaitMs)) return std::nullopt;
    return FileLock(fd.Release(), std::move(path));
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

FileLock::~FileLock() {
    Release();
}

void FileLock::Release() {
    if (fd_ >= 0) {
        // Closing the last descriptor of the open file description drops the lock.
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace tv
