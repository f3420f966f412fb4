// The local ANSI interpreter. It follows the subset of sequences that the
// kit's own output and ordinary ANSI screens use, so that the local screen
// shows what the caller's terminal shows. Parameters are read by position,
// two characters each, the way the kit has always read them.
#include "term/ansi.h"

#include <array>

#include "platform/screen.h"

namespace tv {

AnsiState Ansi;

namespace {

constexpr int kMaxParams = 10;

// ANSI colour digit to PC colour number.
constexpr std::array<uint8_t, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The number in the two characters at 1-based position `pos`: the digits
// up to the first non-digit count, none reads as 0.
int ParamAt(const Text& seq, std::size_t pos) {
    int value = 0;
    for (std::size_t i = pos - 1; i < seq.size() && i < pos + 1; ++i) {
        const char c = seq[i];
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value;
}

void SelectGraphicRendition(const Text& seq) {
    // The first parameter starts right after the "[", each further one
    // right after a ";".
    std::array<std::size_t, kMaxParams> positions{};
    int count = 0;
    positions[count++] = 2;
    for (std::size_t i = 0; i < seq.size() && count < kMaxParams; ++i) {
        if (seq[i] == ';') positions[count++] = i + 2;
    }
    for (int k = 0; k < count; ++k) {
        const int v = ParamAt(seq, positions[k]);
        if (v >= 30 && v <= 37) {
            Ansi.AnsiFore = kAnsiToPc[v - 30];
            if (Ansi.AnsiBold) Ansi.AnsiFore = static_cast<uint8_t>(Ansi.AnsiFore + 8);
        } else if (v >= 40 && v <= 47) {
            Ansi.AnsiBack = kAnsiToPc[v - 40];
        } else if (v == 0) {
            Ansi.AnsiBold = false;
            Ansi.AnsiBlink = false;
            Ansi.AnsiFore = 7;
            Ansi.AnsiBack = 0;
        } else if (v == 1) {
            Ansi.AnsiBold = true;
        } else if (v == 5) {
            Ansi.AnsiBlink = true;
        }
    }
    // Bold and blink apply after all the parameters, so "[33;1m" is yellow.
    if (Ansi.AnsiBold && Ansi.AnsiFore < 8) Ansi.AnsiFore = static_cast<uint8_t>(Ansi.AnsiFore + 8);
    if (Ansi.AnsiBlink && Ansi.AnsiFore < 16) {
        Ansi.AnsiFore = static_cast<uint8_t>(Ansi.AnsiFore + 16);
    }
    const bool blinking = Ansi.AnsiFore >= 16;
    ConSetAttr(static_cast<uint8_t>((Ansi.AnsiBack << 4) | (Ansi.AnsiFore & 0x0F) |
                                    (blinking ? 0x80 : 0)));
}

void MoveCursor(const Text& seq, char direction) {
    int n = ParamAt(seq, 2);
    if (seq.size() >= 2 && seq[1] == direction) n = 1;  // no number given
    int x = ConWhereX();
    int y = ConWhereY();
    switch (direction) {
        case 'A':
            y = y - n < 1 ? 1 : y - n;
            break;
        case 'B':
            if (y + n > kScreenRows) return;  // a move off the screen is not made
            y += n;
            break;
        case 'C':
            if (x + n > kScreenCols) return;
            x += n;
            break;
        case 'D':
            x = x - n < 1 ? 1 : x - n;
            break;
        default:
            return;
    }
    ConGotoXY(x, y);
}

void CursorPosition(const Text& seq) {
    int row = ParamAt(seq, 2);
    if (row == 0) row = 1;
    int col = 1;
    const std::size_t semi = seq.find(';');
    if (semi != Text::npos) col = ParamAt(seq, semi + 2);
    if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
    ConGotoXY(col, row);
}

}  // namespace

void InterpretAnsi(const Text& seq) {
    if (seq.empty()) return;
    switch (seq.back()) {
        case 'm':
            SelectGraphicRendition(seq);
            break;
        case 'J':
            ConClrScr();
            break;
        case 'K':
            ConClrEol();
            break;
        case 'A':
        case 'B':
        case 'C':
        case 'D':
            MoveCursor(seq, seq.back());
            break;
        case 'H':
        case 'f':
            CursorPosition(seq);
            break;
        case 's':
            Ansi.SavedX = ConWhereX();
            Ansi.SavedY = ConWhereY();
            Ansi.HaveSavedCursor = true;
            break;
        case 'u':
            // Nothing has been saved yet: the cursor stays where it is.
            if (Ansi.HaveSavedCursor) ConGotoXY(Ansi.SavedX, Ansi.SavedY);
            break;
        default:
            break;
    }
}

}  // namespace tv
