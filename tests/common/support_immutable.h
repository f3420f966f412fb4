// An immutable file or directory: the way to make something unwritable when
// the tests run as root, who may write any file whatever its mode. Shared
// by the unit tests and the end-to-end tests.
#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace tv::testing {

// Sets or clears the immutable flag; false when the file system does not
// support it (or we may not).
inline bool SetImmutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Makes a file or directory immutable for as long as it lives.
class Immutable {
  public:
    explicit Immutable(std::string path) : path_(std::move(path)), on_(SetImmutable(path_, true)) {}
    ~Immutable() {
        if (on_) SetImmutable(path_, false);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool Active() const { return on_; }

  private:
    std::string path_;
    bool on_;
};

}  // namespace tv::testing
