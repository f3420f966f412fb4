// Code page 437 letter case.
#pragma once
#include "platform/text_types.h"

namespace tv {

char UpCase437(char c);
char LoCase437(char c);
Text UpperCase437(const Text& s);
// First character and every character after a space or "-" upper case, all
// others lower case.
Text ProperName(const Text& s);

}  // namespace tv
