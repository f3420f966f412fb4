// The kit's start-up: command line, environment, video and multitasker
// detection, defaults and hooks.
#pragma once
#include <string>
#include <vector>

#include "platform/text_types.h"

namespace tv {

// How the caller is reached, from the command line.
enum class LinkKind { FromDropFile, SocketHandle, Stdio };

struct KitState {
    Text ProgramDir;          // directory of the program file, ends in "\" (or "/")
    Text ThisNode = "001";    // three digits
    bool DebugEnabled = false;
    bool OutBuffered = false;
    Text StartDate;           // MM-DD-YY
    Text StartTime;           // HH:MM:SS
    uint16_t VideoSegment = 0xB800;
    uint16_t VideoOffset = 0;
    bool SnowCheck = false;
    bool DesqViewPresent = false;
    int DosMajor = 0, DosMinor = 0;  // the host's version in the DOS form
    // Caller-link switches (/H<n>, /STDIO).
    LinkKind Link = LinkKind::FromDropFile;
    int LinkHandle = -1;
    // The command line as given (parameter 1 is the configuration file).
    std::vector<Text> Params;
};
extern KitState Kit;

// The whole kit start-up: ProgramDir from argv[0] (/proc/self/exe), then
// DorinfoNode "1", ThisNode "001", ParseCommandLine, GetEnvironment,
// InitVideo, DetectEnvironment, InitRavlin, "Ravlin Unit Initialization Complete".
void KitStartup(int argc, char** argv);

void ParseCommandLine(const std::vector<Text>& params);
void GetThisNode(const Text& param);
void GetEnvironment();
void InitVideo();
int GetVideoMode();
bool EGAVGASystem();
void DetectEnvironment();
void InitRavlin();
// Gives the rest of the time slice away: the default IdleHook. Flushes the
// caller output, redraws the console and blocks in poll() until input or the
// next supervision deadline.
void ReleaseTimeSlice();

}  // namespace tv
