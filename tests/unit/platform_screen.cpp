// The local screen: console output rules, colours and the video memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"
#include "support_screen.h"

namespace tv {
namespace {

using testing::AttrAt;
using testing::CharAt;

// The characters of a row, trailing blanks removed.
std::string RowText(int row) {
    std::string s;
    for (int c = 1; c <= kScreenCols; ++c) s += static_cast<char>(CharAt(c, row));
    // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The tests share the one global Screen, so it is reset on both sides of a test: what one leaves
// behind cannot change the next.
class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetLocalScreen(); }
    void TearDown() override { ResetLocalScreen(); }
};

TEST_F(ScreenTest, ControlCharacterRules) {
    struct Case {
        const char* name;
        int startCol, startRow;
        std::string text;
        std::string row1, row2;  // rows 1 and 2 afterwards (trailing blanks cut)
        int col, row;            // cursor afterwards
        unsigned bells;
    };
    // The glyph case states its length, 5, because its text holds a NUL, at which a plain literal
    // would end. In the wrap case X fills column 80 of row 1, Y goes to (1, 2) and the cursor ends
    // at (2, 2).
    const std::vector<Case> cases = {
        {"CR returns to column 1", 1, 1, "AB\rC", "CB", "", 2, 1, 0},
        {"LF keeps the column", 1, 1, "A\nB", "A", " B", 3, 2, 0},
        {"BS moves left without erasing", 1, 1, "AB\b\bX", "XB", "", 2, 1, 0},
        {"BS stops at column 1", 1, 1, "\b\bA", "A", "", 2, 1, 0},
        {"BS at column 1 stays there", 1, 3, "\b", "", "", 1, 3, 0},
        {"BEL only sounds", 3, 1, "\a\a", "", "", 3, 1, 2},
        {"other controls are glyphs", 1, 1, std::string("\x01\x1b\x0c\x00\t", 5),
         std::string("\x01\x1b\x0c\x00\t", 5), "", 6, 1, 0},
        {"wrap after column 80", 80, 1, "XY", std::string(79, ' ') + "X", "Y", 2, 2, 0},
        {"CR LF", 5, 1, "ab\r\ncd", "    ab", "cd", 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture resets once per test, not per case; without this the glyphs and bells of
        // earlier cases would add up.
        ResetLocalScreen();
        ConGotoXY(c.startCol, c.startRow);
        ConWrite(c.text);
        EXPECT_EQ(RowText(1), c.row1.substr(0, c.row1.find_last_not_of(' ') + 1));
        EXPECT_EQ(RowText(2), c.row2);
        EXPECT_EQ(ConWhereX(), c.col);
        EXPECT_EQ(ConWhereY(), c.row);
        EXPECT_EQ(Screen.Bells, c.bells);
    }
}

TEST_F(ScreenTest, GlyphsTakeTheTextAttribute) {
    ConSetAttr(0x1E);
    // After A the cursor is at column 2, where a bell drawn as a glyph would leave 0x1E instead of
    // the 0x07 of the reset.
    ConWrite("A\x07\r\nB");
    EXPECT_EQ(AttrAt(1, 1), 0x1E);
    EXPECT_EQ(AttrAt(1, 2), 0x1E);
    EXPECT_EQ(AttrAt(2, 1), 0x07);  // the bell drew nothing
}

TEST_F(ScreenTest, LineFeedOnTheLastRowScrollsTheWholeScreen) {
    for (int r = 1; r <= kScreenRows; ++r) {
        ConGotoXY(1, r);
        ConWrite("row" + std::to_string(r));
    }
    // Changed after the rows are filled, so the new bottom row (0x4F) can be told from the rows
    // moved up, which keep 0x07.
    ConSetAttr(0x4F);
    ConGotoXY(7, 25);
    ConWriteChar('\n');
    EXPECT_EQ(RowText(1), "row2");
    EXPECT_EQ(RowText(24), "row25");
    EXPECT_EQ(RowText(25), "");
    EXPECT_EQ(AttrAt(1, 25), 0x4F);
    EXPECT_EQ(AttrAt(80, 25), 0x4F);
    EXPECT_EQ(AttrAt(1, 24), 0x07);
    EXPECT_EQ(ConWhereX(), 7);
    EXPECT_EQ(ConWhereY(), 25);
}

TEST_F(ScreenTest, WritingTheLastCellScrollsAtOnce) {
    ConGotoXY(1, 1);
    ConWrite("top");
    ConGotoXY(1, 2);
    ConWrite("second");
    ConGotoXY(80, 25);
    // The wrap comes with the character itself, not with the next one: Z lands at (80, 25), the
    // scroll carries it to row 24 and the cursor waits at (1, 25).
    ConWriteChar('Z');
    EXPECT_EQ(RowText(1), "second");
    EXPECT_EQ(CharAt(80, 24), 'Z');
    EXPECT_EQ(RowText(25), "");
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 25);
}

TEST_F(ScreenTest, ClearingUsesTheTextAttribute) {
    ConWrite("Hello world");
    // Column 6 is the blank between the words. Clearing starts in the cursor's own cell, so column
    // 5 keeps 0x07 and columns 6 to 80 take 0x17.
    ConGotoXY(6, 1);
    ConSetAttr(0x17);
    ConClrEol();
    EXPECT_EQ(RowText(1), "Hello");
    EXPECT_EQ(AttrAt(5, 1), 0x07);
    EXPECT_EQ(AttrAt(6, 1), 0x17);
    EXPECT_EQ(AttrAt(80, 1), 0x17);
    EXPECT_EQ(ConWhereX(), 6);

    ConSetAttr(0x20);
    ConClrScr();
    EXPECT_EQ(RowText(1), "");
    EXPECT_EQ(AttrAt(1, 1), 0x20);
    EXPECT_EQ(AttrAt(80, 25), 0x20);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
}

TEST_F(ScreenTest, GotoIgnoresPositionsOffTheScreen) {
    ConGotoXY(10, 5);
    // One step past each edge, then both at once. Clamping would show: 81 would become 80 instead
    // of leaving column 10.
    const int bad[][2] = {{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}};
    for (const auto& p : bad) {
        ConGotoXY(p[0], p[1]);
        EXPECT_EQ(ConWhereX(), 10);
        EXPECT_EQ(ConWhereY(), 5);
    }
    ConGotoXY(80, 25);
    EXPECT_EQ(ConWhereX(), 80);
    EXPECT_EQ(ConWhereY(), 25);
}

TEST_F(ScreenTest, ColourSelection) {
    struct Case {
        uint8_t before;
        bool foreground;
        uint8_t value;
        uint8_t after;
    };
    // The low four bits are the foreground, the next three the background, the top one blink.
    // ConTextColor sets blink afresh: 16 + 12 gives 0x0C plus 0x80, so 0x8C. ConTextBackground
    // replaces its three bits only: 9 is cut to 1.
    const Case cases[] = {
        {0x07, true, 14, 0x0E},         // bright yellow, black kept
        {0x47, true, 1, 0x41},          // red background kept
        {0xC7, true, 2, 0x42},          // blink dropped
        {0x07, true, 16 + 12, 0x8C},    // 16 and over: blink
        {0x07, true, 0x80 + 14, 0x8E},  // the blink bit itself
        {0x0E, false, 1, 0x1E},         // blue background
        {0x8E, false, 4, 0xCE},         // blink kept
        {0x1E, false, 9, 0x1E},         // only the low three bits
        {0x7F, false, 0, 0x0F},
    };
    for (const Case& c : cases) {
        ConSetAttr(c.before);
        if (c.foreground) {
            ConTextColor(c.value);
        } else {
            ConTextBackground(c.value);
        }
        EXPECT_EQ(Screen.TextAttr, c.after)
            << std::hex << int(c.before) << (c.foreground ? " fg " : " bg ") << int(c.value);
    }
}

TEST_F(ScreenTest, VideoPointerCoversTheBufferOnly) {
    struct Case {
        uint16_t seg, off;
        std::ptrdiff_t index;  // -1: no pointer
        std::size_t avail;
    };
    // The space left runs to the end of the 80 * 25 * 2 = 4000 bytes: 4000 - 3998 = 2. Segments
    // 0xB800 and 0xB000 lead to the same cells.
    const Case cases[] = {
        {0xB800, 0, 0, 4000},    {0xB000, 0, 0, 4000},  {0xB800, 3998, 3998, 2},
        {0xB800, 3999, 3999, 1}, {0xB800, 4000, -1, 0}, {0xB800, 0xFFFF, -1, 0},
        {0xA000, 0, -1, 0},      {0xB900, 0, -1, 0},
    };
    for (const Case& c : cases) {
        // A value no case expects, so a refused address must be seen to set it to 0.
        std::size_t avail = 12345;
        uint8_t* p = VideoPointer(c.seg, c.off, &avail);
        if (c.index < 0) {
            EXPECT_EQ(p, nullptr) << std::hex << c.seg << ":" << c.off;
        } else {
            EXPECT_EQ(p, Screen.Cells.data() + c.index) << std::hex << c.seg << ":" << c.off;
        }
        EXPECT_EQ(avail, c.avail);
    }
    // Cell (3, 2) of the text output is at (2-1)*160 + (3-1)*2.
    ConGotoXY(3, 2);
    ConSetAttr(0x1F);
    ConWriteChar('Q');
    uint8_t* cell = VideoPointer(kColorVideoSegment, 164);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell[0], 'Q');
    EXPECT_EQ(cell[1], 0x1F);
}

TEST_F(ScreenTest, ResetBlanksInLightGrey) {
    // Attribute, text, cursor and bell count all leave their defaults first, or the checks below
    // would pass without a reset.
    ConSetAttr(0x4E);
    ConWrite("junk\a");
    ResetLocalScreen();
    EXPECT_EQ(Screen.TextAttr, 0x07);
    EXPECT_EQ(Screen.Bells, 0u);
    EXPECT_EQ(CharAt(1, 1), ' ');
    EXPECT_EQ(AttrAt(1, 1), 0x07);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
}

}  // namespace
}  // namespace tv
