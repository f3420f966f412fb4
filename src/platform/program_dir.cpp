/*
 * Reads the executable's link and cuts the path at its last slash.
 */
#include "platform/program_dir.h"

#include <limits.h>
#include <unistd.h>

namespace tv {

std::string ProgramDirectory() {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return "";
    // readlink adds no terminator, so its count sets the length.
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // For "/door" slash is 0, so "/" is kept.
    return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace tv
