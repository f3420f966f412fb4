// The sysop status line: the page templates built from the caller's data,
// the macros expanded at each drawing, the page keys and the flag patterns.
#include <gtest/gtest.h>

#include <string>

#include "console/status_line.h"
#include "door/kit_startup.h"
#include "output_test_support.h"
#include "session/session_info.h"

using namespace tv;
using namespace tvtest;

namespace {

// Gives each test one fixed caller, sysop and node, and reads the drawn bar back from the local
// screen. SetStatusPages builds the templates in Status from the session values, and
// DrawStatusLine then puts the page named by Status.StatusPage on rows 24 and 25. SelectStatusPage
// chooses a page and updates the screen in one call. Names must be set before SetStatusPages,
// while minutes, terminal mode and baud text are read by the macros at each drawing. Session,
// Status, Output and the screen are globals shared by these steps.
class StatusLineTest : public KitOutputTest {
  protected:
    void SetUp() override {
        KitOutputTest::SetUp();
        Session.UserName = "JOHN SMITH";
        Session.UserLocation = "TESTVILLE";
        Session.BaudString = "38400 BPS";
        Session.SecurityLevel = 100;
        Session.MinutesLeft = 60;
        Session.TermMode = 1;
        Session.BBSName = "TEST BBS";
        Session.SysopName = "SAM SYSOP";
        Session.FlagsA = FlagPattern(1);
        Session.FlagsB = FlagPattern(0);
        Session.FlagsC = FlagPattern(128);
        Session.FlagsD = FlagPattern(255);
        Kit.ThisNode = "001";
        Kit.StartDate = "01-02-26";
        Kit.StartTime = "09:08:07";
        ProgramName = "Tollvane 1.03FW";
    }

    // The text of a status row between the grey edge columns 1 and 80.
    static std::string Bar(int row) { return RowText(row, 2, 79); }
    // Matches the 78 columns that Bar returns: shorter text is filled with blanks, longer text
    // loses its tail. Comparing whole rows this way also catches stray characters after the
    // expected text.
    static std::string Padded(const std::string& s) {
        return s.size() >= 78 ? s.substr(0, 78) : s + std::string(78 - s.size(), ' ');
    }
    // Checks both rows of the bar over all 80 columns. The ASSERT leaves only this helper at the
    // first wrong attribute, so the calling test goes on.
    static void ExpectGreyBar() {
        for (int r = 24; r <= 25; ++r) {
            EXPECT_EQ(CharAt(1, r), ' ');
            EXPECT_EQ(CharAt(80, r), ' ');
            for (int c = 1; c <= 80; ++c) ASSERT_EQ(AttrAt(c, r), 0x70) << c << ',' << r;
        }
    }
    // Draws one template on page 4.
    static std::string Expand(const std::string& tmpl) {
        // Writing the template directly skips SetStatusPages, so the macros are tested on exactly
        // the text given.
        Status.StatusTop[4] = tmpl;
        Status.StatusPage = 4;
        DrawStatusLine();
        return Bar(24);
    }
};

TEST_F(StatusLineTest, PageOne) {
    SetStatusPages();
    DrawStatusLine();
    ExpectGreyBar();
    // The caller text takes 37 columns including the blank that fills up the baud field, then 31
    // blanks and the 10-column node tag make 78.
    EXPECT_EQ(Bar(24),
              "John Smith of Testville at 38400 Bps " + std::string(31, ' ') + "[Line 001]");
    EXPECT_EQ(Bar(25), Padded("Security: 100    Time : 60 Min" + std::string(7, ' ') + "[ANSI]" +
                              std::string(14, ' ') + "     Tollvane 1.03FW"));
}

TEST_F(StatusLineTest, PageOneInPlainMode) {
    Session.TermMode = 0;
    SetStatusPages();
    DrawStatusLine();
    // The mode field keeps its six columns when empty: 7 + 6 + 14 gives the 27 blanks, and the
    // program name stays in the same place as in ANSI mode.
    EXPECT_EQ(Bar(25), Padded("Security: 100    Time : 60 Min" + std::string(27, ' ') +
                              "     Tollvane 1.03FW"));
}

TEST_F(StatusLineTest, PageTwo) {
    SetStatusPages();
    Status.StatusPage = 2;
    DrawStatusLine();
    EXPECT_EQ(Bar(24), Padded("BBS Name:   Test Bbs"));
    EXPECT_EQ(Bar(25), Padded("Sysop Name: Sam Sysop"));
}

// Page 3 needs no SetStatusPages here: its flags, time left and snoop state are taken at the
// drawing. The start time 09:08:07 is shown without its seconds.
TEST_F(StatusLineTest, PageThreeFollowsTheSnoopSwitch) {
    Status.StatusPage = 3;
    DrawStatusLine();
    EXPECT_EQ(
        Bar(24),
        Padded("Program started on: 01-02-26 at 09:08   Current Time : 12:34   60 Min   Left"));
    EXPECT_EQ(Bar(25), Padded("Flags:  A:[X-------]  B:[--------]  C:[-------X]  D:[XXXXXXXX]   "
                              "[Snoop ON]"));
    // Switching the local display off must not stop the bar itself from being redrawn.
    Output.LocalDisplay = false;
    Session.MinutesLeft = 59;
    DrawStatusLine();
    EXPECT_EQ(
        Bar(24),
        Padded("Program started on: 01-02-26 at 09:08   Current Time : 12:34   59 Min   Left"));
    EXPECT_EQ(Bar(25), Padded("Flags:  A:[X-------]  B:[--------]  C:[-------X]  D:[XXXXXXXX]   "
                              "[Snoop OFF]"));
}

struct PaddingCase {
    int nameLength, locationLength;
    std::string expected;  // row 24 between the edges
};

// The padding before the node tag is 50 less the two name lengths. Lengths 20 and 29 leave one
// blank, 20 and 30 leave none; the second blank seen in the first case belongs to the 10-column
// baud field.
TEST_F(StatusLineTest, NodeTagPadding) {
    const std::string n20 = "Q" + std::string(19, 'q');
    const std::string l29 = "L" + std::string(28, 'l');
    const std::string l30 = "L" + std::string(29, 'l');
    const std::string n35 = "Q" + std::string(34, 'q');
    const std::string l40 = "L" + std::string(39, 'l');
    const PaddingCase cases[] = {
        {20, 29, n20 + " of " + l29 + " at 38400 Bps  [Line 001]"},
        {20, 30, n20 + " of " + l30 + " at 38400 Bps [Line 001]"},
        // Together 75 characters: the assembled row is cut at 78 before the
        // macro is ever reached.
        {35, 40, (n35 + " of " + l40).substr(0, 78)},
    };
    for (const auto& c : cases) {
        Session.UserName = std::string(static_cast<std::size_t>(c.nameLength), 'Q');
        Session.UserLocation = std::string(static_cast<std::size_t>(c.locationLength), 'L');
        SetStatusPages();
        // The limit holds for the unexpanded template too, where the baud macro still counts as
        // two characters.
        EXPECT_LE(Status.StatusTop[1].size(), 78u);
        Status.StatusPage = 1;
        DrawStatusLine();
        EXPECT_EQ(Bar(24), Padded(c.expected)) << c.nameLength << '+' << c.locationLength;
        EXPECT_EQ(CharAt(80, 24), ' ');
    }
}

// A tilde starts a macro in a template, so one in a name must not act as such. It becomes a single
// question mark, which keeps the length, and the letter after it stays in lower case.
TEST_F(StatusLineTest, TildeInTheCallersNameShowsAsQuestionMark) {
    Session.UserName = "JO~E SMITH";
    Session.UserLocation = "NEW~YORK";
    SetStatusPages();
    DrawStatusLine();
    EXPECT_EQ(Bar(24).substr(0, 30), "Jo?e Smith of New?york at 3840");
}

// The bar in most templates marks where the macro's field ends; without it Padded would hide a
// wrong field width.
struct MacroCase {
    const char* tmpl;
    int16_t minutes;
    uint8_t termMode;
    const char* baud;
    std::string expected;
};

TEST_F(StatusLineTest, MacroExpansion) {
    // The fields are fixed in width: R takes 8 columns, S and C 5, A 6 and B 10. B uses the first
    // word of the baud text, adds Bps and cuts the result, so a 10-letter word leaves no room for
    // the unit. A tilde before anything but these capitals, or at the end, becomes a question mark
    // and the next character is read afresh. Ten R fields make 80 columns, of which 78 are shown.
    const MacroCase cases[] = {
        {"~R|", 60, 1, "38400 BPS", "60 Min  |"},
        {"~R|", 12345, 1, "38400 BPS", "12345 Mi|"},  // cut to 8 columns
        {"~R|", -3, 1, "38400 BPS", "-3 Min  |"},
        {"~S|", 60, 1, "38400 BPS", "100  |"},
        {"~C|", 60, 1, "38400 BPS", "12:34|"},
        {"~A|", 60, 1, "38400 BPS", "[ANSI]|"},
        {"~A|", 60, 0, "38400 BPS", "      |"},
        {"~B|", 60, 1, "38400 BPS", "38400 Bps |"},
        {"~B|", 60, 1, "ARQ/V42BIS 14400", "Arq/v42bis|"},
        {"~B|", 60, 1, "", " Bps      |"},
        {"a~Zb~", 60, 1, "38400 BPS", "a?Zb?"},
        {"~~R", 60, 1, "38400 BPS", "?60 Min  "},
        {"~r~s", 60, 1, "38400 BPS", "?r?s"},
        {"~R~S~C~A~B.", 7, 1, "2400", "7 Min   100  12:34[ANSI]2400 Bps  ."},
        {"", 60, 1, "38400 BPS", ""},
        {"~R~R~R~R~R~R~R~R~R~R", 60, 1, "38400 BPS",
         std::string("60 Min  60 Min  60 Min  60 Min  60 Min  60 Min  60 Min  60 Min  "
                     "60 Min  60 Min")},
    };
    for (const auto& c : cases) {
        Session.MinutesLeft = c.minutes;
        Session.TermMode = c.termMode;
        Session.BaudString = c.baud;
        EXPECT_EQ(Expand(c.tmpl), Padded(c.expected)) << c.tmpl;
    }
}

TEST_F(StatusLineTest, EmptyPagesShowAPlainGreyBar) {
    SetStatusPages();
    // The old text and colour make any cell that the empty page fails to overwrite show up.
    for (int r = 24; r <= 25; ++r) FillRow(r, 'x', 0x1E);
    SelectStatusPage(5);
    EXPECT_TRUE(Status.StatusLineOn);
    EXPECT_EQ(Status.StatusPage, 5);
    EXPECT_EQ(RowText(24), std::string(80, ' '));
    EXPECT_EQ(RowText(25), std::string(80, ' '));
    ExpectGreyBar();
}

TEST_F(StatusLineTest, PageTenRemovesTheBar) {
    SetStatusPages();
    SelectStatusPage(1);
    ASSERT_EQ(AttrAt(1, 24), 0x70);
    // The cursor is placed after the bar is drawn, so the later checks show that removing the bar
    // leaves it there.
    ConGotoXY(12, 8);
    SelectStatusPage(10);
    EXPECT_FALSE(Status.StatusLineOn);
    EXPECT_EQ(Status.StatusPage, 10);
    for (int r = 24; r <= 25; ++r) {
        EXPECT_EQ(RowText(r), std::string(80, ' ')) << r;
        EXPECT_EQ(AttrAt(1, r), 0x07) << r;
        EXPECT_EQ(AttrAt(80, r), 0x07) << r;
    }
    EXPECT_EQ(ConWhereX(), 12);
    EXPECT_EQ(ConWhereY(), 8);
    // A later explicit redraw shows page 10, which is empty.
    DrawStatusLine();
    // DrawStatusLine paints grey even with StatusLineOn false; the switch does not hold back a
    // direct call.
    EXPECT_EQ(RowText(24), std::string(80, ' '));
    EXPECT_EQ(AttrAt(40, 24), 0x70);
}

TEST_F(StatusLineTest, FunctionKeyPageSwitchesTheLineOn) {
    SetStatusPages();
    EXPECT_FALSE(Status.StatusLineOn);
    SelectStatusPage(2);
    EXPECT_TRUE(Status.StatusLineOn);
    EXPECT_EQ(Bar(24), Padded("BBS Name:   Test Bbs"));
}

TEST_F(StatusLineTest, DrawingLeavesTheOrdinaryOutputAlone) {
    SetStatusPages();
    ConGotoXY(33, 11);
    ConSetAttr(0x1E);
    FillRow(11, 'k', 0x1E);
    DrawStatusLine();
    EXPECT_EQ(ConWhereX(), 33);
    EXPECT_EQ(ConWhereY(), 11);
    // The bar has its own colour, so the current attribute must be put back or the next output
    // would appear in grey.
    EXPECT_EQ(Screen.TextAttr, 0x1E);
    EXPECT_EQ(RowText(11), std::string(80, 'k'));
}

TEST_F(StatusLineTest, OutputThatReachedTheBarIsMovedAboveIt) {
    SetStatusPages();
    // Rows are lettered A to Y, which makes row 23 the W row. Finding W on row 22 afterwards
    // proves a move of exactly one line.
    for (int r = 1; r <= 25; ++r) FillRow(r, static_cast<char>('A' + r - 1), 0x07);
    ConGotoXY(9, 25);
    DrawStatusLine();
    EXPECT_EQ(RowText(22), std::string(80, 'W'));
    EXPECT_EQ(RowText(23), std::string(80, ' '));
    ExpectGreyBar();
    // The cursor stays above the bar, at its column, so the next output
    // does not land in the bar.
    EXPECT_EQ(ConWhereX(), 9);
    EXPECT_EQ(ConWhereY(), 23);
}

TEST_F(StatusLineTest, ProgramNameIsCutTrimmedAndRightJustified) {
    ProgramName = "Tollvane 1.03FW      and more";
    SetStatusPages();
    // The name is cut to 20 characters first, which leaves 15 and five trailing blanks; trimming
    // and right-justifying then turn these into five leading blanks. An empty name still fills the
    // field.
    EXPECT_EQ(Status.StatusBottom[1].substr(Status.StatusBottom[1].size() - 20),
              "     Tollvane 1.03FW");
    ProgramName = "";
    SetStatusPages();
    EXPECT_EQ(Status.StatusBottom[1].substr(Status.StatusBottom[1].size() - 20),
              std::string(20, ' '));
}

TEST_F(StatusLineTest, ResetEmptiesTheTemplates) {
    SetStatusPages();
    // Page 3 switches the line on and moves off page 1, so the reset has both values to restore.
    SelectStatusPage(3);
    ResetStatusLine();
    EXPECT_FALSE(Status.StatusLineOn);
    EXPECT_EQ(Status.StatusPage, 1);
    for (int p = 1; p <= 10; ++p) {
        EXPECT_EQ(Status.StatusTop[static_cast<std::size_t>(p)], "") << p;
        EXPECT_EQ(Status.StatusBottom[static_cast<std::size_t>(p)], "") << p;
    }
}

struct FlagCase {
    uint8_t flags;
    const char* pattern;
};

// The lowest bit is written first, the reverse of usual binary notation. 0x5A has bits 1, 3, 4 and
// 6 set, which gives an X in places 2, 4, 5 and 7.
TEST(FlagPattern, FlagOneStandsFirst) {
    const FlagCase cases[] = {{0, "--------"},   {1, "X-------"},   {5, "X-X-----"},
                              {128, "-------X"}, {255, "XXXXXXXX"}, {0x5A, "-X-XX-X-"}};
    // The plus sign promotes the byte to int, so a failure prints a number and not a character.
    for (const auto& c : cases) EXPECT_EQ(FlagPattern(c.flags), c.pattern) << +c.flags;
}

}  // namespace
