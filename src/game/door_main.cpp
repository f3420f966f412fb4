// The door's whole program as one function. Only here does the kit learn of
// the game.
#include "game/door_main.h"

#include "door/kit_startup.h"
#include "game/debug_directory.h"
#include "game/startup.h"
#include "game/usage.h"

namespace tv {

int DoorMain(int argc, char** argv) {
    if (const auto code = HandleHelpOrVersion(argc, argv)) return *code;
    ChooseDebugLogDirectory(argc, argv);
    return RunDoor(argc, argv, GameMain);
}

}  // namespace tv
