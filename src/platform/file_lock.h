// Advisory locks between the nodes that run the game from one directory.
//
// A FileLock holds an exclusive fcntl lock on one file for as long as it
// lives. The lock belongs to its own open file description (an OFD lock), so
// opening and closing the locked file elsewhere in the program does not drop
// it, and two FileLocks on the same file conflict even inside one process:
// never take the same lock twice at once.
//
// Files that are replaced by renaming a new copy over them are locked
// through a separate lock file next to them (a lock on the old file would
// stay behind on the replaced inode); files that are only appended to may be
// locked themselves.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tv {

class FileLock {
  public:
    // Opens the file (DOS-form name, created when absent; no other user's
    // symbolic link followed, nothing but a regular file) and waits for an
    // exclusive lock on it. nullopt (errno set) when it cannot be opened or
    // locked. The wait is bounded: another node that holds the lock for
    // longer than kWaitMs (stopped, or on a stuck disk) makes it fail with
    // EAGAIN; once the caller has hung up the bound is kHangupWaitMs, long
    // enough for another node's rewrite (a few milliseconds) to finish, and
    // short enough that the settlement's three locks fit well inside the
    // quarter second some BBSes allow between SIGTERM and SIGKILL. A SIGHUP
    // or SIGTERM arriving during the wait ends it at once with EINTR.
    // `waitMs` 0 tries once.
    static std::optional<FileLock> Acquire(std::string_view dosName, int waitMs = kWaitMs);

    static constexpr int kWaitMs = 3000;
    static constexpr int kHangupWaitMs = 50;

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // The Linux path of the locked file.
    const std::string& Path() const { return path_; }

  private:
    FileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    void Release();
    int fd_ = -1;
    std::string path_;
};

}  // namespace tv
