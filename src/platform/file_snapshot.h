// Copies of files that are read again and again (the display files, the
// caller's EXITINFO.BBS record), each kept with the file's status as one
// stat() shows it: device, inode, size, modification and change times. A
// file whose status is the same is the file that was read, so showing it
// again costs that one look instead of an open, reads and a close; a file
// the sysop has edited, replaced or renamed shows another status and is
// read afresh.
//
// A change can leave the status as it was only when it falls within the
// file system's timestamp granularity of the times the copy's status
// shows. So a copy read that soon after those times is used once and not
// trusted: the next look reads the file again.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tv {

class FileSnapshots {
  public:
    static constexpr std::size_t kDefaultLargestFile = 4u << 20;
    static constexpr std::size_t kDefaultKeptFiles = 8;

    explicit FileSnapshots(std::size_t largestFile = kDefaultLargestFile,
                           std::size_t keptFiles = kDefaultKeptFiles)
        : largest_(largestFile), keptFiles_(keptFiles) {}

    // The bytes of the regular file at `path` (a Linux path): the kept copy
    // when the file shows the status it had when the copy was read, else
    // read afresh (and kept). `entry` is the lstat() of the path when the
    // caller has one at hand; without it, or for a symbolic link, the path
    // is looked at with stat(). nullptr, with errno set, when the file is
    // missing or cannot be read; also (errno 0) for anything but a regular
    // file or a file larger than the largest kept, which the caller reads
    // the ordinary way.
    std::shared_ptr<const std::string> Contents(const std::string& path,
                                                const std::optional<struct stat>& entry);

    // Forgets every copy.
    void Clear();
    // Files read from disk so far (tests).
    std::size_t Reads() const { return reads_; }

  private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Kept {
        std::string path;
        Stamp stamp;
        bool trusted = false;
        unsigned long lastUse = 0;
        std::shared_ptr<const std::string> bytes;
    };
    static Stamp StampOf(const struct stat& st);
    // Reads the file; its status as read goes to `stamp`, and the wall
    // clock just before that status was taken to `seenNs`.
    std::shared_ptr<const std::string> Read(const std::string& path, Stamp& stamp, int64_t& seenNs);
    Kept* Find(const std::string& path);
    void Keep(const std::string& path, const Stamp& stamp, int64_t seenNs,
              std::shared_ptr<const std::string> bytes);

    std::size_t largest_;
    std::size_t keptFiles_;
    std::size_t reads_ = 0;
    unsigned long uses_ = 0;
    std::vector<Kept> kept_;
};

// The copies of this run.
FileSnapshots& KeptFiles();

}  // namespace tv
