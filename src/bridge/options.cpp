// The bridge's command line and its help text.
#include "bridge/options.h"

#include <optional>
#include <string_view>
#include <vector>

#include "bridge/bbs_drop_file.h"

namespace tv::bridge {

// Holds the text that --help prints and turns argv into an Options in one pass from left to right.
// A scan for "--" settles first which of the two forms is meant, because that changes how a word
// beginning with "/" is taken. The main loop then stores options as it meets them and collects the
// other words, and the checks after it count those words and file them. Mostly the shape of the
// line is judged here: --type is converted at once, while --back and --board stay plain text until
// RunSession reads them.
const char* const kHelpText =
    "Usage: tlvn-bridge [OPTIONS] GAMEDIR DROPFILE [/H<n> | /STDIO] [/N<n>]\n"
    "       tlvn-bridge [OPTIONS] DROPFILE -- DOOR CONFIG [DOOR SWITCHES]\n"
    "\n"
    "Runs the Tollvane door for one caller on a BBS that does not write the\n"
    "door's own drop files. It reads the BBS's drop file DROPFILE, writes\n"
    "DORINFO1.DEF and EXITINFO.BBS into the door's drop-file directory (line 1\n"
    "of the door's configuration), runs the door in its game directory, and\n"
    "afterwards carries the minutes the caller won or lost back into the BBS's\n"
    "own file.\n"
    "\n"
    "The short form is the one for a BBS's command line: GAMEDIR is the game\n"
    "directory that tlvn-setup --board BOARD laid out, whose tlvn-bridge.cfg\n"
    "names the board, the door and the write-back channel. The door runs as\n"
    "DOOR NODEn.CFG /Nn with the switches given; the node n is /N<n>, or else\n"
    "the drop file's (DOOR.SYS line 4, DOOR32.SYS line 11, the x of\n"
    "DORINFOx.DEF). The long form names the door and its configuration\n"
    "itself; the game directory is CONFIG's directory when CONFIG has one,\n"
    "else the current directory, else DOOR's directory when CONFIG is there.\n"
    "\n"
    "DROPFILE is DOOR32.SYS, DOOR.SYS (31 or 52 lines) or DORINFOx.DEF (x a\n"
    "node digit or letter), known by its name without regard to case.\n"
    "\n"
    "Options:\n"
    "  --type door32|doorsys|dorinfo\n"
    "                 the format of DROPFILE, whatever its name\n"
    "  --board synchronet|wwiv|enigma|other\n"
    "                 the BBS (short form: from tlvn-bridge.cfg)\n"
    "  --back CHANNEL where the minutes won or lost go (short form: from\n"
    "                 tlvn-bridge.cfg; long form: none):\n"
    "       door.sys        line 42 (the minute bank) of the 52-line DOOR.SYS\n"
    "                       read; Synchronet with \"Modify User Data\"\n"
    "       moduser         MODUSER.DAT beside DROPFILE, line 9 the change;\n"
    "                       Synchronet with \"Modify User Data\" and DOOR.SYS\n"
    "       wwiv[=USERLST]  WWIV's user.lst (found from chain.txt beside\n"
    "                       DROPFILE when not given): a win goes into the\n"
    "                       caller's time bank, a loss into today's time\n"
    "       maximus=LASTUS  timeremaining in the node's lastus.bbs (Maximus\n"
    "                       with the menu option's Reread modifier)\n"
    "       none            nothing is written back: the BBS keeps the time it\n"
    "                       had; results are play money\n"
    "  --quiet        no line on standard error about the write-back\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "\n"
    "A channel that can take back at most the caller's minute bank (door.sys,\n"
    "moduser) or timeremaining (maximus) gives the door no more time than that.\n"
    "\n"
    "The caller's connection: the door's own /H<n> or /STDIO is used as\n"
    "given. When the door has neither and DOOR32.SYS names a connection (line\n"
    "1 not 0), /H<line 2> is added. A drop file that names a COM port with no\n"
    "connection switch is refused (set RV_COMDEV for a real serial line). On\n"
    "Synchronet with a descriptor RV_TELNET=OFF is set (its socket carries no\n"
    "telnet), unless RV_TELNET is set already.\n"
    "\n"
    "When the door cannot be run, the caller gets one line (\"Tollvane is not\n"
    "available right now; the sysop has been told\"), and the reason goes to\n"
    "standard error, the system log and the game directory's TLVN_ERR.LOG.\n"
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
    "  244  the game directory, the door's configuration or drop-file\n"
    "       directory cannot be used, or it is the BBS's own drop directory\n"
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
    "Examples (game directory /srv/tollvane, made by tlvn-setup --board ...):\n"
    "  Synchronet:  /usr/bin/tlvn-bridge /srv/tollvane %f /H%H\n"
    "  WWIV:        /usr/bin/tlvn-bridge /srv/tollvane %E /H%H\n"
    "See tlvn-bridge(1).\n";

// Fills `o` while it reads, so after a message some fields may already be set. An empty return is
// not enough to go on: --help and --version also return "" but leave the drop file and door unset,
// so main tests those flags first. The first thing met wins: an unknown option before --help gives
// the message, one after it is not reached.
std::string ParseOptions(int argc, char** argv, Options& o) {
    int i = 1;
    // Tries one option in both spellings, "--back none" and "--back=none". The result has three
    // cases: nullopt means the word is not this option, an empty string means `out` holds the
    // value, and other text is the message to return.
    auto value = [&](std::string_view arg, std::string_view name,
                     std::string& out) -> std::optional<std::string> {
        if (arg == name) {
            if (i + 1 >= argc) return std::string(name) + " needs a value";
            // Moves the index shared with the main loop, so that the loop's own step then goes
            // past the value and does not read it as a word of its own.
            out = argv[++i];
            return std::string();
        }
        // The length test comes first so that arg[name.size()] exists. A longer word such as
        // "--types" has no "=" at that place and ends as an unknown option; "--back=" gives an
        // empty value, which counts as not given.
        if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
            arg[name.size()] == '=') {
            out = std::string(arg.substr(name.size() + 1));
            return std::string();
        }
        return std::nullopt;
    };
    bool dashes = false;
    // The whole line is scanned before anything is parsed, since the "--" of the long form comes
    // after the words whose meaning depends on it.
    for (int k = 1; k < argc; ++k) dashes |= std::string_view(argv[k]) == "--";
    std::vector<std::string> positional;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string v;
        if (arg == "--") {
            // Steps over the "--" itself, so that the copy into o.Door at the end begins with the
            // door's program.
            ++i;
            break;
        }
        // The short form's door switches (/H3, /STDIO, /N2) come after the
        // game directory and the drop file.
        if (!dashes && positional.size() >= 2 && !arg.empty() && arg[0] == '/') {
            // Paths begin with "/" too, so the count of words decides. In "/srv/tollvane
            // /bbs/DOOR.SYS /H3" the first two words arrive with 0 and 1 positional words stored
            // and are kept as paths; "/H3" arrives with 2 and is a switch. Its spelling is not
            // checked here.
            o.Switches.emplace_back(arg);
            continue;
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
            // A result that is set means the word was this option, even when its value is lacking,
            // so the message must be returned before `v` is used.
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
        if (auto r = value(arg, "--board", v)) {
            if (!r->empty()) return *r;
            o.BoardWord = v;
            continue;
        }
        // A lone "-" and an empty word are not options: they count as positional words.
        if (arg.size() > 1 && arg[0] == '-') return "unknown option " + std::string(arg);
        positional.emplace_back(arg);
    }
    if (!dashes) {
        if (positional.size() < 2) {
            return "give GAMEDIR DROPFILE [/H<n> | /STDIO], or DROPFILE -- DOOR CONFIG";
        }
        // A third word without a leading "/" ends up here, for instance "H3" typed for "/H3".
        if (positional.size() > 2) {
            return "after GAMEDIR and DROPFILE only the door's switches (/H<n>, /STDIO, /N<n>)";
        }
        o.ShortForm = true;
        // Kept as given: it may be the game directory or its settings file, and ReadBridgeSettings
        // sorts that out.
        o.Settings = positional[0];
        o.DropFile = positional[1];
        return "";
    }
    if (positional.empty()) return "no drop file given";
    if (positional.size() > 1) return "one drop file only, then -- and the door's command";
    o.DropFile = positional[0];
    // Copied without a look, so the door's own switches may be spelled like the bridge's: a
    // --quiet after "--" belongs to the door.
    for (; i < argc; ++i) o.Door.emplace_back(argv[i]);
    // RunSession uses Door[0] as the program and Door[1] as the configuration without checking the
    // size again, so two words are the least that may pass.
    if (o.Door.size() < 2) return "after -- give the door and its configuration file";
    return "";
}

}  // namespace tv::bridge
