// Recognising the door this bridge carries: by the file, never by name.
#include "bridge/own_door.h"

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/program_dir.h"

namespace tv::bridge {

namespace {

bool ExecutableFile(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The file execvp would run for argv0, with its status; false when none.
bool FindAsExecvp(const std::string& argv0, struct stat& st) {
    if (argv0.empty()) return false;
    if (argv0.find('/') != std::string::npos) return ExecutableFile(argv0, st);
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/bin:/usr/bin";
    for (;;) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        const std::string candidate = (dir.empty() ? "." : std::string(dir)) + "/" + argv0;
        if (ExecutableFile(candidate, st)) return true;
        if (colon == std::string_view::npos) return false;
        dirs.remove_prefix(colon + 1);
    }
}

int CountLoaded(dl_phdr_info* info, size_t, void* data) {
    auto* wanted = static_cast<std::string_view*>(data);
    const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    const std::size_t slash = name.rfind('/');
    if (name.substr(slash == std::string_view::npos ? 0 : slash + 1) == *wanted) return 1;
    return 0;
}

}  // namespace

bool IsOwnDoor(const std::string& argv0, const std::string& beside) {
    struct stat door {};
    struct stat own {};
    if (!FindAsExecvp(argv0, door) || !ExecutableFile(beside, own)) return false;
    return door.st_dev == own.st_dev && door.st_ino == own.st_ino;
}

std::string OwnDoorBeside() {
    const std::string dir = ProgramDirectory();
    if (dir.empty()) return "";
    return (dir == "/" ? std::string() : dir) + "/" + kOwnDoorName;
}

bool PreloadsAreHere() {
    const char* preload = std::getenv("LD_PRELOAD");
    std::string_view rest = preload != nullptr ? preload : "";
    // The loader splits the list at blanks and colons.
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of(" :");
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (entry.empty()) continue;
        const std::size_t slash = entry.rfind('/');
        if (slash != std::string_view::npos) entry.remove_prefix(slash + 1);
        if (dl_iterate_phdr(CountLoaded, &entry) == 0) return false;
    }
    return true;
}

}  // namespace tv::bridge
