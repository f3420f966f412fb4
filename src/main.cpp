// The door's entry point: the whole program is DoorMain, which tlvn-bridge
// also runs in a process of its own.
#include "game/door_main.h"

int main(int argc, char** argv) {
    return tv::DoorMain(argc, argv);
}
