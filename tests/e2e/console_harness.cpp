// Checks of the end-to-end harness itself, with a shell in place of the
// door: the caller screen's code page 437 rules, colours read back from the
// terminal emulation, keys through the pseudo-terminal, exit codes and the
// bounded waits.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "harness.h"

namespace tv::e2e {
namespace {

// Of the sample bytes only 0x41 maps to its own code, so passing bytes through as ASCII or Latin-1
// would fail the rest.
TEST(HarnessCp437, GlyphsOfTheWholeTable) {
    struct Case {
        uint8_t Byte;
        char32_t Glyph;
    };
    const Case cases[] = {{0x03, U'\u2665'}, {0x04, U'\u2666'}, {0x05, U'\u2663'},
                          {0x06, U'\u2660'}, {0x41, U'A'},      {0x7F, U'\u2302'},
                          {0x80, U'\u00C7'}, {0xB0, U'\u2591'}, {0xC4, U'\u2500'},
                          {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
                          {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}};
    for (const auto& c : cases) EXPECT_EQ(Cp437Glyph(c.Byte), c.Glyph) << int(c.Byte);
    EXPECT_EQ(Cp437ToUtf8("\xFE "), "\u25A0 ");
}

TEST(HarnessScreen, CallerBytesAreCp437WithAnsiBbsRules) {
    Screen s(Screen::Input::Cp437);
    // Suits and a box line, then a form feed that clears and homes.
    s.Feed("junk\x0c\x1b[1;37;44mA\x03\x05\xc4\x1b[0m");
    EXPECT_EQ(s.Text(1, 1, 4), "A\u2665\u2663\u2500");
    EXPECT_FALSE(s.Contains("junk"));
    Cell a = s.At(1, 1);
    // SGR 1;37 is ANSI white made bright by bold, PC colour 15; 44 is ANSI blue 4, which is 1 in
    // the PC's order.
    EXPECT_EQ(PcForeground(a), 15);
    EXPECT_EQ(PcBackground(a), 1);
    // ESC [2J homes the cursor, split across two feeds; ESC [! is dropped.
    s.Feed("\x1b[5;5Hxy\x1b[");
    // The first feed ended after ESC [, so the screen has to hold those two bytes back. Z in the
    // top left cell shows both that the cursor went home and that ESC [! printed nothing.
    s.Feed("2J\x1b[!Z");
    EXPECT_EQ(s.Text(1, 1, 1), "Z");
    EXPECT_FALSE(s.Contains("xy"));
}

TEST(HarnessScreen, ColoursAndFields) {
    Screen s(Screen::Input::Utf8);
    // The grey field is six cells, columns 10 to 15, so column 16 is black again. 36 is ANSI cyan
    // 6, PC colour 3, here in the last cell of the screen.
    s.Feed("\x1b[3;10H\x1b[30;47m  42  \x1b[0m\x1b[25;80H\x1b[36mZ");
    EXPECT_EQ(s.Field(3, 10, 6), "42");
    EXPECT_EQ(PcBackground(s.At(3, 10)), 7);
    EXPECT_EQ(PcForeground(s.At(3, 10)), 0);
    EXPECT_EQ(PcBackground(s.At(3, 16)), 0);
    EXPECT_EQ(PcForeground(s.At(25, 80)), 3);
    EXPECT_EQ(s.Find("42"), 3);
}

TEST(HarnessDoor, PtyKeysScreenAndExitCode) {
    DoorSetup d;
    d.Exe = "/bin/sh";
    // Raw mode lets dd take the three bytes of ESC O P without a line end, and F1 is printed only
    // if they match.
    d.Args = {"-c",
              "stty raw -echo; printf '\\033[2;3Hready %s' \"$TERM\"; "
              "k=$(dd bs=3 count=1 2>/dev/null); "
              "[ \"$k\" = \"$(printf '\\033OP')\" ] && printf ' F1' ; exit 7"};
    Door door(d);
    ASSERT_TRUE(door.WaitSysop("ready xterm-256color"));
    EXPECT_EQ(door.Sysop().Find("ready"), 2);
    door.Send(keys::F(1));
    EXPECT_TRUE(door.WaitSysop("F1"));
    EXPECT_EQ(door.WaitExit(), 7);
}

TEST(HarnessDoor, HeadlessOutputAndCallerSocket) {
    DoorSetup d;
    d.Exe = "/bin/sh";
    d.Mode = Console::Headless;
    d.Link = Caller::Handle;
    // The shell takes the first argument after the -c script as $0, which is how the script can
    // report the appended switch.
    d.CallerFd = 5;
    // The switch /H5 is appended; the script answers on fd 5.
    d.Args = {"-c",
              "echo \"args $0\" >&2; printf 'hi \\005' >&5; "
              "read -r line <&5; echo \"got $line\"; exit 0"};
    Door door(d);
    ASSERT_TRUE(door.WaitCaller("hi \u2663"));
    door.SendCaller("abc\n");
    EXPECT_TRUE(door.WaitOutput("got abc"));
    EXPECT_EQ(door.WaitExit(), 0);
    EXPECT_NE(door.Stderr().find("args /H5"), std::string::npos) << door.Stderr();
}

TEST(HarnessDoor, SignalledExitAndStdinPipe) {
    DoorSetup d;
    d.Exe = "/bin/sh";
    d.Mode = Console::Headless;
    d.StdinPipe = true;
    // The shell ends itself by signal 15, which the harness reports as 128 + 15, as shells do.
    d.Args = {"-c", "read -r x; echo \"[$x]\"; kill -TERM $$"};
    Door door(d);
    door.Send("line\n");
    EXPECT_TRUE(door.WaitOutput("[line]"));
    EXPECT_EQ(door.WaitExit(), 128 + 15);
}

TEST(HarnessDoor, PumpTakesWhatComesWithinItsTime) {
    DoorSetup d;
    d.Exe = "/bin/sh";
    // The letters come 0.1 seconds apart, so Pump must go on reading after the first one. The last
    // sleep keeps the process alive past the pump.
    d.Args = {"-c", "printf a; sleep 0.1; printf b; sleep 0.1; printf c; exec sleep 30"};
    Door door(d);
    ASSERT_TRUE(door.WaitSysop("a"));
    door.Pump(1500);
    EXPECT_TRUE(door.Sysop().Contains("abc")) << door.Describe();
}

TEST(HarnessDoor, WaitsAreBoundedAndReportTheScreen) {
    DoorSetup d;
    d.Exe = "/bin/sh";
    d.Args = {"-c", "printf 'still here'; exec sleep 30"};
    Door door(d);
    ASSERT_TRUE(door.WaitSysop("still here"));
    // The macro wants exactly one failure holding the given text: the wait reports it itself and
    // returns false, so the inner EXPECT_FALSE adds none.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(door.WaitSysop("never", std::chrono::milliseconds(200))),
                            "still here");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(door.WaitExit(std::chrono::milliseconds(200)), -1),
                            "did not end");
}

TEST(HarnessDoor, AnEndedDoorStopsTheWaitAtOnce) {
    DoorSetup d;
    d.Exe = "/bin/sh";
    d.Args = {"-c", "printf bye; exit 3"};
    Door door(d);
    // The text "ended (code 3)" proves that the exit stopped the wait, not the 60-second limit.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(door.WaitSysop("never", std::chrono::seconds(60))),
                            "ended (code 3)");
    EXPECT_EQ(door.WaitExit(), 3);
}

}  // namespace
}  // namespace tv::e2e
