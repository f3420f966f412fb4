// Locked, atomic changes of a BBS's files.
#include "bridge/locked_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "bridge/door_drop.h"

namespace tv::bridge {

namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

std::string Failed(const std::string& path, const char* what, int err) {
    return path + ": " + what + ": " + std::strerror(err);
}

// How long another program may keep the file locked before the write-back
// is given up. The bridge's signals are blocked while it writes back, so a
// blocking F_OFD_SETLKW would keep it (and the BBS that waits for it) until
// SIGKILL; instead the lock is tried again after short sleeps.
constexpr long kLockWaitMs = 1000;

bool LockRange(int fd, off_t start, off_t len) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = len;
    long waited = 0;
    long pause = 2;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
        if (waited >= kLockWaitMs) {
            errno = EAGAIN;
            return false;
        }
        const long ms = std::min(pause, kLockWaitMs - waited);
        timespec ts{0, ms * 1000000L};
        while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
        waited += ms;
        pause = std::min(pause * 2, 50L);
    }
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, std::string& bytes) {
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}

void Wipe(std::string& s) {
    if (!s.empty()) ::explicit_bzero(s.data(), s.size());
    s.clear();
}

// The file name of `path` without its directory.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process number of a temporary copy's name, when the name is exactly
// ".<base>.<pid>.new" (digits without a leading zero); else 0.
long CopyPid(std::string_view name, const std::string& base) {
    const std::string head = "." + base + ".";
    constexpr std::string_view tail = ".new";
    if (name.size() <= head.size() + tail.size() || name.substr(0, head.size()) != head ||
        name.substr(name.size() - tail.size()) != tail) {
        return 0;
    }
    const std::string_view digits =
        name.substr(head.size(), name.size() - head.size() - tail.size());
    if (digits.size() > 9 || digits[0] == '0') return 0;
    long pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

}  // namespace

std::string TemporaryCopyName(const std::string& path, long pid) {
    return DirectoryOf(path) + "/." + BaseName(path) + "." + std::to_string(pid) + ".new";
}

void RemoveLeftoverCopies(const std::string& path) {
    const std::string dir = DirectoryOf(path);
    const std::string base = BaseName(path);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const long pid = CopyPid(e->d_name, base);
        if (pid <= 0) continue;
        // A process of that number still running (another user's too) may
        // be writing it. One of this process's own number was left by an
        // earlier process that had it: this one has written none yet.
        if (pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        ::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(d);
}

std::string RewriteLocked(
    const std::string& path, bool create,
    const std::function<std::string(const std::string&, std::string&)>& change) {
    Descriptor fd;
    struct stat st {};
    bool exists = false;
    // Lock the file that is there; when it was replaced while we waited for
    // the lock, lock the new one.
    for (int attempt = 0; attempt < 10; ++attempt) {
        fd.reset(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (fd.get() < 0) {
            if (errno == ENOENT && create) break;
            return Failed(path, "cannot open", errno);
        }
        if (!LockRange(fd.get(), 0, 0)) return Failed(path, "cannot lock", errno);
        struct stat now {};
        if (::fstat(fd.get(), &st) != 0) return Failed(path, "cannot read", errno);
        if (::stat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
            exists = true;
            break;
        }
    }
    if (fd.get() >= 0 && !exists) return path + ": replaced while waiting for its lock";
    if (exists && !S_ISREG(st.st_mode)) return path + ": not an ordinary file";

    std::string old, out;
    if (exists && !ReadAll(fd.get(), old)) {
        const int err = errno;
        Wipe(old);
        return Failed(path, "cannot read", err);
    }
    std::string problem = change(old, out);
    Wipe(old);
    if (!problem.empty()) {
        Wipe(out);
        return path + ": " + problem;
    }

    const std::string dir = DirectoryOf(path);
    const std::string temp = TemporaryCopyName(path, ::getpid());
    // Private while it is written: the file may hold the caller's password.
    Descriptor tfd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (tfd.get() < 0) {
        Wipe(out);
        return Failed(temp, "cannot create", errno);
    }
    auto fail = [&](const char* what) {
        const int err = errno;
        ::unlink(temp.c_str());
        Wipe(out);
        return Failed(path, what, err);
    };
    if (!WriteAll(tfd.get(), out)) return fail("cannot write");
    if (exists) {
        // The owner can only be kept by a privileged bridge; the mode always.
        if (::fchown(tfd.get(), st.st_uid, st.st_gid) != 0) errno = 0;
        if (::fchmod(tfd.get(), st.st_mode & 07777) != 0) return fail("cannot set permissions");
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(tfd.get(), 0666 & ~mask) != 0) return fail("cannot set permissions");
    }
    if (::fsync(tfd.get()) != 0) return fail("cannot flush");
    tfd.reset();
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace");
    Wipe(out);
    Descriptor dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() >= 0) ::fsync(dfd.get());
    return "";
}

std::string ChangeInPlace(const std::string& path, long offset, std::size_t width,
                          const std::function<std::string(std::string&)>& change) {
    Descriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) return Failed(path, "cannot open", errno);
    if (!LockRange(fd.get(), offset, static_cast<off_t>(width))) {
        return Failed(path, "cannot lock", errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Failed(path, "cannot read", errno);
    if (!S_ISREG(st.st_mode)) return path + ": not an ordinary file";
    if (st.st_size < offset + static_cast<off_t>(width)) {
        return path + ": too short (" + std::to_string(st.st_size) + " bytes) for the field at " +
               std::to_string(offset);
    }
    std::string bytes(width, '\0');
    if (::pread(fd.get(), bytes.data(), width, offset) != static_cast<ssize_t>(width)) {
        return Failed(path, "cannot read", errno ? errno : EIO);
    }
    const std::string problem = change(bytes);
    if (!problem.empty()) return path + ": " + problem;
    if (bytes.size() != width) return path + ": internal error: field size changed";
    if (::pwrite(fd.get(), bytes.data(), width, offset) != static_cast<ssize_t>(width)) {
        return Failed(path, "cannot write", errno ? errno : EIO);
    }
    if (::fdatasync(fd.get()) != 0) return Failed(path, "cannot flush", errno);
    return "";
}

}  // namespace tv::bridge
