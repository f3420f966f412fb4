// Exclusive open-file-description locks, waited for with F_OFD_SETLKW.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos_files.h"

namespace tv {

std::optional<FileLock> FileLock::Acquire(std::string_view dosName) {
    std::string path = ResolveDosPath(dosName);
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;

    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // the whole file
    fl.l_pid = 0;  // required for OFD locks
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_SETLKW, &fl);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return std::nullopt;
    }
    return FileLock(fd, std::move(path));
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
