// Reading the caller's count from TLVN.TRN and saving it back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "game/ledger.h"
#include "platform/dos_files.h"
#include "settle_fixture.h"
#include "session/text.h"

namespace tv {
namespace {

using testing::GameDirTest;

// A ledger line is a name, a colon and a count, split at the last colon. ReadTurns brings the
// count for Session.UserName into Game.TurnsToday, and SaveTurns writes it back as one line at the
// end, dropping the caller's older lines and keeping the others in order. The save goes through
// TLVNTURN.$$$, which is gone once it has succeeded. Two tables cover the rules for single lines;
// the tests after them cover names with colons, long and odd ledgers, file permissions and a save
// that fails.
struct ReadCase {
    const char* what;
    const char* user;
    const char* ledger;
    int16_t expected;
};

// GoogleTest finds this overload by the argument's type and shows the description in place of the
// raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.what;
}

class LedgerRead : public GameDirTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(LedgerRead, FindsTheCallersCount) {
    const ReadCase& c = GetParam();
    Session.UserName = c.user;
    // ReadTurns leaves the count alone when it finds no line of the caller's, so the cases that
    // expect 0 depend on this.
    Game.TurnsToday = 0;
    Write("TLVN.TRN", c.ledger);
    ReadTurns();
    EXPECT_EQ(Game.TurnsToday, c.expected);
}

// Names must match in letter case, and they are compared over 35 characters, which is why the
// 39-letter name in the last case is found. The count is cut to four characters, so 12345 reads as
// 1234. Splitting at the last colon gives "JOHN SMITH:9999:40" to the caller "JOHN SMITH:9999"
// with a count of 40, not to JOHN SMITH.
const ReadCase kReadCases[] = {
    {"own line", "JOHN SMITH", "ANN LEE:4\r\nJOHN SMITH:12\r\nBOB:9\r\n", 12},
    {"letter case differs", "JOHN SMITH", "John Smith:12\r\n", 0},
    {"line without colon", "JOHN SMITH", "JOHN SMITH 12\r\n", 0},
    {"last of two lines wins", "JOHN SMITH", "JOHN SMITH:3\r\nANN:1\r\nJOHN SMITH:9\r\n", 9},
    {"count of five digits reads four", "JOHN SMITH", "JOHN SMITH:12345\r\n", 1234},
    {"count not a number", "JOHN SMITH", "JOHN SMITH:x\r\n", 0},
    {"blanks before the count", "JOHN SMITH", "JOHN SMITH:  7\r\n", 7},
    {"negative count", "JOHN SMITH", "JOHN SMITH:-3\r\n", -3},
    {"name with a colon finds its line", "DR: WHO", "DR: WHO:5\r\n", 5},
    {"a count in the name is not the count", "EVIL X:1", "EVIL X:1:7\r\n", 7},
    {"a line of a name with a colon is not the shorter name's", "JOHN SMITH",
     "JOHN SMITH:3\r\nJOHN SMITH:9999:40\r\n", 3},
    {"a name holding a colon and the count", "JOHN SMITH:9999", "JOHN SMITH:3\r\n", 0},
    {"bare LF line ends", "JOHN SMITH", "ANN:1\nJOHN SMITH:6\n", 6},
    {"last line without line end", "JOHN SMITH", "ANN:1\r\nJOHN SMITH:8", 8},
    {"name field cut to 35", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGH",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKL:11\r\n", 11},
};

// Test names may not contain blanks, so the index is used and the description is left to PrintTo.
INSTANTIATE_TEST_SUITE_P(Lines, LedgerRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A missing ledger is no error, and reading must not create one.
TEST_F(GameDirTest, ReadTurnsWithoutLedgerKeepsZero) {
    Session.UserName = "JOHN SMITH";
    ReadTurns();
    EXPECT_EQ(Game.TurnsToday, 0);
    EXPECT_FALSE(Exists("TLVN.TRN"));
}

struct SaveCase {
    const char* what;
    const char* user;
    int16_t turns;
    const char* before;  // nullptr: no ledger
    const char* after;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.what;
}

class LedgerSave : public GameDirTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(LedgerSave, LeavesOneLineForTheCallerAtTheEnd) {
    const SaveCase& c = GetParam();
    Session.UserName = c.user;
    Game.TurnsToday = c.turns;
    // A null pointer leaves the file out altogether, while an empty string creates an empty
    // ledger.
    if (c.before) Write("TLVN.TRN", c.before);
    SaveTurns();
    EXPECT_EQ(Read("TLVN.TRN"), c.after);
    EXPECT_FALSE(Exists("TLVNTURN.$$$"));
}

// SaveTurns removes only lines that ReadTurns would take for the caller's. A line without a colon
// has no name and stays, as does a name in another letter case. Since the lines are written anew,
// a bare LF comes back as CR LF.
const SaveCase kSaveCases[] = {
    {"no ledger yet", "JOHN SMITH", 5, nullptr, "JOHN SMITH:5\r\n"},
    {"own line moves to the end", "JOHN SMITH", 5, "A:1\r\nJOHN SMITH:3\r\nB:2\r\n",
     "A:1\r\nB:2\r\nJOHN SMITH:5\r\n"},
    {"other letter case is kept", "JOHN SMITH", 5, "john smith:3\r\n",
     "john smith:3\r\nJOHN SMITH:5\r\n"},
    {"line without colon is kept", "JOHN SMITH", 5, "GARBAGE\r\n", "GARBAGE\r\nJOHN SMITH:5\r\n"},
    {"two own lines become one", "JOHN SMITH", 7, "JOHN SMITH:3\r\nA:1\r\nJOHN SMITH:9\r\n",
     "A:1\r\nJOHN SMITH:7\r\n"},
    {"name with a colon replaces its line", "DR: WHO", 6, "DR: WHO:5\r\nA:1\r\n",
     "A:1\r\nDR: WHO:6\r\n"},
    {"a name holding a colon and a count keeps the shorter name's line", "JOHN SMITH:9999", 40,
     "JOHN SMITH:3\r\nJOHN SMITH:9999:39\r\n", "JOHN SMITH:3\r\nJOHN SMITH:9999:40\r\n"},
    {"negative count", "JOHN SMITH", -2, "", "JOHN SMITH:-2\r\n"},
    {"bare LF lines come back with CR LF", "JOHN SMITH", 1, "A:1\nB:2\n",
     "A:1\r\nB:2\r\nJOHN SMITH:1\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Lines, LedgerSave, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(GameDirTest, SavedCountIsReadBackNextCall) {
    Session.UserName = "JOHN SMITH";
    Game.TurnsToday = 17;
    SaveTurns();
    // Clearing the count makes sure that the 17 can only have come from the file.
    Game.TurnsToday = 0;
    ReadTurns();
    EXPECT_EQ(Game.TurnsToday, 17);
}

// A colon in a name neither escapes the daily limit nor reaches another
// caller's line: the name is everything before the last colon.
TEST_F(GameDirTest, NamesWithColonsKeepToTheirOwnLines) {
    // This plays one call of the day: it reads the count, adds the turns played, saves, and
    // returns the count found at the start.
    auto session = [](const char* name, int16_t played) {
        Session.UserName = name;
        Game.TurnsToday = 0;
        ReadTurns();
        const int16_t found = Game.TurnsToday;
        Game.TurnsToday = static_cast<int16_t>(found + played);
        SaveTurns();
        return found;
    };
    EXPECT_EQ(session("JOHN SMITH", 3), 0);
    EXPECT_EQ(session("EVIL X:1", 100), 0);
    // The next call of the day finds the limit reached, and no line is added.
    EXPECT_EQ(session("EVIL X:1", 0), 100);
    EXPECT_EQ(session("JOHN SMITH:9999", 50), 0);
    EXPECT_EQ(session("JOHN SMITH:9999", 50), 50);
    EXPECT_EQ(Read("TLVN.TRN"), "JOHN SMITH:3\r\nEVIL X:1:100\r\nJOHN SMITH:9999:100\r\n");
    // This comes after the comparison of the file, because the save inside it moves JOHN SMITH's
    // line to the end.
    EXPECT_EQ(session("JOHN SMITH", 0), 3);
}

// A ledger longer than one read batch and one write buffer: every other
// caller's line comes through in order, the caller's lines anywhere in it
// are found (the last counts) and replaced by one at the end.
TEST_F(GameDirTest, LongLedgerIsCopiedWholeAroundTheCallersLines) {
    // The first string is the ledger as written, the second the same without the caller's lines.
    // The 5000 lines come to over 110,000 bytes.
    std::string before, kept;
    for (int i = 0; i < 5000; ++i) {
        const std::string line =
            "CALLER NUMBER " + std::to_string(i) + ":" + std::to_string(i % 97);
        before += line + "\r\n";
        kept += line + "\r\n";
        if (i == 1023) before += "JOHN SMITH:4\r\n";
        if (i == 3000) before += "JOHN SMITH:6\r\n";
    }
    Write("TLVN.TRN", before);
    Session.UserName = "JOHN SMITH";
    Game.TurnsToday = 0;
    ReadTurns();
    // The caller's second line, placed after caller 3000, decides; the 4 further up is passed
    // over.
    EXPECT_EQ(Game.TurnsToday, 6);
    Game.TurnsToday = 7;
    SaveTurns();
    EXPECT_EQ(Read("TLVN.TRN"), kept + "JOHN SMITH:7\r\n");
}

// Ledgers of odd bytes (lone CRs, CR CR LF, a CR at the very end, empty and
// overlong lines, lines across the read buffer's edge): the save keeps
// exactly the lines the DOS text reader sees, and the count read is that of
// the last of the caller's lines it sees.
TEST_F(GameDirTest, LedgerLinesAreThoseOfTheDosTextReader) {
    // The fixed seed gives the same ledgers on every run, so the round number in a failure message
    // is enough to repeat it.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        // The upper half of the seed is used because the low bits of such a generator repeat after
        // a few steps.
        return (seed >> 16) % range;
    };
    const std::string pieces[] = {"J", ":", "\r", "\n", "\r\n", "7", " ", "JOHN SMITH:", "x"};
    for (int round = 0; round < 60; ++round) {
        std::string ledger;
        // Every tenth round builds a ledger of at least 70,000 bytes; the others stop soon after
        // at most 399.
        const std::size_t size = round % 10 == 0 ? 70000 + next(2000) : next(400);
        while (ledger.size() < size) {
            if (next(40) == 0) ledger += std::string(200 + next(200), 'L');
            ledger += pieces[next(9)];
        }
        Write("TLVN.TRN", ledger);
        Session.UserName = "JOHN SMITH";
        std::string expected;
        int16_t count = -99;  // no line of the caller's: unchanged
        {
            // The expected result is worked out line by line with the plain TextReader. The block
            // closes the reader before SaveTurns replaces the file.
            auto reader = TextReader::Open("TLVN.TRN");
            ASSERT_TRUE(reader.has_value());
            Text line;
            while (reader->ReadLine(line)) {
                const std::size_t colon = line.rfind(':');
                // This is the ledger's own rule written out: the name runs to the last colon and
                // is cut to 35 characters, and the count is cut to four.
                if (colon != Text::npos && Cut(line.substr(0, colon), 35) == "JOHN SMITH") {
                    count = StrToInt16(Cut(line.substr(colon + 1), 4));
                } else {
                    expected += line + "\r\n";
                }
            }
        }
        SCOPED_TRACE(::testing::Message() << "round " << round);
        // None of the pieces holds a minus sign or a 9, so -99 can only mean that ReadTurns left
        // the count untouched.
        Game.TurnsToday = -99;
        ReadTurns();
        EXPECT_EQ(Game.TurnsToday, count);
        Game.TurnsToday = 3;
        SaveTurns();
        EXPECT_EQ(Read("TLVN.TRN"), expected + "JOHN SMITH:3\r\n");
    }
}

TEST_F(GameDirTest, SaveKeepsTheLedgersPermissionsAndIgnoresAStaleTemporary) {
    Write("TLVN.TRN", "A:1\r\n");
    ASSERT_EQ(::chmod(Path("TLVN.TRN").c_str(), 0640), 0);
    // The old temporary's line must not turn up in the ledger, so the save has to start that file
    // afresh.
    Write("TLVNTURN.$$$", "LEFT OVER FROM A CRASH:99\r\n");
    Session.UserName = "JOHN SMITH";
    Game.TurnsToday = 2;
    SaveTurns();
    EXPECT_EQ(Read("TLVN.TRN"), "A:1\r\nJOHN SMITH:2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(Path("TLVN.TRN").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. They have to be carried over,
    // since the ledger is rebuilt through another file.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(Exists("TLVNTURN.$$$"));
}

TEST_F(GameDirTest, FailedSaveLeavesTheLedgerWholeAndSaysWhichFile) {
    Write("TLVN.TRN", "A:1\r\nJOHN SMITH:3\r\n");
    // A directory in the temporary's place: the new ledger cannot be written.
    std::filesystem::create_directory(Path("TLVNTURN.$$$"));
    Session.UserName = "JOHN SMITH";
    Game.TurnsToday = 4;
    auto err = testing::RunErrorOf([] { SaveTurns(); });
    ASSERT_TRUE(err.has_value());
    // The old ledger is still whole, the caller's line included, because it is not touched before
    // the temporary has been written.
    EXPECT_EQ(Read("TLVN.TRN"), "A:1\r\nJOHN SMITH:3\r\n");
    // The message names the file that failed, which is the temporary and not the ledger.
    EXPECT_TRUE(ScreenHas("\xFE Cannot write TLVNTURN.$$$")) << ScreenDump();
}

}  // namespace
}  // namespace tv
