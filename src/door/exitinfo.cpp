// The EXITINFO.BBS record: its field accessors, the read of its first
// record, the start-up read into SessionInfo, and the minutes to the BBS's
// next forced event.
#include "door/exitinfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/status_line.h"
#include "door/debug_log.h"
#include "door/session_info.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/halt.h"
#include "term/output.h"
#include "term/text.h"

namespace tv {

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

void ExitInfoRecord::SetI32(std::size_t off, int32_t v) {
    if (off + 4 > Bytes.size()) return;
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) Bytes[off + i] = static_cast<uint8_t>(u >> (8 * i));
}

Text ExitInfoRecord::Str(std::size_t off, std::size_t maxLen) const {
    if (off >= Bytes.size()) return {};
    std::size_t len = Bytes[off];
    if (len > maxLen) len = maxLen;
    if (len > Bytes.size() - off - 1) len = Bytes.size() - off - 1;
    return Text(reinterpret_cast<const char*>(Bytes.data() + off + 1), len);
}

void ExitInfoRecord::SetStr(std::size_t off, std::size_t maxLen, std::string_view s) {
    if (off >= Bytes.size()) return;
    std::size_t len = s.size() < maxLen ? s.size() : maxLen;
    if (len > 255) len = 255;
    if (len > Bytes.size() - off - 1) len = Bytes.size() - off - 1;
    Bytes[off] = static_cast<uint8_t>(len);
    std::memcpy(Bytes.data() + off + 1, s.data(), len);
}

void ExitInfoRecord::LoadRaw(std::string_view raw) {
    const std::size_t n = raw.size() < Bytes.size() ? raw.size() : Bytes.size();
    std::memcpy(Bytes.data(), raw.data(), n);
}

namespace {

// ShortFile: the file ended before one whole record (errno EIO).
enum class ReadResult { Ok, OpenFailed, ReadFailed, ShortFile };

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

// Reads record 1. A file shorter than one record, or one that cannot be
// read at all (a directory, say), fails the read. O_NONBLOCK keeps a FIFO
// of that name from stopping the door in open().
ReadResult ReadFirstRecord(const std::string& path, ExitInfoRecord& rec, int& err) {
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        err = errno;
        return ReadResult::OpenFailed;
    }
    std::array<uint8_t, exitinfo::kRecordSize> buf{};
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd.get(), buf.data() + got, buf.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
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

// Characters from..from+1 (counted from 1) of the event time as a number;
// a part that is not a number counts as 0.
int16_t TimePart(const Text& text, std::size_t from) {
    if (text.size() < from) return 0;
    return StrToInt16(std::string_view(text).substr(from - 1, 2));
}

}  // namespace

bool ReadExitInfoFile(const std::string& path, ExitInfoRecord& rec) {
    int err = 0;
    if (ReadFirstRecord(path, rec, err) == ReadResult::Ok) return true;
    errno = err;
    return false;
}

void ReadExitInfoAtStartup(const Text& name) {
    WriteDebugLog("Searching for " + name);
    if (!FileExists(name)) {
        WriteDebugLog("Could not find " + name);
        Halt(5);
    }
    WriteDebugLog("Reading EXITINFO.BBS");
    ExitInfoRecord rec;
    int err = 0;
    const std::string path = ResolveDosPath(name);
    const ReadResult result = ReadFirstRecord(path, rec, err);
    switch (result) {
        case ReadResult::Ok:
            break;
        case ReadResult::OpenFailed:
            LocalPrintLine(0, 7, 0, "\xFE Cannot open " + path);
            RunError(RunErrorFromErrno(err, rterr::kFileNotFound));
        case ReadResult::ReadFailed:
        case ReadResult::ShortFile: {
            // A short file, a directory or a FIFO: the record cannot be read.
            Text why;
            if (err == EISDIR) why = ": not a regular file";
            if (result == ReadResult::ShortFile) why = ": shorter than one record";
            LocalPrintLine(0, 7, 0, "\xFE Cannot read " + path + why);
            RunError(rterr::kDiskRead);
        }
    }
    Session.ExitInfo = rec;
    Session.RipMode = rec.Byte(exitinfo::kRipGraphics) != 0;
    Session.FlagsA = FlagPattern(rec.Byte(exitinfo::kFlagsA));
    Session.FlagsB = FlagPattern(rec.Byte(exitinfo::kFlagsA + 1));
    Session.FlagsC = FlagPattern(rec.Byte(exitinfo::kFlagsA + 2));
    Session.FlagsD = FlagPattern(rec.Byte(exitinfo::kFlagsA + 3));
}

int16_t MinutesToNextEvent() {
    const Text name = Session.DropFileDir + "exitinfo.bbs";
    if (!FileExists(name)) Halt(5);

    int16_t result = 1440;
    ExitInfoRecord rec;
    int err = 0;
    // A record that cannot be read counts as no event pending.
    if (ReadFirstRecord(ResolveDosPath(name), rec, err) == ReadResult::Ok &&
        rec.Byte(exitinfo::kEventForced) != 0 && rec.Byte(exitinfo::kEventStatus) == 1) {
        const Text eventTime = rec.Str(exitinfo::kEventTime, 5);
        const int16_t e = Wrap16(60L * TimePart(eventTime, 1) + TimePart(eventTime, 4));
        const DosDateTime now = GetDosDateTime();
        const int16_t n = Wrap16(60L * now.Hour + now.Minute);
        if (n > e) {
            result = Wrap16(1440L - n + e);
        } else if (n == e) {
            result = 1;
        } else {
            result = Wrap16(static_cast<long>(e) - n);
        }
        if (result > 6) result = Wrap16(result - 5L);
    }

    if (Status.StatusLineOn) DrawStatusLine();
    return result;
}

}  // namespace tv
