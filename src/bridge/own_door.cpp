// Recognising the door this bridge carries: by the file, never by name.
#include "bridge/own_door.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/program_dir.h"
#include "platform/safe_files.h"

namespace tv::bridge {

namespace {

// Decides whether the door can run from the code already in this process. IsOwnDoor looks the
// command up along PATH, compares that file with the one beside the bridge, and then has BuildIdOf
// read the build-id out of the ELF notes; PreloadsAreHere separately compares LD_PRELOAD with what
// is loaded. RunSession needs both answers to be yes, and asks after any change into the game
// directory, so relative names are looked up from there. A file that cannot be read gives false or
// an empty id, which leads to an ordinary load.
bool ExecutableFile(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The file execvp would run for argv0, with its status; false when none.
bool FindAsExecvp(const std::string& argv0, struct stat& st) {
    if (argv0.empty()) return false;
    if (argv0.find('/') != std::string::npos) return ExecutableFile(argv0, st);
    const char* path = std::getenv("PATH");
    // The default stands in only for an unset PATH. One that is set but empty gives a single empty
    // entry, the current directory.
    std::string_view dirs = path != nullptr ? path : "/bin:/usr/bin";
    for (;;) {
        const std::size_t colon = dirs.find(':');
        // Without a further colon this takes the whole rest. For "/usr/bin::/opt" the loop tries
        // /usr/bin, then "." for the empty entry, then /opt.
        const std::string_view dir = dirs.substr(0, colon);
        const std::string candidate = (dir.empty() ? "." : std::string(dir)) + "/" + argv0;
        if (ExecutableFile(candidate, st)) return true;
        if (colon == std::string_view::npos) return false;
        dirs.remove_prefix(colon + 1);
    }
}

// All `size` bytes at `offset`, or false.
bool ReadAt(int fd, void* to, std::size_t size, off_t offset) {
    auto* p = static_cast<char*>(to);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        // End of file counts as failure too, so a caller that gets true has its buffer filled
        // completely.
        if (n <= 0) return false;
        p += n;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The descriptor of the GNU build-id note among the notes in `notes`.
std::string BuildIdInNotes(const std::vector<unsigned char>& notes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t at = 0;
    // `at` never passes the size, because each step forward is checked first; the subtraction
    // therefore cannot wrap.
    while (notes.size() - at >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) n;
        std::memcpy(&n, notes.data() + at, sizeof n);
        at += sizeof n;
        // Name and descriptor are each padded to a multiple of 4: a length of 5 takes (5 + 3) & ~3
        // = 8 bytes, one of 20 stays 20.
        const std::size_t name = (std::size_t{n.n_namesz} + 3) & ~std::size_t{3};
        const std::size_t desc = (std::size_t{n.n_descsz} + 3) & ~std::size_t{3};
        // Compared by subtraction, since a sum of lengths taken from the file could overflow.
        if (name > notes.size() - at || desc > notes.size() - at - name) return "";
        // The name's length of 4 counts the zero byte after "GNU", and memcmp compares that byte
        // as well.
        if (n.n_type == NT_GNU_BUILD_ID && n.n_namesz == 4 &&
            std::memcmp(notes.data() + at, "GNU", 4) == 0 && n.n_descsz > 0) {
            std::string hex;
            for (std::size_t i = 0; i < n.n_descsz; ++i) {
                const unsigned char b = notes[at + name + i];
                hex += kHex[b >> 4];
                hex += kHex[b & 15];
            }
            return hex;
        }
        at += name + desc;
    }
    return "";
}

// dl_iterate_phdr stops at the first result that is not 0 and returns it, so 1 means found and 0
// means that no loaded object has this file name.
int CountLoaded(dl_phdr_info* info, size_t, void* data) {
    auto* wanted = static_cast<std::string_view*>(data);
    const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    const std::size_t slash = name.rfind('/');
    if (name.substr(slash == std::string_view::npos ? 0 : slash + 1) == *wanted) return 1;
    return 0;
}

}  // namespace

bool IsOwnDoor(const std::string& argv0, const std::string& beside, std::string_view buildId) {
    struct stat door {};
    struct stat own {};
    // An empty buildId must be refused first: BuildIdOf returns "" for a file without a note, and
    // the two would compare equal.
    if (buildId.empty() || !FindAsExecvp(argv0, door) || !ExecutableFile(beside, own)) return false;
    // An inode number is unique only within its device, so both are compared. The file is opened
    // only once they match.
    return door.st_dev == own.st_dev && door.st_ino == own.st_ino && BuildIdOf(beside) == buildId;
}

std::string BuildIdOf(const std::string& path) {
    // Notes are small: a larger segment is not one a linker wrote.
    constexpr std::size_t kMostNotes = 64 * 1024;
    // The ElfW structures have this process's own word size and byte order, so only a file that
    // shares both can be read straight into them.
    constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    constexpr unsigned char kData =
        __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ElfW(Ehdr) eh;
    if (!fd || !ReadAt(fd.get(), &eh, sizeof eh, 0)) return "";
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != kClass ||
        eh.e_ident[EI_DATA] != kData || eh.e_phentsize != sizeof(ElfW(Phdr)) || eh.e_phnum == 0 ||
        eh.e_phnum == PN_XNUM)
        return "";
    std::vector<ElfW(Phdr)> ph(eh.e_phnum);
    if (!ReadAt(fd.get(), ph.data(), ph.size() * sizeof(ElfW(Phdr)),
                static_cast<off_t>(eh.e_phoff)))
        return "";
    for (const ElfW(Phdr) & p : ph) {
        // A program may have several note segments; one that is empty, too large or without the id
        // is passed over and the next is tried.
        if (p.p_type != PT_NOTE || p.p_filesz == 0 || p.p_filesz > kMostNotes) continue;
        std::vector<unsigned char> notes(p.p_filesz);
        if (!ReadAt(fd.get(), notes.data(), notes.size(), static_cast<off_t>(p.p_offset)))
            return "";
        std::string id = BuildIdInNotes(notes);
        if (!id.empty()) return id;
    }
    return "";
}

std::string OwnDoorBeside() {
    const std::string dir = ProgramDirectory();
    if (dir.empty()) return "";
    return (dir == "/" ? std::string() : dir) + "/" + kOwnDoorName;
}

// Compares file names without their directories: "/usr/lib/libfoo.so" is looked for as
// "libfoo.so". With LD_PRELOAD unset or empty there is nothing to miss and the answer is true.
bool PreloadsAreHere() {
    const char* preload = std::getenv("LD_PRELOAD");
    std::string_view rest = preload != nullptr ? preload : "";
    // The loader splits the list at blanks and colons.
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of(" :");
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Two separators in a row, or one at either end, leave an empty entry that names no
        // library.
        if (entry.empty()) continue;
        const std::size_t slash = entry.rfind('/');
        if (slash != std::string_view::npos) entry.remove_prefix(slash + 1);
        if (dl_iterate_phdr(CountLoaded, &entry) == 0) return false;
    }
    return true;
}

}  // namespace tv::bridge
