// The sysop's console on the terminals sysops use: an 8-colour terminal
// shows what a 256-colour one shows (bright colours as bold, dark grey
// included), an unknown terminal type falls back to one that works and
// says so, and a terminal below 80x25 is told the size the door needs.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "harness.h"

namespace tv::e2e {
namespace {

struct Look {
    std::string Text;
    int Fg, Bg;
};

// Rows 1 to 23 (the playing field, not the status line with its clock).
std::vector<Look> Field(const Screen& s) {
    std::vector<Look> cells;
    for (int r = 1; r <= 23; ++r)
        for (int c = 1; c <= 80; ++c) {
            const Cell cell = s.At(r, c);
            cells.push_back({cell.Text, PcForeground(cell), PcBackground(cell)});
        }
    return cells;
}

// The game screen on a terminal of the given type.
std::vector<Look> GameScreenOn(const std::string& term) {
    DemoNode node;
    DoorSetup d = node.Local();
    d.Env = {{"TERM", term}};
    Door door(d);
    EXPECT_TRUE(AnswerStartup(door)) << door.Describe();
    // The coins are drawn last, after the menu.
    EXPECT_TRUE(door.WaitUntil(
        [&] { return ToNumber(ReadGameFields(door.Sysop()).Coins) != INT32_MIN; }, "the coins"));
    std::vector<Look> cells = Field(door.Sysop());
    door.Signal(SIGTERM);
    door.WaitExit();
    return cells;
}

TEST(ConsoleTerminals, EightColoursShowWhatSixteenShow) {
    const std::vector<Look> full = GameScreenOn("xterm-256color");
    int darkGrey = 0;
    for (const Look& l : full)
        if (l.Fg == 8 && l.Text != " ") ++darkGrey;
    ASSERT_GT(darkGrey, 0) << "the game screen has text in dark grey";
    for (const char* term : {"xterm", "linux", "screen"}) {
        SCOPED_TRACE(term);
        const std::vector<Look> eight = GameScreenOn(term);
        ASSERT_EQ(eight.size(), full.size());
        int differ = 0;
        for (std::size_t i = 0; i < full.size(); ++i) {
            if (full[i].Text == " " && eight[i].Text == " " && full[i].Bg == eight[i].Bg) continue;
            if (full[i].Text != eight[i].Text || full[i].Fg != eight[i].Fg ||
                full[i].Bg != eight[i].Bg)
                ++differ;
        }
        EXPECT_EQ(differ, 0);
    }
}

TEST(ConsoleTerminals, AnUnknownTerminalTypeFallsBackAndSaysSo) {
    DemoNode node;
    DoorSetup d = node.Local();
    d.Env = {{"TERM", "no-such-terminal-here"}};
    Door door(d);
    ASSERT_TRUE(AnswerStartup(door)) << door.Describe();
    const std::string& raw = door.Sysop().Raw();
    const std::string note = "\"no-such-terminal-here\" is not known here";
    ASSERT_NE(raw.find(note), std::string::npos) << door.Describe();
    EXPECT_EQ(raw.find(note), raw.rfind(note)) << "said once";
    EXPECT_NE(raw.find("drawn as xterm-256color"), std::string::npos);
    door.Signal(SIGTERM);
    door.WaitExit();
}

TEST(ConsoleTerminals, ASmallTerminalIsToldTheSizeTheDoorNeeds) {
    DemoNode node;
    DoorSetup d = node.Local();
    d.Rows = 24;
    Door door(d);
    door.Pump(1500);
    const std::string& raw = door.Sysop().Raw();
    const std::string note = "needs a terminal of 80x25; this one is 80x24";
    EXPECT_TRUE(door.WaitUntil([&] { return raw.find(note) != std::string::npos; }, "the note"));
    EXPECT_EQ(raw.find(note), raw.rfind(note)) << "said once";
    door.Signal(SIGTERM);
    door.WaitExit();
}

}  // namespace
}  // namespace tv::e2e
