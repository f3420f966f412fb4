// The daily turn ledger: TLVN.TRN holds one "NAME:count" line per caller who
// has played today, TLVN.DTE the day number the ledger belongs to.
//
// Every node that runs the game from this directory shares the two files.
// Each operation on them holds the ledger lock TLVN.LCK for its duration, so
// a node never reads a ledger that another is rewriting, never deletes one
// another has just saved, and the temporary TLVNTURN.$$$ has one writer at a
// time. Both files are replaced whole by renaming a finished copy over them,
// so a node killed in the middle leaves the old file or the new one.
#include "game/ledger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/file_failure.h"
#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "platform/halt.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/output.h"

namespace tv {

namespace {

constexpr const char* kLedgerFile = "TLVN.TRN";
constexpr const char* kDateFile = "TLVN.DTE";
constexpr const char* kTempFile = "TLVNTURN.$$$";
constexpr const char* kLockFile = "TLVN.LCK";
constexpr std::size_t kNameField = 35;
constexpr std::size_t kCountField = 4;

constexpr std::size_t kReadBuffer = 64 * 1024;
constexpr std::size_t kWriteBuffer = 64 * 1024;

FileLock LockLedger() {
    return LockOrFail(kLockFile);
}

// The colon that ends a ledger line's name. A name may hold colons of its
// own, the count never does, so it is the last one.
std::size_t NameEnd(std::string_view line) {
    return line.rfind(':');
}

// True when the line's name field (the text before its last colon, empty
// without one, cut to 35 characters) is `name`.
bool NameIs(std::string_view line, std::string_view name) {
    const std::size_t colon = NameEnd(line);
    const std::string_view field =
        colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
    return field.substr(0, kNameField) == name;
}

// The count of a ledger line: at most four characters after the name.
int16_t CountOf(std::string_view line) {
    const std::size_t colon = NameEnd(line);
    if (colon == std::string_view::npos) return StrToInt16(Text());
    return StrToInt16(Text(line.substr(colon + 1, kCountField)));
}

// TLVN.TRN read line by line through one fixed buffer, so that a ledger of
// any length takes the same small memory. Lines are those of a DOS text
// file: each ends at an LF, a CR right before the LF is not part of it (any
// other CR is), a last line needs no LF, and a line is cut to 255
// characters. A read error names the ledger and ends the program.
class LedgerLines {
  public:
    // Opens the ledger; Open() is false when there is none.
    LedgerLines() {
        const std::string path = ResolveDosPath(kLedgerFile);
        if (path.empty()) return;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        int err = errno;
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
        if (fd_ >= 0 && err != EISDIR) {
            buffer_.resize(kReadBuffer);
            return;
        }
        Close();
        if (err != ENOENT) FileFailed("read", kLedgerFile, err, rterr::kFileNotFound);
    }
    LedgerLines(const LedgerLines&) = delete;
    LedgerLines& operator=(const LedgerLines&) = delete;
    ~LedgerLines() { Close(); }

    bool Open() const { return fd_ >= 0; }

    // The next line; false at the end of the file.
    bool Next(std::string_view& line) {
        line_.clear();
        std::size_t length = 0;  // of the whole line, before any cut
        char last = 0;
        for (;;) {
            if (pos_ == len_ && !Fill()) {
                // The end of the file ends a last line that has no LF.
                line = std::string_view(line_).substr(0, std::min(length, kMaxText));
                return length > 0;
            }
            const char* from = buffer_.data() + pos_;
            const std::size_t avail = len_ - pos_;
            const auto* lf = static_cast<const char*>(std::memchr(from, '\n', avail));
            const std::size_t piece = lf ? static_cast<std::size_t>(lf - from) : avail;
            if (piece > 0) {
                if (line_.size() < kMaxText)
                    line_.append(from, std::min(piece, kMaxText - line_.size()));
                length += piece;
                last = from[piece - 1];
            }
            pos_ += piece;
            if (lf) {
                ++pos_;
                if (length > 0 && last == '\r') --length;
                line = std::string_view(line_).substr(0, std::min(length, kMaxText));
                return true;
            }
        }
    }

  private:
    bool Fill() {
        if (fd_ < 0) return false;
        ssize_t n;
        do {
            n = ::read(fd_, buffer_.data(), buffer_.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) FileFailed("read", kLedgerFile, 0, rterr::kDiskRead);
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
        return n > 0;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, len_ = 0;
    std::string line_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The new ledger as it is written: TLVNTURN.$$$, filled through a buffer,
// flushed and renamed over TLVN.TRN by Commit(). Until then, leaving the
// scope (a failure) closes and removes it, so the old ledger stays whole.
class NewLedger {
  public:
    NewLedger(std::string tempPath, std::string ledgerPath)
        : tempPath_(std::move(tempPath)), ledgerPath_(std::move(ledgerPath)) {
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) FileFailed("write", kTempFile, errno, rterr::kAccessDenied);
        buffer_.reserve(kWriteBuffer);
    }
    NewLedger(const NewLedger&) = delete;
    NewLedger& operator=(const NewLedger&) = delete;
    ~NewLedger() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(tempPath_.c_str());
    }

    void AddLine(std::string_view line) {
        buffer_ += line;
        buffer_ += "\r\n";
        if (buffer_.size() >= kWriteBuffer) WriteBuffer();
    }

    // Writes the rest, flushes it to the disk, gives it the old ledger's
    // permissions and puts it in the ledger's place.
    void Commit(const struct stat* old) {
        WriteBuffer();
        if (::fsync(fd_) != 0 || (old && ::fchmod(fd_, old->st_mode & 07777) != 0)) Fail(errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) Fail(errno);
        if (::rename(tempPath_.c_str(), ledgerPath_.c_str()) != 0) Fail(errno);
        committed_ = true;
    }

  private:
    void WriteBuffer() {
        if (!WriteAll(fd_, buffer_.data(), buffer_.size())) Fail(errno);
        buffer_.clear();
    }
    [[noreturn]] void Fail(int err) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        ::unlink(tempPath_.c_str());
        committed_ = true;  // removed already
        FileFailed("write", kLedgerFile, err, rterr::kDiskWrite);
    }

    std::string tempPath_;
    std::string ledgerPath_;
    int fd_ = -1;
    bool committed_ = false;
    std::string buffer_;
};

}  // namespace

double DayNumber(int16_t year, uint8_t month, uint8_t day) {
    if (year < 0 || month == 0 || day == 0 || day > 31) return -1.0;
    double y = year;
    if (year < 100) y += 1900.0;
    double m = month;
    double d = day;
    double t = std::trunc((m - 14.0) / 12.0);
    return d - 32075.0 + std::trunc(1461.0 * (y + 4800.0 + t) / 4.0) +
           std::trunc(367.0 * (m - 2.0 - 12.0 * t) / 12.0) -
           std::trunc(3.0 * std::trunc((y + 4900.0 + t) / 100.0) / 4.0);
}

std::array<uint8_t, 6> EncodeReal48(double v) {
    std::array<uint8_t, 6> b{};
    if (v == 0.0 || !std::isfinite(v)) return b;
    bool negative = v < 0;
    int exp = 0;
    // frexp gives a fraction in [0.5, 1): v = f * 2^exp = (2f) * 2^(exp-1).
    double f = std::frexp(std::fabs(v), &exp);
    int e = exp - 1;
    double mant = std::round((2.0 * f - 1.0) * 549755813888.0);  // 2^39
    if (mant >= 549755813888.0) {                                // rounded up to 2.0
        mant = 0;
        ++e;
    }
    int biased = e + 129;
    if (biased <= 0) return b;  // too small: zero
    if (biased > 255) {         // too large: the greatest value
        biased = 255;
        mant = 549755813887.0;
    }
    auto m = static_cast<uint64_t>(mant);
    b[0] = static_cast<uint8_t>(biased);
    for (int i = 1; i <= 4; ++i) b[i] = static_cast<uint8_t>(m >> (8 * (i - 1)));
    b[5] = static_cast<uint8_t>(((m >> 32) & 0x7F) | (negative ? 0x80 : 0));
    return b;
}

double DecodeReal48(const std::array<uint8_t, 6>& b) {
    if (b[0] == 0) return 0.0;
    uint64_t m = 0;
    for (int i = 1; i <= 4; ++i) m |= static_cast<uint64_t>(b[i]) << (8 * (i - 1));
    m |= static_cast<uint64_t>(b[5] & 0x7F) << 32;
    double v = std::ldexp(1.0 + static_cast<double>(m) / 549755813888.0, b[0] - 129);
    return (b[5] & 0x80) ? -v : v;
}

void CheckLedgerDate() {
    DosDateTime now = GetDosDateTime();
    Game.LedgerYear = now.Year;
    Game.LedgerMonth = now.Month;
    Game.LedgerDay = now.Day;
    Game.LedgerDayOfWeek = now.DayOfWeek;
    double today = DayNumber(static_cast<int16_t>(now.Year), static_cast<uint8_t>(now.Month),
                             static_cast<uint8_t>(now.Day));

    FileLock lock = LockLedger();
    bool newDay = true;
    if (auto data = ReadWholeFile(kDateFile)) {
        if (data->size() < 6) FileFailed("read", kDateFile, 0, rterr::kDiskRead);
        std::array<uint8_t, 6> rec{};
        std::memcpy(rec.data(), data->data(), rec.size());
        newDay = DecodeReal48(rec) != today;
    }
    if (!newDay) return;

    // The old day's ledger goes first: a node stopped between the two steps
    // leaves the old date, and the next start-up finishes the change.
    std::string ledgerPath = ResolveDosPath(kLedgerFile);
    if (FileExists(kLedgerFile) && ::unlink(ledgerPath.c_str()) != 0 && errno != ENOENT)
        FileFailed("delete", kLedgerFile, errno, rterr::kAccessDenied);
    std::array<uint8_t, 6> rec = EncodeReal48(today);
    if (!ReplaceFileAtomically(
            kDateFile, std::string_view(reinterpret_cast<const char*>(rec.data()), rec.size())))
        FileFailed("write", kDateFile, errno, rterr::kDiskWrite);
}

void ReadTurns() {
    if (!FileExists(kLedgerFile)) return;
    FileLock lock = LockLedger();
    LedgerLines ledger;
    // Every line of the caller's is applied in turn: the last one counts.
    std::string_view line;
    while (ledger.Open() && ledger.Next(line))
        if (NameIs(line, Session.UserName)) Game.TurnsToday = CountOf(line);
}

// Copies the ledger line by line into TLVNTURN.$$$, leaving out the caller's
// lines, adds the caller's line at the end and renames the copy over
// TLVN.TRN, keeping the old ledger's permissions.
void SaveTurns() {
    FileLock lock = LockLedger();
    std::optional<LedgerLines> ledger(std::in_place);
    const std::string ledgerPath = ResolveDosPath(kLedgerFile);
    struct stat old {};
    const bool hadOld = ::stat(ledgerPath.c_str(), &old) == 0;
    // The rename would replace even a read-only ledger; it is refused as a
    // rewrite in place would be.
    if (hadOld && ::access(ledgerPath.c_str(), W_OK) != 0)
        FileFailed("write", kLedgerFile, errno, rterr::kAccessDenied);
    NewLedger out(ResolveDosPath(kTempFile), ledgerPath);
    std::string_view line;
    while (ledger->Open() && ledger->Next(line))
        if (!NameIs(line, Session.UserName)) out.AddLine(line);
    ledger.reset();  // closed before the rename
    out.AddLine(Session.UserName + ":" + IntToStr(Game.TurnsToday));
    out.Commit(hadOld ? &old : nullptr);
}

}  // namespace tv
