// tlvn-setup: lays out a game directory for the door in one command: the
// shipped display files, one configuration per node with its own drop-file
// directory, and the time-bank directory that every node shares. A file
// that is already there is never replaced unless the sysop asks for it.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/program_dir.h"
#include "platform/program_version.h"
#include "session/setting_line.h"
#include "setup/game_check.h"

namespace {

constexpr const char* kUsage =
    "Usage: tlvn-setup [options] GAMEDIR\n"
    "       tlvn-setup --check GAMEDIR|CONFIG [--owner USER] [-- DOOR-PARAMETERS]\n"
    "\n"
    "Lays out a game directory for Tollvane, making the directories that are\n"
    "missing:\n"
    "  GAMEDIR/             the display files (TLVNOPEN, TLVN.ANS, YOUWON, YOULOST)\n"
    "  GAMEDIR/NODEn.CFG    one configuration per node, from the sample TLVN.CFG:\n"
    "                       line 1 names the node's drop-file directory, line 2\n"
    "                       the time bank, lines 3 on hold the sample's values,\n"
    "                       then CHARSET=AUTO unless the sample sets CHARSET\n"
    "  GAMEDIR/noden/       node n's drop-file directory (DORINFO1.DEF, EXITINFO.BBS)\n"
    "  GAMEDIR/bank/        the time bank that every node shares (THEBANK.EXT)\n"
    "  GAMEDIR/tlvn-bridge.cfg  with --board: the board, the door and the write-\n"
    "                       back channel for tlvn-bridge's short form\n"
    "The door then runs from GAMEDIR as: tollvane NODEn.CFG /Nn ...\n"
    "and behind a board (--board) as: tlvn-bridge GAMEDIR DROPFILE /H<n>|/STDIO\n"
    "\n"
    "If any file it would write is there already, it writes nothing, names the\n"
    "files and ends with exit code 1. The game's own files (the ledger, the\n"
    "history, the error log) are never touched.\n"
    "\n"
    "--check reads every NODEn.CFG (and TLVN.CFG) of GAMEDIR, or the one CONFIG\n"
    "named, as the door reads it, and tries every directory and file the door\n"
    "will use as USER (run as root) or as the one who runs it. After --, the\n"
    "door's parameters as the BBS will pass them: they are checked too (the\n"
    "configuration first, then the door's switches), and their configuration\n"
    "is the one checked. Each problem is named by file and line; each pay\n"
    "table's return is shown as tlvn-odds works it out. Exit code 0 only when\n"
    "a caller would get the game as configured, 1 otherwise.\n"
    "\n"
    "Options:\n"
    "  --nodes N     the number of nodes, 1 to 999 (1)\n"
    "  --bank DIR    the time-bank directory (GAMEDIR/bank)\n"
    "  --board BOARD synchronet, wwiv, enigma or other: writes tlvn-bridge.cfg\n"
    "                and the board's values into the configurations (enigma:\n"
    "                maximum winnings 32000, as nothing comes back; charset UTF8)\n"
    "  --share DIR   where the shipped display files and TLVN.CFG are\n"
    "                (the installed share/tollvane next to this program)\n"
    "  --owner USER[:GROUP]\n"
    "                the BBS's user that runs the door: the game directory, the\n"
    "                node directories, the bank and every file written belong\n"
    "                to USER (and GROUP, or USER's own group); needs root\n"
    "  --group GROUP for several users: the directories and files belong to\n"
    "                GROUP, which may write them (directories 2775 with\n"
    "                set-group-ID, files 0664)\n"
    "  --force       replace display files and configurations that are there;\n"
    "                a value the sysop changed in a configuration or in\n"
    "                tlvn-bridge.cfg is kept\n"
    "  --quiet       print nothing but errors\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "\n"
    "Exit codes: 0 done (--check: a caller gets the game as configured),\n"
    "1 files already there, nothing written (--check: problems found), 2 bad\n"
    "command line, 3 a file or directory could not be read or written.\n"
    "See tlvn-setup(1).\n";

// The configuration's fixed lines; named settings follow them.
constexpr std::size_t kFixedConfigLines = 15;

constexpr int kExists = 1;
constexpr int kUsageError = 2;
constexpr int kIoError = 3;

// The longest directory a configuration line may name: the door reads 255
// characters of a line and adds a "/" and a drop file's name to it.
constexpr std::size_t kMaxDirLength = 200;

// Who the laid-out tree belongs to: -1 leaves an id as it comes.
struct Ownership {
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    std::string user;  // the names, for the summary
    std::string group;
    bool shared = false;  // --group: group-writable, set-group-ID directories
    bool Given() const { return !user.empty() || !group.empty(); }
};

// What --board sets: the bridge's settings and the configuration lines
// that differ from the sample (1-based line number and value).
struct BoardPreset {
    const char* word;
    const char* back;
    const char* charset;
    const char* recipe;  // the BBS's command line, with GAMEDIR for the directory
    std::vector<std::pair<std::size_t, std::string>> lines;
};

const std::vector<BoardPreset>& Boards() {
    static const std::vector<BoardPreset> boards = {
        {"synchronet", "door.sys", "", "BRIDGE GAMEDIR %f /H%H", {}},
        {"wwiv", "wwiv", "", "BRIDGE GAMEDIR %E /H%H", {}},
        // ENiGMA gives every call 546 minutes and takes nothing back: a cap
        // would only deposit wins into a bank that nothing pays out.
        {"enigma", "none", "UTF8", "BRIDGE GAMEDIR {dropFilePath} /STDIO", {{6, "32000"}}},
        {"other", "none", "", "BRIDGE GAMEDIR DROPFILE /H<n>|/STDIO", {}},
    };
    return boards;
}

struct Options {
    const BoardPreset* board = nullptr;
    std::string gameDir;
    std::string bankDir;
    std::string shareDir;
    Ownership owner;
    int nodes = 1;
    bool force = false;
    bool quiet = false;
    bool check = false;                 // --check: check the game directory (or one configuration)
    bool doorLine = false;              // --check GAMEDIR -- DOOR ARGUMENTS
    std::vector<std::string> doorArgs;  // the door's command line as the BBS gives it
};

[[noreturn]] void Fail(int code, const std::string& message) {
    std::fprintf(stderr, "tlvn-setup: %s\n", message.c_str());
    if (code == kUsageError) std::fprintf(stderr, "(try --help)\n");
    std::exit(code);
}

std::string ErrnoText() {
    return std::strerror(errno);
}

// A descriptor that closes itself.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// A directory stream that closes itself.
class Dir {
  public:
    explicit Dir(const std::string& path) : dir_(::opendir(path.c_str())) {}
    ~Dir() {
        if (dir_) ::closedir(dir_);
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    DIR* Get() const { return dir_; }

  private:
    DIR* dir_;
};

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string CurrentDirectory() {
    std::string buf(PATH_MAX, '\0');
    if (!::getcwd(buf.data(), buf.size())) Fail(kIoError, "cannot read the current directory");
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

// An absolute path with "." and empty components and trailing slashes removed
// (".." is kept: it is resolved by the system, and only the sysop gives it).
std::string Absolute(const std::string& path) {
    std::string full = path.starts_with('/') ? path : CurrentDirectory() + "/" + path;
    std::string out;
    std::size_t i = 0;
    while (i < full.size()) {
        std::size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        const std::string_view part(full.data() + i, j - i);
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Makes the directory and the missing ones above it.
void MakeDirectories(const std::string& dir) {
    if (IsDirectory(dir)) return;
    const std::size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0) MakeDirectories(dir.substr(0, slash));
    if (::mkdir(dir.c_str(), 0755) != 0 && !(errno == EEXIST && IsDirectory(dir))) {
        Fail(kIoError, "cannot make the directory " + dir + ": " + ErrnoText());
    }
}

std::string ReadWholeFile(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) Fail(kIoError, "cannot read " + path + ": " + ErrnoText());
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(kIoError, path + " is not a regular file");
    }
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(kIoError, "cannot read " + path + ": " + ErrnoText());
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes the file whole or not at all: the bytes go to a temporary file
// beside it, which then takes the name. Without `replace` the name is taken
// with link(), which fails if a file of that name has appeared meanwhile.
// The file has its owner and mode before it takes its name.
void WriteFileWhole(const std::string& path, std::string_view data, bool replace,
                    const Ownership& owner) {
    const std::string tmp = path + ".tlvn-setup." + std::to_string(::getpid());
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.Get() < 0) Fail(kIoError, "cannot write " + path + ": " + ErrnoText());
    bool ok = WriteAll(fd.Get(), data) && ::fsync(fd.Get()) == 0;
    if (ok && owner.Given()) {
        ok = ::fchown(fd.Get(), owner.uid, owner.gid) == 0 &&
             (!owner.shared || ::fchmod(fd.Get(), 0664) == 0);
        if (!ok && errno == EPERM) {
            const int err = errno;
            ::unlink(tmp.c_str());
            Fail(kIoError, "cannot give " + path + " to " + owner.user +
                               (owner.group.empty() ? "" : ":" + owner.group) + ": " +
                               std::strerror(err) + " (only root can; run tlvn-setup as root)");
        }
    }
    int error = errno;
    if (::close(fd.Release()) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) {
        ok = (replace ? ::rename(tmp.c_str(), path.c_str()) : ::link(tmp.c_str(), path.c_str())) ==
             0;
        error = errno;
    }
    if (!ok || !replace) ::unlink(tmp.c_str());
    if (!ok) {
        Fail(error == EEXIST ? kExists : kIoError,
             "cannot write " + path + ": " + std::strerror(error));
    }
}

// The DOS text lines of a file (CR LF or LF ends; a last line without one
// counts too).
std::vector<std::string> DosLines(const std::string& data) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t j = data.find('\n', i);
        if (j == std::string::npos) j = data.size();
        std::string line = data.substr(i, j - i);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        i = j + 1;
    }
    return lines;
}

bool HasSample(const std::string& dir) {
    return !dir.empty() && IsRegular(Join(dir, "TLVN.CFG"));
}

// Where the shipped files are: share/tollvane beside the program's bin/
// (wherever the installation was moved to), or the source tree's share/ for
// the program run from its build directory.
std::string FindShareDirectory() {
    const std::string programDir = tv::ProgramDirectory();
    if (!programDir.empty()) {
        char real[PATH_MAX];
        if (::realpath((programDir + "/../share/tollvane").c_str(), real) && HasSample(real)) {
            return real;
        }
#ifdef TV_BUILD_DIR
        if (::realpath(TV_BUILD_DIR, real) && programDir == real && HasSample(TV_SOURCE_SHARE)) {
            return TV_SOURCE_SHARE;
        }
#endif
    }
    Fail(kIoError,
         "cannot find the shipped files (share/tollvane beside the program's directory); "
         "name them with --share DIR");
}

bool EndsWith(const std::string& name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = name[name.size() - suffix.size() + i];
        if ((c >= 'a' && c <= 'z' ? c - 32 : c) != suffix[i]) return false;
    }
    return true;
}

// The display files of the share directory: every .ANS and .ASC file.
std::vector<std::string> DisplayFiles(const std::string& shareDir) {
    Dir dir(shareDir);
    if (!dir.Get()) Fail(kIoError, "cannot read the directory " + shareDir + ": " + ErrnoText());
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir.Get())) {
        const std::string name = e->d_name;
        if ((EndsWith(name, ".ANS") || EndsWith(name, ".ASC")) && IsRegular(Join(shareDir, name))) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) Fail(kIoError, shareDir + " holds no display files (.ANS, .ASC)");
    return names;
}

// A directory as a configuration line can hold it.
void CheckConfigDirectory(const std::string& dir) {
    if (dir.find_first_of("\r\n\x1a") != std::string::npos) {
        Fail(kUsageError, "a directory for the configuration holds a line end: " + dir);
    }
    if (dir.size() > kMaxDirLength) {
        Fail(kUsageError, "the directory " + dir + " is longer than " +
                              std::to_string(kMaxDirLength) + " characters");
    }
}

// A user's or group's id by name (or a number).
bool LookUpUser(const std::string& name, uid_t& uid, gid_t& gid) {
    if (const passwd* pw = ::getpwnam(name.c_str())) {
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        return true;
    }
    return false;
}

bool LookUpGroup(const std::string& name, gid_t& gid) {
    if (const group* gr = ::getgrnam(name.c_str())) {
        gid = gr->gr_gid;
        return true;
    }
    return false;
}

void ParseOwner(const std::string& value, Ownership& o) {
    const std::size_t colon = value.find(':');
    const std::string user = value.substr(0, colon);
    gid_t userGroup = 0;
    if (user.empty() || !LookUpUser(user, o.uid, userGroup)) {
        Fail(kUsageError, "--owner: there is no user " + (user.empty() ? "(empty)" : user));
    }
    o.user = user;
    if (colon == std::string::npos) {
        if (o.group.empty()) {
            o.gid = userGroup;
            const group* gr = ::getgrgid(userGroup);
            o.group = gr ? gr->gr_name : std::to_string(userGroup);
        }
        return;
    }
    const std::string groupName = value.substr(colon + 1);
    if (groupName.empty() || !LookUpGroup(groupName, o.gid)) {
        Fail(kUsageError,
             "--owner: there is no group " + (groupName.empty() ? "(empty)" : groupName));
    }
    o.group = groupName;
}

void ParseGroup(const std::string& value, Ownership& o) {
    if (value.empty() || !LookUpGroup(value, o.gid)) {
        Fail(kUsageError, "--group: there is no group " + (value.empty() ? "(empty)" : value));
    }
    o.group = value;
    o.shared = true;
}

// Gives a directory or file its owner and, with --group, its shared mode.
void ApplyOwnership(const std::string& path, const Ownership& o, bool directory) {
    if (!o.Given()) return;
    if (::lchown(path.c_str(), o.uid, o.gid) != 0) {
        const int err = errno;
        Fail(kIoError, "cannot give " + path + " to " + (o.user.empty() ? "" : o.user) +
                           (o.group.empty() ? "" : ":" + o.group) + ": " + std::strerror(err) +
                           (err == EPERM ? " (only root can; run tlvn-setup as root)" : ""));
    }
    if (!o.shared) return;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Fail(kIoError, "cannot read " + path + ": " + ErrnoText());
    const mode_t mode = directory ? (st.st_mode & 07777) | S_ISGID | S_IRWXU | S_IRWXG
                                  : (st.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP;
    if (::chmod(path.c_str(), mode) != 0) {
        Fail(kIoError, "cannot change the mode of " + path + ": " + ErrnoText());
    }
}

int ParseNodes(const std::string& value) {
    int n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 1 ||
        n > 999) {
        Fail(kUsageError, "--nodes: " + value + " is not a number from 1 to 999");
    }
    return n;
}

Options ParseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail(kUsageError, arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--" && o.check) {
            o.doorLine = true;
            o.doorArgs.assign(argv + i + 1, argv + argc);
            break;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::fputs(tv::VersionText("tlvn-setup").c_str(), stdout);
            std::exit(0);
        } else if (arg == "--nodes") {
            o.nodes = ParseNodes(value());
        } else if (arg == "--bank") {
            o.bankDir = value();
        } else if (arg == "--share") {
            o.shareDir = value();
        } else if (arg == "--owner") {
            ParseOwner(value(), o.owner);
        } else if (arg == "--group") {
            ParseGroup(value(), o.owner);
        } else if (arg == "--check") {
            o.check = true;
        } else if (arg == "--board") {
            const std::string word = value();
            for (const BoardPreset& b : Boards())
                if (word == b.word) o.board = &b;
            if (!o.board)
                Fail(kUsageError, "--board: not synchronet, wwiv, enigma or other: " + word);
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg.starts_with("-") && arg != "-") {
            Fail(kUsageError, "unknown option " + arg);
        } else if (o.gameDir.empty()) {
            o.gameDir = arg;
        } else {
            Fail(kUsageError, "one game directory only (also got " + arg + ")");
        }
    }
    if (o.gameDir.empty()) Fail(kUsageError, "no game directory given");
    if (o.check && (o.force || !o.bankDir.empty() || !o.shareDir.empty() || o.nodes != 1)) {
        Fail(kUsageError, "--check takes only --owner");
    }
    return o;
}

// A new installation asks the caller's terminal for its character set.
constexpr const char* kCharsetLine = "CHARSET=AUTO\r\n";
constexpr const char* kCardsLine = "CARDS=STRONG\r\n";

// True when a line from the sixteenth on sets `name` (NAME=VALUE, the name
// in any case, blanks around it).
bool NamesSetting(const std::vector<std::string>& lines, std::string_view name) {
    for (std::size_t i = tv::kFirstSettingLine - 1; i < lines.size(); ++i) {
        const tv::SettingLine s = tv::ParseSettingLine(tv::Cut(lines[i]), static_cast<int>(i) + 1);
        if (s.Kind == tv::SettingLineKind::Setting && s.Name == name) return true;
    }
    return false;
}

// The files the door itself makes in the game directory.
constexpr const char* kGameFiles[] = {"TLVN.TRN",     "TLVN.DTE", "TLVN.HST",
                                      "TLVN_ERR.LOG", "TLVN.LCK", "TLVNHST.LCK"};

struct PlannedFile {
    std::string path;
    std::string data;
};

// A program of the kit as the sysop types it: its bare name when it is the
// one found on PATH, else its full path beside this program.
std::string ProgramCommand(const std::string& name) {
    const std::string beside = Join(tv::ProgramDirectory(), name);
    if (::access(beside.c_str(), X_OK) != 0) return name;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty()) continue;
        if (::access(Join(dir, name).c_str(), X_OK) == 0) {
            return Absolute(Join(dir, name)) == beside ? name : beside;
        }
    }
    return beside;
}

// With --force, a value tlvn-setup wrote (the sample's or any board's) is
// replaced and one the sysop changed is kept. `ours(i)` lists what this
// program may have written on line i (1-based) of the file.
std::string KeepEdits(const std::string& old, const std::string& fresh,
                      const std::function<std::vector<std::string>(std::size_t)>& ours) {
    const std::vector<std::string> was = DosLines(old);
    const std::vector<std::string> now = DosLines(fresh);
    std::string out;
    for (std::size_t i = 0; i < std::max(was.size(), now.size()); ++i) {
        std::string line = i < now.size() ? now[i] : was[i];
        if (i < was.size() && i < now.size()) {
            const std::vector<std::string> mine = ours(i + 1);
            if (std::find(mine.begin(), mine.end(), was[i]) == mine.end()) line = was[i];
        }
        out += line + "\r\n";
    }
    return out;
}

// The bridge's settings for the board: key=value lines.
std::string BridgeSettings(const BoardPreset& b, const std::string& door) {
    return std::string("# tlvn-bridge settings for this game directory, written by tlvn-setup.\n") +
           "# The BBS runs: tlvn-bridge GAMEDIR DROPFILE [/H<n> | /STDIO] [/N<n>]\n"
           "board=" +
           b.word + "\ndoor=" + door + "\nback=" + b.back + "\ncharset=" + b.charset + "\n";
}

// tlvn-bridge.cfg's key of a line, or "".
std::string KeyOf(const std::string& line) {
    const std::size_t eq = line.find('=');
    return line.empty() || line[0] == '#' || eq == std::string::npos ? "" : line.substr(0, eq);
}

// What was laid out, who must own it, and the next steps with the paths
// filled in.
void PrintSummary(const Options& o, const std::string& game, const std::string& bank,
                  const std::string& share) {
    std::printf("Game directory %s (display files from %s)\n", game.c_str(), share.c_str());
    std::printf("Time bank      %s\n", bank.c_str());
    for (int n = 1; n <= o.nodes; ++n) {
        std::printf("Node %-3d       NODE%d.CFG, drop files in %s\n", n, n,
                    Join(game, "node" + std::to_string(n)).c_str());
    }
    const std::string node1 = Join(game, "node1");
    std::string who;
    if (o.owner.Given()) {
        const std::string names =
            o.owner.user.empty()
                ? "group " + o.owner.group
                : o.owner.user + (o.owner.group.empty() ? "" : ":" + o.owner.group);
        std::printf("Owner          %s%s\n", names.c_str(),
                    o.owner.shared ? " (the group writes every directory and file)" : "");
        if (!o.owner.user.empty()) who = o.owner.user;
    } else {
        const passwd* pw = ::getpwuid(::geteuid());
        const std::string me = pw ? pw->pw_name : std::to_string(::geteuid());
        std::printf("Owner          %s\n", me.c_str());
        if (::geteuid() != 0) who = me;
    }
    std::printf(
        "The door's user must be able to write %s, the node directories and the\n"
        "time bank; the BBS runs the door as that user.\n",
        game.c_str());
    if (::geteuid() == 0 && !o.owner.Given()) {
        std::printf(
            "Note: all of it belongs to root. Run tlvn-setup again with --owner USER\n"
            "(the BBS's user) and --force to hand it over.\n");
    }
    const std::string as = who.empty() ? "the BBS's user" : who;
    const std::string ownerArg = o.owner.user.empty() ? "" : " --owner " + o.owner.user;
    std::printf("\nNext:\n");
    std::printf("  1. Check it:  %s --check %s%s\n", ProgramCommand("tlvn-setup").c_str(),
                game.c_str(), ownerArg.c_str());
    std::printf(
        "  2. Try node 1 as %s, with a made-up caller in local mode:\n"
        "       cd %s\n"
        "       %s --dir %s --name \"Jane Doe\" --port COM0 --minutes 60\n"
        "       %s NODE1.CFG /N1\n",
        as.c_str(), game.c_str(), ProgramCommand("tlvn-mkdrop").c_str(), node1.c_str(),
        ProgramCommand("tollvane").c_str());
    if (o.board) {
        std::string recipe = o.board->recipe;
        recipe.replace(recipe.find("BRIDGE"), 6, Join(tv::ProgramDirectory(), "tlvn-bridge"));
        recipe.replace(recipe.find("GAMEDIR"), 7, game);
        std::printf(
            "  3. Add the door to the BBS (%s; its entry is in man tollvane, SYSOP\n"
            "     GUIDE) with this command line, which finds the rest in\n"
            "     %s:\n"
            "       %s\n",
            o.board->word, Join(game, "tlvn-bridge.cfg").c_str(), recipe.c_str());
        return;
    }
    std::printf(
        "  3. Add the door to the BBS: its entry for each BBS is in man tollvane\n"
        "     (SYSOP GUIDE) and man tlvn-bridge; the BBS starts it from %s.\n",
        game.c_str());
}

}  // namespace

// --check: the game directory (or the one configuration named) as the
// door's user finds it. Run as root with --owner, the check runs as that
// user, so every access is tried as the door will try it.
int CheckMode(const Options& o) {
    std::string dir = Absolute(o.gameDir);
    std::vector<std::string> configs;
    if (!IsDirectory(dir)) {
        if (!Exists(dir)) Fail(kIoError, dir + ": " + std::strerror(ENOENT));
        const std::size_t slash = dir.rfind('/');
        configs.push_back(dir.substr(slash + 1));
        dir = slash == 0 ? "/" : dir.substr(0, slash);
    }
    std::string user;
    if (!o.owner.user.empty()) {
        user = o.owner.user;
        if (::geteuid() != o.owner.uid) {
            if (::geteuid() != 0) {
                Fail(kUsageError, "only root can check as another user (" + user + ")");
            }
            if (::initgroups(user.c_str(), o.owner.gid) != 0 || ::setgid(o.owner.gid) != 0 ||
                ::setuid(o.owner.uid) != 0) {
                Fail(kIoError, "cannot become " + user + ": " + ErrnoText());
            }
        }
    } else {
        const passwd* pw = ::getpwuid(::geteuid());
        user = pw ? pw->pw_name : std::to_string(::geteuid());
    }
    if (::chdir(dir.c_str()) != 0) Fail(kIoError, "cannot enter " + dir + ": " + ErrnoText());
    // The door's own command line, when given: its configuration is the one
    // checked.
    tv::setup::CheckReport line;
    if (o.doorLine) {
        if (!configs.empty()) Fail(kUsageError, "-- and the door's command line need GAMEDIR");
        const auto config = tv::setup::CheckDoorCommandLine(o.doorArgs, line);
        configs.push_back(config.value_or(o.doorArgs.front()));
    }
    tv::setup::CheckReport report = tv::setup::CheckGameDirectory(configs);
    report.Findings.insert(report.Findings.begin(), line.Findings.begin(), line.Findings.end());
    if (::geteuid() == 0) {
        report.Findings.push_back(
            {dir, 0,
             "checked as root, who may write anything: name the BBS's user with --owner USER",
             false});
    }
    std::fputs(tv::setup::FormatCheckReport(report, dir, user).c_str(), stdout);
    return report.Passed() ? 0 : kExists;
}

int main(int argc, char** argv) {
    const Options o = ParseArgs(argc, argv);
    if (o.check) return CheckMode(o);
    const std::string game = Absolute(o.gameDir);
    const std::string bank = o.bankDir.empty() ? Join(game, "bank") : Absolute(o.bankDir);
    const std::string share = o.shareDir.empty() ? FindShareDirectory() : Absolute(o.shareDir);
    if (!HasSample(share)) Fail(kIoError, share + " holds no sample TLVN.CFG");
    CheckConfigDirectory(bank);

    // The sample configuration: its lines 3 on are every node's values.
    const std::vector<std::string> sample = DosLines(ReadWholeFile(Join(share, "TLVN.CFG")));
    if (sample.size() < 3) Fail(kIoError, Join(share, "TLVN.CFG") + " has fewer than 3 lines");

    // Every file to write, and every directory to make, before anything is done.
    std::vector<PlannedFile> files;
    for (const std::string& name : DisplayFiles(share)) {
        files.push_back({Join(game, name), ReadWholeFile(Join(share, name))});
    }
    std::vector<std::string> dirs = {game, bank};
    for (int n = 1; n <= o.nodes; ++n) {
        const std::string drop = Join(game, "node" + std::to_string(n));
        CheckConfigDirectory(drop);
        dirs.push_back(drop);
        std::vector<std::string> lines = sample;
        lines[0] = drop;
        lines[1] = bank;
        if (o.board) {
            for (const auto& [line, value] : o.board->lines)
                if (line <= lines.size()) lines[line - 1] = value;
        }
        std::string cfg;
        for (const std::string& line : lines) cfg += line + "\r\n";
        // Settings go after the fifteen fixed lines, where the door reads them:
        // the terminal asked for its character set, cards nobody can predict,
        // and the debug log (/DEBUG) in the game directory, where the door's
        // user may write.
        for (std::size_t i = sample.size(); i < kFixedConfigLines; ++i) cfg += "\r\n";
        if (!NamesSetting(sample, "CHARSET")) cfg += kCharsetLine;
        if (!NamesSetting(sample, "CARDS")) cfg += kCardsLine;
        if (!NamesSetting(sample, "DEBUGDIR")) cfg += "DEBUGDIR=" + game + "\r\n";
        const std::string path = Join(game, "NODE" + std::to_string(n) + ".CFG");
        if (o.force && IsRegular(path)) {
            cfg = KeepEdits(ReadWholeFile(path), cfg, [&](std::size_t line) {
                std::vector<std::string> mine = {line == 1   ? drop
                                                 : line == 2 ? Join(game, "bank")
                                                             : "",
                                                 line <= lines.size() ? lines[line - 1] : ""};
                if (line > 2 && line <= sample.size()) mine.push_back(sample[line - 1]);
                for (const BoardPreset& b : Boards())
                    for (const auto& [l, value] : b.lines)
                        if (l == line) mine.push_back(value);
                return mine;
            });
        }
        files.push_back({path, std::move(cfg)});
    }
    if (o.board) {
        const std::string programDir = tv::ProgramDirectory();
        const std::string bridgeDoor =
            Join(programDir.empty() ? "/usr/bin" : programDir, "tollvane");
        std::string settings = BridgeSettings(*o.board, bridgeDoor);
        const std::string path = Join(game, "tlvn-bridge.cfg");
        if (o.force && IsRegular(path)) {
            // A key's value the sysop changed stays; the board is the one given.
            // What this program wrote is the old board's own value (any
            // board's, when the old file names none).
            const std::vector<std::string> was = DosLines(ReadWholeFile(path));
            std::string oldBoard;
            for (const std::string& old : was)
                if (KeyOf(old) == "board") oldBoard = old.substr(6);
            std::string merged;
            for (const std::string& line : DosLines(settings)) {
                const std::string key = KeyOf(line);
                std::string keep = line;
                for (const std::string& old : was) {
                    if (key.empty() || key == "board" || KeyOf(old) != key) continue;
                    const std::string value = old.substr(key.size() + 1);
                    bool mine = key == "door" && value == bridgeDoor;
                    bool known = false;
                    for (const BoardPreset& b : Boards()) known |= oldBoard == b.word;
                    for (const BoardPreset& b : Boards()) {
                        if (known && oldBoard != b.word) continue;
                        mine |= (key == "back" && value == b.back) ||
                                (key == "charset" && value == b.charset);
                    }
                    if (!mine) keep = old;
                }
                merged += keep + "\n";
            }
            settings = merged;
        }
        files.push_back({path, std::move(settings)});
    }

    bool blocked = false;
    for (const std::string& dir : dirs) {
        if (Exists(dir) && !IsDirectory(dir)) {
            std::fprintf(stderr, "tlvn-setup: %s is there and is not a directory\n", dir.c_str());
            blocked = true;
        }
    }
    int existing = 0;
    for (const PlannedFile& f : files) {
        if (!Exists(f.path)) continue;
        if (IsDirectory(f.path)) {
            std::fprintf(stderr, "tlvn-setup: %s is a directory\n", f.path.c_str());
            blocked = true;
        } else if (!o.force) {
            std::fprintf(stderr, "tlvn-setup: %s is there already\n", f.path.c_str());
            ++existing;
        }
    }
    if (blocked) Fail(kIoError, "nothing written");
    if (existing > 0) {
        Fail(kExists, "nothing written; --force replaces the display files and configurations");
    }

    for (const std::string& dir : dirs) {
        MakeDirectories(dir);
        ApplyOwnership(dir, o.owner, true);
    }
    for (const PlannedFile& f : files) WriteFileWhole(f.path, f.data, o.force, o.owner);
    // The game's own files from an earlier run (made by another user, say
    // root trying the door) must be the door's user's too.
    for (const char* name : kGameFiles) {
        const std::string path = Join(game, name);
        if (IsRegular(path)) ApplyOwnership(path, o.owner, false);
    }

    if (!o.quiet) PrintSummary(o, game, bank, share);
    return 0;
}
