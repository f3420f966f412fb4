// Card pictures: three rows of five characters on light grey, the name and
// the suit symbol in the corners and the symbol in the middle.
#include "game/card_picture.h"

#include "game/startup.h"
#include "term/output.h"

namespace tv {

namespace {

constexpr uint8_t kCardBackground = 7;  // light grey
constexpr uint8_t kBlack = 0;
constexpr uint8_t kRed = 4;

}  // namespace

void DrawCard(const Card& card, uint8_t row, uint8_t col) {
    char symbol;
    uint8_t fg;
    switch (card.Suit) {
        case 0:
            symbol = ClubGlyph;
            fg = kBlack;
            break;
        case 1:
            symbol = '\x04';  // diamond
            fg = kRed;
            break;
        case 2:
            symbol = '\x03';  // heart
            fg = kRed;
            break;
        default:
            symbol = '\x06';  // spade
            fg = kBlack;
            break;
    }
    const Text s(1, symbol);
    Text rows[3];
    if (card.Name.size() == 2) {
        rows[0] = card.Name + s + "  ";
        rows[1] = "  " + s + "  ";
        rows[2] = "  " + s + card.Name;
    } else {
        rows[0] = card.Name + s + "   ";
        rows[1] = "  " + s + "  ";
        rows[2] = "   " + s + card.Name;
    }
    for (int k = 0; k < 3; ++k) {
        CursorTo(static_cast<uint8_t>(row + k), col);
        PrintText(kCardBackground, fg, 0, rows[k]);
    }
}

}  // namespace tv
