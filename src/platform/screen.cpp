// The local screen: the 80 x 25 cell buffer and the console text output
// that draws into it.
#include "platform/screen.h"

#include <algorithm>
#include <cstring>

namespace tv {

namespace {

constexpr int kRowBytes = kScreenCols * 2;

LocalScreen BlankScreen() {
    LocalScreen s;
    for (int i = 0; i < kScreenBytes; i += 2) {
        s.Cells[i] = ' ';
        s.Cells[i + 1] = 0x07;
    }
    return s;
}

uint8_t* CellAt(int col, int row) {
    return &Screen.Cells[(row - 1) * kRowBytes + (col - 1) * 2];
}

void FillCells(int fromCol, int row, int toCol, uint8_t attr) {
    for (int c = fromCol; c <= toCol; ++c) {
        uint8_t* cell = CellAt(c, row);
        cell[0] = ' ';
        cell[1] = attr;
    }
}

// Scrolls the whole screen up one row; the new bottom row is blank in the
// current text attribute.
void ScrollUp() {
    std::memmove(Screen.Cells.data(), Screen.Cells.data() + kRowBytes,
                 static_cast<std::size_t>(kScreenBytes - kRowBytes));
    FillCells(1, kScreenRows, kScreenCols, Screen.TextAttr);
}

void LineFeed() {
    if (Screen.CursorY < kScreenRows) {
        ++Screen.CursorY;
    } else {
        Screen.CursorY = kScreenRows;
        ScrollUp();
    }
}

// Keeps a cursor that was set from outside inside the screen.
void ClampCursor() {
    Screen.CursorX = std::clamp(Screen.CursorX, 1, kScreenCols);
    Screen.CursorY = std::clamp(Screen.CursorY, 1, kScreenRows);
}

}  // namespace

LocalScreen Screen = BlankScreen();

uint8_t* VideoPointer(uint16_t segment, uint16_t offset, std::size_t* avail) {
    const bool video = segment == kColorVideoSegment || segment == kMonoVideoSegment;
    if (!video || offset >= kScreenBytes) {
        if (avail) *avail = 0;
        return nullptr;
    }
    if (avail) *avail = static_cast<std::size_t>(kScreenBytes - offset);
    return Screen.Cells.data() + offset;
}

void ConWriteChar(uint8_t ch) {
    ClampCursor();
    switch (ch) {
        case '\r':
            Screen.CursorX = 1;
            return;
        case '\n':
            LineFeed();
            return;
        case '\b':
            if (Screen.CursorX > 1) --Screen.CursorX;
            return;
        case 0x07:
            ++Screen.Bells;
            return;
        default:
            break;
    }
    uint8_t* cell = CellAt(Screen.CursorX, Screen.CursorY);
    cell[0] = ch;
    cell[1] = Screen.TextAttr;
    if (++Screen.CursorX > kScreenCols) {
        Screen.CursorX = 1;
        LineFeed();
    }
}

void ConWrite(std::string_view text) {
    // The same cells as one ConWriteChar per character: the cursor is kept
    // inside the screen from here on, so it is clamped once, and each run
    // of printable characters goes into the row in one pass up to the
    // column after which the cursor wraps.
    ClampCursor();
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + text.size();
    while (p < end) {
        const uint8_t ch = *p;
        if (ch == '\r' || ch == '\n' || ch == '\b' || ch == 0x07) {
            ConWriteChar(ch);
            ++p;
            continue;
        }
        const int room = kScreenCols - Screen.CursorX + 1;
        const uint8_t attr = Screen.TextAttr;
        uint8_t* cell = CellAt(Screen.CursorX, Screen.CursorY);
        int n = 0;
        while (n < room && p < end && *p != '\r' && *p != '\n' && *p != '\b' && *p != 0x07) {
            cell[0] = *p++;
            cell[1] = attr;
            cell += 2;
            ++n;
        }
        Screen.CursorX += n;
        if (Screen.CursorX > kScreenCols) {
            Screen.CursorX = 1;
            LineFeed();
        }
    }
}

void ConClrScr() {
    for (int r = 1; r <= kScreenRows; ++r) FillCells(1, r, kScreenCols, Screen.TextAttr);
    Screen.CursorX = 1;
    Screen.CursorY = 1;
}

void ConClrEol() {
    ClampCursor();
    FillCells(Screen.CursorX, Screen.CursorY, kScreenCols, Screen.TextAttr);
}

void ConGotoXY(int col, int row) {
    if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return;
    Screen.CursorX = col;
    Screen.CursorY = row;
}

int ConWhereX() {
    return Screen.CursorX;
}
int ConWhereY() {
    return Screen.CursorY;
}

void ConTextColor(uint8_t fg) {
    uint8_t attr = static_cast<uint8_t>((Screen.TextAttr & 0x70) | (fg & 0x0F));
    if (fg >= 16) attr |= 0x80;
    Screen.TextAttr = attr;
}

void ConTextBackground(uint8_t bg) {
    Screen.TextAttr = static_cast<uint8_t>((Screen.TextAttr & 0x8F) | ((bg & 0x07) << 4));
}

void ConSetAttr(uint8_t attr) {
    Screen.TextAttr = attr;
}

void ResetLocalScreen() {
    Screen = BlankScreen();
}

}  // namespace tv
