// The door's entry point: --help or --version alone print their text;
// otherwise the kit starts, then the game runs until it ends the program
// with an exit code. Only here does the kit learn of the game.
#include "door/kit_startup.h"
#include "game/startup.h"
#include "game/usage.h"

int main(int argc, char** argv) {
    if (const auto code = tv::HandleHelpOrVersion(argc, argv)) return *code;
    return tv::RunDoor(argc, argv, tv::GameMain);
}
