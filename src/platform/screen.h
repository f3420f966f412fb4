// The local screen: an 80 x 25 cell buffer of character and attribute
// bytes, the video memory of the PC, and the console text output that draws
// into it (cursor, text attribute, clear screen, clear to end of line, and
// the CR, LF, BS and BEL rules; scrolling at row 25).
//
// Cell (column c, row r), both from 1, is at offset (r-1)*160 + (c-1)*2 of
// the buffer: the character byte, then the attribute byte. The buffer is
// addressed through a segment and offset like PC video memory (B800h:0000 or
// B000h:0000); a write that would pass the end of the buffer stops there.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace tv {

inline constexpr int kScreenCols = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenBytes = kScreenCols * kScreenRows * 2;
inline constexpr uint16_t kColorVideoSegment = 0xB800;
inline constexpr uint16_t kMonoVideoSegment = 0xB000;

struct LocalScreen {
    std::array<uint8_t, kScreenBytes> Cells{};  // video memory
    int CursorX = 1;                            // column 1-80
    int CursorY = 1;                            // row 1-25
    uint8_t TextAttr = 0x07;                    // attribute of console text output
    unsigned Bells = 0;                         // BEL characters sounded (tests)
};
extern LocalScreen Screen;

// Pointer to the byte at segment:offset of the video memory, or nullptr when
// it lies outside the buffer. `avail` receives the bytes left to the end.
uint8_t* VideoPointer(uint16_t segment, uint16_t offset, std::size_t* avail = nullptr);

// Console text output, in the current text attribute.
void ConWriteChar(uint8_t ch);
void ConWrite(std::string_view text);
void ConClrScr();                // whole screen to spaces in TextAttr, cursor to 1,1
void ConClrEol();                // from the cursor to the end of its row
void ConGotoXY(int col, int row);
int ConWhereX();
int ConWhereY();
void ConTextColor(uint8_t fg);   // low nibble and blink bit (fg >= 16 sets blink)
void ConTextBackground(uint8_t bg);
void ConSetAttr(uint8_t attr);

// Tests: blank the screen and home the cursor, attribute 07h.
void ResetLocalScreen();

}  // namespace tv
