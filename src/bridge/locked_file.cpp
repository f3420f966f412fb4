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
#include <vector>

#include "bridge/door_drop.h"
#include "platform/safe_files.h"

namespace tv::bridge {

namespace {

std::string Failed(const std::string& path, const char* what, int err) {
    return path + ": " + what + ": " + FileProblem(err);
}

// How long another program may keep the file locked before the write-back
// is given up: the bridge must be done long before a BBS's SIGKILL.
constexpr int kLockWaitMs = 1000;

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

}  // namespace

void RemoveLeftoverCopies(const std::string& path) {
    RemoveLeftoverCopies(DirectoryOf(path), {BaseName(path)}, nullptr);
}

void RemoveLeftoverCopies(
    const std::string& dir, std::vector<std::string> bases,
    const std::function<void(const std::vector<std::string>&, std::vector<std::string>&)>& pick) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const int dfd = ::dirfd(d);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    if (pick) pick(names, bases);
    for (const std::string& name : names) {
        long pid = 0;
        for (const std::string& base : bases) {
            if ((pid = ExclusiveNamePid(name, base, "new")) > 0) break;
        }
        if (pid <= 0) continue;
        // A process of that number still running (another user's too) may
        // be writing it. One of this process's own number was left by an
        // earlier process that had it: this one has written none yet.
        if (pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        ::unlinkat(dfd, name.c_str(), 0);
    }
    ::closedir(d);
}

std::string RewriteLocked(
    const std::string& path, bool create, const std::optional<FileId>& expected,
    const std::function<std::string(const std::string&, std::string&)>& change) {
    UniqueFd fd;
    struct stat st {};
    bool exists = false;
    // Lock the file that is there; when it was replaced while we waited for
    // the lock, lock the new one.
    for (int attempt = 0; attempt < 10; ++attempt) {
        fd = OpenForWrite(path, O_RDWR, 0666, expected);
        if (!fd) {
            if (errno == ENOENT && create && !expected) break;
            return Failed(path, "cannot open", errno);
        }
        if (!LockRange(fd.get(), 0, 0, kLockWaitMs)) return Failed(path, "cannot lock", errno);
        struct stat now {};
        if (::fstat(fd.get(), &st) != 0) return Failed(path, "cannot read", errno);
        if (::stat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
            exists = true;
            break;
        }
    }
    if (fd.get() >= 0 && !exists) return path + ": replaced while waiting for its lock";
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
    // Private while it is written (the file may hold the caller's
    // password), under a name nobody can guess or put a link at.
    std::optional<ExclusiveFile> made = CreateExclusive(dir, BaseName(path), "new");
    if (!made) {
        Wipe(out);
        return Failed(dir + "/." + BaseName(path) + ".*.new", "cannot create", errno);
    }
    const std::string temp = made->Path;
    UniqueFd tfd = std::move(made->Fd);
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
    tfd.Reset();
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace");
    Wipe(out);
    UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() >= 0) ::fsync(dfd.get());
    return "";
}

std::string ChangeInPlace(const std::string& path, const std::optional<FileId>& expected,
                          long offset, std::size_t width,
                          const std::function<std::string(std::string&)>& change) {
    UniqueFd fd = OpenForWrite(path, O_RDWR, 0666, expected);
    if (!fd) return Failed(path, "cannot open", errno);
    if (!LockRange(fd.get(), offset, static_cast<off_t>(width), kLockWaitMs)) {
        return Failed(path, "cannot lock", errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Failed(path, "cannot read", errno);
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
