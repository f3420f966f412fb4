// The short form's settings file.
#include "bridge/bridge_settings.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bridge/drop_lines.h"
#include "platform/program_dir.h"

namespace tv::bridge {

namespace {

// The settings file is small; anything larger is not one.
constexpr std::size_t kMaxSettingsSize = 16 * 1024;

// Returns "" on success, otherwise the message. The content is appended to `bytes`, so the caller
// passes an empty string; after a failure it may hold part of the file.
std::string ReadSmallFile(const std::string& path, std::string& bytes) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the fstat below then
    // turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return path + ": " + std::strerror(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return path + ": not an ordinary file";
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved before close, which may change errno.
            const int err = errno;
            ::close(fd);
            return path + ": " + std::strerror(err);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
        // Tested after each append, so an endless or growing file is given up at most one buffer
        // (4096 bytes) past the limit.
        if (bytes.size() > kMaxSettingsSize) {
            ::close(fd);
            return path + ": too large for the bridge's settings";
        }
    }
    ::close(fd);
    return "";
}

}  // namespace

// `board` is written only when the word is known; on false it keeps its old value.
bool BoardFromWord(const std::string& word, Board& board) {
    if (SameLetters(word, "synchronet")) {
        board = Board::Synchronet;
    } else if (SameLetters(word, "wwiv")) {
        board = Board::Wwiv;
    } else if (SameLetters(word, "enigma")) {
        board = Board::Enigma;
    } else if (SameLetters(word, "other")) {
        board = Board::Other;
    } else {
        return false;
    }
    return true;
}

const char* BoardWord(Board board) {
    switch (board) {
        case Board::Synchronet:
            return "synchronet";
        case Board::Wwiv:
            return "wwiv";
        case Board::Enigma:
            return "enigma";
        case Board::Other:
            break;
    }
    return "other";
}

const char* DefaultBack(Board board) {
    switch (board) {
        case Board::Synchronet:
            return "door.sys";
        case Board::Wwiv:
            return "wwiv";
        case Board::Enigma:
        case Board::Other:
            break;
    }
    return "none";
}

// `s` is reset once `where` resolves, so values from an earlier read do not survive, and File and
// GameDir stay filled in even when a later step fails. A key given twice keeps its last value.
std::string ReadBridgeSettings(const std::string& where, BridgeSettings& s) {
    char real[PATH_MAX];
    if (::realpath(where.c_str(), real) == nullptr) return where + ": " + std::strerror(errno);
    struct stat st {};
    std::string file = real;
    if (::stat(real, &st) == 0 && S_ISDIR(st.st_mode)) {
        // For the root directory the "/" is dropped first, giving "/tlvn-bridge.cfg" rather than a
        // doubled slash.
        file = (file == "/" ? std::string() : file) + "/" + kSettingsName;
    }
    s = BridgeSettings{};
    s.File = file;
    const std::size_t slash = file.rfind('/');
    // realpath gives an absolute path, so a slash is always found; at position 0 the directory is
    // the root itself.
    s.GameDir = slash == 0 ? "/" : file.substr(0, slash);

    std::string bytes;
    if (std::string e = ReadSmallFile(file, bytes); !e.empty()) {
        return e + " (the bridge's settings; tlvn-setup --board BOARD writes them)";
    }
    bool haveBoard = false;
    int n = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        // A last line without a newline still counts; `at` then passes the end and stops the loop.
        if (end == std::string::npos) end = bytes.size();
        std::string_view line(bytes.data() + at, end - at);
        at = end + 1;
        ++n;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = TrimBlanks(line);
        // "#" counts only as the first character of the trimmed line; after a value it is part of
        // that value.
        if (line.empty() || line[0] == '#') continue;
        // Split at the first "=": "door=/opt/a=b" gives the value "/opt/a=b".
        const std::size_t eq = line.find('=');
        const std::string prefix = file + " line " + std::to_string(n) + ": ";
        if (eq == std::string_view::npos) return prefix + "not key=value";
        const std::string key(TrimBlanks(line.substr(0, eq)));
        const std::string value(TrimBlanks(line.substr(eq + 1)));
        for (const char c : value) {
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // UTF-8 text would be refused.
            if (static_cast<unsigned char>(c) < 0x20) return prefix + "a control character";
        }
        if (key == "board") {
            if (!BoardFromWord(value, s.Bbs)) {
                return prefix + "board is not synchronet, wwiv, enigma or other";
            }
            haveBoard = true;
        } else if (key == "door") {
            if (value.empty() || value[0] != '/') return prefix + "door is not an absolute path";
            s.Door = value;
        } else if (key == "back") {
            s.Back = value;
        } else if (key == "charset") {
            s.Charset = value;
        } else {
            return prefix + "unknown key " + key;
        }
    }
    if (!haveBoard) return file + ": no board= line";
    if (s.Door.empty()) {
        const std::string dir = ProgramDirectory();
        s.Door = (dir == "/" ? std::string() : dir) + "/tollvane";
    }
    // Filled in after the loop because the default depends on the board, whose line may come after
    // "back=". An empty "back=" gets the default too.
    if (s.Back.empty()) s.Back = DefaultBack(s.Bbs);
    return "";
}

}  // namespace tv::bridge
