// The one --version text of every program of the door's kit.
#pragma once
#include <string>

namespace tv {

// The project's version, from the build (CMakeLists.txt's project()).
#ifndef TV_VERSION
#error "TV_VERSION is set by the build"
#endif
inline constexpr const char* kProjectVersion = TV_VERSION;

// "<program> (Tollvane) <version>" and the copyright line, each ended by LF.
inline std::string VersionText(const char* program) {
    return std::string(program) + " (Tollvane) " + kProjectVersion +
           "\nCopyright (c) 2026 the Tollvane authors; released under the MIT licence.\n";
}

}  // namespace tv
