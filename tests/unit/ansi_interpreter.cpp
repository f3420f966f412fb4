// The local ANSI interpreter: colours with bold applied after all the
// parameters, the two-character parameter reads, cursor moves that stop at
// or refuse the screen edge, clears, and the saved cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output_test_support.h"
#include "platform/screen.h"
#include "term/ansi.h"
#include "term/output.h"

using namespace tv;
using namespace tvtest;

namespace {

class AnsiTest : public KitOutputTest {};

struct ColorCase {
    std::vector<const char*> sequences;  // handed to the interpreter in order
    uint8_t attr;
};

TEST_F(AnsiTest, SelectGraphicRendition) {
    const ColorCase cases[] = {
        {{"[0;1;33;44m"}, 0x1E},
        {{"[33;1m"}, 0x0E},  // bold comes after all the parameters
        {{"[1;5;37;41m"}, 0xCF},
        {{"[m"}, 0x07},
        {{"[1;31m", "[m"}, 0x07},
        {{"[;33m"}, 0x06},
        {{"[1m", "[32m"}, 0x0A},  // bold stays on across sequences
        {{"[1m", "[0m", "[32m"}, 0x02},
        {{"[5m"}, 0x80},
        {{"[44m"}, 0x10},
        {{"[0;4;7;8;36m"}, 0x03},              // underline, reverse and hidden do nothing
        {{"[0;1;1;1;1;1;1;1;1;1;31m"}, 0x0F},  // an eleventh parameter is ignored
        {{"[0;1;1;1;1;1;1;1;1;31m"}, 0x0C},    // the tenth is not
        {{"[0;333m"}, 0x06},                   // three digits read as two: 33
        {{"[0;3m"}, 0x07},
    };
    for (const auto& c : cases) {
        ResetKitForOutputTests();
        std::string all;
        for (const char* s : c.sequences) {
            InterpretAnsi(s);
            all += s;
        }
        EXPECT_EQ(Screen.TextAttr, c.attr) << all;
    }
}

TEST_F(AnsiTest, ColourDigitsMapToPcColours) {
    const uint8_t pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int d = 0; d < 8; ++d) {
        InterpretAnsi("[0;3" + std::to_string(d) + ";4" + std::to_string(d) + "m");
        EXPECT_EQ(Screen.TextAttr, pc[d] << 4 | pc[d]) << d;
        EXPECT_EQ(Ansi.AnsiFore, pc[d]);
        EXPECT_EQ(Ansi.AnsiBack, pc[d]);
    }
}

TEST_F(AnsiTest, BlinkingColourIsKeptAsPlusSixteen) {
    InterpretAnsi("[1;5;37;41m");
    EXPECT_EQ(Ansi.AnsiFore, 31);
    EXPECT_EQ(Ansi.AnsiBack, 4);
    EXPECT_TRUE(Ansi.AnsiBold);
    EXPECT_TRUE(Ansi.AnsiBlink);
}

struct MoveCase {
    int fromX, fromY;
    const char* seq;
    int toX, toY;
};

TEST_F(AnsiTest, CursorMoves) {
    const MoveCase cases[] = {
        {10, 3, "[5A", 10, 1},       {10, 3, "[A", 10, 2},       {10, 3, "[0A", 10, 3},
        {10, 3, "[2A", 10, 1},       {10, 20, "[5B", 10, 25},    {10, 20, "[6B", 10, 20},
        {10, 20, "[B", 10, 21},      {75, 5, "[5C", 80, 5},      {75, 5, "[6C", 75, 5},
        {75, 5, "[C", 76, 5},        {3, 5, "[5D", 1, 5},        {3, 5, "[D", 2, 5},
        {3, 5, "[0D", 3, 5},         {1, 1, "[12C", 13, 1},      {1, 1, "[123C", 13, 1},
        {40, 12, "[H", 1, 1},        {40, 12, "[5H", 1, 5},      {40, 12, "[10;20H", 20, 10},
        {40, 12, "[0;0H", 40, 12},   {40, 12, "[0;5H", 5, 1},    {40, 12, "[10;20f", 20, 10},
        {40, 12, "[25;80H", 80, 25}, {40, 12, "[26;1H", 40, 12}, {40, 12, "[1;81H", 40, 12},
        {40, 12, "[;7H", 7, 1},
    };
    for (const auto& c : cases) {
        ConGotoXY(c.fromX, c.fromY);
        InterpretAnsi(c.seq);
        EXPECT_EQ(ConWhereX(), c.toX) << c.seq << " from " << c.fromX << ',' << c.fromY;
        EXPECT_EQ(ConWhereY(), c.toY) << c.seq << " from " << c.fromX << ',' << c.fromY;
    }
}

TEST_F(AnsiTest, ClearScreenClearsEverythingWhateverTheParameter) {
    for (const char* seq : {"[2J", "[J", "[0J"}) {
        for (int r = 1; r <= 25; ++r) FillRow(r, 'x', 0x1E);
        ConSetAttr(0x07);
        ConGotoXY(30, 20);
        InterpretAnsi(seq);
        for (int r = 1; r <= 25; ++r) EXPECT_EQ(RowText(r), std::string(80, ' ')) << seq << r;
        EXPECT_EQ(AttrAt(80, 25), 0x07) << seq;
        EXPECT_EQ(ConWhereX(), 1) << seq;
        EXPECT_EQ(ConWhereY(), 1) << seq;
    }
}

TEST_F(AnsiTest, ClearToEndOfLine) {
    FillRow(4, 'x', 0x1E);
    FillRow(5, 'y', 0x1E);
    ConGotoXY(70, 4);
    InterpretAnsi("[K");
    EXPECT_EQ(RowText(4), std::string(69, 'x') + std::string(11, ' '));
    EXPECT_EQ(RowText(5), std::string(80, 'y'));
    EXPECT_EQ(ConWhereX(), 70);
}

TEST_F(AnsiTest, SavedCursorLastsAcrossCalls) {
    ConGotoXY(12, 7);
    InterpretAnsi("[s");
    ConGotoXY(1, 20);
    InterpretAnsi("[10;10H");
    InterpretAnsi("[u");
    EXPECT_EQ(ConWhereX(), 12);
    EXPECT_EQ(ConWhereY(), 7);
}

TEST_F(AnsiTest, RestoreBeforeAnySaveLeavesTheCursor) {
    ConGotoXY(33, 9);
    InterpretAnsi("[u");
    EXPECT_EQ(ConWhereX(), 33);
    EXPECT_EQ(ConWhereY(), 9);
}

TEST_F(AnsiTest, UnknownFinalLettersDoNothing) {
    FillRow(1, 'x', 0x1E);
    ConGotoXY(5, 5);
    ConSetAttr(0x1E);
    for (const char* seq : {"[5n", "[?7h", "[", "", "[6z"}) {
        InterpretAnsi(seq);
        EXPECT_EQ(ConWhereX(), 5) << seq;
        EXPECT_EQ(ConWhereY(), 5) << seq;
        EXPECT_EQ(Screen.TextAttr, 0x1E) << seq;
    }
    EXPECT_EQ(RowText(1), std::string(80, 'x'));
}

TEST_F(AnsiTest, LocalWalkFeedsSequencesToTheInterpreter) {
    ShowLocally("\x1B[2;3HA\x1B[1;31mB\x1B[0mC\x1B[1;1HD\x1B[sE\x1B[20;20HF\x1B[uG");
    EXPECT_EQ(CharAt(3, 2), 'A');
    EXPECT_EQ(AttrAt(3, 2), 0x07);
    EXPECT_EQ(CharAt(4, 2), 'B');
    EXPECT_EQ(AttrAt(4, 2), 0x0C);
    EXPECT_EQ(CharAt(5, 2), 'C');
    EXPECT_EQ(AttrAt(5, 2), 0x07);
    EXPECT_EQ(CharAt(1, 1), 'D');
    EXPECT_EQ(CharAt(20, 20), 'F');
    EXPECT_EQ(CharAt(2, 1), 'G');  // E was overwritten at the restored cursor
}

TEST_F(AnsiTest, SequenceEndsAtTheFirstFinalLetter) {
    // "[1;3" then "1" then "m": the sequence is complete at the m, and the
    // text after it is drawn.
    ShowLocally("\x1B[1;31mok");
    EXPECT_EQ(RowText(1, 1, 2), "ok");
    EXPECT_EQ(AttrAt(1, 1), 0x0C);
    // An unknown sequence runs on to the next final letter: "[?7hm" reads
    // as a colour reset.
    ShowLocally("\r\x1B[?7hmX");
    EXPECT_EQ(RowText(1, 1, 2), "Xk");
    EXPECT_EQ(AttrAt(1, 1), 0x07);
}

// The local walk one character at a time: ESC opens a sequence (and empties
// it), every character after it is kept up to 255, a final letter hands the
// sequence over, anything else outside a sequence goes to the console.
void WalkOneByOne(const std::string& text) {
    bool inSequence = false;
    Text sequence;
    for (const char c : text) {
        if (c == '\x1B') {
            inSequence = true;
            sequence.clear();
        } else if (inSequence) {
            if (sequence.size() < kMaxText) sequence += c;
            if (IsAnsiFinalLetter(c)) {
                inSequence = false;
                InterpretAnsi(sequence);
            }
        } else {
            ConWriteChar(static_cast<uint8_t>(c));
        }
    }
}

TEST_F(AnsiTest, LocalWalkDrawsAsOneCharacterAtATime) {
    // Texts of glyphs, line ends, backspaces, bells and sequences (some cut
    // short, some nested, some longer than a text), drawn from many cursor
    // positions, wrap and scroll included.
    const std::string pieces[] = {"\x1B[",
                                  "2;3H",
                                  "1;31m",
                                  "0m",
                                  "K",
                                  "2J",
                                  "s",
                                  "u",
                                  "\r",
                                  "\n",
                                  "\b",
                                  "\a",
                                  "A",
                                  "\xDB",
                                  "x",
                                  "\x1B[5",
                                  "\x1B",
                                  "[?7h",
                                  "20;80H",
                                  "   ",
                                  "24;1H",
                                  std::string(300, '9'),
                                  std::string(90, 'w')};
    unsigned seed = 7;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const unsigned n = 1 + next() % 40;
        for (unsigned k = 0; k < n; ++k) text += pieces[next() % std::size(pieces)];
        const int col = 1 + static_cast<int>(next() % 80);
        const int row = 1 + static_cast<int>(next() % 25);

        ResetKitForOutputTests();
        ConGotoXY(col, row);
        WalkOneByOne(text);
        const LocalScreen expected = Screen;
        const AnsiState expectedAnsi = Ansi;

        ResetKitForOutputTests();
        ConGotoXY(col, row);
        ShowLocally(text);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_TRUE(Screen.Cells == expected.Cells);
        EXPECT_EQ(Screen.CursorX, expected.CursorX);
        EXPECT_EQ(Screen.CursorY, expected.CursorY);
        EXPECT_EQ(Screen.TextAttr, expected.TextAttr);
        EXPECT_EQ(Screen.Bells, expected.Bells);
        EXPECT_EQ(Ansi.SavedX, expectedAnsi.SavedX);
        EXPECT_EQ(Ansi.SavedY, expectedAnsi.SavedY);
    }
}

}  // namespace
