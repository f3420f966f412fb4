// Display files: sysop-made screens with BBS control codes and macros.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/text_types.h"

namespace tv {

void ShowFile(uint8_t textColor, const Text& fileName);
Text CutAnsiSequence(std::string_view text);
void DisplayColorCode(char bgDigit, char fgDigit);

}  // namespace tv
