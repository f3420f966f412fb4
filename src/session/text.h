// Text and number helpers. All results are at most 255 characters.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text_types.h"

namespace tv {

Text IntToStr(int32_t v);
Text FormatNumber(int32_t v, uint8_t width);
Text HexWord(uint16_t v);
Text LeftStr(const Text& s, int n);
Text TrimLeft(const Text& s);
Text TrimRight(const Text& s);
Text PadLeft(const Text& s, int width);
Text PadRight(const Text& s, int width);
// (width - visible length) div 2 spaces before the text; inline colour
// codes (VT "[" and two characters) do not count as visible.
Text CenterText(const Text& s, int width);
Text RepeatChar(int count, char c);
Text FirstWords(const Text& s, int n);
// A directory search for the name (wildcards allowed) over entries of
// every type. The whole name is searched: Linux paths run past the 79
// characters of a DOS name.
bool FileExists(const Text& name);

// The usual text-to-number conversion: leading blanks, optional sign,
// decimal digits or "$" and hexadecimal digits, nothing after. nullopt when
// the text is not such a number or lies outside the signed 16-bit range.
std::optional<int16_t> ParseInt16(std::string_view s);
// The same, where a text that is not a number converts to 0.
int16_t StrToInt16(std::string_view s);

}  // namespace tv
