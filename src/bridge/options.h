// The bridge's command line:
//   tlvn-bridge [--type door32|doorsys|dorinfo] [--back CHANNEL] DROPFILE --
//               DOOR CONFIG [door switches]
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "bridge/bbs_caller.h"

namespace tv::bridge {

struct Options {
    std::optional<DropType> Type;  // --type; else from the file name
    std::string Back = "none";     // --back
    std::string DropFile;
    std::vector<std::string> Door;  // the door's program and its arguments
    bool Help = false;
    bool Version = false;
    bool Quiet = false;  // --quiet: no line about the write-back
};

// Parses argv; returns "" or a message for standard error.
std::string ParseOptions(int argc, char** argv, Options& o);

extern const char* const kHelpText;

}  // namespace tv::bridge
