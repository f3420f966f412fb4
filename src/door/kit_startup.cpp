// The kit's start-up: where the program lives, its command-line switches and
// environment, the video and host detection, and every kit default.
#include "door/kit_startup.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/status_line.h"
#include "door/directory.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/idle.h"
#include "platform/link_factory.h"
#include "platform/program_dir.h"
#include "platform/screen.h"
#include "platform/sysop_terminal.h"
#include "session/case437.h"
#include "session/debug_log.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/ansi.h"
#include "term/output.h"
#include "term/supervision.h"

namespace tv {

namespace {

// The program's directory with its closing "/", from argv[0] when the
// system cannot tell.
Text ProgramDirWithSlash(const char* argv0) {
    std::string dir = ProgramDirectory();
    if (dir.empty()) {
        const std::string path = argv0 ? argv0 : "";
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos) return "";
        return path.substr(0, slash + 1);
    }
    return dir == "/" ? dir : dir + "/";
}

Text EnvValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? Text(v) : Text();
}

// "/N<node>"; a parameter that goes on with a directory separator is a
// path (a configuration file under "/nfs/...", say), not the switch.
bool IsNodeSwitch(const Text& p) {
    return p.size() >= 2 && p[0] == '/' && (p[1] == 'n' || p[1] == 'N') &&
           p.find_first_of("/\\", 1) == Text::npos;
}

bool IsDigits(const Text& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

void GetThisNode(const Text& param) {
    Text node = Cut(param.size() > 2 ? param.substr(2) : Text(), 3);
    if (node.size() == 1) node = "0" + node;
    if (node.size() == 2) node = "0" + node;
    Kit.ThisNode = node;
    WriteDebugLog("GetThisNode = " + Kit.ThisNode);
}

void ParseCommandLine(const std::vector<Text>& params) {
    for (const Text& p : params) {
        if (IsNodeSwitch(p)) {
            GetThisNode(p);
        } else if (p == "/debug" || p == "/DEBUG") {
            Kit.DebugEnabled = true;
        } else if (p.size() > 2 && p[0] == '/' && (p[1] == 'h' || p[1] == 'H') &&
                   IsDigits(p.substr(2))) {
            // The BBS's open connection on this descriptor.
            Kit.Link = LinkKind::SocketHandle;
            Kit.LinkHandle = std::atoi(p.c_str() + 2);
        } else if (UpperCase437(p) == "/STDIO") {
            Kit.Link = LinkKind::Stdio;
        }
    }
}

void GetEnvironment() {
    if (UpperCase437(EnvValue("RV_DEBUG")) == "ON") Kit.DebugEnabled = true;
    WriteDebugLog("GetEnvironment Begin");
    Kit.OutBuffered = UpperCase437(Cut(EnvValue("OUTBUFF"), 12)) == "ON";
    // A DOS path held at most 45 characters here; a Linux path may be
    // longer, and a cut one would name another directory, so it is kept whole.
    if (const char* rasem = std::getenv("RASEM")) CheckDirectory(Text(rasem));
    WriteDebugLog("GetEnvironment End");
}

int GetVideoMode() {
    WriteDebugLog("Get_Video_Mode Begin");
    // The local screen is always an 80 x 25 colour text screen.
    const int mode = 3;
    WriteDebugLog("Get_Video_Mode End - " + IntToStr(mode));
    return mode;
}

bool EGAVGASystem() {
    WriteDebugLog("EGAVGASystem Begin");
    // The local screen behaves like a VGA: no retrace wait is ever needed.
    WriteDebugLog("VGA Detected");
    return true;
}

void InitVideo() {
    WriteDebugLog("InitVideo Begin");
    uint16_t segment;
    if (GetVideoMode() == 7) {
        segment = kMonoVideoSegment;
        Kit.SnowCheck = false;
        WriteDebugLog("MonoChrome Video Detected");
    } else {
        segment = kColorVideoSegment;
        Kit.SnowCheck = !EGAVGASystem();
        WriteDebugLog("Color Video Detected");
    }
    Kit.VideoSegment = segment;
    Kit.VideoOffset = 0;
    WriteDebugLog("InitVideo End");
}

void DetectEnvironment() {
    // The host's kernel version stands in for the DOS version.
    struct utsname u {};
    int major = 0, minor = 0;
    if (uname(&u) == 0) std::sscanf(u.release, "%d.%d", &major, &minor);
    Kit.DosMajor = major;
    Kit.DosMinor = minor;
    WriteDebugLog("Detected DOS V" + IntToStr(major) + "." + IntToStr(minor));
    WriteDebugLog("Checking For DesqView");
    Kit.DesqViewPresent = false;  // no DESQview, NetWare or SHARE on this host
}

void ReleaseTimeSlice() {
    // Flushes the caller output, redraws the console and sleeps in poll()
    // until input, a signal or the next five-second supervision slot.
    WaitForEvent(MsToNextSlot() + 10);
}

void InitRavlin() {
    WriteDebugLog("InitRavlin Begin");
    const Text node = Session.DorinfoNode;
    ResetSessionInfo();
    Session.DorinfoNode = node;
    ResetStatusLine();
    ClubGlyph = '\x05';
    Output = OutputState{};
    Supervision = SupervisionState{};
    Kit.StartDate = DebugDate();
    Kit.StartTime = ClockTime();
    ExitHook = EmptyHook;
    MinuteHook = EmptyHook;
    TickHook = EmptyHook;
    LowTimeHook = EmptyHook;
    IdleHook = ReleaseTimeSlice;
    InstallDoorExitProc();
    if (Kit.DebugEnabled) {
        LocalPrintLine(0, 15, 0, "Debugging Log enabled - DEBUG" + Kit.ThisNode + ".RVD");
        Delay(2000);
    }
    WriteDebugLog("InitRavlin End");
}

void KitStartup(int argc, char** argv) {
    Kit = KitState{};
    Kit.ProgramDir = ProgramDirWithSlash(argc > 0 ? argv[0] : nullptr);
    for (int i = 1; i < argc; ++i) Kit.Params.emplace_back(argv[i]);
    Session.DorinfoNode = "1";
    Kit.ThisNode = "001";
    ParseCommandLine(Kit.Params);
    // A caller on standard input: raw at once, and Ctrl-C is the caller's.
    if (Kit.Link == LinkKind::Stdio) RawStdinEarly();
    InstallSignalHandlers(/*interruptEnds=*/Kit.Link == LinkKind::FromDropFile);
    // With /STDIO the caller owns standard input and output: no console.
    const bool stdio = Kit.Link == LinkKind::Stdio;
    SysopTerminalStart(stdio, !stdio);
    GetEnvironment();
    InitVideo();
    DetectEnvironment();
    InitRavlin();
    WriteDebugLog("Ravlin Unit Initialization Complete");
}

int RunDoor(int argc, char** argv, void (*game)()) {
    return RunProgram([&] {
        KitStartup(argc, argv);
        game();
    });
}

}  // namespace tv
