// The door's whole program as one function: what its main does, and what
// tlvn-bridge calls in a process of its own instead of starting the door
// program afresh.
#pragma once

namespace tv {

// --help or --version alone print their text; otherwise the debug log's
// directory is settled, the kit starts, then the game runs until it ends.
// Returns the program's exit code.
int DoorMain(int argc, char** argv);

}  // namespace tv
