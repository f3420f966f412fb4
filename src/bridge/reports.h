// Where the bridge's reports go. Ordinary lines (the write-back done) go to
// standard error for the BBS's log; once standard error is the caller's line
// they go to the system log instead. A failure that keeps the door from
// running is told three ways, once each: one plain line to the caller, the
// reason on standard error (or the system log) and in the game directory's
// TLVN_ERR.LOG, and in the system log.
#pragma once
#include <string>

namespace tv::bridge {

// What the caller reads when the door cannot be run.
inline constexpr const char* kCallerNotice =
    "Tollvane is not available right now; the sysop has been told.";

class Reports {
  public:
    // Standard error is the caller's line (one terminal for all three
    // streams): nothing more goes there.
    void StderrIsCallers() { stderrIsCallers_ = true; }
    // Synchronet names the program on every line of standard error it logs
    // ("tlvn-bridge: ..."), so the line does not name it a second time; so
    // does any BBS that reads standard error through a pipe.
    void BbsNamesLines() { bbsNamesLines_ = true; }
    // The caller's connection, for the notice (-1: none, a local session).
    void CallerFd(int fd) { callerFd_ = fd; }
    // The game directory (its TLVN_ERR.LOG) and the caller's name, once known.
    void GameDir(const std::string& dir) { gameDir_ = dir; }
    void UserName(const std::string& name) { userName_ = name; }

    // An ordinary report.
    void Line(const std::string& message);
    // A failure after which the door did not run: every way above. Returns `code`.
    int CannotRun(int code, const std::string& reason);
    // A failure after the door ran (the caller has played): standard error,
    // the system log and the error log, nothing to the caller. Returns `code`.
    int AfterRun(int code, const std::string& reason);

  private:
    void ToSystemLog(int priority, const std::string& message);
    void ToErrorLog(const std::string& reason);

    bool stderrIsCallers_ = false;
    bool bbsNamesLines_ = false;
    bool logOpen_ = false;
    int callerFd_ = -1;
    std::string gameDir_;
    std::string userName_;
};

}  // namespace tv::bridge
