// The check of a game directory before the first caller: every node's
// configuration read as the door reads it, and every directory and file the
// door will use, looked at as the door's user.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tv::setup {

struct Finding {
    std::string File;   // the file the finding is about (a configuration, a data file)
    int Line = 0;       // its line, 0 for the file as a whole
    std::string Text;   // what is wrong, in plain words (UTF-8)
    bool Fatal = true;  // false: a warning, the game is played as configured all the same
};

struct CheckReport {
    std::vector<std::string> Configs;  // the configurations checked
    std::vector<Finding> Findings;
    std::vector<std::string> Notes;  // the odds of each configuration's pay table
    bool Passed() const;
};

// Checks the configurations `configs` (names as the BBS passes them to the
// door), or every NODEn.CFG and TLVN.CFG of the directory when empty, with
// the current directory as the door's game directory. The access checks
// are the calling process's own: run it as the door's user.
CheckReport CheckGameDirectory(const std::vector<std::string>& configs);

// The door's command line as the BBS will give it (the configuration's
// name first, then the switches): a switch given first, which the door takes
// as the configuration's name, and a parameter the door ignores, each named
// by its place ("command line:2: ..."). Returns the configuration's name
// when the first parameter is one.
std::optional<std::string> CheckDoorCommandLine(const std::vector<std::string>& args,
                                                CheckReport& report);

// The report as the sysop reads it: one line per finding, "FILE:LINE: text",
// the notes, and the verdict last.
std::string FormatCheckReport(const CheckReport& report, const std::string& gameDir,
                              const std::string& user);

}  // namespace tv::setup
