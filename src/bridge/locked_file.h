// The two safe ways the bridge changes a BBS's file.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/safe_files.h"

namespace tv::bridge {

// Both open the file as OpenForWrite does (no other user's symbolic link,
// only a regular file, and with `expected` only that file: the one read or
// checked before the door), take an open-file-description write lock and
// wait for it at most a second: a file another program keeps locked longer
// is left as it is and reported ("cannot lock").
//
// Rewrites a text file whole: takes a write lock on it, reads it, lets
// `change` make the new bytes from the old (it returns "" or a message,
// which stops the rewrite), writes them to a new temporary file in the same
// directory (created exclusively, mode 0600, under a name nobody can guess),
// gives it the old file's permissions (and owner, where allowed), flushes it,
// renames it over
// the old one and flushes the directory. A file that does not exist is
// created when `create` is set (`change` then gets no bytes). Buffers are
// wiped afterwards. Returns "" or a message; on failure the file is as it
// was.
std::string RewriteLocked(
    const std::string& path, bool create, const std::optional<FileId>& expected,
    const std::function<std::string(const std::string& old, std::string& out)>& change);

// Removes, from the directory of `path`, the temporary copies of `path`
// that an earlier bridge left there when it was killed between creating and
// renaming one (DOOR.SYS's holds the caller's password): only ordinary files
// ".<name>.<pid>.<16 hex digits>.new" exactly, for a process that is no
// longer running. Symbolic links and anything else are left alone. Called
// before this process rewrites anything there.
void RemoveLeftoverCopies(const std::string& path);

// The same for the files named `bases` in `dir`, in one reading of it;
// `pick` first sees the directory's names and may add to `bases` (the name
// a file there has in its own letter case, say).
void RemoveLeftoverCopies(
    const std::string& dir, std::vector<std::string> bases,
    const std::function<void(const std::vector<std::string>&, std::vector<std::string>&)>& pick);

// Changes `width` bytes at `offset` of an existing file in place: a write
// lock on just those bytes, a read, `change` on them, one write of the
// same number of bytes, a flush. The file's size and every other byte stay.
// Returns "" or a message.
std::string ChangeInPlace(const std::string& path, const std::optional<FileId>& expected,
                          long offset, std::size_t width,
                          const std::function<std::string(std::string& bytes)>& change);

}  // namespace tv::bridge
