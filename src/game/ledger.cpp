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

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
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

FileLock LockLedger() {
    return LockOrFail(kLockFile);
}

// The name field of a ledger line: the text before the first colon (empty
// without one), cut to 35 characters.
Text NameField(const Text& line) {
    std::size_t colon = line.find(':');
    if (colon == Text::npos) return Text();
    return Cut(line.substr(0, colon), kNameField);
}

// All lines of the ledger, or nullopt when it does not exist.
std::optional<std::vector<Text>> ReadLedgerLines() {
    auto reader = TextReader::Open(kLedgerFile);
    if (!reader) {
        if (errno == ENOENT) return std::nullopt;
        FileFailed("read", kLedgerFile, errno, rterr::kFileNotFound);
    }
    return ReadLinesNamingFile(*reader, kLedgerFile);
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the new ledger to TLVNTURN.$$$, flushes it and renames it over
// TLVN.TRN, keeping the old ledger's permissions. Called under the lock.
void ReplaceLedger(const std::string& content) {
    std::string ledgerPath = ResolveDosPath(kLedgerFile);
    std::string tempPath = ResolveDosPath(kTempFile);
    struct stat old {};
    bool hadOld = ::stat(ledgerPath.c_str(), &old) == 0;
    // The rename would replace even a read-only ledger; it is refused as a
    // rewrite in place would be.
    if (hadOld && ::access(ledgerPath.c_str(), W_OK) != 0)
        FileFailed("write", kLedgerFile, errno, rterr::kAccessDenied);

    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) FileFailed("write", kTempFile, errno, rterr::kAccessDenied);
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0 &&
              (!hadOld || ::fchmod(fd, old.st_mode & 07777) == 0);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tempPath.c_str(), ledgerPath.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tempPath.c_str());
        FileFailed("write", kLedgerFile, err, rterr::kDiskWrite);
    }
}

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
    std::optional<std::vector<Text>> lines;
    {
        FileLock lock = LockLedger();
        lines = ReadLedgerLines();
    }
    if (!lines) return;
    for (const Text& line : *lines) {
        if (NameField(line) != Session.UserName) continue;
        std::size_t colon = line.find(':');
        Text count = colon == Text::npos ? Text() : Cut(line.substr(colon + 1), kCountField);
        Game.TurnsToday = StrToInt16(count);
    }
}

void SaveTurns() {
    FileLock lock = LockLedger();
    std::string content;
    if (auto lines = ReadLedgerLines()) {
        for (const Text& line : *lines) {
            if (NameField(line) == Session.UserName) continue;
            content += line;
            content += "\r\n";
        }
    }
    content += Session.UserName + ":" + IntToStr(Game.TurnsToday) + "\r\n";
    ReplaceLedger(content);
}

}  // namespace tv
