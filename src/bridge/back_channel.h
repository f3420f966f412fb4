// Where the minutes won or lost go after the door: the BBS's own file.
//
// Text files (DOOR.SYS, MODUSER.DAT) are rewritten whole: a new copy is
// written beside the old one, flushed and renamed over it, under a lock on
// the old file, so the BBS reads either the old file or the new one and
// never a part. The BBS reads them only after the door, so no one holds
// them open. Shared user databases (WWIV's user.lst, Maximus's lastus.bbs)
// are changed in place: only the bytes of the one field are written, in one
// write, under a lock on that record's bytes, so the file keeps its inode
// (the BBS and its other nodes may hold it open), its size and every other
// byte.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bbs_caller.h"
#include "platform/safe_files.h"

namespace tv::bridge {

enum class BackKind { None, DoorSys, ModUser, Wwiv, Maximus };

struct BackChannel {
    BackKind Kind = BackKind::None;
    std::string Path;  // the file written
    // The file CheckBackChannel found there: the write-back goes into that
    // file only (a name swapped for another file or a link meanwhile is
    // refused). Empty for MODUSER.DAT, which may be made new.
    std::optional<FileId> Identity;
};

// The channel of --back: door.sys, moduser, wwiv[=USERLST], maximus=LASTUS
// or none. `dropPath` is the BBS's drop file; a plain "wwiv" takes the
// user.lst that WWIV's chain.txt beside it names. nullopt for an unknown
// word, or a "wwiv" whose user.lst cannot be found (`problem` says why).
std::optional<BackChannel> ParseBackChannel(std::string_view word, const std::string& dropPath,
                                            std::string* problem = nullptr);

// Checked before the door runs, so a session that could not be written
// back does not start: "" or a message naming the file. Notes the file's
// identity in `ch`.
std::string CheckBackChannel(BackChannel& ch, const BbsCaller& caller);

// The most a loss can take back through the channel, where it is bounded:
// the caller's minute bank (door.sys, moduser: DOOR.SYS line 42) or
// Maximus's timeremaining. The door is given no more than this to stake.
// nullopt where the channel takes back any loss the door's time allows
// (wwiv: today's time) or nothing at all (none).
std::optional<long> StakeLimit(const BackChannel& ch, const BbsCaller& caller);

// Carries `delta` minutes into the BBS's file. "" on success (and `done`
// describes the change), or a message; on failure the file is as it was.
std::string WriteBack(const BackChannel& ch, const BbsCaller& caller, long delta,
                      std::string& done);

// Removes from the drop file's directory the temporary copies of the drop
// file (DOOR.SYS) and of MODUSER.DAT that an earlier run left there when it
// was killed while writing back; see RemoveLeftoverCopies.
void RemoveLeftoverCopiesBeside(const std::string& dropPath);

// The field changed in place in Maximus's lastus.bbs (WWIV's: wwiv_time.h).
inline constexpr long kMaximusTimeRemaining = 110;  // unsigned 16-bit, minutes

}  // namespace tv::bridge
