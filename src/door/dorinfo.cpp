// GetDorinfo: the caller and the session from DORINFO1.DEF, then the
// caller's EXITINFO.BBS record, then the status-line pages.
#include "door/dorinfo.h"

#include <array>
#include <cctype>
#include <optional>

#include "console/status_line.h"
#include "door/directory.h"
#include "door/exitinfo.h"
#include "door/kit_startup.h"
#include "door/startup_file.h"
#include "platform/dos_files.h"
#include "platform/halt.h"
#include "session/case437.h"
#include "session/debug_log.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/fossil.h"
#include "term/output.h"

namespace tv {
namespace {

constexpr std::size_t kNameMax = 35;
// A DOS directory held at most 79 characters; a Linux path may be longer,
// and a cut one would name another directory, so the whole text is kept.
constexpr std::size_t kDropDirMax = 255;
constexpr int kDorinfoLines = 12;

// The port number that line 4 names after "COM", if it names a usable one.
// The text after the first three characters is taken up to its first
// non-digit (after leading blanks), so "COM1:" is COM1; a "$" makes the
// digits hexadecimal, as in every other number ("COM$A" is COM10).
// `hasDigits` tells a text with no number at all from one whose number is
// no port.
std::optional<uint8_t> PortFromLine(const Text& line, bool& hasDigits) {
    const Text rest = TrimRight(line.size() > 3 ? line.substr(3) : Text());
    std::size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') ++i;
    int base = 10;
    if (i < rest.size() && rest[i] == '$') {
        base = 16;
        ++i;
    }
    long n = 0;
    hasDigits = false;
    while (i < rest.size()) {
        const unsigned char c = static_cast<unsigned char>(rest[i]);
        int digit;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(c)) {
            digit = std::toupper(c) - 'A' + 10;
        } else {
            break;
        }
        hasDigits = true;
        if (n <= 1000) n = n * base + digit;
        ++i;
    }
    // COM1 to COM255: FOSSIL port numbers 0 to 254. Port 255 names no port
    // (it is what a missing number would have given).
    if (!hasDigits || n < 1 || n > 255) return std::nullopt;
    return static_cast<uint8_t>(n - 1);
}

void ReadPort(const Text& line) {
    const bool linkGiven = Kit.Link == LinkKind::SocketHandle || Kit.Link == LinkKind::Stdio;
    const bool local = line.find("COM0") != Text::npos;
    if (local && !linkGiven) {
        Session.LocalMode = true;
        return;
    }
    Session.LocalMode = false;
    if (local) {
        // The BBS hands the caller over the link of the command line and
        // has no COM port to name for it.
        Session.ComPort = 0;
        return;
    }
    bool hasDigits = false;
    if (const std::optional<uint8_t> port = PortFromLine(line, hasDigits)) {
        Session.ComPort = *port;
    } else {
        Session.ComPort = 0;
        WriteDebugLog(hasDigits ? "Comm Port number is out of range, using COM1"
                                : "Comm Port text has no number, using COM1");
    }
}

// A text from the drop file with every control byte (below 20h, and 7Fh)
// shown as "?": these texts go into shared files one line per caller and
// onto other callers' screens, where a CR would start a forged line and an
// ESC a terminal command.
Text WithoutControlBytes(Text text) {
    for (char& c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) c = '?';
    }
    return text;
}

// Why the twelve lines cannot describe a caller, or empty when they can: a
// file with no text at all, or one holding NUL bytes (a binary file).
Text Unusable(const std::array<Text, kDorinfoLines + 1>& line) {
    bool anyText = false;
    for (int i = 1; i <= kDorinfoLines; ++i) {
        if (line[i].find('\0') != Text::npos) return "it is not a text file";
        if (!line[i].empty()) anyText = true;
    }
    return anyText ? Text() : Text("it is empty");
}

Text JoinNames(const Text& first, const Text& last) {
    return Cut(ProperName(last.empty() ? first : first + " " + last), kNameMax);
}

}  // namespace

void GetDorinfo(const Text& nodeText, const Text& dropDir) {
    Session.DorinfoNode = Cut(nodeText, 3);
    const Text dorinfoFile = "dorinfo" + Session.DorinfoNode + ".def";

    Session.DropFileDir.clear();
    if (!dropDir.empty()) Session.DropFileDir = Cut(CheckDirectory(dropDir), kDropDirMax);
    const Text dorinfoName = Session.DropFileDir + dorinfoFile;
    const Text exitinfoName = Session.DropFileDir + "exitinfo.bbs";

    WriteDebugLog("Searching For " + dorinfoName);
    // The file is looked up once: where it was found is where it is read.
    const std::optional<std::string> dorinfoPath = DosFindFirst(dorinfoName);
    if (!dorinfoPath) {
        WriteDebugLog("Could not find " + dorinfoName);
        Halt(4);
    }

    // Twelve lines; lines past the end of the file read as empty ones.
    // A FIFO or directory of that name is refused, never waited on.
    const Text shownName = *dorinfoPath;
    std::array<Text, kDorinfoLines + 1> line;  // [1..12]
    {
        TextReader reader = OpenStartupFileAt(*dorinfoPath, shownName);
        WriteDebugLog("Reading Dorinfo");
        for (int i = 1; i <= kDorinfoLines; ++i) line[i] = ReadStartupLine(reader, shownName);
    }
    for (int i = 1; i <= kDorinfoLines; ++i) line[i] = TrimLeft(TrimRight(line[i]));
    // The lines still count as the file gives them (no time left, say), so
    // the program ends as it would; the sysop learns why.
    if (const Text why = Unusable(line); !why.empty())
        LocalPrintLine(0, 7, 0, "\xFE The drop file " + shownName + " is unusable: " + why);
    // Texts the door shows and stores: the names, the location, the
    // connection.
    for (int i : {1, 2, 3, 5, 7, 8, 9}) line[i] = WithoutControlBytes(line[i]);

    ReadExitInfoAtStartup(exitinfoName);

    Session.BBSName = Cut(UpperCase437(line[1]));
    Session.SysopName = JoinNames(line[2], line[3]);
    ReadPort(line[4]);
    Session.BaudString = Cut(line[5], kNameMax);
    Session.UserFirstName = Cut(line[7], kNameMax);
    Session.UserName = JoinNames(line[7], line[8]);
    Session.UserLocation = Cut(line[9]);
    Session.TermMode = line[10] == "0" ? 0 : 1;
    Session.SecurityLevel = StrToInt16(line[11]);
    Session.MinutesLeft = StrToInt16(line[12]);

    if (Status.StatusLineOn) DrawStatusLine();

    WriteDebugLog("Calling GetSysDir");
    WriteDebugLog("RA200 not true...");
    WriteDebugLog("Back from GetSysDir");
    WriteDebugLog("Message name = ");
    WriteDebugLog("RA200 not true...");
    WriteDebugLog(Session.LocalMode ? Text("Comm Port : LOCAL (0)")
                                    : "Comm Port : " + IntToStr(Session.ComPort + 1));
    WriteDebugLog("GetDorinfo completed successfully!");
    WriteDebugLog("RA200 not true...");

    if (!Kit.OutBuffered) EnableFlowControl();
    SetStatusPages();
    WriteDebugLog("RA200 not true...");
}

}  // namespace tv
