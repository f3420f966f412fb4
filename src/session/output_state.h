// The output's variables: the current colour and whether the caller's
// output is mirrored on the local screen (the sysop's Alt-D). The output
// sets them; the status line shows the local display switch.
#pragma once
#include <cstdint>

namespace tv {

struct OutputState {
    uint8_t CurBackground = 0;
    uint8_t CurForeground = 15;
    uint8_t CurBlink = 0;
    bool LocalDisplay = true;  // caller output is mirrored on the local screen
};
extern OutputState Output;

}  // namespace tv
