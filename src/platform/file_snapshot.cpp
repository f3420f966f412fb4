// Copies of files that are read again and again, checked with one stat().
#include "platform/file_snapshot.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/safe_files.h"

namespace tv {

namespace {

// All the copies together stay below this.
constexpr std::size_t kKeptBytes = 8u << 20;
constexpr std::size_t kReadChunk = 64 * 1024;

// How long after a file's last change a copy must have been read to be
// trusted. A file system with timestamps finer than a second stamps a
// change with the kernel's clock tick (a few milliseconds); one that keeps
// whole seconds (or two, as FAT does) needs more.
constexpr int64_t kFineMarginNs = 100'000'000;
constexpr int64_t kCoarseMarginNs = 3'000'000'000;

int64_t Ns(long sec, long nsec) {
    return static_cast<int64_t>(sec) * 1'000'000'000 + nsec;
}

}  // namespace

FileSnapshots& KeptFiles() {
    static FileSnapshots files;
    return files;
}

FileSnapshots::Stamp FileSnapshots::StampOf(const struct stat& st) {
    Stamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    s.ctimeSec = st.st_ctim.tv_sec;
    s.ctimeNsec = st.st_ctim.tv_nsec;
    return s;
}

void FileSnapshots::Clear() {
    kept_.clear();
}

FileSnapshots::Kept* FileSnapshots::Find(const std::string& path) {
    for (Kept& k : kept_)
        if (k.path == path) return &k;
    return nullptr;
}

std::shared_ptr<const std::string> FileSnapshots::Contents(
    const std::string& path, const std::optional<struct stat>& entry) {
    struct stat st {};
    if (entry && !S_ISLNK(entry->st_mode)) {
        st = *entry;
    } else if (::stat(path.c_str(), &st) != 0) {
        return nullptr;
    }
    if (!S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > largest_) {
        errno = 0;
        return nullptr;
    }
    if (Kept* k = Find(path); k && k->trusted && k->stamp == StampOf(st)) {
        k->lastUse = ++uses_;
        return k->bytes;
    }
    Stamp stamp;
    int64_t seenNs = 0;
    std::shared_ptr<const std::string> bytes = Read(path, stamp, seenNs);
    if (bytes) Keep(path, stamp, seenNs, bytes);
    return bytes;
}

std::shared_ptr<const std::string> FileSnapshots::Read(const std::string& path, Stamp& stamp,
                                                       int64_t& seenNs) {
    // Non-blocking, so that a FIFO put in the file's place cannot stop the
    // door in open(); it is then refused as not a regular file.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return nullptr;
    // The moment the status is taken, not the end of the read: a change
    // made after the fstat() must show in the times of a later one.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    seenNs = Ns(now.tv_sec, now.tv_nsec);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return nullptr;
    if (!S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > largest_) {
        errno = 0;
        return nullptr;
    }
    ++reads_;
    auto data = std::make_shared<std::string>();
    // One read more than the size says, to see the end (or that the file
    // has grown meanwhile).
    data->resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == data->size()) {
            if (data->size() > largest_) {
                errno = 0;
                return nullptr;
            }
            data->resize(data->size() + kReadChunk);
        }
        const ssize_t n = ::read(fd.get(), data->data() + got, data->size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return nullptr;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    data->resize(got);
    stamp = StampOf(st);
    return data;
}

void FileSnapshots::Keep(const std::string& path, const Stamp& stamp, int64_t seenNs,
                         std::shared_ptr<const std::string> bytes) {
    const bool fine = stamp.mtimeNsec != 0 || stamp.ctimeNsec != 0;
    // A later change stamps both times with its own moment, so the copy is
    // safe once either time lies before any moment a change can still
    // share with it.
    const int64_t changed =
        std::min(Ns(stamp.mtimeSec, stamp.mtimeNsec), Ns(stamp.ctimeSec, stamp.ctimeNsec));
    const bool trusted = seenNs - changed >= (fine ? kFineMarginNs : kCoarseMarginNs);

    Kept* k = Find(path);
    if (!k) {
        kept_.push_back(Kept{path, {}, false, 0, nullptr});
        k = &kept_.back();
    }
    k->stamp = stamp;
    k->trusted = trusted;
    k->lastUse = ++uses_;
    k->bytes = std::move(bytes);
    // The least recently used copies go first.
    auto total = [this] {
        std::size_t sum = 0;
        for (const Kept& e : kept_) sum += e.bytes ? e.bytes->size() : 0;
        return sum;
    };
    while (kept_.size() > 1 && (kept_.size() > keptFiles_ || total() > kKeptBytes)) {
        auto oldest =
            std::min_element(kept_.begin(), kept_.end(),
                             [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; });
        kept_.erase(oldest);
    }
}

}  // namespace tv
