// tlvn-mkdrop: writes a caller's drop files, DORINFO1.DEF and EXITINFO.BBS,
// into a directory, for trying the door, for the demo node and for tests.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "door/drop_writer.h"
#include "door/exitinfo.h"
#include "platform/program_version.h"

namespace {

using tv::ExitInfoRecord;
namespace xi = tv::exitinfo;

// Turns the command line into two file contents and hands them to the drop-file writer. Options go
// to one of two places: plain fields of Options, or straight into the binary record inside it,
// through a table that maps each option name to a setter. After parsing, main fills in the record
// fields that depend on plain options, copies the rest into the text file's lines, brings the
// record to the requested size and writes both. A bad option or a reported error ends the program
// through one exit function, so later steps can rely on checked values.
constexpr const char* kUsage =
    "Usage: tlvn-mkdrop --dir DIR [options]\n"
    "\n"
    "Writes DORINFO1.DEF and a 2363-byte EXITINFO.BBS for one caller into DIR\n"
    "(which must exist). Drop files already there under the same names in\n"
    "another letter case are replaced, so the door finds only the new ones.\n"
    "Texts are written as given (code page 437 bytes); record texts longer\n"
    "than their field are cut. Numbers are decimal, or hexadecimal after 0x.\n"
    "\n"
    "DORINFO1.DEF:\n"
    "  --bbs NAME            line 1, the BBS name (\"Test BBS\")\n"
    "  --sysop \"First Last\"  lines 2 and 3, split at the first blank (\"Sam Sysop\")\n"
    "  --port TEXT           line 4: COM0 for a local session, COMn for a port (COM0)\n"
    "  --baud TEXT           line 5, the connection (\"38400 BPS\")\n"
    "  --name \"First Last\"   lines 7 and 8, the caller (\"Test Caller\")\n"
    "  --location TEXT       line 9, the caller's location (\"Testville\")\n"
    "  --graphics N          line 10: 0 plain text, 1 ANSI (1)\n"
    "  --security N          line 11, also the record's security level (100)\n"
    "  --minutes N           line 12, minutes left (60)\n"
    "\n"
    "EXITINFO.BBS:\n"
    "  --time-limit N        time limit for this call, minutes (= --minutes)\n"
    "  --used-today N        minutes used today (0)\n"
    "  --event-enabled 0|1   next event's status byte, 1 = enabled (0)\n"
    "  --event-time HH:MM    next event's start time (empty)\n"
    "  --event-forced 0|1    the caller must be off by the event (0)\n"
    "  --flags-a N .. --flags-d N   the four flag-set bytes, 0-255 (0)\n"
    "  --rip 0|1             the caller uses RIP graphics (0)\n"
    "  --handle TEXT         the caller's handle (alias), 35 characters\n"
    "  --address1 TEXT, --address2 TEXT, --address3 TEXT   address lines, 50 each\n"
    "  --data-phone TEXT, --voice-phone TEXT               phone numbers, 15 each\n"
    "  --last-call-date MM-DD-YY, --last-call-time HH:MM   the caller's last call\n"
    "  --attribute1 N, --attribute2 N   the attribute bytes, 0-255 (0)\n"
    "  --credit N            credit (0)\n"
    "  --messages-posted N   messages posted (0)\n"
    "  --last-read N         last message read (0)\n"
    "  --calls N             the caller's number of calls (0)\n"
    "  --uploads N, --downloads N       files uploaded / downloaded (0)\n"
    "  --uploads-k N, --downloads-k N   kilobytes uploaded / downloaded (0)\n"
    "  --screen-length N     screen length in lines (24)\n"
    "  --first-call-date MM-DD-YY, --birth-date MM-DD-YY, --subscription-date MM-DD-YY\n"
    "  --date-format N       the caller's date format, 0-3 (0)\n"
    "  --sysop-pages N       number of sysop pages (0)\n"
    "  --total-calls N       total calls to the BBS (0)\n"
    "  --exitinfo-size N     write only the first N bytes of the record, or pad it\n"
    "                        with zeros to N bytes (2363); for testing bad files\n"
    "\n"
    "File form:\n"
    "  --lf                  end DORINFO1.DEF lines with a bare LF (default CR LF)\n"
    "  --lower               lower-case file names: dorinfo1.def, exitinfo.bbs\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "\n"
    "DIR is made when it is not there yet (with the directories above it).\n"
    "Exit codes: 0 written, 2 a bad command line or the files could not be\n"
    "written (one line on standard error says which). See tlvn-mkdrop(1).\n";

// Holds the defaults until ParseArgs overwrites them. Numbers are kept as long, wider than the
// 16-bit record fields they may end up in, so they are range-checked before main narrows them.
struct Options {
    std::string dir;
    std::string bbs = "Test BBS";
    std::string sysop = "Sam Sysop";
    std::string port = "COM0";
    std::string baud = "38400 BPS";
    std::string name = "Test Caller";
    std::string location = "Testville";
    long graphics = 1;
    long security = 100;
    long minutes = 60;
    // The option itself accepts only 0 and up, so -1 can't be typed and surely means "not given".
    long timeLimit = -1;  // -1: the same as minutes
    long exitinfoSize = static_cast<long>(xi::kRecordSize);
    bool lf = false;
    bool lower = false;
    // Setters write here during parsing, so an option given twice keeps its last value.
    ExitInfoRecord rec;
};

// Being noreturn, it lets callers go on without a return of their own: ParseArgs, for example,
// uses the map iterator right after the check that calls this.
[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "tlvn-mkdrop: %s\n(try --help)\n", message.c_str());
    std::exit(2);
}

// Strips the sign, then the 0x, then converts the digits and checks the range last. "-0x10" gives
// negative = true, base 16, n = 16 and so -16. A leading zero alone doesn't mean octal: "010" is
// ten.
long ParseNumber(const std::string& opt, const std::string& value, long lo, long hi) {
    std::string_view v = value;
    bool negative = false;
    // from_chars takes no plus sign, and a minus in front of 0x would hide the prefix from the
    // test below, so the sign comes off first.
    if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
        negative = v[0] == '-';
        v.remove_prefix(1);
    }
    int base = 10;
    // from_chars doesn't skip a 0x prefix even in base 16. The size test wants at least one
    // character after it: a bare "0x" stays decimal and fails below, where the conversion stops at
    // the x.
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        base = 16;
        v.remove_prefix(2);
    }
    long n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n, base);
    // The end test refuses trailing characters, as in "60min", where the conversion stops after
    // 60. A number too large for long also lands here, through ec.
    if (v.empty() || ec != std::errc() || end != v.data() + v.size()) {
        Fail(opt + ": not a number: " + value);
    }
    if (negative) n = -n;
    // Both limits are allowed values. The setters cast the result to narrower types without
    // another check and depend on this one.
    if (n < lo || n > hi) {
        Fail(opt + ": " + value + " is outside " + std::to_string(lo) + " to " +
             std::to_string(hi));
    }
    return n;
}

// Builds the table of setters, then walks the arguments once from left to right, applying each as
// it's read. The setters hold references into o, so they must not outlive it; the table is local
// and ends with this call.
void ParseArgs(int argc, char** argv, Options& o) {
    ExitInfoRecord& r = o.rec;
    using Setter = std::function<void(const std::string& opt, const std::string& v)>;
    // The factories below each return a setter bound to one record offset or one Options field.
    // The outer call fixes the place and the limits; the inner one gets the option's name, used
    // for error messages, and its value.
    auto text = [&r](std::size_t off, std::size_t max) -> Setter {
        return [&r, off, max](const std::string&, const std::string& v) { r.SetStr(off, max, v); };
    };
    // The upper limit must stay at 255 or below, or the cast would drop high bits.
    auto byte = [&r](std::size_t off, long hi) -> Setter {
        return [&r, off, hi](const std::string& opt, const std::string& v) {
            r.SetByte(off, static_cast<uint8_t>(ParseNumber(opt, v, 0, hi)));
        };
    };
    auto u16 = [&r](std::size_t off) -> Setter {
        return [&r, off](const std::string& opt, const std::string& v) {
            r.SetU16(off, static_cast<uint16_t>(ParseNumber(opt, v, 0, 65535)));
        };
    };
    // Signed, unlike u16: -1 is accepted here and refused there.
    auto i16 = [&r](std::size_t off) -> Setter {
        return [&r, off](const std::string& opt, const std::string& v) {
            r.SetI16(off, static_cast<int16_t>(ParseNumber(opt, v, -32768, 32767)));
        };
    };
    auto i32 = [&r](std::size_t off) -> Setter {
        return [&r, off](const std::string& opt, const std::string& v) {
            r.SetI32(off, static_cast<int32_t>(ParseNumber(opt, v, INT32_MIN, INT32_MAX)));
        };
    };
    auto str = [](std::string& field) -> Setter {
        return [&field](const std::string&, const std::string& v) { field = v; };
    };
    // For numbers that main still needs after parsing; nothing reaches the record from here
    // directly.
    auto num = [](long& field, long lo, long hi) -> Setter {
        return [&field, lo, hi](const std::string& opt, const std::string& v) {
            field = ParseNumber(opt, v, lo, hi);
        };
    };

    // A new option that takes a value needs only a row here and its line in the usage text. The
    // four flag sets are consecutive bytes, addressed as kFlagsA plus 0 to 3. Security, minutes
    // and time limit go to Options and not to the record, because main derives record fields from
    // them once all options are known.
    const std::map<std::string, Setter> withValue = {
        {"--dir", str(o.dir)},
        {"--bbs", str(o.bbs)},
        {"--sysop", str(o.sysop)},
        {"--port", str(o.port)},
        {"--baud", str(o.baud)},
        {"--name", str(o.name)},
        {"--location", str(o.location)},
        {"--graphics", num(o.graphics, -32768, 32767)},
        {"--security", num(o.security, -32768, 65535)},
        {"--minutes", num(o.minutes, -32768, 32767)},
        {"--time-limit", num(o.timeLimit, 0, 65535)},
        {"--exitinfo-size", num(o.exitinfoSize, 0, 65536)},
        {"--used-today", i16(xi::kTodayMinutes)},
        {"--event-enabled", byte(xi::kEventStatus, 255)},
        {"--event-time", text(xi::kEventTime, 5)},
        {"--event-forced", byte(xi::kEventForced, 255)},
        {"--flags-a", byte(xi::kFlagsA, 255)},
        {"--flags-b", byte(xi::kFlagsA + 1, 255)},
        {"--flags-c", byte(xi::kFlagsA + 2, 255)},
        {"--flags-d", byte(xi::kFlagsA + 3, 255)},
        {"--rip", byte(xi::kRipGraphics, 255)},
        {"--handle", text(xi::kHandle, 35)},
        {"--address1", text(xi::kAddress1, 50)},
        {"--address2", text(xi::kAddress2, 50)},
        {"--address3", text(xi::kAddress3, 50)},
        {"--data-phone", text(xi::kDataPhone, 15)},
        {"--voice-phone", text(xi::kVoicePhone, 15)},
        {"--last-call-date", text(xi::kLastDate, 8)},
        {"--last-call-time", text(xi::kLastTime, 5)},
        {"--attribute1", byte(xi::kAttribute1, 255)},
        {"--attribute2", byte(xi::kAttribute2, 255)},
        {"--credit", i32(xi::kCredit)},
        {"--messages-posted", u16(xi::kMsgsPosted)},
        {"--last-read", i32(xi::kLastRead)},
        {"--calls", i32(xi::kNoCalls)},
        {"--uploads", i32(xi::kUploads)},
        {"--downloads", i32(xi::kDownloads)},
        {"--uploads-k", i32(xi::kUploadsK)},
        {"--downloads-k", i32(xi::kDownloadsK)},
        {"--screen-length", u16(xi::kScreenLength)},
        {"--first-call-date", text(xi::kFirstDate, 8)},
        {"--birth-date", text(xi::kBirthDate, 8)},
        {"--subscription-date", text(xi::kSubDate, 8)},
        {"--date-format", byte(xi::kDateFormat, 3)},
        {"--sysop-pages", u16(xi::kSysopPages)},
        {"--total-calls", i32(xi::kTotalCalls)},
    };

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        // Only the first equals sign splits, so "--bbs=A=B" gives the value "A=B". Arguments
        // without the two dashes are left whole.
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != arg.npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        // Takes effect when the loop reaches it: a bad option further left has already ended the
        // program with code 2, and one further right is never looked at.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "--version") {
            std::fputs(tv::VersionText("tlvn-mkdrop").c_str(), stdout);
            std::exit(0);
        }
        // The switches are handled before the table lookup, since every entry there would demand a
        // value.
        if (arg == "--lf" || arg == "--lower") {
            if (inlineValue) Fail(arg + " takes no value");
            (arg == "--lf" ? o.lf : o.lower) = true;
            continue;
        }
        const auto it = withValue.find(arg);
        if (it == withValue.end()) Fail("unknown option " + arg);
        // The next argument is taken as it stands, even if it looks like an option: "--bbs --lf"
        // names the BBS "--lf". With "--bbs=" the value is empty and the next argument is left
        // alone.
        if (!inlineValue) {
            if (i + 1 >= argc) Fail(arg + " needs a value");
            value = argv[++i];
        }
        it->second(arg, value);
    }
    // Also catches "--dir=", which leaves the field empty.
    if (o.dir.empty()) Fail("--dir DIR is required");
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Set before parsing so that --screen-length can replace it; after ParseArgs it would
    // overwrite the caller's choice.
    o.rec.SetU16(xi::kScreenLength, 24);
    ParseArgs(argc, argv, o);

    struct stat st {};
    if (::stat(o.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Fail("not a directory: " + o.dir);
    }

    ExitInfoRecord& r = o.rec;
    // Done after parsing, since the options may come in any order. The cast keeps the low 16 bits,
    // so a security of -1 is stored as 65535.
    r.SetU16(xi::kSecurity, static_cast<uint16_t>(o.security));
    // With neither option given this stores 60, the default minutes. An explicit --time-limit 0 is
    // kept as 0, because only a negative value falls back to the minutes.
    r.SetU16(xi::kTimeLimit, static_cast<uint16_t>(o.timeLimit >= 0 ? o.timeLimit : o.minutes));

    tv::DorinfoLines lines;
    lines.BBSName = o.bbs;
    std::tie(lines.SysopFirst, lines.SysopLast) = tv::SplitDorinfoName(o.sysop);
    lines.Port = o.port;
    lines.Baud = o.baud;
    std::tie(lines.UserFirst, lines.UserLast) = tv::SplitDorinfoName(o.name);
    lines.Location = o.location;
    lines.Graphics = o.graphics;
    lines.Security = o.security;
    lines.Minutes = o.minutes;

    // Works on a copy of the finished record, so it must follow the last Set call. Resizing to 100
    // keeps the first 100 bytes, a larger size than the record's adds zero bytes at the end, and 0
    // leaves an empty content.
    std::string exitinfo(r.Raw());
    exitinfo.resize(static_cast<std::size_t>(o.exitinfoSize), '\0');

    // The drop-file directory of a new node: made, as the sysop expects.
    for (std::size_t slash = o.dir.find('/', 1);; slash = o.dir.find('/', slash + 1)) {
        const std::string part = o.dir.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            Fail("cannot make the directory " + part + ": " + std::strerror(errno));
        }
        if (slash == std::string::npos) break;
    }

    tv::DropFileNames names;
    // Without --lower the names keep the defaults of DropFileNames.
    if (o.lower) names = {"dorinfo1.def", "exitinfo.bbs"};
    const std::string error =
        tv::WriteDropFiles(o.dir, names, tv::DorinfoText(lines, o.lf), exitinfo);
    // An empty string is the writer's sign of success; anything else is the message to show.
    if (!error.empty()) Fail(error);
    return 0;
}
