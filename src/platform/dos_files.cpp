// DOS-style file names and files on Linux.
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/halt.h"
#include "platform/safe_files.h"

namespace tv {

namespace {

constexpr std::size_t kReadBuffer = 4096;
constexpr char kCtrlZ = 0x1A;

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// The first `c` in [from, to), or `to`.
const char* FirstOf(const char* from, const char* to, char c) {
    if (from >= to) return to;
    const void* hit = std::memchr(from, c, static_cast<std::size_t>(to - from));
    return hit ? static_cast<const char*>(hit) : to;
}

bool Exists(const std::string& path, struct stat* entry = nullptr) {
    struct stat st {};
    return lstat(path.c_str(), entry ? entry : &st) == 0;
}

// Names in the directory (a Linux path, "" for the current one), sorted,
// without "." and "..".
std::vector<std::string> ListDirectory(const std::string& dir) {
    std::vector<std::string> names;
    DirPtr d(opendir(dir.empty() ? "." : dir.c_str()));
    if (!d) return names;
    while (dirent* e = readdir(d.get())) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        names.emplace_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// A DOS name as separator-normalised text: no drive, "/" for "\".
std::string Normalise(std::string_view dosName) {
    if (dosName.size() >= 2 && dosName[1] == ':' &&
        ((dosName[0] >= 'A' && dosName[0] <= 'Z') || (dosName[0] >= 'a' && dosName[0] <= 'z')))
        dosName.remove_prefix(2);
    std::string s(dosName);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The entry of the directory (a Linux path, "" for the current one) that
// spells `comp` with other letter case and comes first in sorted order, or
// "" when there is none. The spelling in capitals sorts before every other
// spelling of the same letters, so it is looked for directly before the
// directory is read.
std::string FirstCaseMatch(const std::string& dir, const std::string& comp) {
    const std::string upper = UpperAscii(comp);
    if (upper != comp && Exists(JoinPath(dir, upper))) return upper;
    std::string match;
    DirPtr d(opendir(dir.empty() ? "." : dir.c_str()));
    if (!d) return match;
    while (dirent* e = readdir(d.get())) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        if (EqualsIgnoringCase(n, comp) && (match.empty() || n < match)) match = n;
    }
    return match;
}

// Resolves an already normalised name component by component. `found`,
// when given, is set when the resolved path is known to exist (it may
// exist all the same when left false). `entry`, when given, receives the
// lstat() of the path where the look-up made one that found it, and is
// left empty otherwise.
std::string ResolveNormalised(const std::string& name, bool* found = nullptr,
                              std::optional<struct stat>* entry = nullptr) {
    if (found) *found = false;
    if (entry) entry->reset();
    struct stat st {};
    if (name.empty()) return std::string();
    const bool absolute = name.front() == '/';
    const bool trailing = name.size() > 1 && name.back() == '/';
    // A name spelt as the walk gives names back (no empty component, no
    // "/" at the end) has the two first looks below made on it as it
    // stands, before it is taken apart.
    const bool asSpelt = !trailing && name.find("//") == std::string::npos;
    if (asSpelt) {
        if (Exists(name, &st)) {
            if (found) *found = true;
            if (entry) *entry = st;
            return name;
        }
        const std::size_t slash = name.rfind('/');
        const std::size_t lastFrom = slash == std::string::npos ? 0 : slash + 1;
        const std::string upper = UpperAscii(name.substr(lastFrom));
        if (lastFrom < name.size() && upper != name.substr(lastFrom)) {
            std::string capitals = name.substr(0, lastFrom) + upper;
            if (Exists(capitals, &st)) {
                if (found) *found = true;
                if (entry) *entry = st;
                return capitals;
            }
        }
    }
    std::vector<std::string> comps;
    for (std::size_t pos = 0; pos < name.size();) {
        std::size_t end = name.find('/', pos);
        if (end == std::string::npos) end = name.size();
        if (end > pos) comps.push_back(name.substr(pos, end - pos));
        pos = end + 1;
    }
    const std::string root = absolute ? "/" : "";
    auto finish = [&](std::string path) {
        if (path.empty()) path = absolute ? "/" : ".";
        if (trailing && path.back() != '/') path += '/';
        return path;
    };
    // Where the name exists as it is spelt, every component does, and the
    // walk below would give the name back as it stands; the same goes for
    // the directory part when only the last component needs looking up.
    std::string path = root;
    std::size_t from = 0;
    std::string parent = root;
    if (!comps.empty()) {
        for (std::size_t k = 0; k + 1 < comps.size(); ++k) parent = JoinPath(parent, comps[k]);
        const std::string whole = JoinPath(parent, comps.back());
        if (!asSpelt && Exists(whole, &st)) {
            if (found) *found = !trailing;
            if (entry && !trailing) *entry = st;
            return finish(whole);
        }
        // The last component in capitals, in the directory as spelt: where
        // that exists, the walk would find the directory as it stands and
        // take this spelling, the first of the letters in sorted order.
        const std::string upper = UpperAscii(comps.back());
        if (!asSpelt && upper != comps.back() && Exists(JoinPath(parent, upper), &st)) {
            if (found) *found = !trailing;
            if (entry && !trailing) *entry = st;
            return finish(JoinPath(parent, upper));
        }
        if (comps.size() > 1 && Exists(parent)) {
            path = parent;
            from = comps.size() - 1;
        }
    }
    bool parentExists = true;
    for (std::size_t k = from; k < comps.size(); ++k) {
        const std::string& comp = comps[k];
        std::string exact = JoinPath(path, comp);
        // The whole name as spelt is known to be missing by now.
        const bool knownMissing = k + 1 == comps.size() && path == parent;
        if (parentExists && comp != "." && comp != ".." && (knownMissing || !Exists(exact))) {
            const std::string match = FirstCaseMatch(path, comp);
            if (match.empty()) {
                // Neither this component nor anything below it exists: the
                // rest keeps the spelling given.
                parentExists = false;
            } else {
                exact = JoinPath(path, match);
                if (found && k + 1 == comps.size()) *found = !trailing;
            }
        }
        path = std::move(exact);
    }
    return finish(path);
}

bool HasWildcards(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// Matches a name against a pattern with * (any run) and ? (any one
// character), letter case ignored.
bool WildMatch(std::string_view name, std::string_view pat) {
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == '?' || AsciiLower(pat[p]) == AsciiLower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

// As in a DOS directory search, "NAME.*" also finds "NAME" without an
// extension (so "*.*" finds every entry).
bool DosWildMatch(std::string_view name, std::string_view pat) {
    if (WildMatch(name, pat)) return true;
    if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return WildMatch(name, pat.substr(0, pat.size() - 2));
    return false;
}

enum class Want { Any, RegularFile };

// The Linux path of the first entry matching a DOS pattern, in sorted order.
// `entry` as for ResolveNormalised.
std::optional<std::string> FindFirst(std::string_view dosPattern, Want want,
                                     std::optional<struct stat>* entry = nullptr) {
    if (entry) entry->reset();
    const std::string norm = Normalise(dosPattern);
    if (norm.empty()) return std::nullopt;
    const std::size_t slash = norm.rfind('/');
    const std::string last = slash == std::string::npos ? norm : norm.substr(slash + 1);
    auto acceptable = [want](const std::string& path) {
        struct stat st {};
        if (want == Want::Any) return lstat(path.c_str(), &st) == 0;
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    if (!HasWildcards(last)) {
        bool found = false;
        std::string path = ResolveNormalised(norm, &found, entry);
        if ((found && want == Want::Any) || acceptable(path)) return path;
        if (entry) entry->reset();
        return std::nullopt;
    }
    std::string dir;
    if (slash != std::string::npos)
        dir = slash == 0 ? "/" : ResolveNormalised(norm.substr(0, slash));
    for (const std::string& entry : ListDirectory(dir)) {
        if (!DosWildMatch(entry, last)) continue;
        std::string path = JoinPath(dir, entry);
        if (acceptable(path)) return path;
    }
    return std::nullopt;
}

bool WriteAll(int fd, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileFaultHook g_faultHook = nullptr;

// Fails the operation with the injected errno when the test hook asks for it.
bool Faulted(const char* op, const std::string& path) {
    const int err = InjectedFileFault(op, path);
    if (err == 0) return false;
    errno = err;
    return true;
}

// Reads the whole open file from offset 0 with positioned reads.
bool ReadAllAt(int fd, std::string& data) {
    data.clear();
    char buf[kReadBuffer];
    for (;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(data.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        data.append(buf, static_cast<std::size_t>(n));
    }
}

// One positioned write of all of `content` (retried only for the rest of a
// short write).
bool WriteAllAt(int fd, std::string_view content, off_t offset) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = pwrite(fd, content.data() + done, content.size() - done,
                                 offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens an existing file for an in-place rewrite.
int OpenExistingForWrite(const std::string& path, int flags) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (Faulted("open", path)) return -1;
    return OpenForWrite(path, flags).Release();
}

}  // namespace

std::string ResolveDosPath(std::string_view dosName) {
    return ResolveNormalised(Normalise(dosName));
}

std::string ResolveDosPath(std::string_view dosName, std::optional<struct stat>& entry) {
    return ResolveNormalised(Normalise(dosName), nullptr, &entry);
}

bool DosFileExists(std::string_view dosPattern) {
    return FindFirst(dosPattern, Want::Any).has_value();
}

std::optional<std::string> DosFindFirst(std::string_view dosPattern) {
    return FindFirst(dosPattern, Want::Any);
}

std::optional<std::string> DosFindFirst(std::string_view dosPattern,
                                        std::optional<struct stat>& entry) {
    return FindFirst(dosPattern, Want::Any, &entry);
}

std::optional<std::string> DosFindFirstFile(std::string_view dosPattern) {
    return FindFirst(dosPattern, Want::RegularFile);
}

bool DosChangeDir(std::string_view dosDir) {
    const std::string path = ResolveDosPath(dosDir);
    if (path.empty()) return true;  // "" or a bare drive: stay where we are
    return chdir(path.c_str()) == 0;
}

std::optional<std::string> DosCurrentDir() {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == nullptr) return std::nullopt;
    return std::string(buf);
}

// ---- TextReader ----

std::optional<TextReader> TextReader::Open(std::string_view dosName, bool stopAtCtrlZ,
                                           bool regularOnly, std::size_t bufferBytes) {
    return OpenPath(ResolveDosPath(dosName), stopAtCtrlZ, regularOnly, bufferBytes);
}

std::optional<TextReader> TextReader::OpenPath(const std::string& path, bool stopAtCtrlZ,
                                               bool regularOnly, std::size_t bufferBytes) {
    TextReader r;
    r.path_ = path;
    if (r.path_.empty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    r.fd_ = open(r.path_.c_str(), O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
    if (r.fd_ < 0) return std::nullopt;
    struct stat st {};
    const bool known = fstat(r.fd_, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return std::nullopt;  // the destructor closes the descriptor
    }
    if (regularOnly) {
        if (!known) return std::nullopt;
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return std::nullopt;
        }
        // Reads of a regular file never wait, so the descriptor keeps the
        // flag it was opened with.
    }
    r.stopAtCtrlZ_ = stopAtCtrlZ;
    // A larger buffer only as far as the file needs it: a small file is
    // still read in one go and its end seen by the next read.
    std::size_t size = kReadBuffer;
    if (bufferBytes > size && S_ISREG(st.st_mode) && st.st_size >= 0) {
        const auto need = static_cast<std::size_t>(st.st_size) + 1;
        size = std::min(bufferBytes, std::max(size, need));
    }
    r.buf_.resize(size);
    return r;
}

TextReader TextReader::FromBytes(std::shared_ptr<const std::string> bytes, std::string path,
                                 bool stopAtCtrlZ) {
    TextReader r;
    r.path_ = std::move(path);
    r.stopAtCtrlZ_ = stopAtCtrlZ;
    r.len_ = bytes->size();
    r.bytes_ = std::move(bytes);
    return r;
}

TextReader::TextReader(TextReader&& o) noexcept
    : fd_(o.fd_),
      path_(std::move(o.path_)),
      stopAtCtrlZ_(o.stopAtCtrlZ_),
      eof_(o.eof_),
      buf_(std::move(o.buf_)),
      bytes_(std::move(o.bytes_)),
      pos_(o.pos_),
      len_(o.len_) {
    o.fd_ = -1;
    o.pos_ = o.len_ = 0;
}

TextReader& TextReader::operator=(TextReader&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) close(fd_);
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        stopAtCtrlZ_ = o.stopAtCtrlZ_;
        eof_ = o.eof_;
        buf_ = std::move(o.buf_);
        bytes_ = std::move(o.bytes_);
        pos_ = o.pos_;
        len_ = o.len_;
        o.fd_ = -1;
        o.pos_ = o.len_ = 0;
    }
    return *this;
}

TextReader::~TextReader() {
    if (fd_ >= 0) {
        const int saved = errno;
        close(fd_);
        errno = saved;
    }
}

// Refills the buffer when it is used up; false at the end of the file. A
// Ctrl-Z (when it ends the file) leaves eof_ set and nothing buffered.
bool TextReader::Fill() {
    if (pos_ < len_) return true;
    if (eof_ || fd_ < 0) return false;
    ssize_t n;
    do {
        n = read(fd_, buf_.data(), buf_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) RunError(rterr::kDiskRead);
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    if (n == 0) {
        eof_ = true;
        return false;
    }
    return true;
}

bool TextReader::ReadLine(Text& line, std::size_t maxLine) {
    line.clear();
    bool any = false;
    for (;;) {
        if (!Fill()) return any;
        // The run of bytes up to the next one with a meaning of its own (LF,
        // CR, and Ctrl-Z when it ends the file) goes into the line at once,
        // as far as the line has room.
        const char* const base = Data();
        const char* p = base + pos_;
        const char* const end = base + len_;
        const char* q = FirstOf(p, end, '\n');
        q = FirstOf(p, q, '\r');
        if (stopAtCtrlZ_) q = FirstOf(p, q, kCtrlZ);
        if (q > p) {
            any = true;
            const auto run = static_cast<std::size_t>(q - p);
            if (line.size() < maxLine) line.append(p, std::min(run, maxLine - line.size()));
            pos_ += run;
            if (q == end) continue;
        }
        const char c = *q;
        if (c == kCtrlZ) {
            eof_ = true;
            pos_ = len_ = 0;
            return any;
        }
        ++pos_;
        any = true;
        if (c == '\n') return true;
        // CR LF ends the line; a CR before anything else stays in it.
        if (Fill() && Data()[pos_] == '\n') {
            ++pos_;
            return true;
        }
        if (line.size() < maxLine) line.push_back('\r');
    }
}

bool TextReader::AtEof() {
    if (!Fill()) return true;
    return stopAtCtrlZ_ && Data()[pos_] == kCtrlZ;
}

// ---- whole files ----

std::optional<std::string> ReadWholeFile(std::string_view dosName) {
    const std::string path = ResolveDosPath(dosName);
    if (path.empty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    if (fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return std::nullopt;
    }
    std::string data;
    char buf[kReadBuffer];
    for (;;) {
        const ssize_t n = read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            RunError(rterr::kDiskRead);
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

bool ReplaceFileAtomically(std::string_view dosName, std::string_view content) {
    std::string path = ResolveDosPath(dosName);
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // A symbolic link of this user's stays a link: the file it points at is
    // replaced. Another user's link is refused.
    if (const std::optional<std::string> real = FollowOwnLinks(path)) {
        path = *real;
    } else {
        return false;
    }
    struct stat old {};
    const bool existed = lstat(path.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        errno = kErrNotRegular;
        return false;
    }
    // The rename would replace even a read-only file; it is refused as an
    // ordinary rewrite would refuse it.
    if (existed && access(path.c_str(), W_OK) != 0) return false;

    const std::string dir = DirectoryOf(path);
    if (Faulted("open", path)) return false;
    std::optional<ExclusiveFile> made = CreateExclusive(dir, BaseOf(path), "tmp");
    if (!made) return false;
    const std::string temp = made->Path;
    UniqueFd fd = std::move(made->Fd);

    auto fail = [&temp]() {
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return false;
    };
    if (Faulted("write", path) || !WriteAll(fd.get(), content)) return fail();
    mode_t mode = old.st_mode & 07777;
    if (!existed) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd.get(), mode) != 0) return fail();
    if (fsync(fd.get()) != 0) return fail();
    if (!fd.Close()) return fail();
    if (Faulted("rename", path) || rename(temp.c_str(), path.c_str()) != 0) return fail();

    // Make the rename itself durable. The file is in place by now, so a
    // directory that cannot be synced does not undo the replacement.
    UniqueFd d(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0) fsync(d.get());
    return true;
}

// Opens (creating) a file to append to; `path` gets its Linux path.
UniqueFd OpenToAppend(std::string_view dosName, std::string& path) {
    path = ResolveDosPath(dosName);
    if (path.empty()) {
        errno = ENOENT;
        return UniqueFd();
    }
    if (Faulted("open", path)) return UniqueFd();
    return OpenForWrite(path, O_RDWR | O_APPEND | O_CREAT);
}

bool AppendToFile(std::string_view dosName, std::string_view content) {
    std::string path;
    UniqueFd fd = OpenToAppend(dosName, path);
    if (!fd) return false;
    // A DOS program closes a text file with Ctrl-Z; a DOS reader stops
    // there, so the new content goes in its place. Taking the Ctrl-Z off
    // first and then appending means a door stopped in between leaves the
    // file without its Ctrl-Z, never with a line hidden behind one.
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return false;
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        char last = 0;
        if (pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last == kCtrlZ &&
            ftruncate(fd.get(), st.st_size - 1) != 0)
            return false;
    }
    if (Faulted("write", path) || !WriteAll(fd.get(), content)) return false;
    return fd.Close();
}

bool AppendWholeLine(std::string_view dosName, std::string_view header, std::string_view line) {
    std::string path;
    UniqueFd fd = OpenToAppend(dosName, path);
    if (!fd) return false;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return false;
    std::string text;
    if (st.st_size == 0) {
        text = header;
    } else {
        char last = 0;
        if (pread(fd.get(), &last, 1, st.st_size - 1) != 1) {
            if (errno == 0) errno = EIO;
            return false;
        }
        if (last != '\n') text = "\r\n";
    }
    text += line;
    if (Faulted("write", path)) return false;
    ssize_t n;
    do {
        n = write(fd.get(), text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(text.size())) {
        // Part of the line, or none: take off whatever went in.
        const int saved = n < 0 ? errno : ENOSPC;
        const int rc = ftruncate(fd.get(), st.st_size);
        (void)rc;
        errno = saved;
        return false;
    }
    return fd.Close();
}

PendingFlush::PendingFlush(UniqueFd fd) : fd_(std::move(fd)) {
    // Only started here: the data goes out alongside that of the next file
    // written, and Finish() makes sure of it.
    if (fd_) ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

PendingFlush& PendingFlush::operator=(PendingFlush&& other) noexcept {
    if (this != &other) {
        Finish();
        fd_ = std::move(other.fd_);
    }
    return *this;
}

PendingFlush::~PendingFlush() {
    Finish();
}

bool PendingFlush::Finish() {
    if (!fd_) return true;
    if (::fdatasync(fd_.get()) != 0) {
        fd_.Reset();
        return false;
    }
    return fd_.Close();
}

namespace {

// The file's bytes to the disk: now, or with `later`, once it is finished.
bool FlushNowOrLater(UniqueFd fd, PendingFlush* later) {
    if (later) {
        *later = PendingFlush(std::move(fd));
        return true;
    }
    return PendingFlush(std::move(fd)).Finish();
}

}  // namespace

bool RewriteInPlace(std::string_view dosName, std::string_view content, PendingFlush* later) {
    const std::string path = ResolveDosPath(dosName);
    UniqueFd fd(OpenExistingForWrite(path, O_RDWR));
    if (fd.get() < 0) return false;
    std::string old;
    if (!ReadAllAt(fd.get(), old)) return false;
    if (Faulted("write", path) || !WriteAllAt(fd.get(), content, 0)) {
        // Put the old bytes back: they fitted in the file before, so
        // writing them needs no new room on the disk.
        const int saved = errno;
        if (WriteAllAt(fd.get(), old, 0)) {
            const int rc = ftruncate(fd.get(), static_cast<off_t>(old.size()));
            (void)rc;
        }
        errno = saved;
        return false;
    }
    if (content.size() < old.size() && ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0)
        return false;
    return FlushNowOrLater(std::move(fd), later);
}

bool WriteInPlaceAt(std::string_view dosName, std::size_t offset, std::string_view content,
                    PendingFlush* later) {
    const std::string path = ResolveDosPath(dosName);
    UniqueFd fd(OpenExistingForWrite(path, O_RDWR));
    if (fd.get() < 0) return false;
    // The bytes about to be overwritten, to put back after a failed write.
    std::string old(content.size(), '\0');
    const ssize_t had = pread(fd.get(), old.data(), old.size(), static_cast<off_t>(offset));
    if (had < 0) return false;
    old.resize(static_cast<std::size_t>(had));
    if (Faulted("write", path) || !WriteAllAt(fd.get(), content, static_cast<off_t>(offset))) {
        const int saved = errno;
        WriteAllAt(fd.get(), old, static_cast<off_t>(offset));
        errno = saved;
        return false;
    }
    return FlushNowOrLater(std::move(fd), later);
}

void SetFileFaultHook(FileFaultHook hook) {
    g_faultHook = hook;
}

int InjectedFileFault(const char* op, const std::string& path) {
    return g_faultHook ? g_faultHook(op, path) : 0;
}

std::string JoinDosLines(const std::vector<Text>& lines) {
    std::string out;
    for (const Text& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

}  // namespace tv
