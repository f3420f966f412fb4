// What a BBS's other drop files tell, beside the one the bridge reads.
#include "bridge/beside_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "bridge/door_drop.h"
#include "bridge/drop_lines.h"
#include "platform/dos_files.h"

namespace tv::bridge {

namespace {

// Line `n` (1-based, without blanks at either end) of the file `name` in
// `dir`, found without regard to letter case. nullopt when there is no such
// file or line, or the file is not a drop file's text.
std::optional<std::string> LineOf(const std::string& dir, const char* name, int n) {
    const std::string path = ResolveDosPath(dir + "/" + name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buf[4096];
    while (bytes.size() <= kMaxFileSize) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(got));
    }
    ::close(fd);
    try {
        // door.sys carries a password placeholder on line 14: never quoted.
        const DropLines lines(bytes, 14);
        if (lines.Count() < n || lines.Text(n).empty()) return std::nullopt;
        return std::string(lines.Text(n));
    } catch (const DropFileError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> BbsNameBeside(const std::string& dropPath) {
    return LineOf(DirectoryOf(dropPath), "DORINFO1.DEF", 1);
}

std::optional<std::string> WwivUserListBeside(const std::string& dropPath) {
    const std::string dir = DirectoryOf(dropPath);
    std::optional<std::string> data = LineOf(dir, "CHAIN.TXT", 18);
    if (!data || (*data)[0] != '/') data = LineOf(dir, "DOOR.SYS", 33);
    if (!data || (*data)[0] != '/') return std::nullopt;
    while (data->size() > 1 && data->back() == '/') data->pop_back();
    return *data + "/user.lst";
}

}  // namespace tv::bridge
