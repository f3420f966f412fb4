// The usage and version texts of the door.
#include "game/usage.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/program_version.h"

namespace tv {

namespace {

// Answers a command line that asks only for the usage or the version. The handler compares the
// single parameter with the two option names, picks the constant text below or the one built by
// VersionText, and prints it through one shared write. Its optional result keeps three outcomes
// apart: no value lets the door go on, 0 means the text went out, and 1 means that writing failed.
constexpr const char* kUsage =
    "Usage: tollvane [CONFIG] [/N<node>] [/DEBUG] [/H<handle>] [/STDIO]\n"
    "       tollvane --help | --version\n"
    "\n"
    "Tollvane is a jacks-or-better video-poker door for bulletin-board systems.\n"
    "Run it from the game directory, where its display files, turn ledger,\n"
    "history and error log are. The BBS writes the caller's DORINFO1.DEF and\n"
    "EXITINFO.BBS into the drop-file directory named on line 1 of CONFIG.\n"
    "\n"
    "  CONFIG      the configuration file (TLVN.CFG); always the first parameter\n"
    "  /N<node>    the node number, shown on the status line (001)\n"
    "  /DEBUG      write a trace to DEBUG<node>.RVD (next to the program, or in\n"
    "              RV_DEBUGDIR or the configuration's DEBUGDIR)\n"
    "  /H<handle>  the caller is on the open descriptor <handle> (a socket)\n"
    "  /STDIO      the caller is on standard input and output\n"
    "Without /H or /STDIO the drop file's COM port is used; COM0 is a local\n"
    "session at this terminal.\n"
    "\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "Environment: RV_DEBUG=ON, RV_DEBUGDIR=DIR, OUTBUFF=ON, RASEM, RV_COMDEV,\n"
    "RV_TELNET=ON|OFF, RV_CHARSET=CP437|UTF8|AUTO.\n"
    "Exit codes: 0 quit, 1 carrier lost, 2 time used up, 3 caller inactive,\n"
    "4 DORINFO1.DEF not found, 5 EXITINFO.BBS not found, 6 directory error,\n"
    "7 transmit time-out, 9 refused; others are run-time error numbers.\n"
    "\n"
    "tlvn-setup lays out a game directory and checks it (tlvn-setup --check);\n"
    "see tollvane(6) and tlvn-setup(1).\n";

}  // namespace

std::optional<int> HandleHelpOrVersion(int argc, char** argv) {
    // The program name counts in argc, so 2 means exactly one parameter; with "--help /DEBUG" argc
    // is 3 and nothing is printed.
    if (argc != 2 || argv[1] == nullptr) return std::nullopt;
    std::string text;
    if (std::strcmp(argv[1], "--help") == 0) {
        text = kUsage;
    } else if (std::strcmp(argv[1], "--version") == 0) {
        text = VersionText("tollvane");
    } else {
        return std::nullopt;
    }
    // The flush is part of the test because fputs may only fill the buffer: a full disk or a
    // closed output can show up first when the buffer is written out.
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
}

}  // namespace tv
