// One run of the bridge.
#include "bridge/session.h"

#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bridge/back_channel.h"
#include "bridge/bank_deposits.h"
#include "bridge/bbs_drop_file.h"
#include "bridge/child_runner.h"
#include "bridge/door_command.h"
#include "bridge/door_drop.h"
#include "bridge/exit_codes.h"
#include "door/drop_writer.h"
#include "door/exitinfo.h"
#include "door/node_lock.h"
#include "platform/dos_files.h"
#include "platform/sysop_terminal.h"

namespace tv::bridge {

namespace {

// Once the door has had the caller, a standard error that is the caller's
// line carries nothing more: the bridge's reports go to the system log.
bool ReportToSystemLog = false;

void Report(const std::string& message) {
    if (ReportToSystemLog) {
        ::syslog(LOG_NOTICE, "%s", message.c_str());
        return;
    }
    std::fprintf(stderr, "tlvn-bridge: %s\n", message.c_str());
}

int Say(int code, const std::string& message) {
    Report(message);
    return code;
}

// With /STDIO on one terminal or socket for all three streams (a BBS's
// pseudo-terminal), standard error is the caller's line.
bool StderrIsTheCallers(DoorLink link) {
    return link == DoorLink::Stdio && StderrIsTheCallersLine();
}

// The node-busy line, straight onto the caller's connection (the door's
// /H<n> descriptor or standard output), the one time the bridge writes there.
void TellCaller(DoorLink link, const std::vector<std::string>& door) {
    const int fd = link == DoorLink::Stdio    ? 1
                   : link == DoorLink::Handle ? DoorHandle(door).value_or(-1)
                                              : -1;
    if (fd < 0) return;
    const std::string line = std::string("\r\n") + kNodeBusyLine + "\r\n";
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

// Runs the door and carries what it settled back into the BBS's file.
int RunDoorAndWriteBack(const Options& o, const std::vector<std::string>& door,
                        const std::string& doorDir, DoorLink link, const BackChannel& back,
                        const BbsCaller& caller, const ExitInfoRecord& record, BankWatch& bank) {
    const uint16_t before = record.U16(exitinfo::kTimeLimit);
    const ChildOutcome run = RunChild(door);
    if (!run.Started) return Say(kExitDoorStart, "cannot run the door: " + run.Error);
    if (StderrIsTheCallers(link)) {
        ::openlog("tlvn-bridge", LOG_PID, LOG_USER);
        ReportToSystemLog = true;
    }

    // The change the door settled: its record's time limit after the door
    // less the one written, as a signed number (line 12 of DORINFO1.DEF
    // stops at 0).
    ExitInfoRecord after;
    const std::string recordPath = ResolveDosPath(doorDir + "/EXITINFO.BBS");
    const bool readable = ReadExitInfoFile(recordPath, after);
    const bool changed = readable && after.Raw() != record.Raw();
    // Refused at start-up: the record is as the bridge wrote it (or gone).
    if (run.Exited && MayBeRefusal(run.ExitCode) && !changed) return run.ExitCode;
    int code = run.Exited ? run.ExitCode : kExitDoorSignal;
    if (!run.Exited) {
        Say(code, "the door was ended by signal " + std::to_string(run.Signal));
    } else if (code != 0 && code != 1 && code != 2 && code != 3 && code != 7) {
        // A run-time error (or a drop file gone) after the door settled:
        // the door's own line is on the console; the BBS's log gets this.
        Say(code, "the door ended with exit code " + std::to_string(code) +
                      " after it settled the caller's time" +
                      (back.Kind == BackKind::None ? "" : "; what it settled is written back"));
    }
    if (!readable) {
        if (back.Kind == BackKind::None) return code;
        return Say(kExitWriteBack,
                   recordPath + ": the door's record cannot be read; nothing written back");
    }
    const long delta =
        static_cast<int16_t>(static_cast<uint16_t>(after.U16(exitinfo::kTimeLimit) - before));
    std::string bankNote;
    const long deposited = bank.TakeBack(bankNote);
    if (!bankNote.empty()) Say(code, bankNote);
    const long total = delta + deposited;
    const bool report = !o.Quiet;
    const std::string from = deposited == 0 ? std::string()
                                            : " (" + std::to_string(deposited) +
                                                  " deposited by the door, taken back from " +
                                                  bank.Path() + ")";
    if (total == 0 || back.Kind == BackKind::None) {
        if (deposited != 0 && report) Report("0 minutes" + from);
        return code;
    }

    std::string done;
    if (std::string e = WriteBack(back, caller, total, done); !e.empty()) {
        // The deposits go back where the door put them; only the minutes
        // played are then not written back.
        const std::string restore = deposited == 0 ? std::string() : bank.PutBack();
        if (deposited != 0 && restore.empty()) {
            return Say(kExitWriteBack,
                       e + "; " + std::to_string(delta) + " minutes not written back; the door's " +
                           std::to_string(deposited) + " deposited are back in " + bank.Path());
        }
        return Say(kExitWriteBack, e + "; " + std::to_string(total) + " minutes not written back" +
                                       (restore.empty() ? std::string() : " (" + restore + ")"));
    }
    if (report)
        Report((total > 0 ? "+" : "") + std::to_string(total) + " minutes" + from + ": " + done);
    return code;
}

}  // namespace

int RunSession(const Options& o) {
    const std::optional<DropType> type = o.Type ? o.Type : DropTypeFromName(o.DropFile);
    if (!type) {
        return Say(kExitUsage, o.DropFile +
                                   ": not DOOR32.SYS, DOOR.SYS or DORINFOx.DEF by its name; "
                                   "give --type door32, doorsys or dorinfo");
    }
    std::optional<BackChannel> back = ParseBackChannel(o.Back, o.DropFile);
    if (!back) {
        return Say(kExitUsage,
                   "--back: not door.sys, moduser, wwiv=FILE, maximus=FILE or none: " + o.Back);
    }

    // A copy of DOOR.SYS (with the caller's password) or MODUSER.DAT that
    // an earlier run, killed mid-write, left beside the drop file goes first.
    RemoveLeftoverCopiesBeside(o.DropFile);

    // WWIV's DOOR32.SYS gives the time left in seconds.
    const DropReadResult read = ReadDropFile(o.DropFile, *type, back->Kind == BackKind::Wwiv);
    if (!read.Caller) {
        return Say(read.Unreadable ? kExitDropUnreadable : kExitDropMalformed, read.Message);
    }
    const BbsCaller& caller = *read.Caller;
    if (std::string e = CheckBackChannel(*back, caller); !e.empty()) {
        return Say(kExitBackTarget, e);
    }

    std::vector<std::string> door = o.Door;
    DoorLink link = DoorLink::None;
    if (std::string e = CompleteDoorCommand(door, caller, link); !e.empty()) {
        return Say(kExitUsage, o.DropFile + ": " + e);
    }
    const bool synchronet =
        IsSynchronet(caller) || back->Kind == BackKind::DoorSys || back->Kind == BackKind::ModUser;
    if (link == DoorLink::Handle && synchronet && std::getenv("RV_TELNET") == nullptr) {
        ::setenv("RV_TELNET", "OFF", 1);
    }

    std::string doorDir;
    if (std::string e = DoorDropDirectory(door[1], doorDir); !e.empty()) {
        return Say(kExitDoorDirectory, e);
    }
    // The caller's bytes pass through: the door asks the terminal for its
    // character set, unless the sysop chose one.
    if (const char* cs = std::getenv("RV_CHARSET");
        (cs == nullptr || *cs == '\0') && !DoorConfigSets(door[1], "CHARSET")) {
        ::setenv("RV_CHARSET", "AUTO", 1);
    }
    // A BBS may read an EXITINFO.BBS it finds in its own drop directory
    // (Synchronet reads flags and level at offsets 361 and 373), and the
    // door's files would replace the BBS's DORINFO1.DEF there.
    if (SameDirectory(doorDir, DirectoryOf(o.DropFile))) {
        return Say(kExitDoorDirectory,
                   "the door's drop-file directory " + doorDir + " (line 1 of " + door[1] +
                       ") is the BBS's own drop directory; give the door a directory of its own");
    }

    // The node's door may still run for an earlier caller the BBS lost
    // track of: its drop files stay as they are, and this caller is told.
    bool busy = false;
    std::optional<FileLock> nodeLock = TakeNodeLock(doorDir, busy);
    if (busy) {
        TellCaller(link, door);
        return Say(kExitNodeBusy, "the door is already running on this node (" + doorDir + "/" +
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
        return Say(kExitDoorDropFiles, e);
    }

    // Where the minutes go into the BBS's own minute bank, the door's forced
    // deposits into THEBANK.EXT go there too.
    const bool minuteBank = back->Kind == BackKind::DoorSys || back->Kind == BackKind::ModUser;
    BankWatch bank;
    if (minuteBank) {
        if (const std::optional<std::string> file = BankFileOf(door[1]))
            bank = BankWatch::Before(*file, BankNameOf(DoorDorinfo(caller, link)));
    }

    // The door takes the node's lock itself.
    nodeLock.reset();

    // The door and the write-back run apart from this process, so that a
    // BBS that kills the bridge does not stop the minutes going back.
    return RunApart(
        [&] { return RunDoorAndWriteBack(o, door, doorDir, link, *back, caller, record, bank); });
}

}  // namespace tv::bridge
