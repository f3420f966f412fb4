// Whether the door command names the door that this build of the bridge
// carries in itself, so that it can run in a process forked from the
// bridge instead of being loaded afresh.
#pragma once
#include <string>
#include <string_view>

namespace tv::bridge {

// The door program's file name beside tlvn-bridge.
inline constexpr const char* kOwnDoorName = "tollvane";

// argv0, found as execvp finds it (as given when it has a "/", else along
// PATH), is the very file `beside` names (the same device and inode, after
// links), and that file is the build this bridge carries: its GNU build-id
// is `buildId` (hex). Never by its name alone: any other command, a newer
// or older tollvane put beside the bridge, a file whose note cannot be
// read, or an empty `buildId`, is loaded afresh.
bool IsOwnDoor(const std::string& argv0, const std::string& beside, std::string_view buildId);

// The GNU build-id of the ELF program at `path`, in lower-case hex, read
// from its program headers' notes (a few reads, not the whole file); empty
// when the file has none or cannot be read.
std::string BuildIdOf(const std::string& path);

// The door program beside this one: ProgramDirectory()/tollvane.
std::string OwnDoorBeside();

// Everything LD_PRELOAD names is loaded in this process. A preloaded
// library (libfaketime, say) reaches a door loaded afresh, but a statically
// linked bridge never has it: the door is then loaded afresh.
bool PreloadsAreHere();

}  // namespace tv::bridge
