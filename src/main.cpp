// The door's entry point: the kit starts, then the game runs until it ends
// the program with an exit code. Only here does the kit learn of the game.
#include "door/kit_startup.h"
#include "game/startup.h"

int main(int argc, char** argv) {
    return tv::RunDoor(argc, argv, tv::GameMain);
}
