// Opens that no other user's name can redirect, exclusive temporary files
// and bounded byte-range locks.
#include "platform/safe_files.h"

#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/idle.h"

namespace tv {

// Saving errno matters because callers set it and then return an empty UniqueFd, so this close
// runs last on the way out and would otherwise hide the reason. Do not pass the descriptor already
// held: it is closed first and then stored as if open.
void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) {
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

// Gives up ownership before closing, so the destructor cannot close the same number again even
// when close fails. Holding no descriptor counts as success.
bool UniqueFd::Close() {
    const int fd = Release();
    return fd < 0 || ::close(fd) == 0;
}

// An inode number is unique only within its device, so both are needed. The result can be passed
// to OpenForWrite as `expected`.
std::optional<FileId> IdentityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

std::string FileProblem(int err) {
    // The two refusal codes are ordinary errno values, so they must be tested before strerror,
    // which would give the system's own wording for them.
    if (err == kErrLinkRefused) return "a symbolic link or a file put in its place by another user";
    if (err == kErrNotRegular) return "not a regular file";
    return std::strerror(err);
}

namespace {

// "a/b" gives "a", "/x" gives "/" and a bare "x" gives ".", so the result can always be joined
// with a slash and a name.
std::string DirOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A link this process may follow: one this user or root made.
bool Trusted(const struct stat& st) {
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// O_CLOEXEC is added here so that no caller can forget it and leak the descriptor into a program
// started later.
int OpenRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens the name (no link followed) without waiting, and checks it is a
// regular file and, where the name was looked at before, the same file.
UniqueFd OpenChecked(const std::string& path, int flags, mode_t mode,
                     const std::optional<FileId>& seen, const std::optional<FileId>& expected) {
    UniqueFd fd(OpenRetrying(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK, mode));
    if (!fd) {
        if (errno == ELOOP) errno = kErrLinkRefused;
        if (errno == ENXIO) errno = kErrNotRegular;  // a FIFO nobody reads
        return fd;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return UniqueFd();
    if (!S_ISREG(st.st_mode)) {
        errno = kErrNotRegular;
        return UniqueFd();
    }
    // The identity comes from the open descriptor, not from the name, so renaming or replacing the
    // name after the open cannot change what is compared.
    const FileId id{st.st_dev, st.st_ino};
    if ((seen && !(*seen == id)) || (expected && !(*expected == id))) {
        errno = kErrLinkRefused;
        return UniqueFd();
    }
    const int fl = ::fcntl(fd.get(), F_GETFL);
    // Non-blocking mode was wanted only for the open; the caller gets a descriptor with ordinary
    // blocking behaviour.
    if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::optional<std::string> FollowOwnLinks(const std::string& path) {
    std::string at = path;
    for (int depth = 0; depth < 8; ++depth) {
        struct stat st {};
        // A name that cannot be examined is returned as it stands, not refused: it may be a file
        // OpenForWrite is about to create.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (!Trusted(st)) {
            errno = kErrLinkRefused;
            return std::nullopt;
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf - 1);
        if (n < 0) return std::nullopt;
        // readlink writes no terminating zero, so the length must come from its result.
        const std::string target(buf, static_cast<std::size_t>(n));
        // A relative target counts from the directory of the link, not from the working directory:
        // "/a/b" pointing to "c" becomes "/a/c".
        at = !target.empty() && target[0] == '/' ? target : DirOf(at) + "/" + target;
    }
    errno = kErrLinkRefused;
    return std::nullopt;
}

UniqueFd OpenForWrite(const std::string& path, int flags, mode_t mode,
                      const std::optional<FileId>& expected) {
    const std::optional<std::string> real = FollowOwnLinks(path);
    if (!real) return UniqueFd();
    struct stat st {};
    std::optional<FileId> seen;
    if (::lstat(real->c_str(), &st) == 0) {
        // FollowOwnLinks ended on a name that was no link, so a link found here appeared in
        // between.
        if (S_ISLNK(st.st_mode)) {
            errno = kErrLinkRefused;
            return UniqueFd();
        }
        if (!S_ISREG(st.st_mode)) {
            errno = kErrNotRegular;
            return UniqueFd();
        }
        // OpenChecked compares this identity with the opened file, which closes the gap between
        // looking at the name and opening it.
        seen = FileId{st.st_dev, st.st_ino};
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        return UniqueFd();
    } else {
        // A new file: the name must still be free when it is created, so
        // nobody can put a file of theirs there in between.
        flags |= O_EXCL;
    }
    UniqueFd fd = OpenChecked(*real, flags, mode, seen, expected);
    // Dropping O_CREAT limits this to one repeat: if the file has vanished again, the second call
    // fails with ENOENT instead of creating it.
    if (!fd && seen == std::nullopt && errno == EEXIST) {
        // Made by someone else (another node of ours) meanwhile: open that.
        return OpenForWrite(path, flags & ~O_EXCL & ~O_CREAT, mode, expected);
    }
    return fd;
}

UniqueFd OpenRegularForRead(const std::string& path) {
    UniqueFd fd(OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK, 0));
    if (!fd) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return UniqueFd();
    if (!S_ISREG(st.st_mode)) {
        // A directory keeps its own errno, so FileProblem gives the system's text for it.
        errno = S_ISDIR(st.st_mode) ? EISDIR : kErrNotRegular;
        return UniqueFd();
    }
    const int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit) {
    const UniqueFd fd = OpenRegularForRead(path);
    if (!fd) return std::nullopt;
    std::string bytes;
    // Without a limit the size is npos, which reserve would reject by throwing.
    if (limit != std::string::npos) bytes.reserve(limit);
    char buf[8192];
    while (bytes.size() < limit) {
        // The last read is cut to what the limit leaves: with 10000 it asks for 8192, then at most
        // 1808. A longer file is cut there without an error.
        const ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, limit - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::explicit_bzero(buf, sizeof buf);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::explicit_bzero(buf, sizeof buf);
    return bytes;
}

std::optional<ExclusiveFile> CreateExclusive(const std::string& dir, const std::string& base,
                                             std::string_view suffix) {
    static const char kHex[] = "0123456789abcdef";
    // Only a name already in use leads to another attempt with fresh digits; any other open error
    // ends the call at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            // No entropy call: the clock's nanoseconds and the attempt.
            timespec ts{};
            clock_gettime(CLOCK_REALTIME, &ts);
            for (std::size_t i = 0; i < sizeof random; ++i)
                random[i] = static_cast<unsigned char>((ts.tv_nsec >> (i * 4)) ^ attempt ^ i);
        }
        std::string name = "." + base + "." + std::to_string(::getpid()) + ".";
        for (const unsigned char b : random) {
            // High half first, so 0xa7 becomes "a7"; eight bytes give the 16 digits that
            // ExclusiveNamePid insists on.
            name += kHex[b >> 4];
            name += kHex[b & 15];
        }
        name += ".";
        name += suffix;
        ExclusiveFile f;
        f.Path = (dir.empty() || dir == ".") ? name : (dir.back() == '/' ? dir : dir + "/") + name;
        f.Fd.Reset(OpenRetrying(f.Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
        if (f.Fd) return f;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

long ExclusiveNamePid(std::string_view name, const std::string& base, std::string_view suffix) {
    const std::string head = "." + base + ".";
    const std::string tail = "." + std::string(suffix);
    // The strict size test comes first so that head and tail cannot overlap and the subtraction
    // for the tail cannot wrap.
    if (name.size() <= head.size() + tail.size() || name.substr(0, head.size()) != head ||
        name.substr(name.size() - tail.size()) != tail) {
        return 0;
    }
    // For base "drop" and suffix "tmp", ".drop.412.0123456789abcdef.tmp" leaves 20 characters; the
    // dot is at 3, so 20 - 3 - 1 = 16 digits follow.
    std::string_view middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    // <pid>.<16 hex digits>
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || middle.size() - dot - 1 != 16) return 0;
    for (const char c : middle.substr(dot + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    const std::string_view digits = middle.substr(0, dot);
    // Nine digits fit even a 32-bit long. CreateExclusive never writes a leading zero, and
    // refusing one keeps 0 free to mean no match.
    if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
    long pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

bool LockRange(int fd, off_t start, off_t len, int boundMs, int hangupBoundMs) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    fl.l_pid = 0;  // required for OFD locks
    const int bound = HangupRequested() ? std::min(boundMs, hangupBoundMs) : boundMs;
    // Only a signal counted after this point ends the wait; an earlier hang-up merely shortens the
    // bound.
    const unsigned signals = HangupSignalCount();
    timespec begin{};
    clock_gettime(CLOCK_MONOTONIC, &begin);
    int pause = 2;
    for (;;) {
        // The lock is tried before the clock is checked, so even a bound of 0 makes one attempt.
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
        if (HangupSignalCount() != signals) {
            errno = EINTR;
            return false;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 10.9 s to 11.1 s is 1000 - 800 = 200 ms.
        const long long gone =
            (now.tv_sec - begin.tv_sec) * 1000LL + (now.tv_nsec - begin.tv_nsec) / 1000000LL;
        if (gone >= bound) {
            errno = EAGAIN;
            return false;
        }
        // The sleep is cut to the time left, which is above zero here, so the last pause does not
        // overrun the bound.
        if (!SleepUnlessSignalled(static_cast<int>(std::min<long long>(pause, bound - gone)))) {
            errno = EINTR;
            return false;
        }
        // Pauses run 2, 4, 8, 16, 32 and then 50 ms, so a brief holder costs little delay and a
        // long one few system calls.
        pause = std::min(pause * 2, 50);
    }
}

}  // namespace tv
