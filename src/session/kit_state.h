// The kit's own variables: where the program lives, the node, the switches
// and environment read at start-up, the video and host facts, and the club
// glyph. The kit's start-up sets them; every layer above reads them.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/text_types.h"

namespace tv {

// How the caller is reached, from the command line.
enum class LinkKind { FromDropFile, SocketHandle, Stdio };

struct KitState {
    Text ProgramDir;        // directory of the program file, ends in "\" (or "/")
    Text ThisNode = "001";  // three digits
    bool DebugEnabled = false;
    bool OutBuffered = false;
    Text StartDate;  // MM-DD-YY
    Text StartTime;  // HH:MM:SS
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

// Code page 437 character shown for clubs (5, or "C" after a No).
extern char ClubGlyph;

}  // namespace tv
