// Finding the format of a BBS's drop file and reading it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bbs_caller.h"

namespace tv::bridge {

// The format named by a file name, without regard to case: DOOR32.SYS,
// DOOR.SYS, or DORINFOx.DEF with x a digit or a letter. nullopt otherwise.
std::optional<DropType> DropTypeFromName(std::string_view path);
// "door32", "doorsys" or "dorinfo" (for --type).
std::optional<DropType> DropTypeFromWord(std::string_view word);

// Reads a drop file's bytes in the given format; throws DropFileError.
BbsCaller ReadDropBytes(DropType type, std::string_view bytes, bool secondsLeft = false);

struct DropReadResult {
    std::optional<BbsCaller> Caller;
    bool Unreadable = false;  // the file could not be opened or read
    std::string Message;      // one line for standard error, naming file and line
};

// Reads the file at `path`. The bytes are wiped from memory once the
// fields are taken, so nothing of the password stays behind.
DropReadResult ReadDropFile(const std::string& path, DropType type, bool secondsLeft = false);

}  // namespace tv::bridge
