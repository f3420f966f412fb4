// The kit's command line, environment, debug log, case tables and directory
// checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/directory.h"
#include "door/kit_startup.h"
#include "game/startup.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "session/case437.h"
#include "session/debug_log.h"
#include "session/session_info.h"
#include "support_clock.h"
#include "support_temp_dir.h"
#include "term/output.h"
#include "term/supervision.h"

namespace fs = std::filesystem;
using namespace tv;

namespace {

using tv::testing::TempDir;

// The tests drive the door kit's start-up functions and compare what these leave in globals such
// as Kit, Session and Output, in the debug log and on the local screen. The fixture gives each
// KitTest case a new KitState, clears the three environment variables that GetEnvironment reads
// and pins the clock, so neither the shell nor the time of day can change a result. Cases that
// look for a log point Kit.ProgramDir at a temporary directory first, because the log is created
// there. The CaseTables tests at the end need none of this state and run without the fixture.
class KitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Kit = KitState{};
        unsetenv("RV_DEBUG");
        unsetenv("OUTBUFF");
        unsetenv("RASEM");
        // Pauses return at once, so the two-second wait after the debug notice does not slow the
        // tests.
        SetDelayFunction([](int) {});
        // The last figure is hundredths of a second: this moment appears as 12-22-26 and
        // 10:05:07.42 in the expected texts.
        SetClockSource([] { return tv::testing::ClockTime(2026, 12, 22, 10, 5, 7, 42); });
    }
    // The environment and both function hooks belong to the whole process, so they are put back
    // even though SetUp clears the variables again; tests outside this fixture may run next.
    void TearDown() override {
        SetClockSource(nullptr);
        SetDelayFunction(nullptr);
        unsetenv("RV_DEBUG");
        unsetenv("OUTBUFF");
        unsetenv("RASEM");
    }
};

// Short numbers are filled with zeros on the left and long ones keep their first three digits, so
// /N1234 gives 123. A bare /N does not fall back to the default but leaves the node empty.
TEST_F(KitTest, NodeSwitchGivesThreeDigits) {
    struct Case {
        const char* param;
        const char* node;
    } cases[] = {{"/N5", "005"},   {"/n7", "007"},    {"/N12", "012"},
                 {"/N123", "123"}, {"/N1234", "123"}, {"/N", ""}};
    for (const auto& c : cases) {
        Kit.ThisNode = "001";
        ParseCommandLine({c.param});
        EXPECT_EQ(Kit.ThisNode, c.node) << c.param;
    }
}

// Parameter 1 is the configuration file, and on this system its full path
// may well begin with "/n" ("/nfs/bbs/TLVN.CFG"). A path is no node switch:
// taken as one it would name the debug log "DEBUGfs/.RVD", which cannot be
// created, and the door would stop at its first debug line.
TEST_F(KitTest, AConfigurationPathIsNoNodeSwitch) {
    TempDir tmp("tv_kit", TempDir::Cwd::Stay);
    for (const char* param : {"/nfs/bbs/TLVN.CFG", "/Node1/TLVN.CFG", "/n\\bbs\\TLVN.CFG"}) {
        SCOPED_TRACE(param);
        // This also empties ProgramDir, which therefore has to be set again before anything is
        // logged.
        Kit = KitState{};
        Kit.ProgramDir = tmp.path.string() + "/";
        ParseCommandLine({"/DEBUG", param});
        EXPECT_EQ(Kit.ThisNode, "001");
        EXPECT_NO_THROW(WriteDebugLog("GetEnvironment Begin"));
        // The file name shows which node the log was opened for: 001 means that the path left the
        // default alone.
        EXPECT_TRUE(fs::exists(tmp.path / "DEBUG001.RVD"));
    }
}

// The steps of the kit start-up in their order, as the debug log shows
// them, with the notice on the local screen and the defaults InitRavlin sets.
TEST_F(KitTest, StartUpStepsInOrder) {
    TempDir tmp("tv_kit", TempDir::Cwd::Stay);
    Kit.ProgramDir = tmp.path.string() + "/";
    std::vector<int> delays;
    SetDelayFunction([&](int ms) { delays.push_back(ms); });
    ResetTermination();
    ResetLocalScreen();
    // These starting values differ from the expected ones, so the checks below prove that start-up
    // sets them: 99 minutes must become 5, colour 3 must become 15 and the null ExitHook must be
    // filled. DorinfoNode is the exception, starting and ending as "1".
    Session.MinutesLeft = 99;
    Session.DorinfoNode = "1";
    Output.CurForeground = 3;
    ExitHook = nullptr;

    // The command line has to come first, since it turns the log on and supplies the node for its
    // file name. The later calls then log in the order in which they are made here.
    ParseCommandLine({"TLVN.CFG", "/DEBUG", "/N7"});
    GetEnvironment();
    InitVideo();
    DetectEnvironment();
    InitRavlin();

    std::ifstream in(tmp.path / "DEBUG007.RVD", std::ios::binary);
    std::vector<std::string> messages;
    for (std::string line; std::getline(in, line);) {
        ASSERT_GE(line.size(), 28u) << line;
        // The date and time head takes 27 characters, and getline leaves the CR at the end because
        // the file is read in binary. "InitVideo End" thus arrives as 27 + 13 + 1 = 41 characters,
        // and 41 - 28 = 13 are kept. The check above keeps the unsigned subtraction from wrapping
        // on a short line.
        messages.push_back(line.substr(27, line.size() - 28));
    }
    // This must stop the test on a wrong count, because messages[10] is used next.
    ASSERT_EQ(messages.size(), 14u);
    EXPECT_EQ(messages[10].rfind("Detected DOS V", 0), 0u) << messages[10];
    // The text after "Detected DOS V" is not fixed by the test, so only the beginning is checked
    // and a constant takes its place for the comparison of the whole list.
    messages[10] = "Detected DOS";
    const std::vector<std::string> expected = {
        "GetThisNode = 007",  "GetEnvironment Begin", "GetEnvironment End",
        "InitVideo Begin",    "Get_Video_Mode Begin", "Get_Video_Mode End - 3",
        "EGAVGASystem Begin", "VGA Detected",         "Color Video Detected",
        "InitVideo End",      "Detected DOS",         "Checking For DesqView",
        "InitRavlin Begin",   "InitRavlin End"};
    EXPECT_EQ(messages, expected);

    // The notice, white on black on the local screen only, and its pause.
    const std::string notice = "Debugging Log enabled - DEBUG007.RVD";
    std::string row1;
    for (std::size_t c = 0; c < notice.size(); ++c) {
        // Each screen position takes two bytes, the character and then its colour: column 5 is at
        // bytes 10 and 11.
        row1 += static_cast<char>(Screen.Cells[c * 2]);
        EXPECT_EQ(Screen.Cells[c * 2 + 1], 0x0F) << c;
    }
    EXPECT_EQ(row1, notice);
    EXPECT_EQ(delays, std::vector<int>{2000});

    EXPECT_EQ(Session.MinutesLeft, 5);
    EXPECT_TRUE(Session.LocalMode);
    EXPECT_EQ(Session.DorinfoNode, "1");
    EXPECT_EQ(Output.CurForeground, 15);
    EXPECT_EQ(ClubGlyph, '\x05');
    EXPECT_EQ(Supervision.InactivityLimit, 5);
    EXPECT_EQ(Kit.StartDate, "12-22-26");
    EXPECT_EQ(Kit.StartTime, "10:05:07");
    EXPECT_EQ(ExitHook, &EmptyHook);
    EXPECT_EQ(IdleHook, &ReleaseTimeSlice);
    EXPECT_EQ(ExitProc, &DoorExitProc);
    ResetTermination();
}

// The fixture has cleared the variables, so what remains here are the defaults of KitState itself.
TEST_F(KitTest, NoSwitchesKeepTheDefaults) {
    ParseCommandLine({"TLVN.CFG"});
    GetEnvironment();
    EXPECT_EQ(Kit.ThisNode, "001");
    EXPECT_FALSE(Kit.DebugEnabled);
    EXPECT_FALSE(Kit.OutBuffered);
    EXPECT_EQ(Kit.Link, LinkKind::FromDropFile);
}

// The switch counts only wholly in capitals or wholly in small letters, and only with its slash.
TEST_F(KitTest, DebugSwitchOnlyInItsTwoForms) {
    struct Case {
        const char* param;
        bool on;
    } cases[] = {{"/DEBUG", true}, {"/debug", true}, {"/Debug", false}, {"DEBUG", false}};
    for (const auto& c : cases) {
        // Without this reset, the flag set by "/debug" would still be on when "/Debug" is tried.
        Kit.DebugEnabled = false;
        ParseCommandLine({c.param});
        EXPECT_EQ(Kit.DebugEnabled, c.on) << c.param;
    }
}

TEST_F(KitTest, LinkSwitches) {
    // The 2 in NODE2.CFG plays no part; the node comes from /N2.
    ParseCommandLine({"NODE2.CFG", "/N2", "/H7"});
    EXPECT_EQ(Kit.Link, LinkKind::SocketHandle);
    EXPECT_EQ(Kit.LinkHandle, 7);
    EXPECT_EQ(Kit.ThisNode, "002");
    Kit = KitState{};
    ParseCommandLine({"TLVN.CFG", "/stdio"});
    EXPECT_EQ(Kit.Link, LinkKind::Stdio);
    Kit = KitState{};
    // Without a number after /H the switch is ignored and the link stays at its default.
    ParseCommandLine({"/Hx"});
    EXPECT_EQ(Kit.Link, LinkKind::FromDropFile);
}

// ON counts in each letter case tried here, while other words and an empty value leave the setting
// off. The two variables are independent of each other.
TEST_F(KitTest, EnvironmentSwitches) {
    struct Case {
        const char* debug;
        const char* outbuff;
        bool debugOn;
        bool buffered;
    } cases[] = {{"on", "On", true, true},
                 {"YES", "ONE", false, false},
                 {"ON", "off", true, false},
                 {"", "ON", false, true}};
    TempDir tmp("tv_kit", TempDir::Cwd::Stay);
    for (const auto& c : cases) {
        Kit = KitState{};
        Kit.ProgramDir = tmp.path.string() + "/";
        // A log left by an earlier case would make the check for its absence fail.
        fs::remove(tmp.path / "DEBUG001.RVD");
        setenv("RV_DEBUG", c.debug, 1);
        setenv("OUTBUFF", c.outbuff, 1);
        GetEnvironment();
        EXPECT_EQ(Kit.DebugEnabled, c.debugOn) << c.debug;
        // GetEnvironment logs its own steps, so the file exists as soon as RV_DEBUG has taken
        // effect.
        EXPECT_EQ(fs::exists(tmp.path / "DEBUG001.RVD"), c.debugOn) << c.debug;
        EXPECT_EQ(Kit.OutBuffered, c.buffered) << c.outbuff;
    }
}

TEST_F(KitTest, RasemMustNameADirectory) {
    TempDir tmp("tv_kit", TempDir::Cwd::Stay);
    fs::create_directory(tmp.path / "sem");
    // The directory is accepted bare, with a DOS separator at its end and with a Linux one.
    for (const std::string& v : {(tmp.path / "sem").string(), (tmp.path / "sem").string() + "\\",
                                 (tmp.path / "sem").string() + "/"}) {
        setenv("RASEM", v.c_str(), 1);
        EXPECT_NO_THROW(GetEnvironment()) << v;
        // Checking the directory must not leave the process inside it, or relative file names
        // would lead elsewhere.
        EXPECT_EQ(fs::current_path(), tmp.saved);
    }
    // A Linux path runs past the 45 characters of a DOS one; cut there it
    // would name a directory that does not exist.
    const fs::path longDir = tmp.path / "remoteaccess-semaphores" / "node-one";
    fs::create_directories(longDir);
    // If the temporary path were short enough to fit in 45 characters, the case would prove
    // nothing.
    ASSERT_GT(longDir.string().size(), 45u);
    setenv("RASEM", longDir.c_str(), 1);
    EXPECT_NO_THROW(GetEnvironment());
    // Past 255 characters too: a longer path is still one directory.
    fs::path deepDir = tmp.path;
    while (deepDir.string().size() <= 300) deepDir /= std::string(40, 'd');
    // The length comes from many names of 40 letters, because a single name is usually limited to
    // 255 bytes.
    fs::create_directories(deepDir);
    setenv("RASEM", deepDir.c_str(), 1);
    EXPECT_NO_THROW(GetEnvironment());
    setenv("RASEM", (tmp.path / "missing").c_str(), 1);
    try {
        // A missing directory ends the program through a HaltRequest exception, which lets the
        // test read the exit code.
        GetEnvironment();
        FAIL() << "no exit";
    } catch (const HaltRequest& h) {
        EXPECT_EQ(h.code, 6);
    }
}

TEST_F(KitTest, CheckDirectoryAddsOneBackslashAndKeepsTheCurrentDirectory) {
    TempDir tmp("tv_kit", TempDir::Cwd::Stay);
    fs::create_directory(tmp.path / "DOORS");
    const std::string d = (tmp.path / "DOORS").string();
    EXPECT_EQ(CheckDirectory(d + "\\"), d + "\\");
    EXPECT_EQ(CheckDirectory(d), d + "\\");
    // An empty directory is not refused: it gives the backslash alone.
    EXPECT_EQ(CheckDirectory(""), "\\");
    EXPECT_EQ(fs::current_path(), tmp.saved);
}

TEST_F(KitTest, DebugLogLineFormat) {
    TempDir tmp("tv_kit", TempDir::Cwd::Stay);
    Kit.ProgramDir = tmp.path.string() + "/";
    Kit.ThisNode = "007";
    Kit.DebugEnabled = true;
    WriteDebugLog("GetEnvironment Begin");
    WriteDebugLog(std::string(300, 'x'));
    std::ifstream in(tmp.path / "DEBUG007.RVD", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string head = " % 12-22-26  10:05:07.42   ";
    // A line is cut at 255 characters including its head, so 255 - 27 = 228 of the 300 x's remain.
    // CR and LF come on top of that.
    const std::string expected =
        head + "GetEnvironment Begin\r\n" + head + std::string(255 - head.size(), 'x') + "\r\n";
    EXPECT_EQ(ss.str(), expected);
}

// A log last closed by a DOS program ends in Ctrl-Z; the new line takes its
// place, so a DOS reader sees it.
TEST_F(KitTest, DebugLogLineTakesThePlaceOfAClosingCtrlZ) {
    TempDir tmp("tv_kit", TempDir::Cwd::Stay);
    Kit.ProgramDir = tmp.path.string() + "/";
    Kit.ThisNode = "002";
    Kit.DebugEnabled = true;
    {
        // The inner block closes the stream, so the bytes are in the file before the log is opened
        // again.
        std::ofstream out(tmp.path / "DEBUG002.RVD", std::ios::binary);
        out << "earlier\r\n\x1A";
    }
    WriteDebugLog("Next");
    std::ifstream in(tmp.path / "DEBUG002.RVD", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "earlier\r\n % 12-22-26  10:05:07.42   Next\r\n");
}

TEST_F(KitTest, DebugLogOffWritesNothing) {
    TempDir tmp("tv_kit", TempDir::Cwd::Stay);
    // The directory is set although nothing should be written, so that a log created by mistake
    // would be found.
    Kit.ProgramDir = tmp.path.string() + "/";
    WriteDebugLog("nothing");
    EXPECT_FALSE(fs::exists(tmp.path / "DEBUG001.RVD"));
}

TEST_F(KitTest, DateAndTimeTexts) {
    EXPECT_EQ(DebugDate(), "12-22-26");
    EXPECT_EQ(DebugTime(), "10:05:07.42");
    EXPECT_EQ(ClockTime(), "10:05:07");
}

// Capitals do not always lead back to the same letter: 133 and 160 both become plain A (65), as
// code page 437 has no accented capital for them.
TEST(CaseTables, UpperAndLowerCase437) {
    struct Case {
        uint8_t in, up, low;
    } cases[] = {
        {'a', 'A', 'a'}, {'Z', 'Z', 'z'}, {129, 154, 129}, {130, 144, 130}, {133, 65, 133},
        {135, 128, 135}, {148, 153, 148}, {164, 165, 164}, {154, 154, 129}, {144, 144, 130},
        {165, 165, 164}, {128, 128, 135}, {160, 65, 160},  {'1', '1', '1'}, {200, 200, 200},
    };
    for (const auto& c : cases) {
        // The casts keep codes above 127 from turning negative where char is signed.
        EXPECT_EQ(static_cast<uint8_t>(UpCase437(static_cast<char>(c.in))), c.up) << int(c.in);
        EXPECT_EQ(static_cast<uint8_t>(LoCase437(static_cast<char>(c.in))), c.low) << int(c.in);
    }
}

// A capital follows a blank or a hyphen but not an apostrophe, hence O'brien.
TEST(CaseTables, ProperName) {
    EXPECT_EQ(ProperName("o'BRIEN-SMITH"), "O'brien-Smith");
    // The literal is split because C is a hexadecimal digit and would otherwise be read as part of
    // the \x90 escape.
    EXPECT_EQ(ProperName("\x90"
                         "COLE"),
              "\x90"
              "cole");
    EXPECT_EQ(ProperName("JOHN SMITH-JONES"), "John Smith-Jones");
    EXPECT_EQ(ProperName("mary-ann o'neil"), "Mary-Ann O'neil");
    EXPECT_EQ(UpperCase437("caf\x82"), "CAF\x90");
}

}  // namespace
