// One run of the bridge.
#include "bridge/session.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/back_channel.h"
#include "bridge/bank_deposits.h"
#include "bridge/bbs_drop_file.h"
#include "bridge/beside_files.h"
#include "bridge/bridge_settings.h"
#include "bridge/child_runner.h"
#include "bridge/door_command.h"
#include "bridge/door_drop.h"
#include "bridge/drop_lines.h"
#include "bridge/exit_codes.h"
#include "bridge/own_door.h"
#include "bridge/reports.h"
#include "door/drop_writer.h"
#include "door/exitinfo.h"
#include "door/node_lock.h"
#include "door/time_refusal.h"
#include "platform/dos_files.h"
#include "platform/sysop_terminal.h"
#include "session/case437.h"

namespace tv::bridge {

namespace {

// With /STDIO on one terminal or socket for all three streams (a BBS's
// pseudo-terminal), standard error is the caller's line.
bool StderrIsTheCallers(DoorLink link) {
    return link == DoorLink::Stdio && StderrIsTheCallersLine();
}

// A refusal's line (the node busy, too little to stake), straight onto the
// caller's connection (the door's /H<n> descriptor or standard output).
void TellCaller(DoorLink link, const std::vector<std::string>& door, const char* text) {
    const int fd = link == DoorLink::Stdio    ? 1
                   : link == DoorLink::Handle ? DoorHandle(door).value_or(-1)
                                              : -1;
    if (fd < 0) return;
    const std::string line = std::string("\r\n") + text + "\r\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

// The door's exit codes after which it may not have settled the caller's
// time: a missing drop file (4, 5) or a session refused at start-up (9).
// The same numbers are run-time errors (4, 5) or can come after the
// settlement (4, 5: a drop file gone at the write-back), so the door's
// record says which: a door that settled has changed it.
bool MayBeRefusal(int code) {
    return code == 4 || code == 5 || code == 9;
}

// Of those, the ones that mean the door could not start at all: its drop
// files (4, 5). It has told the caller nothing (a refusal, 9, has).
bool DoorCouldNotStart(int code) {
    return code == 4 || code == 5;
}

// A BBS that reads the door's standard error through a pipe logs each line
// under the program's name (Synchronet: "tlvn-bridge: ...").
bool StderrIsAPipe() {
    struct stat st {};
    return ::fstat(2, &st) == 0 && S_ISFIFO(st.st_mode);
}

// A path as an absolute one, so that it still names the same file once the
// bridge has changed into the game directory.
std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

// Synchronet writes DOOR.SYS line 37 from the time of the next forced event,
// and from time 0 when there is none: the epoch's hour and minute in local
// time (00:00 where the clock is UTC).
std::string EpochLocalTime() {
    const time_t zero = 0;
    tm t{};
    ::localtime_r(&zero, &t);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.tm_hour % 100, t.tm_min % 100);
    return buf;
}

// The node of a DORINFOx.DEF by its name: x is 1 to 9, 0 for node 10, and
// a, b, ... for nodes 11, 12, ... (ENiGMA½'s naming).
long NodeOfDorinfoName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() != 12) return 0;
    const char x = name[7];
    if (x >= '1' && x <= '9') return x - '0';
    if (x == '0') return 10;
    if (x >= 'a' && x <= 'z') return 11 + (x - 'a');
    if (x >= 'A' && x <= 'Z') return 11 + (x - 'A');
    return 0;
}

// The /N<n> switch among `args`, or 0.
long NodeSwitch(const std::vector<std::string>& args) {
    long node = 0;
    for (const std::string& a : args) {
        if (a.size() > 2 && a[0] == '/' && (a[1] == 'N' || a[1] == 'n') &&
            a.find_first_not_of("0123456789", 2) == std::string::npos && a.size() < 8) {
            node = std::stol(a.substr(2));
        }
    }
    return node;
}

const char* BoardName(Board b) {
    switch (b) {
        case Board::Synchronet:
            return "Synchronet";
        case Board::Wwiv:
            return "WWIV";
        case Board::Enigma:
            return "ENiGMA\xAB";  // the one-half sign in code page 437
        case Board::Other:
            break;
    }
    return "";
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// The long form's game directory: CONFIG's own directory when it names one
// (CONFIG becomes its file name), else the current directory when CONFIG is
// there, else DOOR's directory when CONFIG is there. "" for the current
// directory as it is.
std::string LongFormGameDir(std::vector<std::string>& door) {
    std::string& config = door[1];
    const std::string dosConfig = UpperCase437(config);
    const std::size_t slash = config.find_last_of("/\\");
    if (slash != std::string::npos) {
        std::string dir = slash == 0 ? "/" : config.substr(0, slash);
        config = config.substr(slash + 1);
        return ResolveDosPath(dir);
    }
    if (IsFile(ResolveDosPath(dosConfig))) return "";
    const std::size_t doorSlash = door[0].rfind('/');
    if (doorSlash != std::string::npos) {
        const std::string dir = doorSlash == 0 ? "/" : door[0].substr(0, doorSlash);
        if (IsFile(ResolveDosPath(dir + "/" + dosConfig))) return dir;
    }
    return "";
}

// Runs the door and carries what it settled back into the BBS's file.
int RunDoorAndWriteBack(const Options& o, const std::vector<std::string>& door,
                        const std::string& doorDir, DoorLink link, const BackChannel& back,
                        const BbsCaller& caller, const ExitInfoRecord& record, BankWatch& bank,
                        const std::string& dropFile, ProgramEntry entry, Reports& reports) {
    const uint16_t before = record.U16(exitinfo::kTimeLimit);
    const ChildOutcome run = RunChild(door, entry);
    if (!run.Started) return reports.CannotRun(kExitDoorStart, "cannot run the door: " + run.Error);
    if (StderrIsTheCallers(link)) reports.StderrIsCallers();

    // The change the door settled: its record's time limit after the door
    // less the one written, as a signed number (line 12 of DORINFO1.DEF
    // stops at 0).
    ExitInfoRecord after;
    const std::string recordPath = ResolveDosPath(doorDir + "/EXITINFO.BBS");
    const bool readable = ReadExitInfoFile(recordPath, after);
    const bool changed = readable && after.Raw() != record.Raw();
    // Refused at start-up: the record is as the bridge wrote it (or gone).
    if (run.Exited && MayBeRefusal(run.ExitCode) && !changed) {
        if (!DoorCouldNotStart(run.ExitCode)) return run.ExitCode;
        return reports.CannotRun(run.ExitCode, "the door ended with exit code " +
                                                   std::to_string(run.ExitCode) +
                                                   " before the game (its drop files in " +
                                                   doorDir + ", from " + dropFile + ")");
    }
    int code = run.Exited ? run.ExitCode : kExitDoorSignal;
    if (!run.Exited) {
        reports.Line("the door was ended by signal " + std::to_string(run.Signal));
    } else if (code != 0 && code != 1 && code != 2 && code != 3 && code != 7) {
        // A run-time error (or a drop file gone) after the door settled:
        // the door's own line is on the console; the BBS's log gets this.
        reports.AfterRun(
            code, "the door ended with exit code " + std::to_string(code) +
                      " after it settled the caller's time" +
                      (back.Kind == BackKind::None ? "" : "; what it settled is written back"));
    }
    if (!readable) {
        if (back.Kind == BackKind::None) return code;
        return reports.AfterRun(kExitWriteBack, recordPath +
                                                    ": the door's record cannot be read; nothing "
                                                    "written back to " +
                                                    back.Path);
    }
    const long delta =
        static_cast<int16_t>(static_cast<uint16_t>(after.U16(exitinfo::kTimeLimit) - before));
    std::string bankNote;
    const long deposited = bank.TakeBack(bankNote);
    if (!bankNote.empty()) reports.Line(bankNote);
    const long total = delta + deposited;
    const bool report = !o.Quiet;
    const std::string from = deposited == 0 ? std::string()
                                            : " (" + std::to_string(deposited) +
                                                  " deposited by the door, taken back from " +
                                                  bank.Path() + ")";
    if (total == 0 || back.Kind == BackKind::None) {
        if (deposited != 0 && report) reports.Line("0 minutes" + from);
        return code;
    }

    std::string done;
    if (std::string e = WriteBack(back, caller, total, done); !e.empty()) {
        // The deposits go back where the door put them; only the minutes
        // played are then not written back.
        const std::string restore = deposited == 0 ? std::string() : bank.PutBack();
        if (deposited != 0 && restore.empty()) {
            return reports.AfterRun(kExitWriteBack, e + "; " + std::to_string(delta) +
                                                        " minutes not written back; the door's " +
                                                        std::to_string(deposited) +
                                                        " deposited are back in " + bank.Path());
        }
        return reports.AfterRun(kExitWriteBack,
                                e + "; " + std::to_string(total) + " minutes not written back" +
                                    (restore.empty() ? std::string() : " (" + restore + ")"));
    }
    if (report) {
        reports.Line((total > 0 ? "+" : "") + std::to_string(total) + " minutes" + from + ": " +
                     done);
    }
    return code;
}

}  // namespace

int RunSession(const Options& o, ProgramEntry ownDoor, std::string_view ownBuildId) {
    Reports reports;
    // The caller's connection by the switches given, for the notice should
    // the door not run.
    std::vector<std::string> given = o.Door;
    if (o.ShortForm) {
        given = {""};
        given.insert(given.end(), o.Switches.begin(), o.Switches.end());
    }
    reports.CallerFd(LinkDescriptor(given));
    if (StderrIsTheCallers(FindDoorLink(given))) reports.StderrIsCallers();

    BridgeSettings settings;
    std::optional<Board> board;
    if (o.ShortForm) {
        if (std::string e = ReadBridgeSettings(o.Settings, settings); !e.empty()) {
            if (IsDirectory(settings.GameDir)) reports.GameDir(settings.GameDir);
            return reports.CannotRun(kExitDoorDirectory, e);
        }
        board = settings.Bbs;
        reports.GameDir(settings.GameDir);
    }
    if (!o.BoardWord.empty()) {
        Board b = Board::Other;
        if (!BoardFromWord(o.BoardWord, b)) {
            return reports.CannotRun(
                kExitUsage, "--board: not synchronet, wwiv, enigma or other: " + o.BoardWord);
        }
        board = b;
    }
    std::string backWord = !o.Back.empty() ? o.Back : o.ShortForm ? settings.Back : "none";
    if (board == Board::Synchronet || StderrIsAPipe()) reports.BbsNamesLines();

    const std::string dropFile = Absolute(o.DropFile);
    const std::optional<DropType> type = o.Type ? o.Type : DropTypeFromName(dropFile);
    if (!type) {
        return reports.CannotRun(kExitUsage,
                                 o.DropFile +
                                     ": not DOOR32.SYS, DOOR.SYS or DORINFOx.DEF by its name; "
                                     "give --type door32, doorsys or dorinfo");
    }
    const bool wwivWords = backWord.size() >= 4 && SameLetters(backWord.substr(0, 4), "wwiv");
    std::string problem;
    std::optional<BackChannel> back = ParseBackChannel(backWord, dropFile, &problem);
    if (!back) {
        if (!problem.empty()) return reports.CannotRun(kExitBackTarget, problem);
        return reports.CannotRun(
            kExitUsage,
            "--back: not door.sys, moduser, wwiv[=FILE], maximus=FILE or none: " + backWord);
    }

    // A copy of DOOR.SYS (with the caller's password) or MODUSER.DAT that
    // an earlier run, killed mid-write, left beside the drop file goes first.
    RemoveLeftoverCopiesBeside(dropFile);

    // WWIV's DOOR32.SYS gives the time left in seconds.
    const DropReadResult read =
        ReadDropFile(dropFile, *type, board == Board::Wwiv || back->Kind == BackKind::Wwiv);
    if (!read.Caller) {
        return reports.CannotRun(read.Unreadable ? kExitDropUnreadable : kExitDropMalformed,
                                 read.Message);
    }
    BbsCaller caller = *read.Caller;
    reports.UserName(UpperCase437(caller.UserName));
    if (!board) {
        if (IsSynchronet(caller) || back->Kind == BackKind::DoorSys ||
            back->Kind == BackKind::ModUser) {
            board = Board::Synchronet;
        } else if (wwivWords || (caller.BBSName.size() >= 4 &&
                                 SameLetters(caller.BBSName.substr(0, 4), "WWIV"))) {
            board = Board::Wwiv;
        } else {
            board = Board::Other;
        }
    }
    if (*board == Board::Synchronet) reports.BbsNamesLines();

    // A drop file's "next event" that is the board's way of saying none:
    // Synchronet's time 0, WWIV's DOOR.SYS's fixed 00:01.
    if (caller.NextEvent &&
        ((*board == Board::Synchronet && *caller.NextEvent == EpochLocalTime()) ||
         (*board == Board::Wwiv && caller.Type == DropType::DoorSys))) {
        caller.NextEvent.reset();
    }
    // DOOR32.SYS line 4 names the software; a DORINFO1.DEF beside it (WWIV
    // writes both) names the board, for the door's closing line.
    if (caller.Type == DropType::Door32) {
        if (std::optional<std::string> name = BbsNameBeside(dropFile)) caller.BBSName = *name;
    }
    if (caller.BBSName.empty()) caller.BBSName = BoardName(*board);
    if (caller.Type == DropType::Dorinfo && caller.Node == 0) {
        caller.Node = NodeOfDorinfoName(dropFile);
    }

    // The door's command line and its game directory.
    std::vector<std::string> door = o.Door;
    std::string gameDir;
    if (o.ShortForm) {
        long node = NodeSwitch(o.Switches);
        if (node == 0) node = caller.Node;
        if (node <= 0) {
            return reports.CannotRun(kExitUsage,
                                     o.DropFile + " names no node; give /N<node> after it");
        }
        door = {settings.Door, "NODE" + std::to_string(node) + ".CFG"};
        if (NodeSwitch(o.Switches) == 0) door.push_back("/N" + std::to_string(node));
        door.insert(door.end(), o.Switches.begin(), o.Switches.end());
        gameDir = settings.GameDir;
    } else {
        gameDir = LongFormGameDir(door);
    }
    if (!gameDir.empty() && ::chdir(gameDir.c_str()) != 0) {
        return reports.CannotRun(kExitDoorDirectory,
                                 "the game directory " + gameDir + ": " + std::strerror(errno));
    }
    reports.GameDir(Absolute("."));

    if (std::string e = CheckBackChannel(*back, caller); !e.empty()) {
        return reports.CannotRun(kExitBackTarget, e);
    }

    DoorLink link = DoorLink::None;
    if (std::string e = CompleteDoorCommand(door, caller, link); !e.empty()) {
        return reports.CannotRun(kExitUsage, o.DropFile + ": " + e);
    }
    if (link == DoorLink::Handle) reports.CallerFd(LinkDescriptor(door));
    if (link == DoorLink::Handle && *board == Board::Synchronet &&
        std::getenv("RV_TELNET") == nullptr) {
        ::setenv("RV_TELNET", "OFF", 1);
    }
    std::string doorDir;
    if (std::string e = DoorDropDirectory(door[1], doorDir); !e.empty()) {
        return reports.CannotRun(kExitDoorDirectory, e);
    }
    // The caller's bytes pass through: the door asks the terminal for its
    // character set, unless the sysop chose one (RV_CHARSET, or the
    // configuration's CHARSET). A board that converts the door's output
    // itself (ENiGMA's "encoding: utf8") has its character set in the
    // bridge's settings, which come before the configuration's.
    if (const char* cs = std::getenv("RV_CHARSET"); cs == nullptr || *cs == '\0') {
        if (!settings.Charset.empty()) {
            ::setenv("RV_CHARSET", settings.Charset.c_str(), 1);
        } else if (!DoorConfigSets(door[1], "CHARSET")) {
            ::setenv("RV_CHARSET", "AUTO", 1);
        }
    }
    // A BBS may read an EXITINFO.BBS it finds in its own drop directory
    // (Synchronet reads flags and level at offsets 361 and 373), and the
    // door's files would replace the BBS's DORINFO1.DEF there.
    if (SameDirectory(doorDir, DirectoryOf(dropFile))) {
        return reports.CannotRun(
            kExitDoorDirectory,
            "the door's drop-file directory " + doorDir + " (line 1 of " + door[1] +
                ") is the BBS's own drop directory; give the door a directory of its own");
    }

    // No free bets: where the channel can take back at most so many
    // minutes, the caller stakes no more than that.
    if (const std::optional<long> limit = StakeLimit(*back, caller);
        limit && caller.MinutesLeft > *limit) {
        const std::string share = std::to_string(*limit) + " of the caller's " +
                                  std::to_string(caller.MinutesLeft) + " minutes, the most " +
                                  back->Path + " can take back";
        // Too little to stake (an empty bank): the caller is refused here,
        // as the door refuses one with too little time; the door, given no
        // minute at all, would end on its time limit without a word.
        if (*limit < kMinutesToPlay) {
            TellCaller(link, door, kTooLittleTimeLine);
            if (!o.Quiet)
                reports.Line("the caller can stake " + share +
                             ": too few to play; the caller was told so");
            return kRefusedExitCode;
        }
        if (!o.Quiet) reports.Line("the door gets " + share);
        caller.MinutesLeft = *limit;
    }

    // The node's door may still run for an earlier caller the BBS lost
    // track of: its drop files stay as they are, and this caller is told.
    bool busy = false;
    std::optional<FileLock> nodeLock = TakeNodeLock(doorDir, busy);
    if (busy) {
        TellCaller(link, door, kNodeBusyLine);
        return reports.AfterRun(kExitNodeBusy,
                                "the door is already running on this node (" + doorDir + "/" +
                                    kNodeLockName +
                                    " is held); this caller was told to try again later");
    }
    const ExitInfoRecord record = DoorExitInfo(caller);
    // The door's drop files are made afresh for every run and read by the
    // door at once: they need no flush to the disk (the BBS's own files,
    // written back afterwards, get one).
    if (std::string e =
            WriteDropFiles(doorDir, DropFileNames{}, DorinfoText(DoorDorinfo(caller, link)),
                           record.Raw(), DropDurability::RenamedOnly);
        !e.empty()) {
        return reports.CannotRun(kExitDoorDropFiles, e);
    }

    // Where the minutes go into the BBS's own bank (Synchronet's minute
    // bank, WWIV's time bank), the door's forced deposits into THEBANK.EXT
    // go there too.
    const bool bbsBank = back->Kind == BackKind::DoorSys || back->Kind == BackKind::ModUser ||
                         back->Kind == BackKind::Wwiv;
    BankWatch bank;
    if (bbsBank) {
        if (const std::optional<std::string> file = BankFileOf(door[1]))
            bank = BankWatch::Before(*file, BankNameOf(DoorDorinfo(caller, link)));
    }

    // The door takes the node's lock itself.
    nodeLock.reset();

    // The door this bridge carries runs without being loaded again, unless
    // a library preloaded for it would then be missing.
    const ProgramEntry entry =
        ownDoor != nullptr && PreloadsAreHere() && IsOwnDoor(door[0], OwnDoorBeside(), ownBuildId)
            ? ownDoor
            : nullptr;

    // The door and the write-back run apart from this process, so that a
    // BBS that kills the bridge does not stop the minutes going back.
    return RunApart([&] {
        return RunDoorAndWriteBack(o, door, doorDir, link, *back, caller, record, bank, dropFile,
                                   entry, reports);
    });
}

}  // namespace tv::bridge
