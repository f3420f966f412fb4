// GetDorinfo: the lines of DORINFO1.DEF, the port rule, the names, the
// file names without regard to case, and the exits 4, 5 and 6.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/status_line.h"
#include "door/dorinfo.h"
#include "door/exitinfo.h"
#include "door/kit_startup.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "session/session_info.h"
#include "support_files.h"
#include "support_print.h"
#include "support_temp_dir.h"

namespace fs = std::filesystem;
using namespace tv;

namespace {

using tv::testing::JoinLines;
using tv::testing::ReadFile;
using tv::testing::TempDir;
using tv::testing::WriteFile;

// The twelve lines in file order, which the tests patch by zero-based index: 3 is the port, 9 the
// graphics mode, 10 the security level and 11 the minutes. Reordering them would break those
// writes without a compile error.
std::vector<std::string> StandardLines() {
    return {"Night Owl BBS",   "sam", "sysop", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "SMITH",
            "Springfield, IL", "1",   "100",   "60"};
}

// Session, Status, Screen and Kit are shared by the whole process, so SetUp clears them and
// TearDown undoes what a test switched on. The drop files go into a subdirectory of their own,
// which keeps them apart from the debug log that some tests put in dir.path.
class DorinfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTermination();
        ResetSessionInfo();
        ResetStatusLine();
        ResetLocalScreen();
        Kit = KitState{};
        SetDelayFunction([](int) {});
        drop = dir.path / "node1";
        fs::create_directory(drop);
    }
    void TearDown() override {
        Status.StatusLineOn = false;
        SetDelayFunction(nullptr);
        Kit = KitState{};
        ResetTermination();
    }

    // Both files are written because GetDorinfo ends with code 5 when EXITINFO.BBS is absent. Flag
    // byte 5 sets bits 0 and 2, and bit 0 is the leftmost mark, so it reads back as X-X-----.
    void WriteDrop(const std::vector<std::string>& lines, const char* end = "\r\n") {
        WriteFile(drop / "DORINFO1.DEF", JoinLines(lines, end));
        ExitInfoRecord rec;
        rec.SetByte(exitinfo::kFlagsA, 5);
        rec.SetByte(exitinfo::kRipGraphics, 1);
        WriteFile(drop / "EXITINFO.BBS", std::string(rec.Raw()));
    }
    // Reads with line 4 (1-based) replaced.
    int ReadWithPort(const std::string& port) {
        auto lines = StandardLines();
        lines[3] = port;
        WriteDrop(lines);
        return Run();
    }
    int Run() { return Run(drop.string()); }
    // RunProgram turns an early end of the program into a return value: 0 after a normal run, 4, 5
    // or 6 for the failures tested below. A test that goes on after such a failure calls
    // ResetTermination before its next run.
    int Run(const std::string& dropDir) {
        return RunProgram([&] { GetDorinfo("1", dropDir); });
    }

    TempDir dir{"tv_dor"};
    fs::path drop;
};

TEST_F(DorinfoTest, FillsEveryField) {
    WriteDrop({"Night Owl BBS", "  sam  ", "sysop", "COM2", "38400 BAUD,N,8,1", "0", "  JOHN",
               "SMITH  ", "Springfield, IL ", "1", "250", "45", "line 13 is ignored"});
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Session.BBSName, "NIGHT OWL BBS");
    EXPECT_EQ(Session.SysopName, "Sam Sysop");
    EXPECT_FALSE(Session.LocalMode);
    EXPECT_EQ(Session.ComPort, 1);
    EXPECT_EQ(Session.BaudString, "38400 BAUD,N,8,1");
    EXPECT_EQ(Session.UserFirstName, "JOHN");
    EXPECT_EQ(Session.UserName, "John Smith");
    EXPECT_EQ(Session.UserLocation, "Springfield, IL");
    EXPECT_EQ(Session.TermMode, 1);
    EXPECT_EQ(Session.SecurityLevel, 250);
    EXPECT_EQ(Session.MinutesLeft, 45);
    // The directory is passed in without a separator and stored with a backslash, so a file name
    // can be appended directly.
    EXPECT_EQ(Session.DropFileDir, drop.string() + "\\");
    EXPECT_EQ(Session.DorinfoNode, "1");
    // From EXITINFO.BBS.
    EXPECT_TRUE(Session.RipMode);
    EXPECT_EQ(Session.FlagsA, "X-X-----");
    EXPECT_EQ(Session.FlagsB, "--------");
    EXPECT_EQ(Session.ExitInfo.Byte(exitinfo::kFlagsA), 5);
    // The status-line pages are filled from the new values.
    EXPECT_NE(Status.StatusTop[2].find("Night Owl Bbs"), std::string::npos);
    EXPECT_NE(Status.StatusBottom[2].find("Sam Sysop"), std::string::npos);
}

struct PortCase {
    const char* line;
    bool local;
    int port;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a parameter would be
// printed as the raw bytes of the struct.
void PrintTo(const PortCase& c, std::ostream* os) {
    *os << tv::testing::Quoted(c.line);
}

class PortLine : public DorinfoTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortLine, LocalOrComPort) {
    Session.ComPort = 7;  // a local session keeps the port it had
    ASSERT_EQ(ReadWithPort(GetParam().line), 0);
    EXPECT_EQ(Session.LocalMode, GetParam().local);
    EXPECT_EQ(Session.ComPort, GetParam().port);
}

// COM0 anywhere in the line means local, so xCOM0 is local too, and the port stays at the preset
// 7. Otherwise the text after COM is a number, with a leading $ for hexadecimal, stored less one:
// COM$1f is 31 and gives 30. "COM 0" does not contain COM0, so it is read as the number 0, which
// is out of range. Text without a number and numbers outside 1 to 255 fall back to COM1, port 0.
INSTANTIATE_TEST_SUITE_P(
    Dorinfo, PortLine,
    ::testing::Values(
        PortCase{"COM0", true, 7}, PortCase{"COM0:", true, 7}, PortCase{"xCOM0", true, 7},
        PortCase{"COM1", false, 0}, PortCase{" COM2 ", false, 1}, PortCase{"COM1:", false, 0},
        PortCase{"COM4", false, 3}, PortCase{"COM 3", false, 2}, PortCase{"COM12", false, 11},
        PortCase{"COMX", false, 0}, PortCase{"COM", false, 0}, PortCase{"", false, 0},
        PortCase{"COM 0", false, 0}, PortCase{"COM999", false, 0}, PortCase{"COM255", false, 254},
        PortCase{"COM256", false, 0}, PortCase{"COM$A", false, 9}, PortCase{"COM$1f", false, 30},
        PortCase{"COM $2", false, 1}, PortCase{"COM$", false, 0}, PortCase{"COMA", false, 0}));

struct LinkCase {
    LinkKind link;
    const char* line;
    int port;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << (c.link == LinkKind::Stdio ? "standard I/O" : "socket handle") << " with port "
        << tv::testing::Quoted(c.line);
}

class LinkOverride : public DorinfoTest, public ::testing::WithParamInterface<LinkCase> {};

// With a link set in Kit, COM0 no longer makes the session local. The preset 7 shows that the port
// is written in these cases as well: COM0 and COMX give 0, and COM3 still gives 2.
TEST_P(LinkOverride, CommandLineLinkMakesTheSessionRemote) {
    Kit.Link = GetParam().link;
    Session.ComPort = 7;
    ASSERT_EQ(ReadWithPort(GetParam().line), 0);
    EXPECT_FALSE(Session.LocalMode);
    EXPECT_EQ(Session.ComPort, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(Dorinfo, LinkOverride,
                         ::testing::Values(LinkCase{LinkKind::SocketHandle, "COM0", 0},
                                           LinkCase{LinkKind::Stdio, "COM0", 0},
                                           LinkCase{LinkKind::SocketHandle, "COM3", 2},
                                           LinkCase{LinkKind::Stdio, "COMX", 0}));

TEST_F(DorinfoTest, PortWithoutNumberIsNotedInTheDebugLog) {
    Kit.DebugEnabled = true;
    Kit.ProgramDir = dir.path.string() + "/";
    // COM256 would be FOSSIL port 255, the number that names no port.
    const struct {
        const char* line;
        const char* note;
    } cases[] = {{"COMX", "Comm Port text has no number, using COM1\r\n"},
                 {"COM256", "Comm Port number is out of range, using COM1\r\n"},
                 {"COM 0", "Comm Port number is out of range, using COM1\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A log left by the previous case could satisfy the searches below. On the first pass
        // there is no file yet, and fs::remove then returns false without throwing.
        fs::remove(dir.path / "DEBUG001.RVD");
        ASSERT_EQ(ReadWithPort(c.line), 0);
        const std::string log = ReadFile(dir.path / "DEBUG001.RVD");
        EXPECT_NE(log.find(c.note), std::string::npos);
        EXPECT_NE(log.find("Comm Port : 1\r\n"), std::string::npos);
    }
}

TEST_F(DorinfoTest, DebugLinesInOrder) {
    Kit.DebugEnabled = true;
    Kit.ProgramDir = dir.path.string() + "/";
    ASSERT_EQ(ReadWithPort("COM0"), 0);
    std::istringstream log(ReadFile(dir.path / "DEBUG001.RVD"));
    std::vector<std::string> messages;
    for (std::string line; std::getline(log, line);) {
        // This must come before the accesses below: on a shorter line size() - 28 would wrap
        // around, and back() on an empty string is undefined. 28 is the 27-character prefix plus
        // the CR that getline leaves in place.
        ASSERT_GE(line.size(), 28u) << line;
        ASSERT_EQ(line.substr(0, 3), " % ");
        ASSERT_EQ(line.back(), '\r');
        // Drops the prefix and the CR: "Message name = " has 15 characters, so its line of 43 is
        // cut to substr(27, 15).
        messages.push_back(line.substr(27, line.size() - 28));
    }
    const std::string dropName = drop.string() + "\\";
    const std::vector<std::string> expected = {"Searching For " + dropName + "dorinfo1.def",
                                               "Reading Dorinfo",
                                               "Searching for " + dropName + "exitinfo.bbs",
                                               "Reading EXITINFO.BBS",
                                               "Calling GetSysDir",
                                               "RA200 not true...",
                                               "Back from GetSysDir",
                                               "Message name = ",
                                               "RA200 not true...",
                                               "Comm Port : LOCAL (0)",
                                               "GetDorinfo completed successfully!",
                                               "RA200 not true...",
                                               "RA200 not true..."};
    EXPECT_EQ(messages, expected);
}

struct GraphicsCase {
    const char* line;
    int mode;
};

void PrintTo(const GraphicsCase& c, std::ostream* os) {
    *os << tv::testing::Quoted(c.line);
}

class GraphicsLine : public DorinfoTest, public ::testing::WithParamInterface<GraphicsCase> {};

// The trimmed text is compared, not its numeric value: " 0 " gives mode 0, but "00" gives 1, and
// so does an empty line.
TEST_P(GraphicsLine, OnlyZeroIsPlainText) {
    auto lines = StandardLines();
    lines[9] = GetParam().line;
    WriteDrop(lines);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Session.TermMode, GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Dorinfo, GraphicsLine,
                         ::testing::Values(GraphicsCase{"0", 0}, GraphicsCase{" 0 ", 0},
                                           GraphicsCase{"1", 1}, GraphicsCase{"2", 1},
                                           GraphicsCase{"", 1}, GraphicsCase{"00", 1}));

TEST_F(DorinfoTest, HyphenAndApostropheInNames) {
    auto lines = StandardLines();
    // A hyphen starts a new capital but an apostrophe does not. The empty second lines must leave
    // no trailing space in the joined names, and UserFirstName keeps the case of the file.
    lines[6] = "mary-ann o'neil";
    lines[7] = "";
    lines[1] = "JEAN-LUC";
    lines[2] = "";
    WriteDrop(lines);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Session.UserName, "Mary-Ann O'neil");
    EXPECT_EQ(Session.UserFirstName, "mary-ann o'neil");
    EXPECT_EQ(Session.SysopName, "Jean-Luc");
}

// Control bytes in the texts would forge lines in the shared files (a CR)
// or reach other callers' terminals (an ESC); each shows as "?".
TEST_F(DorinfoTest, ControlBytesInTextsBecomeQuestionMarks) {
    auto lines = StandardLines();
    lines[0] = "Night\x1b[8mOwl";
    lines[1] = "sam\x7f";
    lines[4] = "38400\tBAUD";
    // A CR that is not followed by LF does not end the line here; it stays in the name and is
    // replaced.
    lines[6] = "NAME\rVICTIM:32000";
    lines[7] = "X\x1b[1;2H\x01";
    // The literal is split because a hex escape takes in all hex digits that follow: "\x08f" and
    // "\x81be" would each be read as one escape instead of a control byte and letters.
    lines[8] =
        "Spring\x08"
        "field \x81"
        "ber";
    WriteDrop(lines);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Session.BBSName, "NIGHT?[8MOWL");
    EXPECT_EQ(Session.SysopName, "Sam? Sysop");
    EXPECT_EQ(Session.BaudString, "38400?BAUD");
    EXPECT_EQ(Session.UserFirstName, "NAME?VICTIM:32000");
    EXPECT_EQ(Session.UserName, "Name?victim:32000 X?[1;2h?");
    // Codes 80h and above are code-page-437 letters and stay.
    EXPECT_EQ(Session.UserLocation,
              "Spring?field \x81"
              "ber");
}

TEST_F(DorinfoTest, NamesAreCutAt35AfterJoining) {
    auto lines = StandardLines();
    lines[6] = std::string(20, 'a');
    lines[7] = std::string(20, 'b');
    lines[1] = std::string(40, 's');
    lines[2] = "x";
    WriteDrop(lines);
    ASSERT_EQ(Run(), 0);
    // 20 letters, one space and 14 letters make 35, so the cut falls inside the last name. The
    // sysop's first name alone fills the limit, and UserFirstName keeps its 20 letters.
    EXPECT_EQ(Session.UserName, "A" + std::string(19, 'a') + " B" + std::string(13, 'b'));
    EXPECT_EQ(Session.SysopName, "S" + std::string(34, 's'));
    EXPECT_EQ(Session.UserFirstName, std::string(20, 'a'));
}

TEST_F(DorinfoTest, FileNamesInAnyCaseAndBareLfLines) {
    auto lines = StandardLines();
    WriteFile(drop / "Dorinfo1.Def", JoinLines(lines, "\n"));
    // The zero bytes only have to make a record of full length; a shorter file would end the run
    // with a disk read error.
    WriteFile(drop / "exitinfo.BBS", std::string(exitinfo::kRecordSize, '\0'));
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Session.UserName, "John Smith");
    EXPECT_EQ(Session.UserLocation, "Springfield, IL");
    EXPECT_EQ(Session.MinutesLeft, 60);
}

TEST_F(DorinfoTest, LowerCaseDropFilesWithLfLines) {
    WriteFile(drop / "dorinfo1.def", JoinLines(StandardLines(), "\n"));
    WriteFile(drop / "exitinfo.bbs", std::string(exitinfo::kRecordSize, '\0'));
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Session.SecurityLevel, 100);
    EXPECT_EQ(Session.MinutesLeft, 60);
}

TEST_F(DorinfoTest, DirectoryWithOrWithoutBackslashGivesTheSameNames) {
    WriteDrop(StandardLines());
    ASSERT_EQ(Run(drop.string()), 0);
    const std::string first = Session.DropFileDir;
    ResetSessionInfo();
    ASSERT_EQ(Run(drop.string() + "\\"), 0);
    EXPECT_EQ(Session.DropFileDir, first);
    ResetSessionInfo();
    ASSERT_EQ(Run(drop.string() + "/"), 0);
    EXPECT_EQ(Session.UserName, "John Smith");
}

TEST_F(DorinfoTest, EmptyDirectoryReadsTheCurrentOne) {
    WriteDrop(StandardLines());
    // This changes the working directory of the whole process. An empty directory must stay empty
    // in DropFileDir, without an added backslash.
    fs::current_path(drop);
    ASSERT_EQ(Run(""), 0);
    EXPECT_EQ(Session.DropFileDir, "");
    EXPECT_EQ(Session.UserName, "John Smith");
}

TEST_F(DorinfoTest, ShortFileReadsMissingLinesAsEmpty) {
    WriteDrop({"BBS", "Sam", "", "COM0", "2400", "0", "jo"});
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Session.UserName, "Jo");
    EXPECT_EQ(Session.UserLocation, "");
    EXPECT_EQ(Session.TermMode, 1);
    EXPECT_EQ(Session.SecurityLevel, 0);
    EXPECT_EQ(Session.MinutesLeft, 0);
}

TEST_F(DorinfoTest, NonNumericNumbersAreZero) {
    auto lines = StandardLines();
    lines[10] = "high";
    // The text must convert as a whole; the leading 60 is not used.
    lines[11] = "60 minutes";
    WriteDrop(lines);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Session.SecurityLevel, 0);
    EXPECT_EQ(Session.MinutesLeft, 0);
}

// The runs get one step further each time: the directory without files gives 4, DORINFO1.DEF alone
// gives 5, and a directory that does not exist gives 6. The state of an ended run persists, hence
// the resets.
TEST_F(DorinfoTest, MissingFilesAndDirectoryEndWithTheirCodes) {
    // No DORINFO1.DEF.
    EXPECT_EQ(Run(), 4);
    // DORINFO1.DEF but no EXITINFO.BBS.
    ResetTermination();
    WriteFile(drop / "DORINFO1.DEF", JoinLines(StandardLines()));
    EXPECT_EQ(Run(), 5);
    EXPECT_EQ(Session.UserName, "");  // nothing was taken over
    // No such directory.
    ResetTermination();
    EXPECT_EQ(Run((dir.path / "nonode").string()), 6);
}

TEST_F(DorinfoTest, RedrawsTheStatusLineWhenItIsOn) {
    WriteDrop(StandardLines());
    Status.StatusLineOn = true;
    ASSERT_EQ(Run(), 0);
    // A cell takes two bytes, character then attribute, so row 24 starts after 23 full rows and +
    // 1 selects the attribute. The first and last of 80 columns are checked, at 3681 and 3839.
    const int row24 = 23 * kScreenCols * 2;
    EXPECT_EQ(Screen.Cells[row24 + 1], 0x70);
    EXPECT_EQ(Screen.Cells[row24 + 79 * 2 + 1], 0x70);
}

// The drop-file maker next to the test programs (build/tlvn-mkdrop).
fs::path MakerPath() {
    // On Linux this link names the running test binary. The first parent_path gives its directory,
    // the second the directory above, where the maker is expected.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tlvn-mkdrop";
}

TEST_F(DorinfoTest, DropFilesFromTheMakerReadBack) {
    const fs::path maker = MakerPath();
    if (!fs::exists(maker)) GTEST_SKIP() << "tlvn-mkdrop is not built";
    // The command goes through the shell, so '\'' closes the quotes, adds an apostrophe and opens
    // them again. The paths are not quoted and must therefore contain no spaces.
    const std::string cmd = maker.string() + " --dir " + drop.string() +
                            " --lower --lf --name 'mary-ann o'\\''neil' --location Elsewhere"
                            " --bbs 'Night Owl' --sysop 'Pat Q Public' --port COM3"
                            " --baud '19200 BPS' --graphics 0 --security 42 --minutes 33"
                            " --flags-c 5 --rip 1 --event-enabled 1 --event-time 04:00"
                            " --event-forced 1 --time-limit 50";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Session.UserName, "Mary-Ann O'neil");
    EXPECT_EQ(Session.UserLocation, "Elsewhere");
    EXPECT_EQ(Session.BBSName, "NIGHT OWL");
    EXPECT_EQ(Session.SysopName, "Pat Q Public");
    EXPECT_FALSE(Session.LocalMode);
    EXPECT_EQ(Session.ComPort, 2);
    EXPECT_EQ(Session.BaudString, "19200 BPS");
    EXPECT_EQ(Session.TermMode, 0);
    EXPECT_EQ(Session.SecurityLevel, 42);
    EXPECT_EQ(Session.MinutesLeft, 33);
    EXPECT_EQ(Session.FlagsC, "X-X-----");
    EXPECT_TRUE(Session.RipMode);
    EXPECT_EQ(Session.ExitInfo.U16(exitinfo::kTimeLimit), 50);
    EXPECT_EQ(Session.ExitInfo.U16(exitinfo::kSecurity), 42);
    EXPECT_EQ(Session.ExitInfo.Str(exitinfo::kEventTime, 5), "04:00");
}

}  // namespace
