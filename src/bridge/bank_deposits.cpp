// The door's forced deposits, taken back out of THEBANK.EXT.
#include "bridge/bank_deposits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "platform/halt.h"
#include "platform/safe_files.h"
#include "session/case437.h"
#include "session/text.h"

namespace tv::bridge {

namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::size_t kBankName = 30;
constexpr std::size_t kBankMinutes = 5;

// Text control bytes become "?" in the names the door reads.
std::string WithoutControlBytes(std::string s) {
    for (char& c : s) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) c = '?';
    }
    return s;
}

// The deposit's figure as the door writes it: right-aligned in five
// characters, a longer number in full.
std::string Figure(long minutes) {
    std::string f = std::to_string(minutes);
    if (f.size() < kBankMinutes) f.insert(0, kBankMinutes - f.size(), ' ');
    return f;
}

// The minutes of `segment` when it is exactly a deposit line for `name`.
std::optional<long> DepositIn(const std::string& segment, const std::string& name) {
    if (segment.size() < name.size() + 3 || segment.compare(0, name.size(), name) != 0 ||
        segment[name.size()] != ':' || segment.compare(segment.size() - 2, 2, "\r\n") != 0)
        return std::nullopt;
    const std::string figure = segment.substr(name.size() + 1, segment.size() - name.size() - 3);
    const std::size_t p = figure.find_first_not_of(' ');
    if (p == std::string::npos || figure.size() > 7) return std::nullopt;
    const std::string digits = figure.substr(figure[p] == '-' ? p + 1 : p);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long v = std::stol(figure.substr(p));
    if (v < -32768 || v > 32767 || Figure(v) != figure) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::string> BankFileOf(const std::string& configParam) {
    // As the door reads its configuration: the name upper-cased and found
    // without regard to case, a DOS text file (Ctrl-Z ends it), lines cut
    // to 255 characters.
    std::optional<TextReader> reader = TextReader::Open(UpperCase437(configParam), true, true);
    if (!reader) return std::nullopt;
    Text line;
    try {
        for (int i = 1; i <= 2; ++i) {
            if (!reader->ReadLine(line, kMaxText)) line.clear();
        }
    } catch (const RunErrorRequest&) {
        return std::nullopt;
    }
    // The door's bank directory ends in "\"; an empty line is the root.
    const Text dir = !line.empty() && line.back() == '\\' ? line : Cut(line + "\\");
    return ResolveDosPath(dir + "THEBANK.EXT");
}

std::string BankNameOf(const DorinfoLines& d) {
    const std::string first = WithoutControlBytes(TrimLeft(TrimRight(Cut(d.UserFirst))));
    const std::string last = WithoutControlBytes(TrimLeft(TrimRight(Cut(d.UserLast))));
    const std::string joined = Cut(ProperName(last.empty() ? first : first + " " + last), 35);
    return Cut(UpperCase437(joined), kBankName);
}

std::optional<DepositSplit> SplitDeposits(const std::string& before, const std::string& after,
                                          const std::string& name) {
    std::size_t start;
    if (after.size() >= before.size() && after.compare(0, before.size(), before) == 0) {
        start = before.size();
    } else if (!before.empty() && before.back() == kCtrlZ && after.size() >= before.size() - 1 &&
               after.compare(0, before.size() - 1, before, 0, before.size() - 1) == 0) {
        // An append took the Ctrl-Z's place.
        start = before.size() - 1;
    } else {
        return std::nullopt;
    }

    DepositSplit split;
    std::string others;
    for (std::size_t p = start; p < after.size();) {
        std::size_t end = after.find('\n', p);
        end = end == std::string::npos ? after.size() : end + 1;
        const std::string segment = after.substr(p, end - p);
        if (const std::optional<long> minutes = DepositIn(segment, name)) {
            split.Minutes += *minutes;
            ++split.Lines;
            split.Taken += segment;
        } else {
            others += segment;
        }
        p = end;
    }
    if (split.Lines == 0) {
        split.Kept = after;
    } else if (others.empty()) {
        split.Kept = before;  // as it was, a closing Ctrl-Z included
    } else {
        split.Kept = after.substr(0, start) + others;
    }
    return split;
}

BankWatch BankWatch::Before(std::string path, std::string name) {
    BankWatch w;
    w.path_ = std::move(path);
    w.name_ = std::move(name);
    w.before_ = ReadRegularFile(w.path_).value_or(std::string());
    return w;
}

long BankWatch::TakeBack(std::string& note) {
    note.clear();
    if (path_.empty()) return 0;
    const char* changed =
        ": changed by another program while the door ran; "
        "any deposit the door made stays there";
    // A look first, without the lock: most sessions deposit nothing, and
    // then the shared file is not touched at all.
    std::optional<std::string> now = ReadRegularFile(path_);
    if (!now) return 0;  // no deposit was made (the door creates the file)
    std::optional<DepositSplit> split = SplitDeposits(before_, *now, name_);
    if (!split) {
        note = path_ + changed;
        return 0;
    }
    if (split->Lines == 0) return 0;

    // The lock the door takes for its deposits: on THEBANK.EXT itself.
    std::optional<FileLock> lock = FileLock::Acquire(path_);
    auto failed = [&](const char* what, int err) {
        note = path_ + ": " + what + ": " + std::strerror(err) + "; the door's deposits stay there";
        return 0L;
    };
    if (!lock) return failed("cannot lock", errno);
    now = ReadRegularFile(path_);
    if (!now) return failed("cannot read", errno);
    split = SplitDeposits(before_, *now, name_);
    if (!split) {
        note = path_ + changed;
        return 0;
    }
    if (split->Lines == 0) return 0;
    // In place, not by a new copy renamed over it: another node waiting for
    // the lock holds this file open, and appends to it once it has the lock.
    if (!RewriteInPlace(path_, split->Kept)) return failed("cannot write", errno);
    taken_ = split->Taken;
    return split->Minutes;
}

std::string BankWatch::PutBack() {
    if (taken_.empty()) return "";
    std::optional<FileLock> lock = FileLock::Acquire(path_);
    if (!lock) return path_ + ": cannot lock: " + std::strerror(errno);
    if (!AppendToFile(path_, taken_)) return path_ + ": cannot write: " + std::strerror(errno);
    taken_.clear();
    return "";
}

}  // namespace tv::bridge
