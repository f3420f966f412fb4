// Writing DORINFO1.DEF and EXITINFO.BBS for the door.
#include "door/drop_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/safe_files.h"

namespace tv {

namespace {

// Removes ordinary files in `dir` whose names equal `name` apart from
// letter case, so that only the file about to be written answers to it.
std::string RemoveOtherSpellings(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return "cannot read directory " + dir + ": " + std::strerror(errno);
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0 && name != e->d_name) {
            stale.emplace_back(e->d_name);
        }
    }
    ::closedir(d);
    for (const std::string& s : stale) {
        const std::string path = dir + "/" + s;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    return "";
}

std::string WriteOne(const std::string& dir, const std::string& name, std::string_view bytes,
                     DropDurability durability) {
    if (std::string e = RemoveOtherSpellings(dir, name); !e.empty()) return e;
    const std::string path = dir + "/" + name;
    // A new file nobody else can have named or linked beforehand, renamed
    // into place (a rename replaces a link itself, never what it points at).
    std::optional<ExclusiveFile> made = CreateExclusive(dir, name, "tmp");
    if (!made) return "cannot write " + path + ": " + FileProblem(errno);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(made->Fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool ok = done == bytes.size() && ::fchmod(made->Fd.get(), 0644 & ~mask) == 0 &&
                    (durability == DropDurability::RenamedOnly || ::fsync(made->Fd.get()) == 0);
    const int saved = errno;
    const bool closed = made->Fd.Close();
    // A rename over an existing file makes ext4 write the new one's data
    // out first (auto_da_alloc), as costly as the flush left out: the old
    // file goes first, and a crash leaves none instead of the old one.
    if (ok && closed && durability == DropDurability::RenamedOnly) ::unlink(path.c_str());
    if (!ok || !closed || ::rename(made->Path.c_str(), path.c_str()) != 0) {
        const int err = ok && closed ? errno : saved;
        ::unlink(made->Path.c_str());
        return "cannot write " + path + ": " + std::strerror(err ? err : EIO);
    }
    return "";
}

}  // namespace

std::pair<std::string, std::string> SplitDorinfoName(std::string_view full) {
    const std::size_t blank = full.find(' ');
    if (blank == std::string_view::npos) return {std::string(full), ""};
    std::size_t rest = blank;
    while (rest < full.size() && full[rest] == ' ') ++rest;
    return {std::string(full.substr(0, blank)), std::string(full.substr(rest))};
}

std::string DorinfoText(const DorinfoLines& l, bool lfOnly) {
    const std::vector<std::string> lines = {l.BBSName,
                                            l.SysopFirst,
                                            l.SysopLast,
                                            l.Port,
                                            l.Baud,
                                            l.Network,
                                            l.UserFirst,
                                            l.UserLast,
                                            l.Location,
                                            std::to_string(l.Graphics),
                                            std::to_string(l.Security),
                                            std::to_string(l.Minutes)};
    std::string out;
    for (const std::string& line : lines) out += line + (lfOnly ? "\n" : "\r\n");
    return out;
}

ExitInfoRecord NewExitInfoRecord(uint16_t timeLimit, uint16_t security, uint16_t screenLength) {
    ExitInfoRecord r;
    r.SetU16(exitinfo::kTimeLimit, timeLimit);
    r.SetU16(exitinfo::kSecurity, security);
    r.SetU16(exitinfo::kScreenLength, screenLength);
    r.SetI16(exitinfo::kTodayMinutes, 0);
    return r;
}

std::string WriteDropFiles(const std::string& dir, const DropFileNames& names,
                           std::string_view dorinfo, std::string_view exitinfo,
                           DropDurability durability) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "not a directory: " + dir;
    if (std::string e = WriteOne(dir, names.Dorinfo, dorinfo, durability); !e.empty()) return e;
    return WriteOne(dir, names.ExitInfo, exitinfo, durability);
}

}  // namespace tv
