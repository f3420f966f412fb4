// The bridge's readers of the BBSes' drop files: DOOR32.SYS, DOOR.SYS and
// DORINFOx.DEF, as Synchronet, WWIV, Maximus NG and ENiGMA write them, and
// the files they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/bbs_drop_file.h"
#include "bridge/drop_lines.h"
#include "support_files.h"
#include "support_temp_dir.h"

namespace tv::bridge {
namespace {

using tv::testing::JoinLines;

// A 52-line DOOR.SYS as Synchronet writes it (upper case, LF only), with
// the caller's password on line 14.
std::vector<std::string> SynchronetDoorSys() {
    std::vector<std::string> l(52);
    // COM0: stands for no serial port: the cases expect comm type 0, port 0 and no handle from it.
    l[0] = "COM0:";
    l[1] = "38400";
    l[2] = "8";
    l[3] = "2";
    l[4] = "38400";
    l[5] = "Y";
    l[6] = "Y";
    l[7] = "Y";
    l[8] = "Y";
    l[9] = "MARY CALLER";
    l[10] = "SPRINGFIELD, OR";
    l[11] = "555-0100";
    l[12] = "555-0101";
    l[13] = "HUNTER2SECRET";
    l[14] = "50";
    l[15] = "12";
    l[16] = "12/23/26";
    l[17] = "3600";
    // The time left is read from this line in minutes. The line before holds the same hour as
    // 3600, so the expected 60 agrees with both.
    l[18] = "60";
    l[19] = "GR";
    l[20] = "24";
    l[21] = "N";
    l[22] = "";
    l[23] = "1";
    l[24] = "12/31/99";
    l[25] = "7";
    l[26] = "Z";
    l[27] = "0";
    l[28] = "0";
    l[29] = "0";
    l[30] = "0";
    l[31] = "01/01/80";
    l[32] = "/sbbs/node2/";
    l[33] = "/sbbs/text/";
    l[34] = "SAM SYSOP";
    l[35] = "MARYC";
    l[36] = "04:30";
    l[37] = "Y";
    l[38] = "Y";
    l[39] = "N";
    l[40] = "7";
    l[41] = "15";
    for (std::size_t i = 42; i < 52; ++i) l[i] = "0";
    return l;
}

// One drop file as raw bytes and what must be read from it. Rows are filled by position, so a
// field added or moved here shifts the values in every row of ReadCases. Values a file may lack
// are held as -1 or an empty string, because the checks fold empty optionals into those.
struct ReadCase {
    const char* Name;
    DropType Type;
    std::string Bytes;
    // Tells the reader that the time in DOOR32.SYS is in seconds, for a board whose name does not
    // give that away: 1200 under "My Board" must become 20 minutes.
    bool SecondsLeft;
    // Expected.
    int CommType;
    long Handle;  // -1: none
    int ComPort;
    long Minutes;
    long Security;
    bool Ansi, Rip;
    const char* User;
    const char* Alias;
    const char* BBS;
    // The DORINFO rows expect -1 here, since no user number is read from that file.
    long UserNumber;
    const char* Event;  // "" none
    long Credits;       // -1 none
};

std::string Door32(std::vector<std::string> lines, const char* end = "\n") {
    return JoinLines(lines, end);
}

std::string DoorSys31() {
    std::vector<std::string> l = SynchronetDoorSys();
    for (std::size_t i = 31; i < 52; ++i) l[i] = "";
    return JoinLines(l, "\r\n");
}

// Minutes are whole and bounded: WWIV's 3630 seconds give 3630 / 60 = 60 with the half minute
// dropped, and 99999 minutes are held at 32767. ENiGMA's 546 is passed on as it stands.
std::vector<ReadCase> ReadCases() {
    // In DOOR32.SYS the tenth line decides the graphics: 0 gives neither flag, 1 gives Ansi, 3
    // gives both Ansi and Rip, and Maximus's words count in either case. In the last row the
    // control byte after Ctrl-Z would be refused if reading went on, so the row passes only when
    // everything from Ctrl-Z on is ignored.
    return {
        {"SynchronetDoor32Socket", DropType::Door32,
         Door32({"2", "5", "38400", "Synchronet BBS 3.20a", "7", "Mary Caller", "Maryc", "50", "60",
                 "1", "3"}),
         false, 2, 5, 0, 60, 50, true, false, "Mary Caller", "Maryc", "Synchronet BBS 3.20a", 7, "",
         -1},
        {"SynchronetDoor32Stdio", DropType::Door32,
         Door32({"0", "0", "38400", "Synchronet BBS 3.20a", "7", "Mary Caller", "Maryc", "50", "45",
                 "0", "3"}),
         false, 0, 0, 0, 45, 50, false, false, "Mary Caller", "Maryc", "Synchronet BBS 3.20a", 7,
         "", -1},
        // WWIV on Linux: line 1 always 0, line 9 in seconds.
        {"WwivDoor32Seconds", DropType::Door32,
         Door32(
             {"0", "0", "38400", "WWIV BBS 5.7", "3", "Walt Wwiv", "Walt", "30", "3630", "1", "1"},
             "\r\n"),
         false, 0, 0, 0, 60, 30, true, false, "Walt Wwiv", "Walt", "WWIV BBS 5.7", 3, "", -1},
        {"SecondsWhenTheBbsNameDoesNotSaySo", DropType::Door32,
         Door32({"0", "0", "38400", "My Board", "3", "Walt Wwiv", "Walt", "30", "1200", "1", "1"},
                "\r\n"),
         true, 0, 0, 0, 20, 30, true, false, "Walt Wwiv", "Walt", "My Board", 3, "", -1},
        // Maximus: the word ANSI or ASCII in line 10, the descriptor in line 2.
        {"MaximusDoor32AnsiWord", DropType::Door32,
         Door32({"2", "9", "115200", "Maximus 3.03", "12", "Max Caller", "Maxc", "100", "55",
                 "ANSI", "2"}),
         false, 2, 9, 0, 55, 100, true, false, "Max Caller", "Maxc", "Maximus 3.03", 12, "", -1},
        {"MaximusDoor32AsciiWord", DropType::Door32,
         Door32({"2", "9", "115200", "Maximus 3.03", "12", "Max Caller", "Maxc", "100", "55",
                 "ascii", "2"}),
         false, 2, 9, 0, 55, 100, false, false, "Max Caller", "Maxc", "Maximus 3.03", 12, "", -1},
        // ENiGMA: comm type 2 with no descriptor, CR LF.
        {"EnigmaDoor32NoHandle", DropType::Door32,
         Door32(
             {"2", "-1", "57600", "ENiGMA-BBS", "1", "Eve Enigma", "eve", "10", "546", "3", "12"},
             "\r\n"),
         false, 2, -1, 0, 546, 10, true, true, "Eve Enigma", "eve", "ENiGMA-BBS", 1, "", -1},
        {"Door32HugeTimeIsCappedAndNegativeIsZero", DropType::Door32,
         Door32({"0", "0", "0", "X", "1", "A B", "A", "10", "99999", "1", "1"}), false, 0, 0, 0,
         32767, 10, true, false, "A B", "A", "X", 1, "", -1},
        {"SynchronetDoorSys52", DropType::DoorSys, JoinLines(SynchronetDoorSys(), "\n"), false, 0,
         -1, 0, 60, 50, true, false, "MARY CALLER", "MARYC", "", 7, "04:30", 15},
        {"DoorSys31FollowedByEmptyLines", DropType::DoorSys, DoorSys31(), false, 0, -1, 0, 60, 50,
         true, false, "MARY CALLER", "", "", 7, "", -1},
        {"DoorSysOnComPortTwoWithoutGraphics", DropType::DoorSys,
         [] {
             auto l = SynchronetDoorSys();
             l[0] = "COM2:";
             l[19] = "NG";
             // An empty event line is valid and means no event; a malformed time such as 25:99 is
             // an error instead.
             l[36] = "";
             return JoinLines(l, "\r\n");
         }(),
         false, 1, -1, 2, 60, 50, false, false, "MARY CALLER", "MARYC", "", 7, "", 15},
        // Synchronet's DORINFO: upper case, LF only.
        {"SynchronetDorinfoUpperLf", DropType::Dorinfo,
         JoinLines({"MY BBS", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "MARY", "CALLER",
                    "SPRINGFIELD", "1", "50", "60"},
                   "\n"),
         false, 1, -1, 1, 60, 50, true, false, "MARY CALLER", "", "MY BBS", -1, "", -1},
        {"WwivDorinfoCrLf", DropType::Dorinfo,
         JoinLines({"My Board", "Sam", "Sysop", "COM0", "0 BAUD", "0", "Walt", "Wwiv", "Here", "0",
                    "30", "45"}),
         false, 0, -1, 0, 45, 30, false, false, "Walt Wwiv", "", "My Board", -1, "", -1},
        // Maximus: 13 lines, line 4 the descriptor, line 6 " 0", line 13 -1.
        {"MaximusDorinfoThirteenLines", DropType::Dorinfo,
         JoinLines({"Max BBS", "Sam", "Sysop", "COM9", "115200 BAUD,N,8,1", " 0", "Max", "Caller",
                    "Town", "1", "100", "55", "-1"},
                   "\n"),
         false, 1, -1, 9, 55, 100, true, false, "Max Caller", "", "Max BBS", -1, "", -1},
        // ENiGMA: CR LF, line 12 always 546.
        {"EnigmaDorinfo546", DropType::Dorinfo,
         JoinLines({"ENiGMA BBS", "Sam", "Sysop", "COM1", "57600 BAUD,N,8,1", "0", "Eve", "Enigma",
                    "Somewhere", "1", "10", "546"}),
         false, 1, -1, 1, 546, 10, true, false, "Eve Enigma", "", "ENiGMA BBS", -1, "", -1},
        {"DorinfoEndingInCtrlZWithoutLastLineEnd", DropType::Dorinfo,
         "B\r\nS\r\nL\r\nCOM0\r\n0\r\n0\r\nA\r\nB\r\nC\r\n1\r\n5\r\n30\x1A garbage \x01", false, 0,
         -1, 0, 30, 5, true, false, "A B", "", "B", -1, "", -1},
    };
}

class ReadsBbsFiles : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadsBbsFiles, AsTheBbsWritesThem) {
    const ReadCase& k = GetParam();
    // Works on bytes alone, with no file on disk. A refusal is thrown as DropFileError, which
    // nothing catches here, so a good file that is refused fails the test.
    const BbsCaller c = ReadDropBytes(k.Type, k.Bytes, k.SecondsLeft);
    EXPECT_EQ(c.CommType, k.CommType);
    // Descriptor 0 is a real value and must not be confused with none: the Synchronet stdio row
    // expects 0, the DOOR.SYS rows -1.
    EXPECT_EQ(c.Handle.value_or(-1), k.Handle);
    EXPECT_EQ(c.ComPort, k.ComPort);
    EXPECT_EQ(c.MinutesLeft, k.Minutes);
    EXPECT_EQ(c.Security, k.Security);
    EXPECT_EQ(c.Ansi, k.Ansi);
    EXPECT_EQ(c.Rip, k.Rip);
    EXPECT_EQ(c.UserName, k.User);
    EXPECT_EQ(c.Alias, k.Alias);
    EXPECT_EQ(c.BBSName, k.BBS);
    EXPECT_EQ(c.UserNumber, k.UserNumber);
    EXPECT_EQ(c.NextEvent.value_or(""), k.Event);
    EXPECT_EQ(c.TimeCredits.value_or(-1), k.Credits);
}

// The Name of a row becomes part of the test's name, so it has to be unique in its list and made
// of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Bridge, ReadsBbsFiles, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

struct BadCase {
    const char* Name;
    DropType Type;
    std::string Bytes;
    int Line;  // the line the error names (0: the file)
};

// Here n counts from 1, as in the error messages, and must lie within the file: WithLine(kDoor32,
// 9, "sixty") replaces lines[8], the "60". The lines come in by value, so the shared samples stay
// as they are.
std::string WithLine(std::vector<std::string> lines, std::size_t n, std::string text,
                     const char* end = "\n") {
    lines[n - 1] = std::move(text);
    return JoinLines(lines, end);
}

// Valid apart from what WithLine changes, so the one altered line is the only thing the reader can
// object to. The same holds for kDorinfo.
const std::vector<std::string> kDoor32 = {"2", "5",  "38400", "BBS", "7", "A B",
                                          "A", "50", "60",    "1",   "3"};
const std::vector<std::string> kDorinfo = {"B", "S", "L", "COM0", "0", "0",
                                           "A", "B", "C", "1",    "5", "30"};

// The first n lines of Synchronet's DOOR.SYS.
std::string DoorSysHead(std::size_t n) {
    std::vector<std::string> l = SynchronetDoorSys();
    // Cutting to n lines makes line n + 1 the first one missing, and that is the line the error
    // must name: 20 lines give 21, 40 give 41.
    l.resize(n);
    return JoinLines(l, "\n");
}

std::vector<BadCase> BadCases() {
    std::string binary = "2\n5\n";
    for (int i = 0; i < 64; ++i) binary.push_back(static_cast<char>(i * 37));
    return {
        {"EmptyDoor32", DropType::Door32, "", 0},
        {"EmptyDoorSys", DropType::DoorSys, "", 0},
        {"OnlyCtrlZ", DropType::Dorinfo, "\x1A", 0},
        {"ShortDoor32", DropType::Door32, "2\n5\n38400\n", 4},
        {"ShortDoorSys", DropType::DoorSys, DoorSysHead(20), 21},
        {"DoorSysOf40Lines", DropType::DoorSys, DoorSysHead(40), 41},
        {"ShortDorinfo", DropType::Dorinfo, "B\nS\nL\nCOM0\n0\n0\nA\nB\nC\n1\n5\n", 12},
        {"WordForMinutesDoor32", DropType::Door32, WithLine(kDoor32, 9, "sixty"), 9},
        {"WordForHandleDoor32", DropType::Door32, WithLine(kDoor32, 2, "sock"), 2},
        {"EmulationOutOfRange", DropType::Door32, WithLine(kDoor32, 10, "7"), 10},
        {"NumberWithTrailingWord", DropType::Door32, WithLine(kDoor32, 8, "50 pts"), 8},
        {"SecurityOutOfRange", DropType::Door32, WithLine(kDoor32, 8, "70000"), 8},
        {"WordForMinutesDoorSys", DropType::DoorSys, WithLine(SynchronetDoorSys(), 19, "LOTS"), 19},
        {"NoComPortDoorSys", DropType::DoorSys, WithLine(SynchronetDoorSys(), 1, "LOCAL"), 1},
        {"BadGraphicsDoorSys", DropType::DoorSys, WithLine(SynchronetDoorSys(), 20, "YES"), 20},
        {"BadEventDoorSys", DropType::DoorSys, WithLine(SynchronetDoorSys(), 37, "25:99"), 37},
        {"WordForCreditsDoorSys", DropType::DoorSys, WithLine(SynchronetDoorSys(), 42, "x"), 42},
        {"WordForMinutesDorinfo", DropType::Dorinfo, WithLine(kDorinfo, 12, "x"), 12},
        {"BadPortDorinfo", DropType::Dorinfo, WithLine(kDorinfo, 4, "COMX"), 4},
        {"LongLineDoor32", DropType::Door32, WithLine(kDoor32, 6, std::string(10000, 'a')), 6},
        {"LongLineDorinfo", DropType::Dorinfo, WithLine(kDorinfo, 1, std::string(10000, 'a')), 1},
        {"Binary", DropType::Door32, binary, 3},
        {"LoneCarriageReturn", DropType::Dorinfo, WithLine(kDorinfo, 7, "A\rB"), 7},
        {"NulInPassword", DropType::DoorSys,
         WithLine(SynchronetDoorSys(), 14, std::string("PA\0SS", 5)), 14},
        {"Oversized", DropType::Dorinfo, std::string(70000, 'a'), 0},
    };
}

class RefusesBadFiles : public ::testing::TestWithParam<BadCase> {};

TEST_P(RefusesBadFiles, NamingTheLine) {
    const BadCase& k = GetParam();
    try {
        // Reaching the next statement means that nothing was thrown, which is the failure. An
        // exception of another type is not caught below and fails the test as well.
        ReadDropBytes(k.Type, k.Bytes);
        ADD_FAILURE() << "accepted";
    } catch (const DropFileError& e) {
        EXPECT_EQ(e.Line, k.Line) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Bridge, RefusesBadFiles, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// Just the last part of the path counts, so a directory called door32.sys decides nothing. DORINFO
// needs exactly one character before the dot, a digit or a letter in these cases. DropTypeFromWord
// takes the bare type word instead and refuses a file name.
TEST(BridgeDropFile, TheTypeComesFromTheNameWithoutRegardToCase) {
    EXPECT_EQ(DropTypeFromName("/sbbs/node1/DOOR32.SYS"), DropType::Door32);
    EXPECT_EQ(DropTypeFromName("door32.sys"), DropType::Door32);
    EXPECT_EQ(DropTypeFromName("/x/Door.Sys"), DropType::DoorSys);
    EXPECT_EQ(DropTypeFromName("Dorinfo1.Def"), DropType::Dorinfo);
    EXPECT_EQ(DropTypeFromName("DORINFOA.DEF"), DropType::Dorinfo);
    EXPECT_EQ(DropTypeFromName("dorinfo0.def"), DropType::Dorinfo);
    EXPECT_EQ(DropTypeFromName("DORINFO.DEF"), std::nullopt);
    EXPECT_EQ(DropTypeFromName("DORINFO12.DEF"), std::nullopt);
    EXPECT_EQ(DropTypeFromName("/door32.sys/CHAIN.TXT"), std::nullopt);
    EXPECT_EQ(DropTypeFromWord("DoorSys"), DropType::DoorSys);
    EXPECT_EQ(DropTypeFromWord("door.sys"), std::nullopt);
}

TEST(BridgeDropFile, TheMessageNamesFileAndLineAndNeverThePassword) {
    tv::testing::TempDir dir("tv_bridge_read");
    std::vector<std::string> l = SynchronetDoorSys();
    l[14] = "HUNTER2SECRET";  // a password-like text where the level goes
    ASSERT_TRUE(tv::testing::WriteFile("DOOR.SYS", JoinLines(l, "\n")));
    // Unlike ReadDropBytes, this returns a refusal in the result: Caller stays empty and Message
    // holds the text. Unreadable is false here because the file could be opened and only its
    // content was at fault.
    DropReadResult r = ReadDropFile("DOOR.SYS", DropType::DoorSys);
    EXPECT_FALSE(r.Caller);
    EXPECT_FALSE(r.Unreadable);
    // Comparing the whole message, not a part of it, proves that the offending text is not quoted.
    EXPECT_EQ(r.Message, "DOOR.SYS line 15: not a number");

    // A control byte in the password is refused like one anywhere else, but
    // the message does not give even that byte away.
    l = SynchronetDoorSys();
    l[13] = "HUNTER\x01";
    ASSERT_TRUE(tv::testing::WriteFile("DOOR.SYS", JoinLines(l, "\n")));
    r = ReadDropFile("DOOR.SYS", DropType::DoorSys);
    EXPECT_FALSE(r.Caller);
    EXPECT_EQ(r.Message, "DOOR.SYS line 14: not text (a control byte): is this a drop file?");
    // Elsewhere the byte is named, to help the sysop find it.
    l = SynchronetDoorSys();
    l[10] = "TOWN\x01";
    ASSERT_TRUE(tv::testing::WriteFile("DOOR.SYS", JoinLines(l, "\n")));
    r = ReadDropFile("DOOR.SYS", DropType::DoorSys);
    EXPECT_EQ(r.Message, "DOOR.SYS line 11: not text (a control byte 01h): is this a drop file?");

    // Read well, nothing of line 14 is in any field.
    ASSERT_TRUE(tv::testing::WriteFile("DOOR.SYS", JoinLines(SynchronetDoorSys(), "\n")));
    r = ReadDropFile("DOOR.SYS", DropType::DoorSys);
    ASSERT_TRUE(r.Caller);
    // These point into r.Caller, so they hold only until r is assigned again below.
    for (const std::string* s : {&r.Caller->BBSName, &r.Caller->SysopName, &r.Caller->UserName,
                                 &r.Caller->Alias, &r.Caller->Location, &r.Caller->Baud}) {
        // Looks for the start of the password rather than all of it, so a shortened copy would be
        // found too.
        EXPECT_EQ(s->find("HUNTER2"), std::string::npos);
    }

    // A file that cannot be opened sets Unreadable, and its message carries the system's reason
    // with no line number.
    r = ReadDropFile("MISSING.SYS", DropType::DoorSys);
    EXPECT_TRUE(r.Unreadable);
    EXPECT_EQ(r.Message, "MISSING.SYS: No such file or directory");
}

}  // namespace
}  // namespace tv::bridge
