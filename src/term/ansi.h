// The local ANSI interpreter: the subset of sequences the kit's output and
// ordinary ANSI screens use, applied to the local screen.
#pragma once
#include <cstdint>

#include "platform/text_types.h"

namespace tv {

struct AnsiState {
    uint8_t AnsiFore = 0;
    uint8_t AnsiBack = 0;
    bool AnsiBold = false;
    bool AnsiBlink = false;
    bool HaveSavedCursor = false;
    int SavedX = 1, SavedY = 1;
};
extern AnsiState Ansi;

// `seq` is what followed the ESC: "[" ... final letter.
void InterpretAnsi(const Text& seq);

}  // namespace tv
