// Damaged input files: the configuration, DORINFO1.DEF and EXITINFO.BBS
// readers end the way the door expects (normally, with an exit code, or
// with a run-time error) and leave every value within its bounds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/status_line.h"
#include "door/dorinfo.h"
#include "door/exitinfo.h"
#include "door/kit_startup.h"
#include "game/config.h"
#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "session/session_info.h"
#include "support_files.h"
#include "support_temp_dir.h"

namespace fs = std::filesystem;
using namespace tv;
using namespace std::string_literals;

namespace {

using tv::testing::JoinLines;
using tv::testing::TempDir;
using tv::testing::WriteFile;

// The standard fixes the output of mt19937 for a given seed, so a seed gives the same bytes on
// every platform and a failing case can be repeated. The cast keeps the low eight bits of each
// number, so NULs, line ends and Ctrl-Z can turn up anywhere.
std::string Noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

// Twelve lines, the last one the minutes left. The cases that damage EXITINFO.BBS use it, so that
// their outcome comes from the record alone.
std::string GoodDorinfo() {
    return JoinLines({"BBS", "Sam", "Sysop", "COM0", "38400", "0", "Test", "Caller", "Testville",
                      "1", "100", "60"});
}

// A record of exactly the full size, which GetDorinfo accepts although every byte is zero. The
// test also compares against it to know when the next event must be a whole day away.
std::string GoodExitinfo() {
    return std::string(exitinfo::kRecordSize, '\0');
}

// What a case ends with.
constexpr int kRunTimeError = -1;  // any run-time error number

// Picks the call made in the switch of the test. Dorinfo covers both drop files, since GetDorinfo
// goes on to read EXITINFO.BBS.
enum class Reader { Config, Dorinfo, NextEvent };

// One run: the files to lay out, the reader to call and how it must end. An empty string is a file
// of no bytes, which differs from "-": the next-event reader returns normally on a record of 10
// bytes but ends with code 5 when there is no file.
struct BadCase {
    const char* name;
    Reader reader;
    std::string config, dorinfo, exitinfo;  // file contents; "-" for no file
    int expectedCode;
    std::function<void()> check;  // extra checks of the state afterwards
};

// Strings with NULs carry the s suffix, since a plain literal would end at its first NUL when
// turned into a std::string. GetDorinfo ends with 100 even if the record lacks a single byte,
// while extra bytes after a full record are accepted.
std::vector<BadCase> Cases() {
    const std::string long300(300, 'W');
    return {
        {"empty configuration", Reader::Config, "", "-", "-", 0,
         [] {
             EXPECT_EQ(Game.DropDirectory, "\\");
             EXPECT_EQ(Game.BankDirectory, "\\");
             EXPECT_EQ(Game.CoinValue, 2);
         }},
        {"configuration of two lines", Reader::Config, JoinLines({"C:\\BBS", "C:\\BANK"}), "-", "-",
         0, [] { EXPECT_EQ(Game.MaxWinnings, 500); }},
        {"binary configuration", Reader::Config, Noise(4096, 1), "-", "-", 0, nullptr},
        {"binary configuration with NULs", Reader::Config,
         JoinLines({"\0\0"s, "x", "", "3\0"s, "\0"s}), "-", "-", 0,
         [] { EXPECT_EQ(Game.CoinValue, 2); }},
        {"configuration of 300-character lines", Reader::Config,
         JoinLines(std::vector<std::string>(16, long300)), "-", "-", 0,
         [] { EXPECT_EQ(Game.DropDirectory, std::string(255, 'W')); }},
        {"300-digit numbers", Reader::Config,
         JoinLines({"a", "b", "c", std::string(300, '1'), std::string(299, ' ') + "5"}), "-", "-",
         0,
         [] {
             // The 5 is character 300 of its line, beyond the 255 that the case of 300-character
             // lines expects to be kept, so MaxTurns is 100 and not 5.
             EXPECT_EQ(Game.CoinValue, 2);
             EXPECT_EQ(Game.MaxTurns, 100);
         }},
        {"configuration that is a directory", Reader::Config, "/", "-", "-", kRunTimeError,
         nullptr},

        {"empty DORINFO1.DEF", Reader::Dorinfo, "-", "", GoodExitinfo(), 0,
         [] {
             // A file without lines is no error: the name is empty and the minutes are 0, but
             // TermMode comes out as 1.
             EXPECT_EQ(Session.UserName, "");
             EXPECT_EQ(Session.TermMode, 1);
             EXPECT_EQ(Session.MinutesLeft, 0);
         }},
        {"DORINFO1.DEF of five lines", Reader::Dorinfo, "-",
         JoinLines({"BBS", "Sam", "", "COM0", "2400"}), GoodExitinfo(), 0,
         [] {
             EXPECT_TRUE(Session.LocalMode);
             EXPECT_EQ(Session.SecurityLevel, 0);
         }},
        {"non-numeric fields", Reader::Dorinfo, "-",
         JoinLines(
             {"BBS", "Sam", "", "COMfoo", "fast", "x", "A", "B", "C", "ansi", "$$", "99999999999"}),
         GoodExitinfo(), 0,
         [] {
             // Text that is no number gives 0, and so does 99999999999, which is too large even
             // for 32 bits: it is neither clamped nor wrapped.
             EXPECT_EQ(Session.ComPort, 0);
             EXPECT_EQ(Session.SecurityLevel, 0);
             EXPECT_EQ(Session.MinutesLeft, 0);
         }},
        {"overlong names", Reader::Dorinfo, "-", JoinLines(std::vector<std::string>(12, long300)),
         GoodExitinfo(), 0,
         [] {
             // The same 300 characters are cut at two limits: people's names at 35, the board's
             // name and the location at 255.
             EXPECT_EQ(Session.UserName.size(), 35u);
             EXPECT_EQ(Session.SysopName.size(), 35u);
             EXPECT_EQ(Session.BBSName.size(), 255u);
             EXPECT_EQ(Session.UserLocation.size(), 255u);
         }},
        {"binary DORINFO1.DEF", Reader::Dorinfo, "-", Noise(3000, 2), GoodExitinfo(), 0, nullptr},
        {"DORINFO1.DEF with NULs and tildes", Reader::Dorinfo, "-",
         JoinLines(
             {"\0B\0"s, "~R~", "~", "COM\0"s, "~B", "", "~~~~", "~S\0"s, "~", "\0"s, "\0"s, "\0"s}),
         GoodExitinfo(), 0, nullptr},
        {"DORINFO1.DEF that is a directory", Reader::Dorinfo, "-", "/", GoodExitinfo(),
         kRunTimeError, nullptr},

        {"short EXITINFO.BBS", Reader::Dorinfo, "-", GoodDorinfo(), Noise(100, 3), 100,
         [] { EXPECT_EQ(Session.FlagsA, ""); }},
        {"empty EXITINFO.BBS", Reader::Dorinfo, "-", GoodDorinfo(), "", 100, nullptr},
        {"EXITINFO.BBS one byte short", Reader::Dorinfo, "-", GoodDorinfo(),
         std::string(exitinfo::kRecordSize - 1, '\0'), 100, nullptr},
        {"zero-filled EXITINFO.BBS", Reader::Dorinfo, "-", GoodDorinfo(), GoodExitinfo(), 0,
         [] {
             EXPECT_FALSE(Session.RipMode);
             // Eight dashes mean a record was read with no flag set. The short-record case expects
             // an empty text instead.
             EXPECT_EQ(Session.FlagsD, "--------");
         }},
        {"random EXITINFO.BBS", Reader::Dorinfo, "-", GoodDorinfo(),
         Noise(exitinfo::kRecordSize, 4), 0, nullptr},
        {"random EXITINFO.BBS longer than a record", Reader::Dorinfo, "-", GoodDorinfo(),
         Noise(5000, 5), 0, nullptr},
        {"EXITINFO.BBS that is a directory", Reader::Dorinfo, "-", GoodDorinfo(), "/",
         kRunTimeError, nullptr},

        {"next event, zero-filled record", Reader::NextEvent, "-", "-", GoodExitinfo(), 0, nullptr},
        {"next event, random record", Reader::NextEvent, "-", "-", Noise(exitinfo::kRecordSize, 6),
         0, nullptr},
        {"next event, short record", Reader::NextEvent, "-", "-", Noise(10, 7), 0, nullptr},
        {"next event, no record", Reader::NextEvent, "-", "-", "-", 5, nullptr},
    };
}

// Writes one input file: "-" none, "/" a directory of that name.
void Place(const std::string& name, const std::string& content) {
    if (content == "-") return;
    if (content == "/") {
        // The name then exists but cannot be read as a file, which is a different failure from a
        // missing one.
        fs::create_directory(name);
        return;
    }
    WriteFile(name, content);
}

// Runs after every case, also those where the reader ended the program, so the bounds must hold
// for default and partly filled state too. EXPECT instead of ASSERT lets one run report each value
// out of range.
void ExpectSaneState() {
    EXPECT_LE(Session.UserName.size(), 35u);
    EXPECT_LE(Session.UserFirstName.size(), 35u);
    EXPECT_LE(Session.SysopName.size(), 35u);
    EXPECT_LE(Session.BaudString.size(), 35u);
    EXPECT_LE(Session.BBSName.size(), 255u);
    EXPECT_LE(Session.UserLocation.size(), 255u);
    EXPECT_LE(Session.DropFileDir.size(), 79u);
    EXPECT_LE(Session.TermMode, 1);
    for (const Text* f : {&Session.FlagsA, &Session.FlagsB, &Session.FlagsC, &Session.FlagsD}) {
        EXPECT_TRUE(f->empty() ||
                    (f->size() == 8 && f->find_first_not_of("X-") == std::string::npos))
            << *f;
    }
    EXPECT_GE(Game.CoinValue, 1);
    EXPECT_LE(Game.CoinValue, 10);
    for (int16_t v : {Game.MaxTurns, Game.MaxWinnings}) {
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 32000);
    }
    for (int i = 1; i <= 9; ++i) {
        EXPECT_GE(Game.Payouts[i], 1);
        EXPECT_LE(Game.Payouts[i], 32000);
    }
    EXPECT_LE(Game.DropDirectory.size(), 255u);
    EXPECT_LE(Game.BankDirectory.size(), 255u);
    EXPECT_GE(Screen.CursorX, 1);
    EXPECT_LE(Screen.CursorX, kScreenCols);
    EXPECT_GE(Screen.CursorY, 1);
    EXPECT_LE(Screen.CursorY, kScreenRows);
}

// Each round resets the shared state, lays out the files, runs one reader and then checks the
// code, the bounds and the case's own expectations.
TEST(BadInputFiles, EveryReaderEndsCleanly) {
    SetDelayFunction([](int) {});
    SetClockSource([] {
        DosDateTime t;
        t.Hour = 12;
        return t;
    });
    for (const BadCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Must exist before the files are placed. It goes at the end of the round, so no case sees
        // the files of the one before.
        TempDir dir{"tv_bad"};
        ResetTermination();
        ResetSessionInfo();
        ResetStatusLine();
        ResetLocalScreen();
        Kit = KitState{};
        Game = GameState{};
        Status.StatusLineOn = true;  // the redraws see the damaged values too

        Place("TLVN.CFG", c.config);
        Place("DORINFO1.DEF", c.dorinfo);
        Place("EXITINFO.BBS", c.exitinfo);

        // Declared outside the lambda because a reader that ends the program never reaches the
        // assignment; the value then stays 0.
        int16_t minutes = 0;
        const int code = RunProgram([&] {
            switch (c.reader) {
                case Reader::Config:
                    ReadConfig();
                    break;
                case Reader::Dorinfo:
                    GetDorinfo("1", "");
                    break;
                case Reader::NextEvent:
                    minutes = MinutesToNextEvent();
                    break;
            }
        });
        // The marker -1 is not compared with the code itself: 100 or 2 to 5 passes, so these cases
        // do not depend on which error the directory causes.
        if (c.expectedCode == kRunTimeError) {
            EXPECT_TRUE(code == 100 || (code >= 2 && code <= 5)) << "exit code " << code;
        } else {
            EXPECT_EQ(code, c.expectedCode);
        }
        // A short or all-zero record gives 1440, which is 24 * 60 minutes. The missing file passes
        // the size test too, as "-" is one character long, but it ends with 5 and code == 0 keeps
        // it out.
        if (c.reader == Reader::NextEvent && code == 0 &&
            (c.exitinfo.size() < exitinfo::kRecordSize || c.exitinfo == GoodExitinfo())) {
            EXPECT_EQ(minutes, 1440);
        }
        ExpectSaneState();
        // Calling an empty std::function throws, so the cases with nullptr are skipped.
        if (c.check) c.check();
    }
    // These settings outlive the test and would otherwise carry over to tests run later in the
    // same process.
    Status.StatusLineOn = false;
    SetClockSource(nullptr);
    SetDelayFunction(nullptr);
    ResetTermination();
}

}  // namespace
