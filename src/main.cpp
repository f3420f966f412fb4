// The door's entry point: --help or --version alone print their text;
// otherwise the debug log's directory is settled, the kit starts, then the game runs until it ends
// the program with an exit code. Only here does the kit learn of the game.
#include "door/kit_startup.h"
#include "game/debug_directory.h"
#include "game/startup.h"
#include "game/usage.h"

int main(int argc, char** argv) {
    if (const auto code = tv::HandleHelpOrVersion(argc, argv)) return *code;
    tv::ChooseDebugLogDirectory(argc, argv);
    return tv::RunDoor(argc, argv, tv::GameMain);
}
