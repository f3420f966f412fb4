// The door's forced deposits into THEBANK.EXT, taken back for a BBS whose
// write-back target is its own minute bank.
//
// Before an event, or above the maximum winnings, the door lowers the
// caller's time and appends "NAME:minutes" to THEBANK.EXT in its bank
// directory (line 2 of its configuration) for a time-bank door. Where the
// minutes the bridge carries back go into the BBS's own minute bank
// (Synchronet's line 42 of DOOR.SYS, MODUSER.DAT), the deposits belong
// there too: the bridge adds them to the change it writes and takes the
// lines out of THEBANK.EXT, so no time-bank door pays them out a second
// time. Only the lines this session appended for this caller are taken: the
// file is remembered before the door runs, and only the bytes beyond it
// count.
#pragma once
#include <optional>
#include <string>

#include "door/drop_writer.h"

namespace tv::bridge {

// THEBANK.EXT as the door names it: line 2 of its configuration file
// `configParam` (parameter 1, read from the current directory), ending in
// "\" and followed by THEBANK.EXT, as a Linux path. nullopt when the
// configuration cannot be read.
std::optional<std::string> BankFileOf(const std::string& configParam);

// The name the door writes on its deposit lines for the caller of these
// DORINFO1.DEF lines: first and last name, upper case, at most 30 characters.
std::string BankNameOf(const DorinfoLines& dorinfo);

// The bytes of THEBANK.EXT with this session's deposits taken out.
struct DepositSplit {
    long Minutes = 0;   // the minutes of the lines taken out
    int Lines = 0;      // how many
    std::string Kept;   // the file without them
    std::string Taken;  // the lines taken out, as they stood
};

// Splits the file `after` the door against the file `before` it (empty when
// there was none). The new lines are the bytes beyond `before`; an append
// that took the place of a closing Ctrl-Z counts from where the Ctrl-Z was.
// A line of them that is exactly a deposit line for `name` is this
// session's; every other byte stays. With none left, the file is as it was
// before, Ctrl-Z and all. nullopt when `after` does not begin with `before`:
// another program rewrote the file meanwhile, and which lines are new cannot
// be told.
std::optional<DepositSplit> SplitDeposits(const std::string& before, const std::string& after,
                                          const std::string& name);

// THEBANK.EXT watched over one session.
class BankWatch {
  public:
    BankWatch() = default;
    // Remembers the file at `path` (absent or unreadable: empty) before the door.
    static BankWatch Before(std::string path, std::string name);

    // Takes this session's deposit lines out of the file, under the lock the
    // door takes on THEBANK.EXT for its deposits, and rewrites it in place
    // (the file keeps its identity, so a node waiting for its lock still
    // holds the right file). Returns the minutes taken out (0 when there
    // were none); `note` is set when deposits had to be left in the file.
    long TakeBack(std::string& note);

    // After a failed write-back: appends the lines taken out again, as the
    // door appended them. "" or a message.
    std::string PutBack();

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::string name_;
    std::string before_;
    std::string taken_;
};

}  // namespace tv::bridge
