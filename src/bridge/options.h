// The bridge's command line, in two forms:
//   tlvn-bridge [OPTIONS] GAMEDIR DROPFILE [/H<n> | /STDIO] [/N<n>]
//   tlvn-bridge [OPTIONS] DROPFILE -- DOOR CONFIG [door switches]
// The short form finds the door, the board and the write-back channel in
// the settings file tlvn-setup writes into the game directory.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "bridge/bbs_caller.h"

namespace tv::bridge {

struct Options {
    std::optional<DropType> Type;  // --type; else from the file name
    std::string Back;              // --back; empty: the board's (long form: none)
    std::string BoardWord;         // --board; empty: the settings' or the drop file's
    std::string DropFile;
    std::vector<std::string> Door;  // the door's program and its arguments

    // The short form: the game directory (or its settings file) and the
    // door switches given after the drop file.
    bool ShortForm = false;
    std::string Settings;
    std::vector<std::string> Switches;
    bool Help = false;
    bool Version = false;
    bool Quiet = false;  // --quiet: no line about the write-back
};

// Parses argv; returns "" or a message for standard error.
std::string ParseOptions(int argc, char** argv, Options& o);

extern const char* const kHelpText;

}  // namespace tv::bridge
