// The write-back channels: DOOR.SYS line 42, MODUSER.DAT, WWIV's user.lst,
// Maximus's lastus.bbs.
#include "bridge/back_channel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bridge/beside_files.h"
#include "bridge/door_drop.h"
#include "bridge/doorsys_reader.h"
#include "bridge/drop_lines.h"
#include "bridge/locked_file.h"
#include "bridge/wwiv_time.h"
#include "platform/dos_files.h"

namespace tv::bridge {

namespace {

// MODUSER.DAT among a directory's names: a file there of that name in
// another letter case is the one taken.
std::string ModUserName(const std::vector<std::string>& names) {
    // With several spellings present the last name in the list wins, since each match overwrites
    // the one before. With no match the upper-case name is used, which is the name a new file then
    // gets.
    std::string found;
    for (const std::string& n : names) {
        if (SameLetters(n, "MODUSER.DAT")) found = n;
    }
    return found.empty() ? "MODUSER.DAT" : found;
}

// MODUSER.DAT in the drop file's directory, as ModUserName takes it.
std::string ModUserPath(const std::string& dropPath) {
    const std::string dir = DirectoryOf(dropPath);
    std::vector<std::string> names;
    // A directory that cannot be opened leaves the list empty, so the path still comes out, with
    // the default upper-case name; CheckBackChannel reports an unusable directory later.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    return dir + "/" + ModUserName(names);
}

// The byte range of line `n` (1-based) in a text file: [begin, end) without
// its line end. false when the file has fewer lines.
bool FindLine(const std::string& bytes, int n, std::size_t& begin, std::size_t& end) {
    std::size_t at = 0;
    // Skips n - 1 line ends. For n = 3 in "a\nb\nc\n" the start moves from 0 to 2 to 4, where "c"
    // begins.
    for (int line = 1; line < n; ++line) {
        const std::size_t lf = bytes.find('\n', at);
        if (lf == std::string::npos) return false;
        at = lf + 1;
    }
    // A newline that closes the file starts no further line: "a\nb\n" has two lines, and asking
    // for the third fails here. An empty line in the middle is still found, with begin equal to
    // end.
    if (at >= bytes.size()) return false;
    begin = at;
    end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    // The CR of a CRLF stays outside the range, so a replaced number keeps the file's own kind of
    // line end.
    if (end > begin && bytes[end - 1] == '\r') --end;
    return true;
}

// Replaces the number on line `n`, keeping blanks around it and every other
// byte. `compute` gets the old value and gives the new one.
std::string ReplaceNumber(const std::string& old, std::string& out, int n,
                          const std::function<long(long)>& compute, long& was, long& now) {
    std::size_t begin = 0, end = 0;
    if (!FindLine(old, n, begin, end)) return "line " + std::to_string(n) + " is missing";
    // Narrows [a, b) to the text between the blanks. The line " 30 " with a change of -10 becomes
    // " 20 ", because only the bytes from a to b are exchanged.
    std::size_t a = begin, b = end;
    while (a < b && (old[a] == ' ' || old[a] == '\t')) ++a;
    while (b > a && (old[b - 1] == ' ' || old[b - 1] == '\t')) --b;
    // `out` is untouched on both failure returns; the message goes back through the rewrite's
    // callback to WriteBack's caller.
    if (!ParseDecimal(std::string_view(old).substr(a, b - a), was)) {
        return "line " + std::to_string(n) + " is not a number";
    }
    now = compute(was);
    out = old.substr(0, a) + std::to_string(now) + old.substr(b);
    return "";
}

// Opens the file as the write-back will (read and write, no other user's
// link, a regular file) and notes which file it is.
std::string CheckExisting(const std::string& path, long minSize, std::optional<FileId>& id) {
    // The descriptor is held just for this check and closes on return. The write-back opens the
    // file again later, which is why the identity is noted.
    const UniqueFd fd = OpenForWrite(path, O_RDWR);
    if (!fd) return path + ": " + FileProblem(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return path + ": " + std::strerror(errno);
    // Taken from the open descriptor, not by a second look at the path, so it belongs to the very
    // file whose size is tested next.
    id = FileId{st.st_dev, st.st_ino};
    if (st.st_size < minSize) {
        return path + ": too short (" + std::to_string(st.st_size) + " bytes, needs " +
               std::to_string(minSize) + ")";
    }
    return "";
}

// A float's seconds as a whole number, for any finite value (a cast to an
// integer is undefined beyond its range).
std::string WholeSeconds(float seconds) {
    // The largest float is about 3.4e38, which prints as 39 digits, so 64 bytes hold any finite
    // value with its sign and the closing zero. The precision of 0 rounds to a whole number.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(seconds));
    return buf;
}

// Records are indexed by the user number itself, so user 1 starts one full record into the file
// and record 0 is passed over. CheckBackChannel refuses numbers below 1 before this is used for a
// write.
long WwivOffset(const BbsCaller& c, long field) {
    return c.UserNumber * kWwivRecordSize + field;
}

// Takes the four bytes lowest first, whatever the host's byte order: it shifts in byte 3 first and
// byte 0 last. Bytes 00 00 80 3F give the bits 3F800000, which is 1.0. The caller must pass at
// least four bytes.
float FloatOf(const std::string& bytes) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
        bits = bits << 8 | static_cast<uint8_t>(bytes[static_cast<std::size_t>(i)]);
    return std::bit_cast<float>(bits);
}

// The reverse of FloatOf: the lowest byte goes first. It overwrites four bytes that must already
// exist and never changes the string's length.
void SetFloat(std::string& bytes, float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>(bits >> (8 * i));
}

// The casts to an unsigned byte keep a value of 128 or more from turning negative. Bytes 2C 01
// give 44 + 256 = 300.
long U16Of(const std::string& bytes) {
    return static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8;
}

// Keeps the low 16 bits alone, so a value outside 0 to 65535 would wrap; the Maximus branch of
// WriteBack limits its result before coming here.
void SetU16(std::string& bytes, long value) {
    bytes[0] = static_cast<char>(value & 0xFF);
    bytes[1] = static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

// The words without a value are matched only when there is no "=" at all, so "none=" or
// "door.sys=x" is refused as unknown. `problem` is filled just for a plain "wwiv" whose user list
// is not found; an unknown word leaves it untouched.
std::optional<BackChannel> ParseBackChannel(std::string_view word, const std::string& dropPath,
                                            std::string* problem) {
    BackChannel ch;
    const std::size_t eq = word.find('=');
    // Without an "=" the position is npos, and the substring is then the whole word.
    const std::string_view kind = word.substr(0, eq);
    const std::string value = eq == std::string_view::npos ? "" : std::string(word.substr(eq + 1));
    if (SameLetters(kind, "none") && eq == std::string_view::npos) return ch;
    if (SameLetters(kind, "door.sys") && eq == std::string_view::npos) {
        ch.Kind = BackKind::DoorSys;
        ch.Path = dropPath;
        return ch;
    }
    if (SameLetters(kind, "moduser") && eq == std::string_view::npos) {
        ch.Kind = BackKind::ModUser;
        ch.Path = ModUserPath(dropPath);
        return ch;
    }
    if (SameLetters(kind, "wwiv") && eq == std::string_view::npos) {
        const std::optional<std::string> found = WwivUserListBeside(dropPath);
        if (!found) {
            if (problem)
                *problem = "--back wwiv: no chain.txt or door.sys beside " + dropPath +
                           " names WWIV's data directory; give --back wwiv=/PATH/TO/data/user.lst";
            return std::nullopt;
        }
        ch.Kind = BackKind::Wwiv;
        ch.Path = *found;
        return ch;
    }
    // An empty value falls through to the refusal below, so "wwiv=" does not act as a plain
    // "wwiv", and "maximus" needs its path.
    if ((SameLetters(kind, "wwiv") || SameLetters(kind, "maximus")) && !value.empty()) {
        ch.Kind = SameLetters(kind, "wwiv") ? BackKind::Wwiv : BackKind::Maximus;
        ch.Path = value;
        return ch;
    }
    return std::nullopt;
}

// What the drop file must tell is tested before the disk is touched. `ch.Identity` is set for the
// channels that go through CheckExisting, and WriteBack depends on it, so this has to run first on
// the same BackChannel.
std::string CheckBackChannel(BackChannel& ch, const BbsCaller& c) {
    switch (ch.Kind) {
        case BackKind::None:
            return "";
        case BackKind::DoorSys:
            if (c.Type != DropType::DoorSys) return "--back door.sys needs a DOOR.SYS drop file";
            if (!c.TimeCredits) {
                return ch.Path +
                       ": --back door.sys needs the 52-line DOOR.SYS with line 42 (time "
                       "credits); set the BBS to write it";
            }
            // A minimum of one byte refuses an empty file.
            return CheckExisting(ch.Path, 1, ch.Identity);
        case BackKind::ModUser: {
            // Synchronet's DOOR.SYS line 42 tells the minute bank, which is
            // all a loss can be charged against.
            if (!c.TimeCredits) {
                return "--back moduser needs the minute bank from the 52-line DOOR.SYS (line "
                       "42); set the drop file type to GAP (extended)";
            }
            const std::string dir = DirectoryOf(ch.Path);
            // The directory is tested and not the file, since MODUSER.DAT may not exist yet and a
            // rewrite makes its new copy in the same directory.
            if (::access(dir.c_str(), W_OK) != 0) return dir + ": " + std::strerror(errno);
            return "";
        }
        case BackKind::Wwiv:
            if (c.UserNumber < 1) {
                return "--back wwiv needs the caller's user number from the drop file "
                       "(DOOR32.SYS line 5 or DOOR.SYS line 26)";
            }
            // The file must reach the end of the caller's own record. User 5 needs six records,
            // because record 0 comes first.
            return CheckExisting(ch.Path, (c.UserNumber + 1) * kWwivRecordSize, ch.Identity);
        case BackKind::Maximus:
            // The two bytes at offset 110 must be there, so the file needs at least 112 bytes.
            return CheckExisting(ch.Path, kMaximusTimeRemaining + 2, ch.Identity);
    }
    return "";
}

// A limit that cannot be read comes out as 0, not nullopt: nullopt means unbounded to the caller,
// while 0 lets nothing be staked.
std::optional<long> StakeLimit(const BackChannel& ch, const BbsCaller& c) {
    switch (ch.Kind) {
        case BackKind::DoorSys:
        case BackKind::ModUser:
            // A bank already below zero has nothing to lose, so -5 gives a limit of 0.
            if (c.TimeCredits) return *c.TimeCredits < 0 ? 0 : *c.TimeCredits;
            return 0;
        case BackKind::Maximus: {
            std::string bytes(2, '\0');
            // Non-blocking, so that a path naming a pipe cannot hang the open.
            const int fd = ::open(ch.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) return 0;
            const ssize_t n = ::pread(fd, bytes.data(), 2, kMaximusTimeRemaining);
            ::close(fd);
            // A file that ends inside the field gives fewer than two bytes and counts as 0.
            return n == 2 ? U16Of(bytes) : 0;
        }
        case BackKind::Wwiv:
        case BackKind::None:
            break;
    }
    return std::nullopt;
}

void RemoveLeftoverCopiesBeside(const std::string& dropPath) {
    // One reading of the directory for both.
    const std::size_t slash = dropPath.rfind('/');
    // The cleanup takes bare names within the directory, so the path part is cut off; a path
    // without a slash is already a bare name.
    const std::string base = slash == std::string::npos ? dropPath : dropPath.substr(slash + 1);
    RemoveLeftoverCopies(
        DirectoryOf(dropPath), {base},
        [](const std::vector<std::string>& names, std::vector<std::string>& bases) {
            // Adds the spelling that ModUserPath would pick from the same names, so the copies
            // looked for belong to the file the write-back would use.
            bases.push_back(ModUserName(names));
        });
}

// Each branch works out the new value inside a callback, from the bytes the file holds at that
// moment and not from what the drop file told earlier. A callback returns "" to go ahead or a
// message to stop. `done` is assigned on failure as well, so it means something only when the
// result is "".
std::string WriteBack(const BackChannel& ch, const BbsCaller& c, long delta, std::string& done) {
    long was = 0, now = 0;
    std::string problem;
    switch (ch.Kind) {
        case BackKind::None:
            return "";
        case BackKind::DoorSys:
            // The minute bank never goes below 0.
            problem = RewriteLocked(
                ch.Path, false, ch.Identity, [&](const std::string& old, std::string& out) {
                    // A bank of 30 with a delta of -45 becomes 0, and with +20 becomes 50.
                    return ReplaceNumber(
                        old, out, kDoorSysCreditsLine,
                        [delta](long v) { return v + delta < 0 ? 0 : v + delta; }, was, now);
                });
            done = ch.Path + " line 42: " + std::to_string(was) + " -> " + std::to_string(now);
            break;
        case BackKind::ModUser:
            // No identity is demanded here, as CheckBackChannel notes none for this channel.
            problem = RewriteLocked(
                ch.Path, true, std::nullopt, [&](const std::string& old, std::string& out) {
                    if (old.empty()) {
                        // Lines 1 to 8 empty: only the minute adjustment.
                        out = std::string(8, '\n') + std::to_string(delta) + "\n";
                        now = delta;
                        return std::string();
                    }
                    // One left by an earlier program: its other lines stay and
                    // the adjustments add up.
                    std::string padded = old;
                    // One CRLF anywhere makes the added lines end in CRLF too, so the padding
                    // matches the file.
                    const bool crlf = old.find("\r\n") != std::string::npos;
                    // The last line must be closed first; otherwise the padding would run on from
                    // its text and the count below would be one short.
                    if (padded.back() != '\n') padded += crlf ? "\r\n" : "\n";
                    int lines = 0;
                    for (const char ch : padded) lines += ch == '\n';
                    const std::string eol = crlf ? "\r\n" : "\n";
                    // Fills up to nine lines, with "0" on the ninth so that ReplaceNumber has a
                    // number to add to. Three lines get five empty ones and then "0"; a file of
                    // nine or more lines gets nothing.
                    for (; lines < 9; ++lines) padded += (lines == 8 ? "0" : "") + eol;
                    return ReplaceNumber(
                        padded, out, 9, [delta](long v) { return v + delta; }, was, now);
                });
            // Reports the total now in the file, which includes an adjustment that was left there
            // before.
            done = ch.Path + " line 9: " + std::to_string(now);
            break;
        case BackKind::Wwiv: {
            // The bank keeps at most the caller's time per logon (WWIV's
            // data/sl.json), as WWIV's own time bank does.
            std::optional<long> bankLimit;
            // The security level is read first because the limit depends on it. If the open, the
            // one-byte read or sl.json fails, `bankLimit` stays empty and ApplyWwivResult is
            // called without a limit.
            std::string sl(1, '\0');
            if (const int fd = ::open(ch.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                fd >= 0) {
                if (::pread(fd, sl.data(), 1, WwivOffset(c, kWwivSl)) == 1) {
                    if (const auto json = ReadWholeFile(DirectoryOf(ch.Path) + "/sl.json"))
                        bankLimit = WwivTimePerLogon(*json, static_cast<uint8_t>(sl[0]));
                }
                ::close(fd);
            }
            // These hide the outer `was` and `now`: this branch changes a pair of values, not a
            // single number.
            WwivTime was, now;
            // The span runs from the first byte of the bank time to the last of the four-byte time
            // on today, so both fields change in one call and cannot end up half applied between
            // two. The bytes between them go back as they were read.
            constexpr long kSpan = kWwivTimeOnToday + 4 - kWwivBankTime;
            problem = ChangeInPlace(ch.Path, ch.Identity, WwivOffset(c, kWwivBankTime), kSpan,
                                    [&](std::string& bytes) {
                                        std::string bank = bytes.substr(0, 2);
                                        std::string today = bytes.substr(kSpan - 4, 4);
                                        was.BankTime = U16Of(bank);
                                        was.TimeOnToday = FloatOf(today);
                                        // A NaN or infinity would spoil the sum, so the record is
                                        // refused before anything is computed from it.
                                        if (!std::isfinite(was.TimeOnToday))
                                            return std::string("timeontoday is not a number");
                                        now = ApplyWwivResult(was, delta, bankLimit);
                                        // The new time can leave a float's range even when the old
                                        // one was finite; the message stops the change.
                                        if (!std::isfinite(now.TimeOnToday))
                                            return std::string("timeontoday would overflow");
                                        SetU16(bank, now.BankTime);
                                        SetFloat(today, now.TimeOnToday);
                                        bytes.replace(0, 2, bank);
                                        bytes.replace(kSpan - 4, 4, today);
                                        return std::string();
                                    });
            done = ch.Path + " user " + std::to_string(c.UserNumber) +
                   " banktime: " + std::to_string(was.BankTime) + " -> " +
                   std::to_string(now.BankTime) +
                   " minutes, timeontoday: " + WholeSeconds(was.TimeOnToday) + " -> " +
                   WholeSeconds(now.TimeOnToday) + " s";
            break;
        }
        case BackKind::Maximus:
            problem = ChangeInPlace(
                ch.Path, ch.Identity, kMaximusTimeRemaining, 2, [&](std::string& bytes) {
                    was = U16Of(bytes);
                    // Held to what the unsigned 16-bit field can store: 20 with -45 gives 0, and
                    // 65530 with +10 gives 65535 where a plain store would wrap to 4.
                    now = was + delta < 0 ? 0 : was + delta > 65535 ? 65535 : was + delta;
                    SetU16(bytes, now);
                    return std::string();
                });
            done =
                ch.Path + " timeremaining: " + std::to_string(was) + " -> " + std::to_string(now);
            break;
    }
    return problem;
}

}  // namespace tv::bridge
