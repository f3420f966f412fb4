// Byte texts and exact 16-bit arithmetic shared by every subsystem.
//
// Texts are byte strings in code page 437. The classic limit is 255
// characters; operations that build longer texts keep the first 255.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

using Text = std::string;

constexpr std::size_t kMaxText = 255;

// The first n bytes of s (the whole text when shorter).
inline Text Cut(std::string_view s, std::size_t n = kMaxText) {
    return Text(s.substr(0, n < s.size() ? n : s.size()));
}

// Signed 16-bit wrap-around, as the original integer arithmetic gives it.
inline int16_t Wrap16(long v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }
inline uint16_t WrapU16(long v) { return static_cast<uint16_t>(v & 0xFFFF); }

// Code page 437 glyphs used by the program's own texts.
inline constexpr char kBlock = '\xFE';      // ■
inline constexpr char kHLine = '\xC4';      // ─
inline constexpr char kDoubleH = '\xCD';    // ═
inline constexpr char kEsc = '\x1B';

}  // namespace tv
