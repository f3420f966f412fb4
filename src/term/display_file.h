// Display files: sysop-made screens with BBS control codes and macros.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text_types.h"

namespace tv {

void ShowFile(uint8_t textColor, const Text& fileName);
Text CutAnsiSequence(std::string_view text);
// The length of the sequence CutAnsiSequence would cut.
std::size_t AnsiSequenceLength(std::string_view text);
void DisplayColorCode(char bgDigit, char fgDigit);

}  // namespace tv
