// Where this program's own file lies, so that the files installed beside it
// (the door beside the bridge, the shipped samples beside tlvn-setup, the
// debug log beside the door) can be found whatever the current directory.
#pragma once
#include <string>

namespace tv {

// The directory of the running program, from /proc/self/exe, without a
// closing "/" (but "/" itself for the root); empty when it cannot be told.
std::string ProgramDirectory();

}  // namespace tv
