// The sysop's status line on a local session at the console: the pages of
// F1, F2 and F3, Snoop on page 3 with Alt-D, the empty grey bar of F5 and
// the bare rows of F10, then Q and a normal end.
#include <gtest/gtest.h>

#include "harness.h"

namespace tv::e2e {
namespace {

// Every cell of rows 24 and 25 is blank; `grey` tells whether they carry the
// status line's light-grey background or the screen's black.
bool BareRows(const Screen& s, bool grey) {
    for (int r = 24; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            Cell cell = s.At(r, c);
            if (cell.Text != " ") return false;
            if ((PcBackground(cell) == 7) != grey) return false;
        }
    return true;
}

// Text at (r, c) in black on light grey, the status line's colours.
bool StatusText(const Screen& s, int r, int c, std::string_view text) {
    if (s.Text(r, c, int(text.size())) != text) return false;
    for (int i = 0; i < int(text.size()); ++i) {
        Cell cell = s.At(r, c + i);
        if (PcBackground(cell) != 7 || PcForeground(cell) != 0) return false;
    }
    return true;
}

TEST(ConsoleStatusLine, PagesSnoopAndTheKeysOfTheSysop) {
    NodeSetup setup;
    setup.Drop = {"--name",   "Test Caller", "--location", "Testville", "--bbs",
                  "Test BBS", "--sysop",     "Sam Sysop",  "--port",    "COM0",
                  "--baud",   "38400 BPS",   "--flags-a",  "5",         "--flags-d",
                  "128",      "--security",  "100",        "--minutes", "60"};
    DemoNode node(setup);
    Door door(node.Local());
    ASSERT_TRUE(AnswerStartup(door));
    Screen& s = door.Sysop();

    // Page 1 is shown from the start: the caller, the speed and the node on
    // row 24; the security level, the time, ANSI and the program on row 25.
    // Name and location make 20 characters, so 30 blanks precede the node.
    const std::string row24 =
        "Test Caller of Testville at 38400 Bps " + std::string(30, ' ') + "[Line 001]";
    ASSERT_TRUE(door.WaitUntil([&] { return StatusText(s, 24, 2, row24); }, "page 1, row 24"));
    door.Send(keys::F(2));
    ASSERT_TRUE(door.WaitSysop("BBS Name:"));
    door.Send(keys::F(1));
    ASSERT_TRUE(door.WaitUntil([&] { return StatusText(s, 24, 2, row24); }, "page 1 after F1"));
    // Row 25: "Security: " and the level in 5 columns, "  Time : " and the
    // minutes in 8 columns, 5 blanks, "[ANSI]", 14 blanks, the program's
    // name right-aligned in 20 columns ending at column 78.
    EXPECT_TRUE(StatusText(s, 25, 2, "Security: 100    Time : ")) << s.Row(25);
    const std::string r = s.Text(25, 26, 8);
    const size_t min = r.find(" Min");
    ASSERT_NE(min, std::string::npos) << s.Row(25);
    long minutes = ToNumber(r.substr(0, min));
    EXPECT_GE(minutes, 50) << s.Row(25);
    EXPECT_LE(minutes, 61) << s.Row(25);
    EXPECT_TRUE(StatusText(s, 25, 34, "     [ANSI]")) << s.Row(25);
    EXPECT_TRUE(StatusText(s, 25, 45, std::string(14, ' ') + "     Tollvane 1.03FW")) << s.Row(25);
    EXPECT_TRUE(StatusText(s, 25, 79, "  ")) << s.Row(25);
    EXPECT_TRUE(StatusText(s, 24, 1, " ")) << "column 1 is the bar's margin";

    // Page 2: the BBS and the sysop, in proper case.
    door.Send(keys::F(2));
    ASSERT_TRUE(door.WaitUntil([&] { return StatusText(s, 24, 2, "BBS Name:   Test Bbs"); },
                               "page 2, row 24"));
    EXPECT_TRUE(StatusText(s, 25, 2, "Sysop Name: Sam Sysop")) << s.Row(25);
    EXPECT_EQ(Trim(s.Text(24, 22, 59)), "") << s.Row(24);

    // Page 3: start, clock, time left; the flag patterns; Snoop. A local
    // session has the local display on, and Alt-D keeps it on.
    door.Send(keys::F(3));
    ASSERT_TRUE(door.WaitSysop("Program started on: "));
    EXPECT_TRUE(StatusText(s, 24, 2, "Program started on: ")) << s.Row(24);
    // "Program started on: MM-DD-YY at HH:MM   Current Time : HH:MM   "
    // then the minutes in 8 columns and " Left".
    const std::string p3 = s.Row(24);
    EXPECT_EQ(p3[23], '-') << p3;
    EXPECT_EQ(p3[26], '-') << p3;
    EXPECT_EQ(p3.substr(29, 4), " at ") << p3;
    EXPECT_EQ(p3[35], ':') << p3;
    EXPECT_EQ(p3.substr(38, 18), "   Current Time : ") << p3;
    EXPECT_EQ(p3[58], ':') << p3;
    EXPECT_NE(p3.find(" Min   Left"), std::string::npos) << p3;
    const std::string flags =
        "Flags:  A:[X-X-----]  B:[--------]  C:[--------]  D:[-------X]   [Snoop ON]";
    EXPECT_TRUE(StatusText(s, 25, 2, flags)) << s.Row(25);
    door.Send(keys::kAltD);
    door.Pump(300);
    // Page 3 is rebuilt at every drawing; an F3 forces one.
    door.Send(keys::F(3));
    door.Pump(300);
    EXPECT_TRUE(StatusText(s, 25, 2, flags)) << s.Row(25);
    EXPECT_EQ(s.Row(25).find("[Snoop OFF]"), std::string::npos);

    // F5: an empty page, a plain grey bar.
    door.Send(keys::F(5));
    EXPECT_TRUE(door.WaitUntil([&] { return BareRows(s, true); }, "the empty grey bar of F5"));

    // F10: the bar is gone, rows 24 and 25 are blank on black, and the game
    // screen above is untouched.
    door.Send(keys::F(10));
    EXPECT_TRUE(door.WaitUntil([&] { return BareRows(s, false); }, "rows 24-25 cleared by F10"));
    EXPECT_TRUE(s.Contains("S E L E C T I O N  M E N U"));
    // It stays off across the five-second refreshes.
    door.Pump(5500);
    EXPECT_TRUE(BareRows(s, false)) << door.Describe();

    // F1 brings page 1 back.
    door.Send(keys::F(1));
    EXPECT_TRUE(door.WaitUntil([&] { return StatusText(s, 24, 2, row24); }, "page 1 again"));

    // Q: the farewell, the summary, a key, exit code 0.
    door.Send("Q");
    ASSERT_TRUE(door.WaitSysop("Here's what you looked like on the house monitors:"));
    door.Send(" ");
    EXPECT_EQ(door.WaitExit(), 0) << door.Describe();
}

}  // namespace
}  // namespace tv::e2e
