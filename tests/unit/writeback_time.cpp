// AddTime and SubtractTime: the adjusted time goes into EXITINFO.BBS and
// line 12 of DORINFO1.DEF as they are on disk at that moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/writeback.h"
#include "settle_fixture.h"
#include "support_faults.h"

namespace tv {
namespace {

using testing::DosLines;
using testing::GameDirTest;
using testing::JoinLines;
using testing::MakeExitInfo;

std::vector<std::string> Dorinfo(int lines, const std::string& line12) {
    std::vector<std::string> v = {"TEST BBS  ", "Sam",  "Sysop ",   "COM0",        "38400 BPS",
                                  " spare ",    "JOHN", "SMITH",    "Testville  ", "1",
                                  "100",        line12, "extra 13", "extra 14"};
    // The list holds fourteen lines, so smaller counts cut it from the end: 12 ends with line12,
    // 10 drops the "100" as well, and 0 leaves an empty file.
    v.resize(lines);
    return v;
}

class WriteBack : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        std::filesystem::create_directory(Path("node"));
        // The DOS spelling of the directory, with its closing separator; the tests reach the same
        // place as node/.
        Session.DropFileDir = "node\\";
    }
    // The tail stands for bytes behind the record, which a rewrite has to leave alone.
    void PutExitInfo(const ExitInfoRecord& rec, const std::string& tail = "") {
        Write("node/EXITINFO.BBS", std::string(rec.Raw()) + tail);
    }
    ExitInfoRecord GetExitInfo() {
        ExitInfoRecord rec;
        auto data = Read("node/EXITINFO.BBS");
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(data && data->size() >= exitinfo::kRecordSize);
        if (data) rec.LoadRaw(*data);
        return rec;
    }
    void PutDorinfo(const std::vector<std::string>& lines) {
        Write("node/DORINFO1.DEF", JoinLines(lines));
    }
    std::vector<std::string> GetDorinfo() {
        return DosLines(Read("node/DORINFO1.DEF").value_or(""));
    }
};

// The limit is unsigned and the minutes used are signed, as in the record, so the limit can pass
// 32767 and the used minutes can fall below zero.
struct TimeCase {
    const char* what;
    bool add;
    int16_t minutes;
    uint16_t limitBefore;
    int16_t usedBefore;
    uint16_t limitAfter;
    int16_t usedAfter;
    const char* line12;
};

// GoogleTest finds this through the namespace of TimeCase and shows the row's description;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.what;
}

class WriteBackTable : public WriteBack, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(WriteBackTable, ChangesBothFilesAndMinutesLeft) {
    const TimeCase& c = GetParam();
    ExitInfoRecord before = MakeExitInfo(c.limitBefore, c.usedBefore);
    PutExitInfo(before);
    PutDorinfo(Dorinfo(12, "999"));
    // Deliberately apart from the limits in the table: it moves by the full minutes even where the
    // limit stops at zero. In the second row it goes from 50 to 35 while the limit goes from 10 to
    // 0.
    Session.MinutesLeft = 50;

    if (c.add)
        AddTime(c.minutes);
    else
        SubtractTime(c.minutes);

    ExitInfoRecord after = GetExitInfo();
    EXPECT_EQ(after.U16(exitinfo::kTimeLimit), c.limitAfter);
    EXPECT_EQ(after.I16(exitinfo::kTodayMinutes), c.usedAfter);
    // Every other byte is as it was.
    ExitInfoRecord expected = before;
    expected.SetU16(exitinfo::kTimeLimit, c.limitAfter);
    expected.SetI16(exitinfo::kTodayMinutes, c.usedAfter);
    EXPECT_TRUE(after.Bytes == expected.Bytes);
    auto lines = GetDorinfo();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[11], c.line12);
    EXPECT_EQ(Session.MinutesLeft, c.add ? 50 + c.minutes : 50 - c.minutes);
}

const TimeCase kTimeCases[] = {
    {"60 plus 15", true, 15, 60, 20, 75, 5, "75"},
    {"10 minus 15 stops at zero", false, 15, 10, 20, 0, 35, "0"},
    {"60 minus 15", false, 15, 60, 20, 45, 35, "45"},
    {"exactly to zero", false, 10, 10, 0, 0, 10, "0"},
    {"minutes used today go below zero", true, 30, 60, 10, 90, -20, "90"},
    {"limit above the signed range reads 0 in line 12", true, 5, 40000, 0, 40005, -5, "0"},
};

// Test names may hold only letters, digits and underscores, so the index is used and not the
// description with its spaces.
INSTANTIATE_TEST_SUITE_P(Cases, WriteBackTable, ::testing::ValuesIn(kTimeCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(WriteBack, DorinfoBecomesTwelveLinesWithSpacesKept) {
    for (int n : {14, 12, 10, 0}) {
        SCOPED_TRACE(n);
        PutExitInfo(MakeExitInfo(60, 0));
        PutDorinfo(Dorinfo(n, "31"));
        AddTime(1);
        auto lines = GetDorinfo();
        ASSERT_EQ(lines.size(), 12u);
        auto original = Dorinfo(n, "31");
        original.resize(12);
        for (int i = 0; i < 11; ++i) EXPECT_EQ(lines[i], original[i]) << "line " << i + 1;
        EXPECT_EQ(lines[11], "61");
    }
}

// A DOS BBS may close its drop file with a Ctrl-Z. The file ends there for
// the BBS as for the door's start-up, so the rewrite must not carry the
// Ctrl-Z into lines 11 and 12, where it would hide the new time limit.
TEST_F(WriteBack, CtrlZEndsTheDropFileAsAtStartUp) {
    // The string of the second row is split after the Ctrl-Z because a hex escape takes in all hex
    // digits that follow it; unsplit, the "100" would become part of the escape.
    struct Case {
        const char* what;
        std::string tail;    // what follows line 10
        const char* line11;  // line 11 afterwards
    } cases[] = {
        {"Ctrl-Z on a line of its own", "\x1A", ""},
        {"Ctrl-Z and junk after it",
         "\x1A"
         "100\r\n60\r\n",
         ""},
        {"Ctrl-Z at the end of line 11", "100\x1A\r\n60\r\n", "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutExitInfo(MakeExitInfo(60, 0));
        Write("node/DORINFO1.DEF", JoinLines(Dorinfo(10, "60")) + c.tail);
        AddTime(1);
        const std::string after = Read("node/DORINFO1.DEF").value_or("");
        EXPECT_EQ(after.find('\x1A'), std::string::npos);
        auto lines = DosLines(after);
        ASSERT_EQ(lines.size(), 12u);
        auto original = Dorinfo(10, "60");
        for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i], original[i]) << "line " << i + 1;
        EXPECT_EQ(lines[10], c.line11);
        EXPECT_EQ(lines[11], "61");
    }
}

TEST_F(WriteBack, LineTwelveFollowsTheRecordNotMinutesLeft) {
    PutExitInfo(MakeExitInfo(90, 0));
    PutDorinfo(Dorinfo(12, "40"));
    Session.MinutesLeft = 40;
    AddTime(10);
    EXPECT_EQ(GetDorinfo()[11], "100");
    EXPECT_EQ(Session.MinutesLeft, 50);
}

TEST_F(WriteBack, TwoCallsInARowLeaveTheNetChange) {
    PutExitInfo(MakeExitInfo(60, 20));
    PutDorinfo(Dorinfo(12, "60"));
    Session.MinutesLeft = 60;
    // The second call has to start from what the first one left on disk: the limit goes 60, 80, 75
    // and the minutes used 20, 0, 5.
    AddTime(20);      // the settlement
    SubtractTime(5);  // a deposit
    EXPECT_EQ(GetExitInfo().U16(exitinfo::kTimeLimit), 75);
    EXPECT_EQ(GetExitInfo().I16(exitinfo::kTodayMinutes), 5);
    EXPECT_EQ(GetDorinfo()[11], "75");
    EXPECT_EQ(Session.MinutesLeft, 75);
}

TEST_F(WriteBack, LongLinesAreCutTo255AndBytesAfterTheRecordStay) {
    PutExitInfo(MakeExitInfo(60, 0), "TAIL");
    auto lines = Dorinfo(12, "60");
    lines[8] = std::string(300, 'L');
    PutDorinfo(lines);
    SubtractTime(1);
    EXPECT_EQ(GetDorinfo()[8], std::string(255, 'L'));
    auto data = Read("node/EXITINFO.BBS").value_or("");
    // The four bytes of the tail are still there, and the rewrite added none.
    EXPECT_EQ(data.size(), exitinfo::kRecordSize + 4);
    EXPECT_EQ(data.substr(exitinfo::kRecordSize), "TAIL");
}

TEST_F(WriteBack, LowerCaseDropFilesAndPermissionsAreKept) {
    Write("node/exitinfo.bbs", std::string(MakeExitInfo(60, 0).Raw()));
    Write("node/dorinfo1.def", JoinLines(Dorinfo(12, "60")));
    ASSERT_EQ(::chmod(Path("node/dorinfo1.def").c_str(), 0640), 0);
    AddTime(5);
    // On a file system that tells case apart, a capital name here would mean a second file was
    // created beside the BBS's own.
    EXPECT_FALSE(Exists("node/EXITINFO.BBS"));
    EXPECT_FALSE(Exists("node/DORINFO1.DEF"));
    EXPECT_EQ(DosLines(*Read("node/dorinfo1.def"))[11], "65");
    struct stat st {};
    ASSERT_EQ(::stat(Path("node/dorinfo1.def").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Nothing but the two drop files is left in the directory.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(Path("node"))) ++entries;
    EXPECT_EQ(entries, 2);
}

TEST_F(WriteBack, MissingDropFiles) {
    PutDorinfo(Dorinfo(12, "60"));
    Session.MinutesLeft = 60;
    // Without EXITINFO.BBS the halt code is 5 and nothing else has changed; without DORINFO1.DEF,
    // below, it is 4 and the record already holds the new limit.
    EXPECT_EQ(testing::HaltOf([] { AddTime(5); }), 5);
    EXPECT_EQ(GetDorinfo()[11], "60");
    EXPECT_EQ(Session.MinutesLeft, 60);

    std::filesystem::remove(Path("node/DORINFO1.DEF"));
    PutExitInfo(MakeExitInfo(60, 0));
    EXPECT_EQ(testing::HaltOf([] { AddTime(5); }), 4);
    // EXITINFO.BBS is written by then, and AddTime has counted the minutes.
    EXPECT_EQ(GetExitInfo().U16(exitinfo::kTimeLimit), 65);
    EXPECT_EQ(Session.MinutesLeft, 65);

    // Puts the limit back to 60, so the 55 below comes from this call alone; MinutesLeft still
    // carries the 65 from the AddTime before.
    PutExitInfo(MakeExitInfo(60, 0));
    EXPECT_EQ(testing::HaltOf([] { SubtractTime(5); }), 4);
    EXPECT_EQ(GetExitInfo().U16(exitinfo::kTimeLimit), 55);
    EXPECT_EQ(Session.MinutesLeft, 65);  // SubtractTime changes it last
}

TEST_F(WriteBack, ShortExitInfoIsARunTimeErrorThatNamesTheFile) {
    // Too short for a record. The call must stop before it writes either file, so both are
    // compared with their old contents.
    Write("node/EXITINFO.BBS", std::string(100, 'x'));
    PutDorinfo(Dorinfo(12, "60"));
    EXPECT_TRUE(testing::RunErrorOf([] { AddTime(5); }).has_value());
    EXPECT_EQ(Read("node/EXITINFO.BBS"), std::string(100, 'x'));
    EXPECT_EQ(GetDorinfo()[11], "60");
    EXPECT_TRUE(ScreenHas("\xFE Cannot read EXITINFO.BBS")) << ScreenDump();
}

// The drop files belong to the BBS: they are written in place and keep
// their identity. The BBS may own the directory (the door cannot create a
// file there), keep a second name for a file, or hold it open.
TEST_F(WriteBack, DropFilesAreWrittenInPlace) {
    PutExitInfo(MakeExitInfo(60, 0), "TAIL");
    PutDorinfo(Dorinfo(14, "60"));
    // A hard link shares the file's data. Had the door written a new file and renamed it over the
    // old one, this second name would still show the old time.
    ASSERT_EQ(::link(Path("node/EXITINFO.BBS").c_str(), Path("node/EXITINFO.BBS.BBS").c_str()), 0);
    ASSERT_EQ(::link(Path("node/DORINFO1.DEF").c_str(), Path("node/DORINFO1.BBS").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(Path("node/DORINFO1.DEF").c_str(), &before), 0);
    // Opened before the change, so it stays with the original file even if the name were given to
    // another one.
    int held = ::open(Path("node/EXITINFO.BBS").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    {
        testing::Immutable dir(Path("node"));
        if (!dir.Active()) GTEST_SKIP() << "no immutable directories here";
        AddTime(5);
    }
    EXPECT_TRUE(EndStepFailures().empty());
    // The BBS's other names for the files see the new time.
    ExitInfoRecord linked;
    linked.LoadRaw(Read("node/EXITINFO.BBS.BBS").value_or(""));
    EXPECT_EQ(linked.U16(exitinfo::kTimeLimit), 65);
    auto lines = DosLines(Read("node/DORINFO1.BBS").value_or(""));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[11], "65");
    // So does a program that holds the file open.
    std::string seen(exitinfo::kRecordSize + 4, '\0');
    // Reads from offset 0 through the old descriptor, and asks for the record and its tail in
    // full.
    ASSERT_EQ(::pread(held, seen.data(), seen.size(), 0), static_cast<ssize_t>(seen.size()));
    ::close(held);
    linked.LoadRaw(seen);
    EXPECT_EQ(linked.U16(exitinfo::kTimeLimit), 65);
    EXPECT_EQ(seen.substr(exitinfo::kRecordSize), "TAIL");
    struct stat after {};
    ASSERT_EQ(::stat(Path("node/DORINFO1.DEF").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, static_cast<off_t>(JoinLines(lines).size()));
}

// A failed write of DORINFO1.DEF leaves the file as it was, never cut short.
int DorinfoWriteFails(const char* op, const std::string& path) {
    // Only writes to DORINFO1.DEF report a full disk. The 0 lets other operations through, so
    // EXITINFO.BBS is still updated.
    return std::string(op) == "write" && path.find("DORINFO1.DEF") != std::string::npos ? ENOSPC
                                                                                        : 0;
}

TEST_F(WriteBack, FailedDorinfoWriteKeepsTheOldFile) {
    PutExitInfo(MakeExitInfo(60, 0));
    PutDorinfo(Dorinfo(14, "60"));
    const auto old = Read("node/DORINFO1.DEF");
    // Set once both files are in place, so that the failure falls within AddTime.
    testing::FaultHook hook(DorinfoWriteFails);
    auto err = testing::RunErrorOf([] { AddTime(5); });
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(*err, rterr::kDiskWrite);
    EXPECT_TRUE(ScreenHas("\xFE Cannot write DORINFO1.DEF")) << ScreenDump();
    EXPECT_EQ(Read("node/DORINFO1.DEF"), old);
    EXPECT_EQ(GetExitInfo().U16(exitinfo::kTimeLimit), 65);
}

}  // namespace
}  // namespace tv
