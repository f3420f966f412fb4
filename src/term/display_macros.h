// What the macros of a display file stand for: facts about the caller and
// the system from SessionInfo and the caller's EXITINFO.BBS record, and the
// BBS's prompt texts.
#pragma once
#include <cstdint>

#include "platform/text_types.h"

namespace tv {

// What a macro the door cannot fill shows.
inline const Text kMacroNotAvailable = "N/A";

// The record's two attribute bytes as "X"/"-" patterns, character k for bit k - 1.
struct AttributePatterns {
    Text first;
    Text second;
};

// Ctrl-F and a letter: facts about the caller.
Text UserMacro(char letter, const AttributePatterns& p);
// Ctrl-K and a letter (other than "[" and "]"): facts about the system.
Text SystemMacro(char letter, const AttributePatterns& p);
// Ctrl-K ] and three digits: the BBS's prompt texts; nullptr for others.
const Text* PromptText(const Text& digits);

}  // namespace tv
