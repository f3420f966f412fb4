// Finding the format of a BBS's drop file and reading it.
#include "bridge/bbs_drop_file.h"

#include <string.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "bridge/door32_reader.h"
#include "bridge/doorsys_reader.h"
#include "bridge/dorinfo_reader.h"
#include "bridge/drop_lines.h"
#include "platform/safe_files.h"

namespace tv::bridge {

const char* DropTypeName(DropType type) {
    switch (type) {
        case DropType::Door32:
            return "DOOR32.SYS";
        case DropType::DoorSys:
            return "DOOR.SYS";
        case DropType::Dorinfo:
            return "DORINFOx.DEF";
    }
    return "?";
}

std::optional<DropType> DropTypeFromName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (SameLetters(name, "door32.sys")) return DropType::Door32;
    if (SameLetters(name, "door.sys")) return DropType::DoorSys;
    if (name.size() == 12 && SameLetters(name.substr(0, 7), "dorinfo") &&
        std::isalnum(static_cast<unsigned char>(name[7])) && SameLetters(name.substr(8), ".def")) {
        return DropType::Dorinfo;
    }
    return std::nullopt;
}

std::optional<DropType> DropTypeFromWord(std::string_view word) {
    if (SameLetters(word, "door32")) return DropType::Door32;
    if (SameLetters(word, "doorsys")) return DropType::DoorSys;
    if (SameLetters(word, "dorinfo")) return DropType::Dorinfo;
    return std::nullopt;
}

BbsCaller ReadDropBytes(DropType type, std::string_view bytes, bool secondsLeft) {
    switch (type) {
        case DropType::Door32:
            return ReadDoor32(bytes, secondsLeft);
        case DropType::DoorSys:
            return ReadDoorSys(bytes);
        case DropType::Dorinfo:
            break;
    }
    return ReadDorinfo(bytes);
}

DropReadResult ReadDropFile(const std::string& path, DropType type, bool secondsLeft) {
    DropReadResult r;
    // One byte more than a drop file may hold, to tell an oversized one. A
    // FIFO or anything else that is not a regular file is refused without
    // waiting on it.
    std::optional<std::string> bytes = ReadRegularFile(path, kMaxFileSize + 1);
    if (!bytes) {
        r.Unreadable = true;
        r.Message = path + ": " + FileProblem(errno);
        return r;
    }
    try {
        r.Caller = ReadDropBytes(type, *bytes, secondsLeft);
    } catch (const DropFileError& e) {
        r.Message = e.Line > 0 ? path + " line " + std::to_string(e.Line) + ": " + e.what()
                               : path + ": " + e.what();
        if (e.Line == 0 || bytes->empty())
            r.Message += " (" + std::string(DropTypeName(type)) + ")";
    }
    // The file holds the caller's password (DOOR.SYS line 14).
    ::explicit_bzero(bytes->data(), bytes->size());
    return r;
}

}  // namespace tv::bridge
