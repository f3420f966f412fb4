// Exclusive open-file-description locks. The wait is a bounded series of
// F_OFD_SETLK tries with sleeps in between that a hang-up signal cuts short;
// a blocking F_OFD_SETLKW would sleep through the BBS's SIGHUP and SIGTERM
// until SIGKILL.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/dos_files.h"
#include "platform/idle.h"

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
    auto fail = [fd](int err) {
        ::close(fd);
        errno = err;
        return std::nullopt;
    };
    if (const int err = InjectedFileFault("lock", path)) return fail(err);

    const int bound = HangupRequested() ? kHangupWaitMs : kWaitMs;
    const unsigned signals = HangupSignalCount();
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    int pause = 5;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) break;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return fail(errno);
        if (HangupSignalCount() != signals) return fail(EINTR);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long gone =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
        if (gone >= bound) return fail(EAGAIN);
        if (!SleepUnlessSignalled(static_cast<int>(std::min<long long>(pause, bound - gone))))
            return fail(EINTR);
        pause = std::min(pause * 2, 100);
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
