// Code page 437 as Unicode, for terminals and messages outside the PC screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

// CP437 byte to its Unicode code point (all 256, ☺ ♥ ♦ ♣ ♠ below 32 included).
char32_t Cp437ToUnicode(uint8_t ch);
// A CP437 text as UTF-8.
std::string Cp437ToUtf8(std::string_view text);
// Appends code point `cp` (below 10000h, as every CP437 glyph is) as UTF-8.
void AppendUtf8(char32_t cp, std::string& out);

}  // namespace tv
