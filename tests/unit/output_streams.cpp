// The bytes the caller receives and what the local screen shows for the
// kit's output operations: colours, lines, inline colour codes, cursor
// moves, screen clears, line ends and rubbing out.
#include <gtest/gtest.h>

#include <string>

#include "console/status_line.h"
#include "output_test_support.h"
#include "platform/halt.h"
#include "platform/sysop_terminal.h"
#include "term/output.h"

using namespace tv;
using namespace tvtest;

namespace {

// This is a std::string and not a bare literal, so that kEsc + "[..." joins text. Two literals
// cannot be added with +.
const std::string kEsc = "\x1B";

class OutputStreamTest : public KitOutputTest {
  protected:
    // The link belongs to tv::Link and the returned reference only borrows it.
    // ResetKitForOutputTests destroys the link, so a loop that resets the kit must call this again
    // and take the new reference.
    RecordingLink& Remote(uint8_t termMode) {
        Session.TermMode = termMode;
        return AttachRecordingLink();
    }
};

// localAttr is background * 16 + foreground, plus 0x80 when blink is 1: {4, 7, 1} gives 0x40 +
// 0x07 + 0x80 = 0xC7. In the sequence a foreground above 7 is sent as bold with 8 taken off, so 14
// becomes bold colour 6, which ANSI numbers 3: "1;...;33".
struct ColorCase {
    uint8_t bg, fg, blink;
    const char* sequence;
    uint8_t localAttr;
};

const ColorCase kColorCases[] = {
    {0, 15, 0, "\x1B[0;1;37;40m", 0x0F},
    {1, 14, 0, "\x1B[0;1;33;44m", 0x1E},
    {4, 7, 1, "\x1B[0;5;37;41m", 0xC7},
    {0, 12, 1, "\x1B[1;5;31;40m", 0x8C},
    {6, 3, 0, "\x1B[0;0;36;43m", 0x63},
    {2, 9, 2, "\x1B[0;1;34;42m", 0x29},  // only 1 means blinking
};

TEST_F(OutputStreamTest, SetColorInAnsiModeSendsTheSequence) {
    RecordingLink& link = Remote(1);
    for (const auto& c : kColorCases) {
        // One link serves all the cases, so the bytes of the case before must go or the comparison
        // would see both.
        link.received.clear();
        SetColor(c.bg, c.fg, c.blink);
        EXPECT_EQ(link.received, c.sequence);
        // The + binds tighter than <<, so the message starts after the ESC and a failing case does
        // not recolour the terminal that shows it.
        EXPECT_EQ(Screen.TextAttr, c.localAttr) << c.sequence + 1;
    }
    // SetColor leaves the colour of the last write alone.
    EXPECT_EQ(Output.CurBackground, 0);
    EXPECT_EQ(Output.CurForeground, 15);
    EXPECT_EQ(Output.CurBlink, 0);
}

TEST_F(OutputStreamTest, SetColorInPlainModeOnlyColoursTheLocalScreen) {
    RecordingLink& link = Remote(0);
    for (const auto& c : kColorCases) {
        SetColor(c.bg, c.fg, c.blink);
        EXPECT_EQ(Screen.TextAttr, c.localAttr) << c.sequence + 1;
    }
    // The bytes are never cleared in the loop, so this one check covers all the cases.
    EXPECT_EQ(link.received, "");
}

TEST_F(OutputStreamTest, ColorSequenceMatchesTheTable) {
    // The index is the PC colour and the character is its ANSI digit. Red and blue change places
    // (1 gives '4', 4 gives '1'), and so do cyan and brown (3 gives '6', 6 gives '3').
    const char digits[] = "04261537";
    for (uint8_t pc = 0; pc < 8; ++pc) {
        // The same colour serves as text and background. With pc below 8 and no blink both leading
        // attributes stay 0, so pc = 1 gives ESC[0;0;34;44m.
        const std::string expected = kEsc + "[0;0;3" + digits[pc] + ";4" + digits[pc] + "m";
        EXPECT_EQ(ColorSequence(pc, pc, 0), expected);
    }
}

TEST_F(OutputStreamTest, PrintLineInAnsiMode) {
    RecordingLink& link = Remote(1);
    PrintLine(1, 14, 0, "Hi");
    // Black on black goes out before the CR LF and the line's own colour again after it. A
    // terminal that fills fresh rows with the current background would otherwise scroll in a blue
    // row.
    EXPECT_EQ(link.received,
              kEsc + "[0;1;33;44mHi" + kEsc + "[0;0;30;40m\r\n" + kEsc + "[0;1;33;44m");
    // Line ends are single-byte sends; the texts and colours are blocks.
    EXPECT_EQ(link.byteCalls, 2);
    EXPECT_EQ(Output.CurBackground, 1);
    EXPECT_EQ(Output.CurForeground, 14);
    EXPECT_EQ(Output.CurBlink, 0);
    EXPECT_EQ(RowText(1, 1, 3), "Hi ");
    // AttrAt and CharAt take the column first and then the row, while RowText takes the row first.
    EXPECT_EQ(AttrAt(1, 1), 0x1E);
    EXPECT_EQ(AttrAt(2, 1), 0x1E);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 2);
    // The local attribute is back to the line's colour too, and does not stay at the black used
    // around the line end.
    EXPECT_EQ(Screen.TextAttr, 0x1E);
}

TEST_F(OutputStreamTest, PrintLineInPlainMode) {
    RecordingLink& link = Remote(0);
    PrintLine(1, 14, 0, "Hi");
    EXPECT_EQ(link.received, "Hi\r\n");
    EXPECT_EQ(RowText(1, 1, 3), "Hi ");
    EXPECT_EQ(AttrAt(1, 1), 0x1E);
    EXPECT_EQ(AttrAt(2, 1), 0x1E);
    EXPECT_EQ(ConWhereY(), 2);
}

TEST_F(OutputStreamTest, PrintTextSendsTheColourEveryTime) {
    RecordingLink& link = Remote(1);
    // Two writes in the same colour give two full sequences: PrintText does not leave the second
    // one out because the colour is unchanged.
    PrintText(0, 7, 0, "a");
    PrintText(0, 7, 0, "b");
    EXPECT_EQ(link.received, kEsc + "[0;0;37;40ma" + kEsc + "[0;0;37;40mb");
}

struct InlineCase {
    const char* name;
    const char* text;
    const char* ansi;   // what the caller receives after the colour of the write
    const char* plain;  // the caller (and local screen) in plain mode
};

// A code is VT, "[", a background digit and a foreground digit, both upper-case hex. A background
// above 7 means blink with 8 taken off: "9C" is blinking bright red on blue, 1;5;31;44. Some
// literals are split because a "b" straight after \x0B would be read as part of the hex escape.
const InlineCase kInlineCases[] = {
    {"yellow on blue", "A\x0B[1EB", "A\x1B[0;1;33;44mB", "AB"},
    {"blink and bright", "\x0B[9CX", "\x1B[1;5;31;44mX", "X"},
    {"two codes", "\x0B[07a\x0B[F0b", "\x1B[0;0;37;40ma\x1B[0;5;30;47mb", "ab"},
    {"lower-case digit dropped", "a\x0B[1eb", "ab", "ab"},
    {"letter past F dropped", "a\x0B[G1b", "ab", "ab"},
    {"cut short at the end", "ab\x0B[1", "ab", "ab"},
    {"code marker alone", "ab\x0B[", "ab", "ab"},
    {"VT without bracket kept",
     "a\x0B"
     "b",
     "a\x0B"
     "b",
     "a\x0B"
     "b"},
    // Taking a code out in plain mode can make a new one of what surrounds it.
    {"joined in plain mode", "x\x0B\x0B[12[34y", "x\x0B\x1B[0;0;32;44m[34y", "xy"},
};

TEST_F(OutputStreamTest, InlineCodesInAnsiMode) {
    for (const auto& c : kInlineCases) {
        // The reset must come before Remote, as it drops the link. It also blanks the screen and
        // homes the cursor, so each text starts in column 1 of row 1.
        ResetKitForOutputTests();
        RecordingLink& link = Remote(1);
        PrintText(0, 7, 0, c.text);
        EXPECT_EQ(link.received, kEsc + "[0;0;37;40m" + c.ansi) << c.name;
    }
}

TEST_F(OutputStreamTest, InlineCodesInPlainModeVanish) {
    for (const auto& c : kInlineCases) {
        ResetKitForOutputTests();
        RecordingLink& link = Remote(0);
        PrintText(0, 7, 0, c.text);
        EXPECT_EQ(link.received, c.plain) << c.name;
        const std::string shown = RowText(1, 1, static_cast<int>(std::string(c.plain).size()));
        EXPECT_EQ(shown, c.plain) << c.name;
        // The cell after the expected text must still be blank, which shows that no remainder of a
        // code was drawn behind it.
        EXPECT_EQ(CharAt(static_cast<int>(std::string(c.plain).size()) + 1, 1), ' ') << c.name;
    }
}

TEST_F(OutputStreamTest, InlineCodeColoursTheLocalScreenInAnsiMode) {
    // No link is attached here, so the session stays local. The terminal mode alone decides that
    // the code turns into a colour: "a" keeps 0x07 and "b" gets background 1, foreground 14.
    Session.TermMode = 1;
    PrintText(0, 7, 0, "a\x0B[1Eb");
    EXPECT_EQ(AttrAt(1, 1), 0x07);
    EXPECT_EQ(AttrAt(2, 1), 0x1E);
}

TEST_F(OutputStreamTest, ExpandedTextIsCutAt255) {
    RecordingLink& link = Remote(1);
    // 60 codes of 4 characters become 60 sequences of 14.
    Text text;
    // The codes take 240 characters, so the unexpanded text still fits within the limit and the
    // cut can only come from the expansion.
    for (int i = 0; i < 60; ++i) text += "\x0B[1E";
    PrintText(0, 7, 0, text);
    // The colour of the write, then at most 255 characters of expanded text;
    // a code cut short by the limit is dropped, so no stray VT is left.
    EXPECT_LE(link.received.size(), 14u + 255u);
    // The lower bound guards against dropping the whole text when it grows too long: only the end
    // may be lost.
    EXPECT_GT(link.received.size(), 14u + 240u);
    EXPECT_EQ(link.received.find('\x0B'), std::string::npos);
}

// The caller's position is given as row, column but the local one as X, Y, so {17, 33} ends at X
// 33, Y 17.
struct CursorCase {
    uint8_t row, col;
    const char* sent;  // after the colour sequence; nullptr: nothing at all
    int localX, localY;
};

TEST_F(OutputStreamTest, CursorToInAnsiMode) {
    // Row 25 and column 80 are the last ones accepted. Row 26 and column 81 lie just outside, and
    // such a move is ignored as a whole: no bytes, not even the colour, and the cursor stays at 5,
    // 4.
    const CursorCase cases[] = {
        {17, 33, "\x1B[17;33H", 33, 17}, {1, 1, "\x1B[1;1H", 1, 1}, {25, 80, "\x1B[25;80H", 80, 25},
        {26, 1, nullptr, 5, 4},          {1, 81, nullptr, 5, 4},
    };
    for (const auto& c : cases) {
        ResetKitForOutputTests();
        RecordingLink& link = Remote(1);
        // CursorTo sends the colour of the last write before the move. These values differ from
        // the start-up 0 and 15, so the sequence can only have come from here.
        Output.CurBackground = 1;
        Output.CurForeground = 14;
        ConGotoXY(5, 4);
        CursorTo(c.row, c.col);
        if (c.sent == nullptr) {
            // The unary plus turns a uint8_t into an int. Without it the stream would print the
            // row and column as characters.
            EXPECT_EQ(link.received, "") << +c.row << ',' << +c.col;
        } else {
            EXPECT_EQ(link.received, kEsc + "[0;1;33;44m" + c.sent);
        }
        EXPECT_EQ(ConWhereX(), c.localX) << +c.row << ',' << +c.col;
        EXPECT_EQ(ConWhereY(), c.localY) << +c.row << ',' << +c.col;
    }
}

TEST_F(OutputStreamTest, CursorToInPlainModeDoesNothing) {
    RecordingLink& link = Remote(0);
    ConGotoXY(3, 3);
    // The position is valid, so it is the plain mode that stops the move, and it does so for the
    // local cursor as well.
    CursorTo(5, 10);
    EXPECT_EQ(link.received, "");
    EXPECT_EQ(ConWhereX(), 3);
    EXPECT_EQ(ConWhereY(), 3);
}

class ClearScreenTest : public OutputStreamTest {
  protected:
    // Every cell, the attribute and the cursor get values that a clear must change. FillRow writes
    // the cells directly and moves nothing, so the attribute and the cursor are set separately.
    void FillScreen() {
        for (int r = 1; r <= 25; ++r) FillRow(r, 'x', 0x1E);
        ConSetAttr(0x1E);
        ConGotoXY(40, 12);
    }
};

TEST_F(ClearScreenTest, StatusLineOffInAnsiMode) {
    RecordingLink& link = Remote(1);
    FillScreen();
    ClearScreen();
    // The clear is followed by a home: today's terminals leave the cursor
    // where it was on ESC [2J.
    EXPECT_EQ(link.received, kEsc + "[0;1;37;40m" + kEsc + "[2J" + kEsc + "[H");
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(RowText(r), std::string(80, ' ')) << r;
    // With ANSI and no status line the screen is cleared in the colour just sent, bright white on
    // black, hence 0x0F and not 0x07.
    EXPECT_EQ(AttrAt(1, 1), 0x0F);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
    EXPECT_EQ(Output.CurForeground, 15);
}

TEST_F(ClearScreenTest, StatusLineOffInPlainMode) {
    RecordingLink& link = Remote(0);
    FillScreen();
    ClearScreen();
    EXPECT_EQ(link.received, "\f");
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(RowText(r), std::string(80, ' ')) << r;
    // No colour is set in plain mode, so even the last cell of the screen ends up as grey on
    // black.
    EXPECT_EQ(AttrAt(80, 25), 0x07);
    EXPECT_EQ(ConWhereY(), 1);
}

TEST_F(ClearScreenTest, StatusLineOnClearsAndHomesTheCallerAndKeepsTheStatusRows) {
    RecordingLink& link = Remote(1);
    FillScreen();
    Status.StatusLineOn = true;
    ClearScreen();
    // In place of the form feed, which xterm takes as a line feed.
    EXPECT_EQ(link.received, kEsc + "[2J" + kEsc + "[H");
    // Only rows 1 to 23 are cleared, in 0x07, and no colour sequence goes out before the clear.
    // Rows 24 and 25 belong to the status line and must keep both characters and attributes.
    for (int r = 1; r <= 23; ++r) {
        EXPECT_EQ(RowText(r), std::string(80, ' ')) << r;
        EXPECT_EQ(AttrAt(80, r), 0x07) << r;
    }
    EXPECT_EQ(RowText(24), std::string(80, 'x'));
    EXPECT_EQ(RowText(25), std::string(80, 'x'));
    EXPECT_EQ(AttrAt(1, 25), 0x1E);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
}

TEST_F(ClearScreenTest, StatusLineOnInPlainModeStillSendsAFormFeed) {
    RecordingLink& link = Remote(0);
    Status.StatusLineOn = true;
    ClearScreen();
    EXPECT_EQ(link.received, "\f");
}

TEST_F(ClearScreenTest, LocalSessionSendsNothing) {
    // Remote is not called, so there is no link at all: the clear has to work without one and
    // still spare the status rows.
    Session.TermMode = 1;
    FillScreen();
    Status.StatusLineOn = true;
    ClearScreen();
    EXPECT_EQ(RowText(1), std::string(80, ' '));
    EXPECT_EQ(RowText(24), std::string(80, 'x'));
}

TEST_F(OutputStreamTest, NewLineSendsCrLfByteByByte) {
    RecordingLink& link = Remote(1);
    ConGotoXY(10, 5);
    NewLine();
    EXPECT_EQ(link.received, "\r\n");
    EXPECT_EQ(link.byteCalls, 2);
    // The CR and the LF each go through SendByte, so a test that counts blocks is not disturbed by
    // line ends.
    EXPECT_EQ(link.blockCalls, 0);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 6);
}

TEST_F(OutputStreamTest, NewLineWithoutLocalDisplayLeavesTheLocalCursor) {
    RecordingLink& link = Remote(1);
    // LocalDisplay only turns off the local half: the caller still gets both bytes.
    Output.LocalDisplay = false;
    ConGotoXY(10, 5);
    NewLine();
    EXPECT_EQ(link.received, "\r\n");
    EXPECT_EQ(ConWhereX(), 10);
    EXPECT_EQ(ConWhereY(), 5);
}

TEST_F(OutputStreamTest, NewLineInALocalSessionAlwaysMovesTheCursor) {
    // Without a caller the local screen is the only output, so the switch is ignored and the
    // cursor goes from row 5 to row 6.
    Output.LocalDisplay = false;
    ConGotoXY(10, 5);
    NewLine();
    EXPECT_EQ(ConWhereY(), 6);
}

TEST_F(OutputStreamTest, EraseCharRubsOutOnBothScreens) {
    RecordingLink& link = Remote(1);
    Output.LocalDisplay = false;  // the local screen is rubbed out all the same
    // ConWrite draws on the local screen alone, so the only bytes the link sees are those of
    // EraseChar. The cursor stands in column 3 and must come back to column 2, over the blanked
    // "b".
    ConWrite("ab");
    EraseChar(' ');
    EXPECT_EQ(link.received, "\b \b");
    EXPECT_EQ(link.byteCalls, 3);
    EXPECT_EQ(RowText(1, 1, 2), "a ");
    EXPECT_EQ(ConWhereX(), 2);
}

TEST_F(OutputStreamTest, SendStringRetriesPartialBlockWrites) {
    RecordingLink& link = Remote(1);
    // SendBlock now takes at most three bytes a call, so SendString has to go on from the count
    // returned until all 13 are out. The local screen must still show the text just once.
    link.blockLimit = 3;
    SendString("Hello, caller");
    EXPECT_EQ(link.received, "Hello, caller");
    EXPECT_EQ(link.blockCalls, 5);  // 3+3+3+3+1
    EXPECT_EQ(RowText(1, 1, 13), "Hello, caller");
}

TEST_F(OutputStreamTest, SendStringOfAnEmptyTextStillMakesOneBlockWrite) {
    RecordingLink& link = Remote(1);
    SendString("");
    // A zero-length block is still offered to the link and counts as a call, which matters to
    // tests that set carrierCalls.
    EXPECT_EQ(link.blockCalls, 1);
    EXPECT_EQ(link.received, "");
}

TEST_F(OutputStreamTest, CarrierLossEndsALongOutputMidway) {
    RecordingLink& link = Remote(1);
    link.blockLimit = 4;
    // Status reports a carrier until two blocks have gone out. With four bytes a block that is 8
    // of the 40 characters, and the third block is never sent.
    link.carrierCalls = 2;
    try {
        SendString(std::string(40, 'z'));
        FAIL() << "the output went on without a carrier";
    } catch (const HaltRequest& h) {
        EXPECT_EQ(h.code, 1);
    }
    EXPECT_EQ(link.received, std::string(8, 'z'));
    // Losing the caller also turns the session local, besides raising the halt with code 1.
    EXPECT_TRUE(Session.LocalMode);
}

TEST_F(OutputStreamTest, SendStringWithoutLocalDisplayLeavesTheLocalScreen) {
    RecordingLink& link = Remote(1);
    Output.LocalDisplay = false;
    // The caller gets the clear sequence unchanged, while locally it is neither carried out nor
    // drawn.
    SendString("abc\x1B[2J");
    EXPECT_EQ(link.received, "abc\x1B[2J");
    EXPECT_EQ(RowText(1, 1, 3), "   ");
    EXPECT_EQ(ConWhereX(), 1);
}

TEST_F(OutputStreamTest, AnOpenSequenceIsDroppedAtTheEndOfAText) {
    RecordingLink& link = Remote(1);
    // The caller receives the unfinished sequence as it is, but locally none of it is drawn, so
    // the cursor waits in column 3 behind "ab".
    SendString("ab\x1B[5");
    EXPECT_EQ(link.received, "ab\x1B[5");
    EXPECT_EQ(RowText(1, 1, 5), "ab   ");
    EXPECT_EQ(ConWhereX(), 3);
    // The next text does not continue it.
    SendString("mX");
    EXPECT_EQ(RowText(1, 1, 5), "abmX ");
    // Had the sequence been carried over, the "m" would have completed ESC[5m, vanished from the
    // row and left the next text blinking.
    EXPECT_EQ(AttrAt(3, 1), 0x07);
}

TEST_F(OutputStreamTest, LocalCharacterWalk) {
    // Control characters other than CR, LF, BS and BEL are drawn as glyphs.
    ShowLocally("a\x01\x1A\tb\x07");
    // The tab takes one cell like the other glyphs and does not jump to a tab stop. The bell takes
    // no cell and only raises the count.
    EXPECT_EQ(RowText(1, 1, 5), "a\x01\x1A\tb");
    EXPECT_EQ(Screen.Bells, 1u);
    // From column 6 the two backspaces lead to 4 and the CR to 1, where X overwrites "a". The LF
    // moves down only, so the column stays at 2.
    ShowLocally("\b\b\rX\n");
    EXPECT_EQ(CharAt(1, 1), 'X');
    EXPECT_EQ(ConWhereY(), 2);
    EXPECT_EQ(ConWhereX(), 2);
}

TEST_F(OutputStreamTest, LocalWriteSendsOnlyTheColourToTheCaller) {
    RecordingLink& link = Remote(1);
    LocalPrintLine(0, 14, 0, "Sysop only");
    // The caller's terminal is recoloured although none of the text or the line end reaches it.
    EXPECT_EQ(link.received, kEsc + "[0;1;33;40m");
    EXPECT_EQ(RowText(1, 1, 10), "Sysop only");
    EXPECT_EQ(AttrAt(1, 1), 0x0E);
    EXPECT_EQ(ConWhereY(), 2);
    EXPECT_EQ(ConWhereX(), 1);
    // The colour of the last caller write is not changed.
    EXPECT_EQ(Output.CurForeground, 15);
}

TEST_F(OutputStreamTest, LocalPrintTextInPlainModeSendsNothing) {
    RecordingLink& link = Remote(0);
    LocalPrintText(0, 12, 0, "\xFE Note");
    EXPECT_EQ(link.received, "");
    EXPECT_EQ(RowText(1, 1, 6), "\xFE Note");
    EXPECT_EQ(AttrAt(1, 1), 0x0C);
    // LocalPrintText ends no line, unlike LocalPrintLine, so the cursor is still on row 1.
    EXPECT_EQ(ConWhereY(), 1);
}

// A console started without a screen: nothing is drawn into the local
// screen (no one can see it), while the caller gets every byte.
TEST_F(OutputStreamTest, NothingIsDrawnLocallyWhenNoScreenIsAttached) {
    RecordingLink& link = Remote(1);
    SysopTerminalStart(/*headless=*/true, /*keyboard=*/false);
    ASSERT_TRUE(LocalScreenUnseen());
    Status.StatusLineOn = true;
    SendString("abc\x1B[2J\x1B[5;5Hdef");
    PrintLine(1, 14, 0, "Hi");
    // With the status line on this would normally draw its bar, so the blank row 24 below shows
    // that the bar is held back too.
    DrawStatusLine();
    SysopTerminalStop();
    EXPECT_EQ(link.received,
              "abc\x1B[2J\x1B[5;5Hdef\x1B[0;1;33;44mHi\x1B[0;0;30;40m\r\n\x1B[0;1;33;44m");
    EXPECT_EQ(RowText(1), std::string(80, ' '));
    EXPECT_EQ(RowText(5), std::string(80, ' '));
    EXPECT_EQ(RowText(24), std::string(80, ' '));  // no status bar either
    // A stopped console draws again.
    EXPECT_FALSE(LocalScreenUnseen());
    SendString("xyz");
    // The text lands at the top left although the unseen output contained a move to row 5, so that
    // move did not carry over to the local cursor.
    EXPECT_EQ(RowText(1, 1, 3), "xyz");
}

TEST_F(OutputStreamTest, SysopMessagesGoToStandardErrorWhenHeadless) {
    if (!SysopTerminalHeadless()) GTEST_SKIP() << "the console is drawn on a terminal";
    ::testing::internal::CaptureStderr();
    // The message holds an ANSI sequence and an inline colour code. Both must be taken out whole,
    // or "Debug log" would not be found in one piece.
    LocalPrintLine(0, 15, 0, "\x1B[1mDebug\x0B[1E log");
    LocalPrintText(0, 15, 0, "");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Debug log"), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1B'), std::string::npos) << err;
    EXPECT_EQ(err.find('\x0B'), std::string::npos) << err;
}

TEST_F(OutputStreamTest, PrintLineKeepsTheOutputAboveTheStatusLine) {
    // Each row gets its own letter, from A in row 1 to W in row 23, X in 24 and Y in 25, so a
    // shifted row can be recognised.
    for (int r = 1; r <= 25; ++r) FillRow(r, static_cast<char>('A' + r - 1), 0x07);
    Status.StatusLineOn = true;
    ConGotoXY(1, 23);
    PrintLine(0, 7, 0, "last");
    // Row 23 was the last row above the bar: the rows moved up one, and the
    // cursor waits on the emptied row 23.
    EXPECT_EQ(RowText(1, 1, 1), "B");
    // "last" replaced the first four Ws of row 23 before the scroll carried that row up to 22.
    EXPECT_EQ(RowText(22, 1, 6), "lastWW");
    EXPECT_EQ(RowText(23), std::string(80, ' '));
    EXPECT_EQ(RowText(24), std::string(80, 'X'));
    EXPECT_EQ(RowText(25), std::string(80, 'Y'));
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 23);
}

TEST_F(OutputStreamTest, KeepAboveStatusLineKeepsTheColumn) {
    // The status line is off here and the cursor is still lifted from row 25 to 23: the function
    // goes by the row alone. A row that is already above the bar, such as 12, is left as it is.
    ConGotoXY(37, 25);
    KeepAboveStatusLine();
    EXPECT_EQ(ConWhereX(), 37);
    EXPECT_EQ(ConWhereY(), 23);
    ConGotoXY(37, 12);
    KeepAboveStatusLine();
    EXPECT_EQ(ConWhereY(), 12);
}

}  // namespace
