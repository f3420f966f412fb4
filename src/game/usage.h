// The door's own --help and --version: either one, as the only parameter,
// prints its text on standard output and ends the program before the kit
// starts. Every other command line is the door's usual one, so a
// configuration file may still be called "--helpx" or "--HELP".
#pragma once

#include <optional>

namespace tv {

// The exit code when the command line asked for the usage or the version
// (which has then been printed), nothing otherwise.
std::optional<int> HandleHelpOrVersion(int argc, char** argv);

}  // namespace tv
