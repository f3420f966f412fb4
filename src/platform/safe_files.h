// Opening, creating and locking the files the door and its tools write, so
// that no name another user controls can send a write somewhere else.
//
// The door's directories (its drop files, its game directory, a BBS's node
// directory the bridge writes into) may be writable by other local users.
// Such a user can put a symbolic link, a FIFO or another file in the place
// of a file that is about to be written. Every write of the door, the bridge
// and tlvn-mkdrop therefore goes through here:
//  - OpenForWrite follows a symbolic link only where this user (or root)
//    made it, opens only a regular file, never waits on the open (a FIFO
//    cannot stop the program), and checks that the descriptor holds the
//    file the name gave when it was looked at;
//  - CreateExclusive makes a new temporary file under a name nobody can
//    guess, never through an existing name;
//  - LockRange takes a write lock on a byte range and waits for it only a
//    bounded time, and not at all once the caller has hung up.
#pragma once
#include <sys/types.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

// A descriptor closed when it goes out of scope (errno is kept).
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1);
    // Closes now; false (errno set) when close fails.
    bool Close();

  private:
    int fd_;
};

// Which file a name or a descriptor stands for.
struct FileId {
    dev_t Dev = 0;
    ino_t Ino = 0;
    bool operator==(const FileId&) const = default;
};
std::optional<FileId> IdentityOf(int fd);

// The errno values the functions below set for a name that is refused.
inline constexpr int kErrLinkRefused = ELOOP;  // a symbolic link this user did not make
inline constexpr int kErrNotRegular = EINVAL;  // a FIFO, device, directory or socket

// A short reason for the sysop: "a symbolic link another user made", "not a
// regular file", or strerror.
std::string FileProblem(int err);

// The name with the symbolic links at its end followed where this user or
// root owns them (up to eight); nullopt with errno kErrLinkRefused for a
// link of another user's, or for too many.
std::optional<std::string> FollowOwnLinks(const std::string& path);

// Opens a regular file for writing (or reading and writing): `flags` holds
// O_WRONLY or O_RDWR and may add O_APPEND and O_CREAT (a new file gets
// `mode` less the umask). The name is followed as FollowOwnLinks follows it;
// the open does not wait, refuses anything but a regular file and checks
// that the file opened is the one the name gave a moment before (so one
// swapped in meanwhile is refused with kErrLinkRefused). With `expected`
// the file must also be that one (the file read earlier), else kErrLinkRefused.
// An invalid descriptor with errno set on failure.
UniqueFd OpenForWrite(const std::string& path, int flags, mode_t mode = 0666,
                      const std::optional<FileId>& expected = std::nullopt);

// Opens a regular file for reading without waiting on the open; anything
// else is refused with kErrNotRegular.
UniqueFd OpenRegularForRead(const std::string& path);

// The bytes of a regular file, at most `limit` of them (the buffer is
// reserved at that size when it is given, so no copy of what was read is
// left behind by a growing buffer). nullopt with errno set; anything but a
// regular file is refused without waiting (kErrNotRegular, EISDIR).
std::optional<std::string> ReadRegularFile(const std::string& path,
                                           std::size_t limit = std::string::npos);

// A new file made only for this process.
struct ExclusiveFile {
    UniqueFd Fd;
    std::string Path;
};
// Creates a new file in `dir` (O_EXCL, no link followed, mode 0600) named
// ".<base>.<pid>.<16 random hex digits>.<suffix>". nullopt with errno set.
std::optional<ExclusiveFile> CreateExclusive(const std::string& dir, const std::string& base,
                                             std::string_view suffix);
// The process number in a name CreateExclusive gave for `base` and
// `suffix`, or 0 when the name is not exactly of that form.
long ExclusiveNamePid(std::string_view name, const std::string& base, std::string_view suffix);

// Takes an exclusive lock on `len` bytes from `start` (0: to the end of the
// file) of the open file description `fd` (an OFD lock). Waits at most
// `boundMs` with short sleeps; a SIGHUP or SIGTERM (once the door's
// handlers are in place) ends the wait at once with EINTR, and after a
// hang-up the bound is `hangupBoundMs`. false with errno (EAGAIN when the
// time ran out).
bool LockRange(int fd, off_t start, off_t len, int boundMs, int hangupBoundMs = 50);

}  // namespace tv
