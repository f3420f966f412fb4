// The EXITINFO.BBS record: its field accessors and the read of its first
// record.
#include "session/exitinfo_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tv {

// The low byte comes first, so bytes 0x34 0x12 read as 0x1234; a field that would run past the
// record reads as 0 rather than touching memory beyond it.
uint16_t ExitInfoRecord::U16(std::size_t off) const {
    if (off + 2 > Bytes.size()) return 0;
    return static_cast<uint16_t>(Bytes[off] | (Bytes[off + 1] << 8));
}

int32_t ExitInfoRecord::I32(std::size_t off) const {
    if (off + 4 > Bytes.size()) return 0;
    const uint32_t v = static_cast<uint32_t>(Bytes[off]) |
                       (static_cast<uint32_t>(Bytes[off + 1]) << 8) |
                       (static_cast<uint32_t>(Bytes[off + 2]) << 16) |
                       (static_cast<uint32_t>(Bytes[off + 3]) << 24);
    return static_cast<int32_t>(v);
}

void ExitInfoRecord::SetU16(std::size_t off, uint16_t v) {
    if (off + 2 > Bytes.size()) return;
    Bytes[off] = static_cast<uint8_t>(v & 0xFF);
    Bytes[off + 1] = static_cast<uint8_t>(v >> 8);
}

// Writes the low byte first, the order I32 joins them in; the shift is done unsigned, so negative
// values keep their bit pattern. A field past the end is left unwritten.
void ExitInfoRecord::SetI32(std::size_t off, int32_t v) {
    if (off + 4 > Bytes.size()) return;
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) Bytes[off + i] = static_cast<uint8_t>(u >> (8 * i));
}

// The length byte is held to maxLen and then to the bytes left in the record. With maxLen 5, a
// length byte of 200 yields five characters.
Text ExitInfoRecord::Str(std::size_t off, std::size_t maxLen) const {
    if (off >= Bytes.size()) return {};
    std::size_t len = Bytes[off];
    if (len > maxLen) len = maxLen;
    if (len > Bytes.size() - off - 1) len = Bytes.size() - off - 1;
    return Text(reinterpret_cast<const char*>(Bytes.data() + off + 1), len);
}

// Writes the length byte and the characters, no padding: after "AB" replaces "HELLO" the old "LLO"
// stays in the record, and Str stops before it.
void ExitInfoRecord::SetStr(std::size_t off, std::size_t maxLen, std::string_view s) {
    if (off >= Bytes.size()) return;
    std::size_t len = s.size() < maxLen ? s.size() : maxLen;
    if (len > 255) len = 255;
    if (len > Bytes.size() - off - 1) len = Bytes.size() - off - 1;
    Bytes[off] = static_cast<uint8_t>(len);
    std::memcpy(Bytes.data() + off + 1, s.data(), len);
}

// A shorter `raw` replaces the front and leaves the rest of the record as it was.
void ExitInfoRecord::LoadRaw(std::string_view raw) {
    const std::size_t n = raw.size() < Bytes.size() ? raw.size() : Bytes.size();
    std::memcpy(Bytes.data(), raw.data(), n);
}

namespace {

// The descriptor of one read, closed on every way out.
class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

// O_NONBLOCK keeps a FIFO of that name from stopping the door in open();
// a directory of that name fails the read.
exitinfo::ReadResult exitinfo::ReadFirstRecord(const std::string& path, ExitInfoRecord& rec,
                                               int& err) {
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        err = errno;
        return ReadResult::OpenFailed;
    }
    // The bytes gather in a local buffer and reach `rec` after the last one has arrived, so a
    // failed read leaves the caller's record unchanged.
    std::array<uint8_t, exitinfo::kRecordSize> buf{};
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd.get(), buf.data() + got, buf.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved here because closing the descriptor on return may change errno.
            err = errno;
            return ReadResult::ReadFailed;
        }
        if (n == 0) {
            err = EIO;
            return ReadResult::ShortFile;
        }
        got += static_cast<std::size_t>(n);
    }
    rec.Bytes = buf;
    return ReadResult::Ok;
}

bool ReadExitInfoFile(const std::string& path, ExitInfoRecord& rec) {
    int err = 0;
    if (exitinfo::ReadFirstRecord(path, rec, err) == exitinfo::ReadResult::Ok) return true;
    // Set after the descriptor has been closed, so the caller sees the errno of the failure
    // itself.
    errno = err;
    return false;
}

}  // namespace tv
