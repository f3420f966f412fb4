// Today's callers' terminals. The caller's screen is judged as xterm draws
// it (no home on ESC [2J, FF a line feed), in CP437 and, with RV_CHARSET=UTF8,
// in UTF-8, also with the terminal's own defaults (black on white, bold not
// bright), and must match cell for cell, colours included, what a BBS
// terminal shows of the same session. Also: RV_CHARSET=AUTO against terminals that answer as
// UTF-8, as CP437 and not at all; the telnet negotiation; the caller's
// cursor keys; SIGINT in a remote session.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <thread>

#include "harness.h"
#include "link_caller.h"

namespace tv::e2e {
namespace {

using namespace std::string_literals;

using link::HarnessCaller;

const char* kClubQuestion = "Do you see a CLUB character between the arrows?";
const char* kHoldPrompt = "SPACE to hold card, ENTER to draw";

DoorSetup RemoteDoor(const DemoNode& node, Screen::Input terminal,
                     const std::string& charset = "") {
    DoorSetup d = node.Local();
    d.Args = {"TLVN.CFG"};
    d.Link = Caller::Handle;
    d.CallerTerminal = terminal;
    if (!charset.empty()) d.Env.push_back({"RV_CHARSET", charset});
    return d;
}

// What a BBS terminal receives of a UTF-8 caller's bytes: the same text in
// CP437, each glyph back to its byte (by the harness's own table).
std::string Utf8ToCp437(const std::string& utf8) {
    static const std::map<std::string, char> table = [] {
        std::map<std::string, char> t;
        for (int b = 1; b < 256; ++b)
            if (b < 0x20 || b >= 0x7F) t[Utf8(Cp437Glyph(uint8_t(b)))] = char(b);
        return t;
    }();
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string ch = utf8.substr(i, len);
        if (len == 1) {
            out += ch;
        } else {
            auto it = table.find(ch);
            out += it != table.end() ? it->second : '?';
        }
        i += len;
    }
    return out;
}

// The screen a BBS terminal shows after the whole session so far.
struct Judge {
    bool utf8;
    // Before the door's first clear the screen still holds what was there
    // (on the terminal's own background): only the cells the door wrote are
    // compared.
    void Same(Door& door, const std::string& what, bool writtenOnly = false) const {
        door.Pump(300);  // the rest of the screen
        Screen bbs(Screen::Input::Cp437);
        bbs.Feed(utf8 ? Utf8ToCp437(door.CallerBytes()) : door.CallerBytes());
        const Screen& s = door.CallerScreen();
        int differences = 0;
        for (int r = 1; r <= 25 && differences < 5; ++r) {
            for (int c = 1; c <= 80 && differences < 5; ++c) {
                const Cell a = s.At(r, c), b = bbs.At(r, c);
                const int fa = s.DrawnForeground(a), ba = s.DrawnBackground(a);
                const int fb = bbs.DrawnForeground(b), bb = bbs.DrawnBackground(b);
                if (writtenOnly && a.Text == " " && b.Text == " ") continue;
                if (a.Text != b.Text || fa != fb || ba != bb || a.Blink != b.Blink) {
                    ADD_FAILURE() << what << ": row " << r << " column " << c << " shows \""
                                  << a.Text << "\" " << fa << "/" << ba << ", a BBS terminal \""
                                  << b.Text << "\" " << fb << "/" << bb;
                    ++differences;
                }
            }
        }
        if (differences) ADD_FAILURE() << "xterm:\n" << s.Dump() << "BBS terminal:\n" << bbs.Dump();
        EXPECT_EQ(s.Cursor(), bbs.Cursor()) << what;
    }
};

struct XtermCase {
    const char* name;
    Screen::Input terminal;
    const char* charset;
    TerminalProfile profile = kBbsProfile;
};

void PrintTo(const XtermCase& c, std::ostream* os) {
    *os << c.name;
}

class XtermCaller : public ::testing::TestWithParam<XtermCase> {};

TEST_P(XtermCaller, SeesWhatABbsTerminalShows) {
    DemoNode node;
    node.WriteFile("TLVN.HST", "Alice Able won 12 minutes\r\nBob Baker lost 7 minutes\r\n");
    DoorSetup setup = RemoteDoor(node, GetParam().terminal, GetParam().charset);
    setup.CallerProfile = GetParam().profile;
    Door door(setup);
    const Judge judge{GetParam().terminal == Screen::Input::Utf8};
    const Screen& s = door.CallerScreen();

    ASSERT_TRUE(door.WaitCaller(kClubQuestion));
    // The club is drawn as a club, not as a control.
    EXPECT_TRUE(s.Contains("> ♣ <")) << s.Dump();
    judge.Same(door, "the club question", true);
    door.SendCaller("\r");
    ASSERT_TRUE(door.WaitCaller("Press any key to continue"));
    judge.Same(door, "the opening screen");
    door.SendCaller(" ");
    ASSERT_TRUE(door.WaitCaller("Press [any key] to continue"));
    judge.Same(door, "the banner");
    door.SendCaller(" ");
    ASSERT_TRUE(door.WaitCaller("Your Selection:"));
    judge.Same(door, "the playing field");

    door.SendCaller("T");
    ASSERT_TRUE(
        door.WaitUntil([&] { return ReadGameFields(s).Message == kHoldPrompt; }, "the deal"));
    door.SendCaller(" 6 ");  // hold cards 1 and 2
    ASSERT_TRUE(door.WaitUntil([&] { return s.At(5, 25).Text == "H"; }, "the hold markers"));
    judge.Same(door, "the dealt cards with hold markers");
    door.SendCaller("\r");
    ASSERT_TRUE(door.WaitUntil(
        [&] {
            const std::string m = ReadGameFields(s).Message;
            return !m.empty() && m != kHoldPrompt;
        },
        "the result"));
    judge.Same(door, "the result of the hand");

    door.SendCaller("P");
    ASSERT_TRUE(door.WaitUntil([&] { return s.Field(11, 40, 36) == "Payout Schedule"; },
                               "the payout schedule"));
    judge.Same(door, "the payout schedule");
    door.SendCaller("\r");
    ASSERT_TRUE(door.WaitUntil([&] { return s.Contains("S E L E C T I O N  M E N U"); },
                               "the menu after the schedule"));

    door.SendCaller("L");
    ASSERT_TRUE(door.WaitUntil([&] { return s.Contains("Alice Able won 12 minutes"); },
                               "the last five players"));
    judge.Same(door, "Last Five Players");
    door.SendCaller(" ");
    ASSERT_TRUE(door.WaitUntil([&] { return s.Contains("S E L E C T I O N  M E N U"); },
                               "the menu after the players"));

    door.SendCaller("Q");
    ASSERT_TRUE(door.WaitCaller("Adjusted time limit:"));
    ASSERT_TRUE(door.WaitCaller("Press [any key] to continue"));
    judge.Same(door, "the summary");
    door.SendCaller(" ");
    EXPECT_EQ(door.WaitExit(), 0) << door.Describe();
    if (judge.utf8) {
        // Nothing below 20h but the controls a terminal acts on: no ENQ.
        for (const char c : door.CallerBytes()) {
            const auto b = static_cast<uint8_t>(c);
            if (b < 0x20) {
                EXPECT_TRUE(b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == 27)
                    << int(b);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, XtermCaller,
                         ::testing::Values(XtermCase{"Cp437", Screen::Input::Cp437Xterm, ""},
                                           XtermCase{"Utf8", Screen::Input::Utf8, "UTF8"},
                                           // The terminal's own defaults: black on white
                                           // (xterm), bold in a heavier font only (VTE).
                                           XtermCase{"Cp437OnWhite", Screen::Input::Cp437Xterm, "",
                                                     kWhiteBackgroundProfile},
                                           XtermCase{"Utf8OnWhite", Screen::Input::Utf8, "UTF8",
                                                     kWhiteBackgroundProfile},
                                           XtermCase{"Utf8BoldNotBright", Screen::Input::Utf8,
                                                     "UTF8", kBoldNotBrightProfile}),
                         [](const auto& info) { return std::string(info.param.name); });

// RV_CHARSET=AUTO: the probe's answer decides; it never shows, never counts
// as keys, and the start-up waits no longer for it.
struct AutoCase {
    const char* name;
    Screen::Input terminal;
    bool answers;
    bool utf8;  // the door should settle on UTF-8
    // CHARSET=AUTO in the configuration, as a new installation has it,
    // instead of RV_CHARSET=AUTO.
    bool viaConfig = false;
};

void PrintTo(const AutoCase& c, std::ostream* os) {
    *os << c.name;
}

class AutoCharset : public ::testing::TestWithParam<AutoCase> {};

TEST_P(AutoCharset, TheTerminalsAnswerDecides) {
    DemoNode node;
    if (GetParam().viaConfig) {
        std::vector<std::string> values = NodeSetup{}.Values;
        values.push_back("CHARSET=AUTO");
        node.WriteConfig(values);
    }
    DoorSetup d = RemoteDoor(node, GetParam().terminal, GetParam().viaConfig ? "" : "AUTO");
    d.CallerAnswers = GetParam().answers;
    Door door(d);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(door.WaitCaller(kClubQuestion));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The terminal query waits about three seconds (up to four), no more.
    EXPECT_LT(waited, std::chrono::milliseconds(5000));
    const std::string& raw = door.CallerBytes();
    const std::size_t club = raw.find("> ");
    ASSERT_NE(club, std::string::npos);
    const std::string glyph = raw.substr(club + 2 + raw.substr(club + 2).find('m') + 1, 3);
    if (GetParam().utf8) {
        EXPECT_EQ(glyph, "♣");
    } else {
        EXPECT_EQ(glyph[0], '\x05');
    }
    // The probe character is rubbed out.
    const Screen& s = door.CallerScreen();
    EXPECT_FALSE(s.Contains("é")) << s.Dump();
    EXPECT_FALSE(s.Contains("├⌐")) << s.Dump();
    // Exactly: after the clean-up the screen shows what it showed before the
    // probe (after the terminal query), with the cursor where it was. The
    // next line end the door sends comes after the clean-up.
    {
        const std::size_t query = raw.find("\x1B[!");
        ASSERT_NE(query, std::string::npos);
        const std::size_t probe = raw.find("\x1B[6n", query);
        ASSERT_NE(probe, std::string::npos);
        const std::size_t lineEnd = raw.find_first_of("\r\n", probe);
        ASSERT_NE(lineEnd, std::string::npos);
        Screen before(GetParam().terminal), after(GetParam().terminal);
        before.Feed(raw.substr(0, query + 3));
        after.Feed(raw.substr(0, lineEnd));
        EXPECT_EQ(after.Cursor(), before.Cursor()) << after.Dump();
        for (int r = 1; r <= 25; ++r) {
            for (int c = 1; c <= 80; ++c) {
                const Cell a = after.At(r, c), b = before.At(r, c);
                // A blank shows only its background.
                EXPECT_TRUE(a.Text == b.Text && PcBackground(a) == PcBackground(b) &&
                            (a.Text == " " || PcForeground(a) == PcForeground(b)))
                    << "row " << r << " column " << c << ": \"" << a.Text << "\" "
                    << PcForeground(a) << "/" << PcBackground(a) << ", before the probe \""
                    << b.Text << "\" " << PcForeground(b) << "/" << PcBackground(b);
            }
        }
    }
    // The answers were no keys: the club question still waits, and then
    // takes its answer.
    door.Pump(300);
    EXPECT_FALSE(s.Contains("Press any key to continue"));
    door.SendCaller("Y");
    ASSERT_TRUE(door.WaitCaller("Press any key to continue"));
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, AutoCharset,
    ::testing::Values(AutoCase{"Utf8Answers", Screen::Input::Utf8, true, true},
                      AutoCase{"Cp437Answers", Screen::Input::Cp437, true, false},
                      AutoCase{"NeverAnswers", Screen::Input::Utf8, false, false},
                      AutoCase{"Cp437NeverAnswers", Screen::Input::Cp437, false, false},
                      AutoCase{"ConfiguredUtf8Answers", Screen::Input::Utf8, true, true, true},
                      AutoCase{"ConfiguredCp437Answers", Screen::Input::Cp437, true, false, true},
                      AutoCase{"ConfiguredNeverAnswers", Screen::Input::Utf8, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The caller's height from the terminal's answer to the probe: from 22 rows
// on, the pictures never scroll and the playing field is where the screen
// map puts it, as on a 25-row BBS terminal; below that the caller is told
// once, on the banner.
// Or from a telnet client's window size (NAWS), with the character set
// given, so without the probe.
struct HeightCase {
    int rows;
    bool naws;
};

void PrintTo(const HeightCase& c, std::ostream* os) {
    *os << c.rows << (c.naws ? " rows by NAWS" : " rows by the probe");
}

class CallerHeight : public ::testing::TestWithParam<HeightCase> {};

TEST_P(CallerHeight, TheFieldIsWhereTheScreenMapPutsItOrTheCallerIsTold) {
    const int rows = GetParam().rows;
    DemoNode node;
    DoorSetup d = RemoteDoor(node, Screen::Input::Utf8, GetParam().naws ? "UTF8" : "AUTO");
    d.CallerRows = rows;
    Door door(d);
    const Screen& s = door.CallerScreen();
    if (GetParam().naws) {
        door.SendCaller("\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00"s + char(rows) + "\xFF\xF0");
    }
    ASSERT_TRUE(door.WaitCaller(kClubQuestion));
    door.SendCaller("\r");
    ASSERT_TRUE(door.WaitCaller("Press any key to continue"));
    door.SendCaller(" ");
    ASSERT_TRUE(door.WaitCaller("Press [any key] to continue"));
    const std::string note = "Your screen has " + std::to_string(rows) +
                             " rows; the game needs 22, so part of it is "
                             "not shown.";
    EXPECT_EQ(s.Contains(note), rows < 22) << s.Dump();
    door.SendCaller(" ");
    ASSERT_TRUE(door.WaitCaller("Your Selection:"));
    door.SendCaller("T");
    ASSERT_TRUE(
        door.WaitUntil([&] { return ReadGameFields(s).Message == kHoldPrompt; }, "the deal"));
    door.SendCaller(" ");
    ASSERT_TRUE(door.WaitUntil([&] { return s.At(5, 25).Text == "H"; }, "the hold marker"));
    door.Pump(300);
    if (rows >= 22) {
        Screen bbs(Screen::Input::Cp437);
        bbs.Feed(Utf8ToCp437(door.CallerBytes()));
        for (int r = 1; r <= 22; ++r)
            EXPECT_EQ(s.Row(r), bbs.Row(r)) << "row " << r << "\n" << s.Dump();
        EXPECT_EQ(s.Cursor(), bbs.Cursor());
    }
    // Once: the banner says it, nothing else does.
    std::size_t times = 0;
    for (std::size_t p = door.CallerBytes().find(note); p != std::string::npos;
         p = door.CallerBytes().find(note, p + 1))
        ++times;
    EXPECT_EQ(times, rows < 22 ? 1u : 0u);
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, CallerHeight,
                         ::testing::Values(HeightCase{21, false}, HeightCase{22, false},
                                           HeightCase{23, false}, HeightCase{24, false},
                                           HeightCase{25, false}, HeightCase{21, true},
                                           HeightCase{22, true}));

// RV_CHARSET, where it is set, is the sysop's choice over the configuration:
// no probe, CP437 from the first byte.
TEST(CharsetSetting, TheEnvironmentWinsOverTheConfiguration) {
    DemoNode node;
    std::vector<std::string> values = NodeSetup{}.Values;
    values.push_back("CHARSET=AUTO");
    node.WriteConfig(values);
    Door door(RemoteDoor(node, Screen::Input::Utf8, "CP437"));
    ASSERT_TRUE(door.WaitCaller(kClubQuestion));
    EXPECT_EQ(door.CallerBytes().find("\x1B[6n"), std::string::npos);
    EXPECT_NE(door.CallerBytes().find("> \x1B[0;1;31;40m\x05"), std::string::npos);
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 1);
}

std::string Cmd(uint8_t verb, uint8_t option) {
    return std::string{char(0xFF), char(verb), char(option)};
}

TEST(Telnet, OpensWithCharacterModeAndAnswersTheClient) {
    DemoNode node;
    Door door(RemoteDoor(node, Screen::Input::Cp437));
    ASSERT_TRUE(door.WaitUntil([&] { return door.CallerTelnet().size() >= 6; }, "the opening"));
    EXPECT_EQ(door.CallerTelnet(), Cmd(0xFB, 1) + Cmd(0xFB, 3));
    // A client's opening: DO TTYPE, WILL NAWS, DO ECHO, DO SGA, and junk.
    door.SendCaller(Cmd(0xFD, 24) + Cmd(0xFB, 31) + Cmd(0xFD, 1) + Cmd(0xFD, 3) + Cmd(0xFD, 0x99) +
                    Cmd(0xFB, 0x42) + "\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"s);
    const std::string want = Cmd(0xFB, 1) + Cmd(0xFB, 3) + Cmd(0xFC, 24) + Cmd(0xFD, 31) +
                             Cmd(0xFC, 0x99) + Cmd(0xFE, 0x42);
    ASSERT_TRUE(
        door.WaitUntil([&] { return door.CallerTelnet().size() >= want.size(); }, "the answers"));
    // The client acknowledges the refusals: no further answer comes.
    door.SendCaller(Cmd(0xFE, 24));
    ASSERT_TRUE(door.WaitCaller(kClubQuestion));
    door.Pump(200);
    EXPECT_EQ(door.CallerTelnet(), want);
    // None of it was taken as keys: the question takes its answer now.
    EXPECT_FALSE(door.CallerScreen().Contains("Press any key to continue"));
    door.SendCaller("\r\n");
    ASSERT_TRUE(door.WaitCaller("Press any key to continue"));
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 1);
}

// The marker under card j is at row 5, column 18 + 7 j.
int MarkerAt(const Screen& s) {
    int at = 0;
    for (int j = 1; j <= 5; ++j)
        if (s.At(5, 18 + 7 * j).Text == "■") at = at ? -1 : j;
    return at;
}

TEST(CursorKeys, MoveTheMarkerAtTheHoldPromptAndDoNothingElsewhere) {
    DemoNode node;
    Door door(RemoteDoor(node, Screen::Input::Cp437Xterm));
    HarnessCaller caller{door};
    ASSERT_TRUE(link::AnswerStartupAsCaller(caller, "\r\n"));
    const Screen& s = door.CallerScreen();
    const std::string turns = ReadGameFields(s).TurnsTaken;
    // At the menu: both forms, whole and split, are swallowed.
    door.SendCaller("\x1b[C");
    door.SendCaller("\x1bOD");
    door.SendCaller("\x1b");
    door.Pump(50);
    door.SendCaller("[A");
    door.SendCaller("\x1bO");
    door.Pump(50);
    door.SendCaller("B");
    door.Pump(500);
    EXPECT_EQ(ReadGameFields(s).TurnsTaken, turns);
    EXPECT_TRUE(ReadGameFields(s).Message.empty()) << s.Dump();

    door.SendCaller("T");
    ASSERT_TRUE(
        door.WaitUntil([&] { return ReadGameFields(s).Message == kHoldPrompt; }, "the deal"));
    ASSERT_TRUE(door.WaitUntil([&] { return MarkerAt(s) == 1; }, "the marker on card 1"));
    struct Step {
        std::string first, second;  // second: sent a moment later
        int marker;
    };
    const Step steps[] = {
        {"\x1b[C", "", 2},        // right, CSI form
        {"\x1bOC", "", 3},        // right, SS3 form
        {"\x1b", "[C", 4},        // split after ESC
        {"\x1bO", "C", 5},        // split inside the SS3 form
        {"\x1b[", "D", 4},        // left, split inside the CSI form
        {"\x1bOD\x1b[D", "", 2},  // two lefts in one read
        {"\x1b[A\x1b[B", "", 2},  // up and down do nothing
    };
    for (const Step& step : steps) {
        door.SendCaller(step.first);
        if (!step.second.empty()) {
            door.Pump(50);
            door.SendCaller(step.second);
        }
        EXPECT_TRUE(door.WaitUntil([&] { return MarkerAt(s) == step.marker; }, "the marker"))
            << "after " << ::testing::PrintToString(step.first + step.second);
    }
    door.Pump(300);
    EXPECT_EQ(MarkerAt(s), 2);
    // No card was held by any of it.
    for (int j = 1; j <= 5; ++j) EXPECT_NE(s.At(5, 18 + 7 * j).Text, "H") << j;
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 1);
}

TEST(RemoteSignals, SigintDoesNotEndARemoteSession) {
    DemoNode node;
    Door door(RemoteDoor(node, Screen::Input::Cp437));
    ASSERT_TRUE(door.WaitCaller(kClubQuestion));
    door.Signal(SIGINT);
    door.Pump(500);
    EXPECT_FALSE(door.Exited());
    door.SendCaller("\r");
    ASSERT_TRUE(door.WaitCaller("Press any key to continue"));
    door.Signal(SIGTERM);
    EXPECT_EQ(door.WaitExit(), 1);
}

}  // namespace
}  // namespace tv::e2e
