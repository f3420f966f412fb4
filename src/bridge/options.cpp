// The bridge's command line and its help text.
#include "bridge/options.h"

#include <string_view>

#include "bridge/bbs_drop_file.h"

namespace tv::bridge {

const char* const kHelpText =
    "Usage: tlvn-bridge [OPTIONS] DROPFILE -- DOOR CONFIG [DOOR SWITCHES]\n"
    "\n"
    "Runs the Tollvane door for one caller on a BBS that does not write the\n"
    "door's own drop files. It reads the BBS's drop file DROPFILE, writes\n"
    "DORINFO1.DEF and EXITINFO.BBS into the door's drop-file directory (line 1\n"
    "of the door's configuration CONFIG), runs DOOR with its arguments, and\n"
    "afterwards carries the minutes the caller won or lost back into the BBS's\n"
    "own file. The caller's connection passes to the door as it came; the\n"
    "bridge never reads or writes it.\n"
    "\n"
    "DROPFILE is DOOR32.SYS, DOOR.SYS (31 or 52 lines) or DORINFOx.DEF (x a\n"
    "node digit or letter), known by its name without regard to case.\n"
    "\n"
    "Options:\n"
    "  --type door32|doorsys|dorinfo\n"
    "                 the format of DROPFILE, whatever its name\n"
    "  --back CHANNEL where the minutes won or lost go (default none):\n"
    "       door.sys        line 42 (time credits) of the 52-line DOOR.SYS read;\n"
    "                       Synchronet with \"Modify User Data\"\n"
    "       moduser         MODUSER.DAT beside DROPFILE, line 9 the change;\n"
    "                       Synchronet with \"Modify User Data\", any drop file\n"
    "       wwiv=USERLST    extratime of the caller's record in WWIV's user.lst\n"
    "                       (the user number comes from DROPFILE)\n"
    "       maximus=LASTUS  timeremaining in the node's lastus.bbs (Maximus\n"
    "                       with the menu option's Reread modifier)\n"
    "       none            nothing is written back: the BBS keeps the time it\n"
    "                       had, and minutes won are not kept\n"
    "  --quiet        no line on standard error about the write-back\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "\n"
    "The caller's connection: the door's own /H<n> or /STDIO is used as\n"
    "given. When the door has neither and DOOR32.SYS names a connection (line\n"
    "1 not 0), /H<line 2> is added. When the door gets a descriptor and the\n"
    "BBS is Synchronet (--back door.sys or moduser, or DOOR32.SYS line 4),\n"
    "RV_TELNET=OFF is set (Synchronet's socket carries no telnet), unless\n"
    "RV_TELNET is set already.\n"
    "\n"
    "WWIV's DOOR32.SYS gives the time left in seconds: it is taken so with\n"
    "--back wwiv=... or when line 4 starts with WWIV.\n"
    "\n"
    "SIGHUP, SIGTERM and SIGINT are passed on to the door; the bridge waits\n"
    "for it to settle, writes back and ends at once. The door's drop-file\n"
    "directory must not be the BBS's own drop directory.\n"
    "\n"
    "Exit status: the door's own exit code, or one of the bridge's own:\n"
    "  240  the command line is wrong\n"
    "  241  DROPFILE is missing or cannot be read\n"
    "  242  DROPFILE is malformed (the message names the line)\n"
    "  243  the write-back file is missing or unfit (nothing was run)\n"
    "  244  the door's configuration or drop-file directory cannot be used,\n"
    "       or that directory is the BBS's own drop directory\n"
    "  245  the door's drop files could not be written\n"
    "  246  the door could not be started\n"
    "  247  the door was ended by a signal (what it settled is written back)\n"
    "  248  the write-back after the door failed (the BBS's file is unchanged)\n"
    "  249  the door still runs on this node (TLVNNODE.LCK is held); the caller\n"
    "       was told to try again later, nothing was written or run\n"
    "Nothing is written back after the door's exit codes 4, 5 and 9 with its\n"
    "record as written (the session did not start), nor when the bridge ends\n"
    "with 240 to 246 or 249.\n"
    "\n"
    "Example (Synchronet, socket, DOOR.SYS, \"Modify User Data\" on):\n"
    "  tlvn-bridge --back door.sys %f -- /opt/tollvane/tollvane NODE%#.CFG /N%# /H%H\n"
    "See tlvn-bridge(1).\n";

std::string ParseOptions(int argc, char** argv, Options& o) {
    int i = 1;
    auto value = [&](std::string_view arg, std::string_view name,
                     std::string& out) -> std::optional<std::string> {
        if (arg == name) {
            if (i + 1 >= argc) return std::string(name) + " needs a value";
            out = argv[++i];
            return std::string();
        }
        if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
            arg[name.size()] == '=') {
            out = std::string(arg.substr(name.size() + 1));
            return std::string();
        }
        return std::nullopt;
    };
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string v;
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--help" || arg == "-h") {
            o.Help = true;
            return "";
        }
        if (arg == "--version") {
            o.Version = true;
            return "";
        }
        if (arg == "--quiet") {
            o.Quiet = true;
            continue;
        }
        if (auto r = value(arg, "--type", v)) {
            if (!r->empty()) return *r;
            o.Type = DropTypeFromWord(v);
            if (!o.Type) return "--type: not door32, doorsys or dorinfo: " + v;
            continue;
        }
        if (auto r = value(arg, "--back", v)) {
            if (!r->empty()) return *r;
            o.Back = v;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') return "unknown option " + std::string(arg);
        if (!o.DropFile.empty()) return "one drop file only, then -- and the door's command";
        o.DropFile = arg;
    }
    if (o.DropFile.empty()) return "no drop file given";
    for (; i < argc; ++i) o.Door.emplace_back(argv[i]);
    if (o.Door.size() < 2) return "after -- give the door and its configuration file";
    return "";
}

}  // namespace tv::bridge
