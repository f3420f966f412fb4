// Display files: the control codes and macros, the choice of the file, the
// caller's record read afresh, the missing-file message and the guard that
// keeps the local output above the status line. What the caller receives is
// recorded by a fake caller link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/status_line.h"
#include "door/exitinfo.h"
#include "output_test_support.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "platform/sysop_terminal.h"
#include "session/session_info.h"
#include "support_files.h"
#include "support_temp_dir.h"
#include "term/caller_colors.h"
#include "term/caller_cursor.h"
#include "term/display_file.h"
#include "term/output.h"

using namespace std::string_literals;
using namespace tv;
using tvtest::AttrAt;
using tvtest::CharAt;
using tvtest::RowText;

namespace {

namespace ex = exitinfo;

// The caller's record the macros read.
ExitInfoRecord SampleRecord() {
    // The values are picked so that a macro reading the wrong field or the wrong width shows up.
    // Posts are 65535, which a signed 16-bit read would turn into -1, while the credit of -250 and
    // the -5 minutes today must keep their minus sign. Security 200, 77 calls, 3 uploads and 9
    // downloads all differ, so swapped fields cannot pass unnoticed.
    ExitInfoRecord r;
    r.SetI32(ex::kTotalCalls, 123456);
    r.SetStr(ex::kAddress1, 50, "1 Main St");
    r.SetStr(ex::kAddress2, 50, "Apt 2");
    r.SetStr(ex::kAddress3, 50, "Springfield");
    r.SetStr(ex::kHandle, 35, "Zeus");
    r.SetStr(ex::kDataPhone, 15, "555-0100");
    r.SetStr(ex::kVoicePhone, 15, "555-0199");
    r.SetStr(ex::kLastTime, 5, "21:45");
    r.SetStr(ex::kLastDate, 8, "12-21-26");
    // 0x44 is 0100 0100 in binary. The macro tables ask for bits 1, 2, 6 and 7, so they meet two
    // set bits and two clear ones: NO, YES, YES, NO.
    r.SetByte(ex::kAttribute1, 0x44);  // bits 2 and 6
    r.SetByte(ex::kAttribute2, 0x01);  // bit 0
    r.SetI32(ex::kCredit, -250);
    r.SetU16(ex::kMsgsPosted, 65535);
    r.SetU16(ex::kSecurity, 200);
    r.SetI32(ex::kLastRead, 4242);
    r.SetI32(ex::kNoCalls, 77);
    r.SetI32(ex::kUploads, 3);
    r.SetI32(ex::kDownloads, 9);
    r.SetI32(ex::kUploadsK, 1500);
    r.SetI32(ex::kDownloadsK, 2600);
    r.SetI16(ex::kTodayMinutes, -5);
    r.SetU16(ex::kScreenLength, 24);
    r.SetStr(ex::kFirstDate, 8, "01-02-20");
    r.SetStr(ex::kBirthDate, 8, "03-04-80");
    r.SetStr(ex::kSubDate, 8, "05-06-27");
    r.SetByte(ex::kDateFormat, 3);
    r.SetU16(ex::kSysopPages, 4);
    return r;
}

// The ASSERT leaves this helper, not the test that called it, so after a failed write the test is
// marked failed but still runs on. The name is relative and lands in the current directory.
void WriteFile(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(tv::testing::WriteFile(name, bytes)) << name;
}

// Keys injected for one test stay queued until something reads them, so both SetUp and TearDown
// empty the queue. A leftover Enter would otherwise end a later test's Ctrl-A wait too early.
void DrainKeys() {
    while (LocalKeyPressed()) ReadLocalKey();
}

// Lengths in milliseconds of the pauses asked for, in order. The function installed in SetUp
// records them here without sleeping, so a test can check a pause without sitting through it.
std::vector<int> gDelays;

// Each test starts with an exitinfo.bbs in place, an ANSI caller and a fresh recording link. Most
// tests then go through Show, which writes a file, displays it and hands back the caller's bytes
// to compare with a literal.
class DisplayFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tvtest::ResetKitForOutputTests();
        ResetTermination();
        DrainKeys();
        gDelays.clear();
        SetDelayFunction([](int ms) { gDelays.push_back(ms); });
        scratch_.emplace("tv_display");
        // ShowFile reads this record on each call, and ends the program with exit code 5 when it
        // is missing, so it has to exist before a test body runs.
        WriteRecord(SampleRecord());
        Session.UserName = "JOHN Q PUBLIC";
        Session.UserFirstName = "JOHN";
        Session.UserLocation = "NEW YORK, NY";
        Session.BaudString = "38400 BPS";
        Session.MinutesLeft = 60;
        Session.TermMode = 1;
        // The X stands at a different place in each of the four flag strings, so a macro that
        // takes its text from a neighbouring set fails its comparison.
        Session.FlagsA = "X-------";
        Session.FlagsB = "-X------";
        Session.FlagsC = "--X-----";
        Session.FlagsD = "---X----";
        link_ = &tvtest::AttachRecordingLink();
    }
    void TearDown() override {
        scratch_.reset();
        DrainKeys();
        // An empty function takes out the recording lambda, so later tests do not go on adding to
        // gDelays.
        SetDelayFunction({});
        ResetTermination();
        tvtest::ResetKitForOutputTests();
        SetClockSource({});
    }

    static void WriteRecord(const ExitInfoRecord& r, const std::string& name = "exitinfo.bbs") {
        WriteFile(name, std::string(r.Raw()));
    }

    // Shows a file of the given bytes (text colour 0: nothing but the file's
    // own bytes goes out) and returns what the caller received.
    std::string Show(const std::string& bytes, const std::string& name = "T.ASC") {
        WriteFile(name, bytes);
        // Clearing just before the call makes the result belong to this file alone. The cursor,
        // the local screen and the current colour are not reset here: a second Show in the same
        // test goes on from where the first one stopped.
        link_->received.clear();
        ShowFile(0, name);
        return link_->received;
    }

    // Optional, so that the directory is made in SetUp and removed in TearDown, and not with the
    // fixture object itself.
    std::optional<tv::testing::TempDir> scratch_;
    // Does not own the link. It points at the one attached in SetUp, so it must not be deleted
    // here.
    tvtest::RecordingLink* link_ = nullptr;
};

// Both texts are std::string and not char pointers, because some cases hold NUL bytes, which would
// end a C string early.
struct Case {
    const char* what;
    std::string file;
    std::string caller;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's description in
// a failure, in place of a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

// ---- macros ----

class MacroTest : public DisplayFileTest, public ::testing::WithParamInterface<Case> {};

TEST_P(MacroTest, InsertsTheCallersFact) {
    EXPECT_EQ(Show(GetParam().file), GetParam().caller);
}

// Builds both sides of a case from one lead-in, one letter and the text expected. Lead 6 (Ctrl-F)
// with 'O' and "200" gives the file "<", 0x06, "O>" and the expected line "<200>". The angle
// brackets show that exactly the two code bytes were replaced, with nothing lost or added on
// either side.
Case Macro(const char* what, char lead, char letter, const std::string& text) {
    return {what, "<"s + lead + letter + ">\r\n", "<" + text + ">\r\n"};
}

// Letters are case-sensitive: 'A' gives the name, but 'a' falls outside the table and gives N/A,
// like '?'. Names and location are stored in capitals here and come out proper-cased, including
// the state, so "NY" turns into "Ny".
INSTANTIATE_TEST_SUITE_P(
    CtrlF, MacroTest,
    ::testing::Values(
        Macro("A proper-cased name", 6, 'A', "John Q Public"),
        Macro("B proper-cased location", 6, 'B', "New York, Ny"), Macro("C", 6, 'C', "Hidden"),
        Macro("D data phone", 6, 'D', "555-0100"), Macro("E voice phone", 6, 'E', "555-0199"),
        Macro("F last date", 6, 'F', "12-21-26"), Macro("G last time", 6, 'G', "21:45"),
        Macro("H flags A", 6, 'H', "X-------"), Macro("I flags B", 6, 'I', "-X------"),
        Macro("J flags C", 6, 'J', "--X-----"), Macro("K flags D", 6, 'K', "---X----"),
        Macro("L signed credit", 6, 'L', "-250"), Macro("M unsigned posts", 6, 'M', "65535"),
        Macro("N last read", 6, 'N', "4242"), Macro("O security", 6, 'O', "200"),
        Macro("P calls", 6, 'P', "77"), Macro("Q uploads", 6, 'Q', "3"),
        Macro("R upload kb", 6, 'R', "1500"), Macro("S downloads", 6, 'S', "9"),
        Macro("T download kb", 6, 'T', "2600"), Macro("U signed minutes today", 6, 'U', "-5"),
        Macro("V screen length", 6, 'V', "24"), Macro("W first name", 6, 'W', "John"),
        Macro("X ansi", 6, 'X', "YES"), Macro("Y attr1 bit 2", 6, 'Y', "YES"),
        Macro("Z attr1 bit 1", 6, 'Z', "NO"), Macro("0 attr1 bit 6", 6, '0', "YES"),
        Macro("1 attr1 bit 7", 6, '1', "NO"), Macro("2 attr2 bit 0", 6, '2', "YES"),
        Macro("3 handle", 6, '3', "Zeus"), Macro("4 first call", 6, '4', "01-02-20"),
        Macro("5 birth date", 6, '5', "03-04-80"), Macro("6 subscription", 6, '6', "05-06-27"),
        Macro("$ address 1", 6, '$', "1 Main St"), Macro("% address 2", 6, '%', "Apt 2"),
        Macro("& address 3", 6, '&', "Springfield"), Macro("< date format 3", 6, '<', "DD-Mmm-YY"),
        Macro("letter outside the table", 6, '?', "N/A"),
        Macro("lower-case letter", 6, 'a', "N/A")));

// The same letter can mean different things after the two lead-ins. 'A' is the total calls here
// but the name after Ctrl-F, and 'W' gives the first name as stored, "JOHN", where Ctrl-F gives
// "John". The speed stops at the first space, so "38400 BPS" becomes "38400". The clock and date
// rows need a fixed clock to hold.
INSTANTIATE_TEST_SUITE_P(
    CtrlK, MacroTest,
    ::testing::Values(
        Macro("A total calls", 11, 'A', "123456"), Macro("F sysop pages", 11, 'F', "4"),
        Macro("I clock", 11, 'I', "12:34:56"), Macro("J date", 11, 'J', "03-14-26"),
        Macro("L", 11, 'L', "0"), Macro("N", 11, 'N', "0"), Macro("P", 11, 'P', "0"),
        Macro("M minutes today", 11, 'M', "-5"), Macro("U minutes today", 11, 'U', "-5"),
        Macro("O minutes left", 11, 'O', "60"), Macro("R speed", 11, 'R', "38400"),
        Macro("S downloads", 11, 'S', "9"), Macro("T download kb", 11, 'T', "2600"),
        Macro("V screen length", 11, 'V', "24"), Macro("W first name as stored", 11, 'W', "JOHN"),
        Macro("X ansi", 11, 'X', "YES"), Macro("Y", 11, 'Y', "YES"), Macro("Z", 11, 'Z', "NO"),
        Macro("0", 11, '0', "YES"), Macro("1", 11, '1', "NO"), Macro("2", 11, '2', "YES"),
        Macro("B not available", 11, 'B', "N/A"), Macro("Q not available", 11, 'Q', "N/A"),
        Macro("letter outside the table", 11, '?', "N/A")));

// Formats 0 to 2 are padded with a blank to nine characters, the length of "DD-Mmm-YY"; the square
// brackets make that blank count in the comparison. A format above 3 inserts nothing at all, not
// N/A. The file has no line end of its own, yet the caller still gets CR LF.
TEST_F(DisplayFileTest, DateFormatMacro) {
    const struct {
        uint8_t format;
        const char* text;
    } cases[] = {{0, "DD-MM-YY "}, {1, "MM-DD-YY "}, {2, "YY-MM-DD "},
                 {3, "DD-Mmm-YY"}, {4, ""},          {255, ""}};
    for (const auto& c : cases) {
        ExitInfoRecord r = SampleRecord();
        r.SetByte(ex::kDateFormat, c.format);
        WriteRecord(r);
        EXPECT_EQ(Show("[\x06<]"), "["s + c.text + "]\r\n") << int(c.format);
    }
}

TEST_F(DisplayFileTest, PlainModeAnswersNoForAnsi) {
    Session.TermMode = 0;
    EXPECT_EQ(Show("\x06X \x0BX"), "NO NO\r\n");
}

TEST_F(DisplayFileTest, SpeedWithoutASpaceIsTheWholeText) {
    Session.BaudString = "Local";
    EXPECT_EQ(Show("\x0BR"), "Local\r\n");
}

// An insertion holds at most 80 characters: of the 200 letters the caller gets one capital Z and
// 79 small ones. The cut must not swallow the CR LF after it. The literal is split after \x06
// because the compiler would otherwise read \x06B as one hex escape, the letter k.
TEST_F(DisplayFileTest, ALocationLongerThanAnInsertionIsCutButTheLineStillEnds) {
    Session.UserLocation = std::string(200, 'z');
    EXPECT_EQ(Show("\x06"
                   "B"),
              "Z" + std::string(79, 'z') + "\r\n");
}

// ---- control codes and the walk ----

class WalkTest : public DisplayFileTest, public ::testing::WithParamInterface<Case> {};

// Compares the complete byte stream, so an extra colour sequence or a missing line end fails a
// case as surely as wrong text.
TEST_P(WalkTest, CallerReceives) {
    EXPECT_EQ(Show(GetParam().file), GetParam().caller);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, WalkTest,
    ::testing::Values(
        Case{"plain text", "Hello\r\n", "Hello\r\n"},
        Case{"Ctrl-B to Ctrl-E vanish",
             "a\x02\x03\x04\x05"
             "b\r\n",
             "ab\r\n"},
        Case{"prompt 497, digits not shown", "\x0B]497 x\r\n", "***MESSAGE*** from x\r\n"},
        Case{"prompt 496", "\x0B]496", "on node\r\n"},
        Case{"prompt 258", "\x0B]258!", "Press (RETURN) to continue:!\r\n"},
        Case{"other prompt number shows its digits and two again", "\x0B]123", "12323\r\n"},
        Case{"short prompt number at the end", "\x0B]49", "499\r\n"},
        Case{"prompt with nothing after it", "x\x0B]", "x\r\n"},
        Case{"Ctrl-F letter outside the table replaces both", "a\x06?b", "aN/Ab\r\n"},
        Case{"Ctrl-F at the end of a line", "x\x06", "xN/A\r\n"},
        Case{"Ctrl-K at the end of a line", "x\x0B", "xN/A\r\n"},
        Case{"Ctrl-F then Ctrl-K: the system macro wins", "\x06\x0BO.", "60.\r\n"},
        Case{"colour code 1E", "a\x0B[1Eb", "a\x1B[0;1;33;44mb\r\n"},
        Case{"colour code 9C", "\x0B[9C", "\x1B[1;5;31;44m\r\n"},
        Case{"colour code with bad digits", "\x0B[ZZx", "x\r\n"},
        Case{"colour code with a lower-case digit", "\x0B[1ex", "x\r\n"},
        Case{"colour code cut off by the line end", "x\x0B[1", "x\r\n"},
        Case{"colour code with no digits", "x\x0B[", "x\r\n"},
        Case{"ANSI sequence passes whole", "\x1B[0;1;33mHi", "\x1B[0;1;33;40mHi\r\n"},
        Case{"ANSI sequence without final letter", "x\x1B[1;3", "x\x1B[1;3\r\n"},
        Case{"a lone ESC is sent as it is", "\x1Bx", "\x1Bx\r\n"},
        Case{"NUL bytes are ordinary characters", "a\0b\0"s, "a\0b\0\r\n"s},
        Case{"text after Ctrl-Z is never shown",
             "abc\x1A"
             "def\r\nmore\r\n",
             "abc\r\n"},
        Case{"empty lines reach the caller as CR LF", "a\r\n\r\n\r\nb\r\n", "a\r\n\r\n\r\nb\r\n"},
        Case{"bare LF line ends", "a\nb", "a\r\nb\r\n"},
        Case{"a line of 10,000 characters is cut at 255", std::string(10000, 'x') + "\r\nend",
             std::string(255, 'x') + "\r\nend\r\n"}));

// The first digit carries blink in its top bit and the background in the other three: 9 is 8 + 1,
// so blink is on and the background is 1. The second digit is the foreground, C being 12. Show
// leaves the colour standing between calls, which lets the third file prove that bad codes change
// nothing.
TEST_F(DisplayFileTest, ColourCodesSetTheCurrentColour) {
    Show("\x0B[1E");
    EXPECT_EQ(Output.CurBackground, 1);
    EXPECT_EQ(Output.CurForeground, 14);
    EXPECT_EQ(Output.CurBlink, 0);
    Show("\x0B[9C");
    EXPECT_EQ(Output.CurBackground, 1);
    EXPECT_EQ(Output.CurForeground, 12);
    EXPECT_EQ(Output.CurBlink, 1);
    Show("\x0B[G1\x0B[3");  // neither is a colour code: nothing changes
    EXPECT_EQ(Output.CurBackground, 1);
    EXPECT_EQ(Output.CurForeground, 12);
    EXPECT_EQ(Output.CurBlink, 1);
}

// Plain mode holds back the colour sequence from the caller, but the code is still obeyed: the b
// drawn on the local screen takes background 1 and foreground 14, which is attribute 0x1E.
TEST_F(DisplayFileTest, ColourCodeInPlainModeColoursOnlyTheLocalScreen) {
    Session.TermMode = 0;
    EXPECT_EQ(Show("a\x0B[1Eb"), "ab\r\n");
    EXPECT_EQ(CharAt(2, 1), 'b');
    EXPECT_EQ(AttrAt(2, 1), 0x1E);  // yellow on blue
}

// The caller is sent such a sequence as it stands, as the walk cases show. Locally its characters
// must not appear as text, though the line end still takes the cursor down to row 2.
TEST_F(DisplayFileTest, AnUnfinishedSequenceShowsNothingLocally) {
    Show("\x1B[1;34;4");
    EXPECT_EQ(RowText(1), std::string(80, ' '));
    EXPECT_EQ(Screen.CursorY, 2);
}

TEST_F(DisplayFileTest, CtrlWPausesTwoSeconds) {
    EXPECT_EQ(Show("a\x17"
                   "b"),
              "ab\r\n");
    // The pause is made of two waits of one second, not one of two, so the list must hold two
    // entries.
    EXPECT_EQ(gDelays, (std::vector<int>{1000, 1000}));
}

// A sysop's picture that clears with ESC [2J alone gets the home today's
// terminals need; other sequences pass as they are.
TEST_F(DisplayFileTest, APicturesClearIsFollowedByAHome) {
    EXPECT_EQ(Show("\x1B[2Jx\x1B[1J"), "\x1B[2J\x1B[Hx\x1B[1J\r\n");
}

// White on black is selected before the clear, then the cursor goes home, so the b after the code
// lands at column 1 of row 1 on the local screen as well.
TEST_F(DisplayFileTest, CtrlLClearsTheScreen) {
    EXPECT_EQ(Show("a\x0C"
                   "b"),
              "a\x1B[0;1;37;40m\x1B[2J\x1B[H"
              "b\r\n");
    EXPECT_EQ(CharAt(1, 1), 'b');
}

// The keys are queued beforehand because the wait runs inside Show. The x is read and discarded,
// the Enter ends the wait, and neither is echoed to the caller.
TEST_F(DisplayFileTest, CtrlAWaitsForEnter) {
    InjectLocalKey('x');
    InjectLocalKey('\r');
    InjectLocalKey('y');
    EXPECT_EQ(Show("a\x01"
                   "b"),
              "ab\r\n");
    ASSERT_TRUE(LocalKeyPressed());  // keys after the Enter are left alone
    EXPECT_EQ(ReadLocalKey(), 'y');
}

// Colour 15 goes out as bright white on black ahead of the first byte of the file. Show passes
// colour 0 and so gets no such prefix, which is why this test calls ShowFile itself.
TEST_F(DisplayFileTest, TextColourIsSelectedFirst) {
    WriteFile("T.ASC", "Hi\r\n");
    ShowFile(15, "T.ASC");
    EXPECT_EQ(link_->received, "\x1B[0;1;37;40mHi\r\n");
}

TEST_F(DisplayFileTest, LocalScreenShowsTheInsertions) {
    Session.LocalMode = true;
    Show(
        "Hi \x06"
        "A!");
    EXPECT_EQ(RowText(1, 1, 17), "Hi John Q Public!");
}

// ---- choosing and finding the file ----

TEST_F(DisplayFileTest, ExtensionIsChosen) {
    // An ANSI caller gets the .ANS file and falls back to the .ASC file when there is none. The
    // fallback does not work the other way: a plain caller with nothing but an .ANS file gets the
    // missing-file message, which names PIC.ASC.
    const struct {
        uint8_t termMode;
        bool haveAns, haveAsc;
        const char* shown;
    } cases[] = {
        {1, false, true, "asc"}, {1, true, true, "ans"},  {0, true, true, "asc"},
        {0, true, false, ""},    {1, true, false, "ans"},
    };
    for (const auto& c : cases) {
        // Both files are removed first, since those of the case before would still be there and
        // change the choice.
        std::filesystem::remove("PIC.ANS");
        std::filesystem::remove("PIC.ASC");
        if (c.haveAns) WriteFile("PIC.ANS", "ans\r\n");
        if (c.haveAsc) WriteFile("PIC.ASC", "asc\r\n");
        Session.TermMode = c.termMode;
        link_->received.clear();
        ShowFile(0, "Pic");
        const std::string expected = *c.shown ? std::string(c.shown) + "\r\n" : "";
        if (*c.shown) {
            EXPECT_EQ(link_->received, expected) << int(c.termMode) << c.haveAns << c.haveAsc;
        } else {
            EXPECT_NE(link_->received.find("missing file: "), std::string::npos);
            EXPECT_NE(link_->received.find("PIC.ASC"), std::string::npos);
        }
    }
}

// PIC.ANS lies there as a decoy: in ANSI mode it would be picked if the given extension were
// ignored.
TEST_F(DisplayFileTest, ExplicitExtensionIsUsedInBothModes) {
    WriteFile("PIC.TXT", "txt\r\n");
    WriteFile("PIC.ANS", "ans\r\n");
    for (uint8_t mode : {0, 1}) {
        Session.TermMode = mode;
        link_->received.clear();
        ShowFile(0, "pic.txt");
        EXPECT_EQ(link_->received, "txt\r\n") << int(mode);
    }
}

TEST_F(DisplayFileTest, UpperCasedNameFindsALowerCaseFile) {
    WriteFile("tlvnopen.ans", "found\r\n");
    link_->received.clear();
    ShowFile(0, "TLVNOPEN");
    EXPECT_EQ(link_->received, "found\r\n");
}

// The caller is in ANSI mode, yet the message names NOPE.ASC, because the name has already fallen
// back from .ANS to .ASC. Unlike a missing caller's record, a missing display file throws nothing,
// and the program goes on.
TEST_F(DisplayFileTest, MissingFileIsReportedAndShowFileReturns) {
    ShowFile(15, "nope");
    EXPECT_EQ(link_->received,
              "\x1B[0;0;34;40mShowFile Error: missing file: "
              "\x1B[0;0;35;40mNOPE.ASC\x1B[0;0;30;40m\r\n\x1B[0;0;35;40m");
}

// ---- the caller's record ----

TEST_F(DisplayFileTest, MissingRecordEndsWithExitCode5BeforeAnythingIsShown) {
    // T.ASC does exist, so the record is the one thing missing. Text colour 15 would send a
    // sequence before the text; the empty result proves that the record is read before even that
    // goes out.
    std::filesystem::remove("exitinfo.bbs");
    WriteFile("T.ASC", "Hi\r\n");
    try {
        ShowFile(15, "T.ASC");
        FAIL() << "ShowFile returned";
    } catch (const HaltRequest& h) {
        EXPECT_EQ(h.code, 5);
    }
    EXPECT_EQ(link_->received, "");
}

// A record that is there but too short is told apart from a missing one: it raises a run-time
// error instead of a halt with code 5. Here too nothing may have reached the caller.
TEST_F(DisplayFileTest, ShortRecordIsARunTimeError) {
    WriteFile("exitinfo.bbs", std::string(100, '\0'));
    WriteFile("T.ASC", "Hi\r\n");
    try {
        ShowFile(0, "T.ASC");
        FAIL() << "ShowFile returned";
    } catch (const RunErrorRequest& e) {
        EXPECT_EQ(e.number, 100);
    }
    EXPECT_EQ(link_->received, "");
}

// The directory is "Drop" on disk but "drop/" in the session, so its case must not matter either.
// SetUp's own exitinfo.bbs also says security 200, so the first check would pass with either file;
// the change to 31 is what proves that the drop directory is used and read anew on each call.
TEST_F(DisplayFileTest, RecordIsReadAfreshFromTheDropDirectory) {
    std::filesystem::create_directory("Drop");
    Session.DropFileDir = "drop/";
    ExitInfoRecord r = SampleRecord();
    WriteRecord(r, "Drop/EXITINFO.BBS");
    EXPECT_EQ(Show("\x06O"), "200\r\n");
    r.SetU16(ex::kSecurity, 31);
    WriteRecord(r, "Drop/EXITINFO.BBS");
    EXPECT_EQ(Show("\x06O"), "31\r\n");
    // The record just read also stays in the session for other code, not only for the macros.
    EXPECT_EQ(Session.ExitInfo.U16(ex::kSecurity), 31);
}

// ---- the status line ----

class StatusGuardTest : public DisplayFileTest {
  protected:
    void SetUp() override {
        DisplayFileTest::SetUp();
        // Switched on after the base SetUp, so none of the base preparation runs with the status
        // line up.
        Status.StatusLineOn = true;
    }
    // Looks for two kinds of damage in rows 24 and 25: an x, the letter these tests fill their
    // files with, and an attribute other than 0x70. A new test should therefore write x as well,
    // or stray text in the status colour would go unseen.
    static bool StatusRowsClean() {
        for (int row : {24, 25}) {
            for (int c = 1; c <= 80; ++c) {
                if (CharAt(c, row) == 'x' || AttrAt(c, row) != 0x70) return false;
            }
        }
        return true;
    }
};

// The text starts on row 23, the lowest one free. Eighty characters fill it, the wrap scrolls them
// up to row 22, and the other 20 go on row 23. The line end scrolls once more, which leaves the
// full row on 21, the short one on 22 and row 23 blank.
TEST_F(StatusGuardTest, ALongLineScrollsAboveTheStatusLine) {
    ConGotoXY(1, 23);
    const std::string line(100, 'x');
    EXPECT_EQ(Show(line), line + "\r\n");
    EXPECT_EQ(RowText(21), std::string(80, 'x'));
    EXPECT_EQ(RowText(22), std::string(20, 'x') + std::string(60, ' '));
    EXPECT_EQ(RowText(23), std::string(80, ' '));
    EXPECT_EQ(Screen.CursorY, 23);
    EXPECT_TRUE(StatusRowsClean());
}

TEST_F(StatusGuardTest, ManyLinesStayAboveTheStatusLine) {
    std::string file;
    for (int i = 0; i < 40; ++i) file += "xx line " + std::to_string(i) + "\r\n";
    Show(file);
    EXPECT_EQ(RowText(22, 1, 10), "xx line 39");
    EXPECT_EQ(Screen.CursorY, 23);
    EXPECT_TRUE(StatusRowsClean());
}

// From column 70 just 11 cells are left, so the 14 letters wrap on the lowest free row. The line
// feed, carriage return, backspace and bell that follow must not let the output slip below it.
TEST_F(StatusGuardTest, ControlCharactersNearTheBottomRow) {
    ConGotoXY(70, 23);
    Show("abcdefghijklmn\nxyz\rQ\x08R\x07" + std::string(30, 'x'));
    EXPECT_EQ(Screen.CursorY, 23);
    EXPECT_TRUE(StatusRowsClean());
}

// The line lengths run from 0 to 196, so some lines wrap on the local screen and some do not. The
// guard may scroll that screen as it likes, but none of it may show in the caller's bytes. The
// screen is reset between the two runs so that both begin from the same place.
TEST_F(StatusGuardTest, CallerBytesDoNotDependOnTheStatusLine) {
    std::string file;
    for (int i = 0; i < 30; ++i) {
        file += std::string(static_cast<std::size_t>(i * 7 % 200), 'x') + "\r" +
                "\x1B[1mA\x06"
                "A\x0B[1E" +
                "\n";
    }
    const std::string withStatus = Show(file);
    Status.StatusLineOn = false;
    ResetLocalScreen();
    EXPECT_EQ(Show(file), withStatus);
}

// ---- volume ----

TEST_F(DisplayFileTest, ALargeFileGoesOutInFewWrites) {
    // Each line is 62 letters and CR LF, 64 bytes, so 64 KiB make 1024 lines. The limit allows one
    // send for each line and one more, which fails as soon as text goes out character by
    // character.
    std::string file;
    int lines = 0;
    while (file.size() < 64 * 1024) {
        file += std::string(62, static_cast<char>('a' + lines % 26)) + "\r\n";
        ++lines;
    }
    EXPECT_EQ(Show(file), file);
    EXPECT_LE(link_->blockCalls, lines + 1);
}

// ---- blocks when nothing is mirrored ----

// With the local display off (or no screen attached) nothing of a file is
// drawn locally, and its pieces go out in blocks: the caller gets exactly
// the bytes piece-by-piece sending gives, codes, macros, waits and clears
// included, in far fewer sends.
TEST_F(DisplayFileTest, BlocksCarryTheBytesOfThePiecesWhenNothingIsMirrored) {
    std::vector<std::string> files = {
        "\x1B[2J\x1B[1;1HHi \x06"
        "A of \x06"
        "B\x0B[1E!\x0B]258\x0B]123\x06?\r\n"
        "\x0C\x01"
        "after a key\x17 a pause\r\n\r\nCR\ralone BS\x08 BEL\x07\x1B[12;3\r\n"
        "lone \x1B, \x1B(B and \x02\x03\x04\x05 \x0B[9C\x1B[0m" +
        std::string(300, 'y') + "\r\nlast \x06"};
    // The seed is fixed and the generator is used without a distribution, so each run builds the
    // same files and a failure can be repeated from its file number.
    std::mt19937 gen(20260314);
    const char codes[] = "\x01\x06\x0B\x0C\x17\x1B[]0123456789ABCDEFmHJ;\r\n\x08\x07xyz";
    for (int i = 0; i < 30; ++i) {
        std::string junk(static_cast<std::size_t>(gen() % 3000), '\0');
        // Odd files draw from the list of codes, so that they meet often and in strange orders;
        // even ones use arbitrary bytes. Taking one off sizeof keeps the literal's closing NUL out
        // of the draw.
        for (char& c : junk)
            c = i % 2 ? codes[gen() % (sizeof codes - 1)] : static_cast<char>(gen());
        files.push_back(junk);
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        for (const bool statusLine : {false, true}) {
            // One Enter for each Ctrl-A byte is the most a file can need. Some of those bytes are
            // cut off with a long line or taken as a macro letter, so keys may be left over, and
            // they are drained after each pair of runs.
            const long keys = std::count(files[f].begin(), files[f].end(), '\x01');
            auto show = [&](bool mirrored) {
                ResetLocalScreen();
                Status.StatusLineOn = statusLine;
                Output.LocalDisplay = mirrored;
                for (long k = 0; k < keys; ++k) InjectLocalKey('\r');
                // The link's count runs on over the whole test, so the sends of one run are the
                // difference before and after.
                const int calls = link_->blockCalls;
                const std::string got = Show(files[f]);
                return std::make_pair(got, link_->blockCalls - calls);
            };
            // The mirrored run comes first and serves as the reference; the same file is then
            // shown with the local display off.
            const auto [pieces, pieceSends] = show(true);
            const auto [blocks, blockSends] = show(false);
            EXPECT_EQ(blocks, pieces) << "file " << f << ", status line " << statusLine;
            EXPECT_LE(blockSends, pieceSends) << "file " << f;
            DrainKeys();
        }
    }
}

TEST_F(DisplayFileTest, ALargeFileGoesOutInAFewBlocksWhenNothingIsMirrored) {
    std::string file;
    for (int row = 0; file.size() < 64 * 1024; ++row)
        file += "\x1B[" + std::to_string(row % 23 + 1) + ";1H\x1B[1;3" + std::to_string(row % 8) +
                "m" + std::string(40, '\xDB') + "\x1B[0m\r\n";
    // Shown with the local display on, as the reference for the bytes. The second run may use at
    // most eight sends, so they must average 8 KiB or more.
    const std::string pieces = Show(file);
    Output.LocalDisplay = false;
    const int before = link_->blockCalls;
    EXPECT_TRUE(Show(file) == pieces);  // (not printed: 64 KiB)
    EXPECT_LE(link_->blockCalls - before, 8);
}

// ---- a file shown again ----

// Puts a file's modification time an hour back, as for a picture the sysop
// saved long before the door shows it.
void Age(const std::string& path) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // utimensat takes the access time first and the modification time second. The first is handed
    // back as it was, and just the second moves by 3600 seconds.
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec -= 3600;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A picture shown again and again (R) is read from a kept copy and, when
// nothing is mirrored, sent as the blocks it made the first time, each in
// the caller form it took: the caller gets what drawing it afresh gives,
// from whatever state the caller's terminal is in, and a picture the sysop
// has edited meanwhile is shown as edited.
TEST_F(DisplayFileTest, APictureShownAgainIsSentAsItIsNow) {
    // The extra sequence goes in three bytes before the 16 KiB mark: ESC, "[" and "1" lie before
    // it and ";31m" after it. A block cut there must not split the sequence in what the caller
    // gets.
    std::string picture;
    for (int row = 0; picture.size() < 40 * 1024; ++row)
        picture += "\x1B[" + std::to_string(row % 25 + 1) + ";1H\x1B[1;3" +
                   std::to_string(row % 8) + "m" + std::string(30, '\xDB') + "\x1B[0;44m line " +
                   std::to_string(row) + "\x1B[39;49m\r\n";
    // A sequence across the end of a block.
    picture.insert(16 * 1024 - 3, "\x1B[1;31m");
    // Unlike Show, this does not write the file first. Writing it would give it a new modification
    // time at each turn, and the picture would no longer be an old, unchanged one.
    auto draw = [&](bool mirrored) {
        Output.LocalDisplay = mirrored;
        link_->received.clear();
        ShowFile(0, "P.ANS");
        return link_->received;
    };
    WriteFile("P.ANS", picture);
    Age("P.ANS");
    // The character set and the number of rows tracked change between the passes while the file
    // stays the same, so what was sent in the first pass must not simply be sent again in the
    // second.
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "CP437");
        CallerColorRewrite().SetUtf8(utf8);
        CallerCursorTrack().SetRows(utf8 ? 24 : 0);
        // The mirrored drawing is the reference. Three unmirrored ones follow, since the first may
        // still prepare what the later ones reuse.
        const std::string afresh = draw(true);
        for (int again = 0; again < 3; ++again) EXPECT_TRUE(draw(false) == afresh) << again;
    }
    // Edited in place: the same size, another colour.
    CallerColorRewrite().SetUtf8(false);
    // The fourth character of each match changes, so "1;31m" becomes "1;32m" and the size stays
    // equal. The rewritten file differs from the aged one in its modification time, about an hour
    // later, and in its contents.
    std::string edited = picture;
    for (std::size_t at = edited.find("1;31m"); at != std::string::npos;
         at = edited.find("1;31m", at + 1))
        edited[at + 3] = '2';
    ASSERT_NE(edited, picture);
    WriteFile("P.ANS", edited);
    // The unmirrored run comes first here, so that a kept copy of the old picture would be caught
    // before anything draws the new one afresh.
    const std::string seen = draw(false);
    EXPECT_TRUE(seen == draw(true));
    EXPECT_NE(seen.find("1;32m"), std::string::npos);
    // These objects outlive the test, so their settings are put back for the tests that follow.
    CallerColorRewrite().Reset();
    CallerColorRewrite().SetUtf8(false);
    CallerCursorTrack().Reset();
}

// ---- junk ----

TEST_F(DisplayFileTest, BinaryJunkNeverCrashes) {
    std::mt19937 gen(4711);
    for (int round = 0; round < 40; ++round) {
        std::string junk(static_cast<std::size_t>(gen() % 6000), '\0');
        for (char& c : junk) c = static_cast<char>(gen() % 256);
        // Every third round swaps the random bytes for codes, keeping the length. Purely random
        // bytes seldom form a complete macro, prompt or colour code.
        if (round % 3 == 0) {
            // Dense with codes: the bytes the walk treats specially.
            const char codes[] = "\x01\x06\x0B\x0C\x17\x1B[]0123456789ABCDEF\r\n";
            for (char& c : junk) c = codes[gen() % (sizeof codes - 1)];
        }
        const long waits = std::count(junk.begin(), junk.end(), '\x01');
        for (long i = 0; i < waits; ++i) InjectLocalKey('\r');
        // Together with the next line this runs through all four pairs in four rounds: plain and
        // ANSI with the status line on, then plain and ANSI with it off.
        Session.TermMode = static_cast<uint8_t>(round % 2);
        Status.StatusLineOn = round % 4 < 2;
        EXPECT_NO_THROW(Show(junk)) << round;
        // The limit is the whole screen, 25 rows and not 23, because half of the rounds run
        // without a status line.
        EXPECT_GE(Screen.CursorX, 1);
        EXPECT_LE(Screen.CursorX, 80);
        EXPECT_GE(Screen.CursorY, 1);
        EXPECT_LE(Screen.CursorY, 25);
        DrainKeys();
    }
}

// ---- the two helpers ----

TEST(CutAnsiSequence, TakesUpToTheFirstFinalLetter) {
    // The opening bracket, digits and semicolons do not end a sequence, and neither does a NUL,
    // which a C string function would stop at. With no letter to be found the whole input comes
    // back, and of two sequences in a row just the first is taken.
    const struct {
        std::string in, out;
    } cases[] = {
        {"\x1B[0;1;33mHello", "\x1B[0;1;33m"},
        {"\x1B[2J", "\x1B[2J"},
        {"\x1B[12;40H.", "\x1B[12;40H"},
        {"\x1B[s\x1B[u", "\x1B[s"},
        {"\x1B[1;3", "\x1B[1;3"},
        {"\x1B[", "\x1B["},
        {"\x1B[5fX", "\x1B[5f"},
        {"\x1B[3\0m"s, "\x1B[3\0m"s},
    };
    for (const auto& c : cases) EXPECT_EQ(CutAnsiSequence(c.in), c.out);
}

}  // namespace
