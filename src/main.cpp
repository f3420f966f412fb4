// The door's entry point: the kit starts, then the game runs until it ends
// the program with an exit code.
#include "game/startup.h"

int main(int argc, char** argv) { return tv::RunDoor(argc, argv); }
