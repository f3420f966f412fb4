// Directory checks and file sizes.
#pragma once
#include <cstdint>

#include "platform/text_types.h"

namespace tv {

// Proves that the directory can be entered and returns it ending in "\";
// DirectoryError (exit code 6) when it cannot.
Text CheckDirectory(const Text& dir);
[[noreturn]] void DirectoryError(const Text& dir);
// Size of the first ordinary file matching the name, 0 when none.
int32_t FileSize(const Text& name);

}  // namespace tv
