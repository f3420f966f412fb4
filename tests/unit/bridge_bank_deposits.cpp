// The door's forced deposits taken back out of THEBANK.EXT: which lines are
// this session's (only the new ones, only this caller's, exactly as the
// door writes them), the Ctrl-Z a DOS append replaces, other nodes' lines
// left alone, a file rewritten meanwhile left alone, and where the file is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "bridge/bank_deposits.h"
#include "door/time_bank.h"
#include "support_files.h"
#include "support_temp_dir.h"

namespace tv::bridge {
namespace {

using tv::testing::ReadFile;
using tv::testing::TempDir;
using tv::testing::WriteFile;

const std::string kName = "MARY CALLER";
const std::string kOld = "ANN LEE:   10\r\nMARY CALLER:   15\r\n";  // an earlier session's

struct SplitCase {
    const char* What;
    std::string Before, After;
    long Minutes;
    int Lines;
    std::string Kept;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, TakesOnlyThisSessionsLines) {
    const SplitCase& k = GetParam();
    const std::optional<DepositSplit> s = SplitDeposits(k.Before, k.After, kName);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->Minutes, k.Minutes);
    EXPECT_EQ(s->Lines, k.Lines);
    EXPECT_EQ(s->Kept, k.Kept);
}

INSTANTIATE_TEST_SUITE_P(
    BankDeposits, Split,
    ::testing::Values(
        SplitCase{"no file before", "", "MARY CALLER:   45\r\n", 45, 1, ""},
        SplitCase{"after the lines there", kOld, kOld + "MARY CALLER:   45\r\n", 45, 1, kOld},
        SplitCase{"event and maximum winnings", kOld,
                  kOld + "MARY CALLER:   40\r\nMARY CALLER:  120\r\n", 160, 2, kOld},
        SplitCase{"another node's line after", kOld, kOld + "MARY CALLER:   45\r\nBOB:    7\r\n",
                  45, 1, kOld + "BOB:    7\r\n"},
        SplitCase{"another node's line before", kOld, kOld + "BOB:    7\r\nMARY CALLER:   45\r\n",
                  45, 1, kOld + "BOB:    7\r\n"},
        SplitCase{"Ctrl-Z replaced by the deposit", kOld + "\x1A", kOld + "MARY CALLER:   45\r\n",
                  45, 1, kOld + "\x1A"},
        SplitCase{"Ctrl-Z replaced, another node's line stays", kOld + "\x1A",
                  kOld + "MARY CALLER:   45\r\nBOB:    7\r\n", 45, 1, kOld + "BOB:    7\r\n"},
        SplitCase{"a last line without its end", "ANN LEE:   10",
                  "ANN LEE:   10MARY CALLER:   45\r\n", 45, 1, "ANN LEE:   10"},
        SplitCase{"a figure of six characters", "", "MARY CALLER:-32768\r\n", -32768, 1, ""},
        SplitCase{"nothing new", kOld, kOld, 0, 0, kOld},
        // Near misses stay: another name, a name this one begins with, a
        // figure not written as the door writes it, a line without CR LF.
        SplitCase{"not this caller's", kOld,
                  kOld + "MARY CALLERS:   45\r\nMARY CALLE:   45\r\nMARY CALLER:  45\r\n"
                         "MARY CALLER:   045\r\nMARY CALLER:   45\nMARY CALLER:   4x\r\n"
                         "MARY CALLER:   45",
                  0, 0,
                  kOld + "MARY CALLERS:   45\r\nMARY CALLE:   45\r\nMARY CALLER:  45\r\n"
                         "MARY CALLER:   045\r\nMARY CALLER:   45\nMARY CALLER:   4x\r\n"
                         "MARY CALLER:   45"}),
    [](const auto& info) {
        std::string n = info.param.What;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST(BankDeposits, AFileRewrittenMeanwhileCannotBeSplit) {
    // A time-bank door paid out and emptied the file, or rewrote it.
    EXPECT_FALSE(SplitDeposits(kOld, "MARY CALLER:   45\r\n", kName).has_value());
    EXPECT_FALSE(SplitDeposits(kOld, "ANN LEE:    9\r\nMARY CALLER:   45\r\n", kName).has_value());
    EXPECT_FALSE(SplitDeposits(kOld, "", kName).has_value());
}

TEST(BankDeposits, TheNameIsTheOneTheDoorWrites) {
    DorinfoLines d;
    d.UserFirst = "Mary";
    d.UserLast = "Caller";
    EXPECT_EQ(BankNameOf(d), "MARY CALLER");
    d.UserFirst = "  mary ";
    d.UserLast = "";
    EXPECT_EQ(BankNameOf(d), "MARY");
    d.UserFirst = "Bartholomew";
    d.UserLast = "Featherstonehaugh-Cholmondeley";
    EXPECT_EQ(BankNameOf(d), "BARTHOLOMEW FEATHERSTONEHAUGH-");  // 30 characters
}

TEST(BankDeposits, TheBankFileIsLineTwoOfTheConfiguration) {
    TempDir dir("tv_bridge_bank");
    const std::string here = dir.path.string();
    std::filesystem::create_directories(dir.path / "Bank");
    WriteFile(dir.path / "tlvn.cfg", "node\r\nBANK\r\n\r\n2\r\n");
    EXPECT_EQ(BankFileOf("TLVN.CFG"), "Bank/THEBANK.EXT");  // from the current directory
    // The time-bank door's own spelling of the file is the one used.
    WriteFile(dir.path / "Bank/thebank.ext", "");
    WriteFile(dir.path / "other.cfg", "node\n" + here + "/Bank\\\n");
    EXPECT_EQ(BankFileOf("other.cfg"), here + "/Bank/thebank.ext");
    EXPECT_FALSE(BankFileOf("missing.cfg").has_value());
}

class Watch : public ::testing::Test {
  protected:
    TempDir dir{"tv_bridge_bank"};
    std::string Bank() const { return (dir.path / "THEBANK.EXT").string(); }
    // A deposit as the door makes it.
    void Deposit(const std::string& name, int16_t minutes) const {
        DepositToBank(dir.path.string() + "/", name, minutes);
    }
};

TEST_F(Watch, TakesTheSessionsDepositsOutAndKeepsTheFile) {
    WriteFile(Bank(), kOld + "\x1A");
    struct stat st {};
    ASSERT_EQ(stat(Bank().c_str(), &st), 0);
    BankWatch w = BankWatch::Before(Bank(), kName);
    Deposit(kName, 40);
    Deposit("BOB", 7);  // another node, at the same time
    Deposit(kName, 20);
    std::string note;
    EXPECT_EQ(w.TakeBack(note), 60);
    EXPECT_EQ(note, "");
    EXPECT_EQ(ReadFile(Bank()), kOld + "BOB:    7\r\n");
    struct stat now {};
    ASSERT_EQ(stat(Bank().c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, st.st_ino);  // rewritten in place
    // A failed write-back puts them back, as the door would have appended them.
    EXPECT_EQ(w.PutBack(), "");
    EXPECT_EQ(ReadFile(Bank()), kOld + "BOB:    7\r\nMARY CALLER:   40\r\nMARY CALLER:   20\r\n");
}

TEST_F(Watch, NoDepositLeavesTheFileUntouched) {
    WriteFile(Bank(), kOld);
    BankWatch w = BankWatch::Before(Bank(), kName);
    Deposit("BOB", 7);
    std::string note;
    EXPECT_EQ(w.TakeBack(note), 0);
    EXPECT_EQ(note, "");
    EXPECT_EQ(ReadFile(Bank()), kOld + "BOB:    7\r\n");
}

TEST_F(Watch, NoFileOrNoBankDirectoryTakesNothingAndCreatesNothing) {
    const std::string nowhere = (dir.path / "nowhere/THEBANK.EXT").string();
    for (const std::string& path : {Bank(), nowhere}) {
        SCOPED_TRACE(path);
        BankWatch w = BankWatch::Before(path, kName);
        std::string note;
        EXPECT_EQ(w.TakeBack(note), 0);
        EXPECT_EQ(note, "");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // No bank file at all: the watch that was never set up does nothing.
    BankWatch none;
    std::string note;
    EXPECT_EQ(none.TakeBack(note), 0);
    EXPECT_EQ(none.PutBack(), "");
}

TEST_F(Watch, TheFirstDepositOfAFileThatWasNotThereIsTakenBack) {
    BankWatch w = BankWatch::Before(Bank(), kName);
    Deposit(kName, 45);
    std::string note;
    EXPECT_EQ(w.TakeBack(note), 45);
    EXPECT_EQ(ReadFile(Bank()), "");  // left empty: a waiting node may hold it open
}

TEST_F(Watch, AFileRewrittenDuringTheSessionIsLeftAlone) {
    WriteFile(Bank(), kOld);
    BankWatch w = BankWatch::Before(Bank(), kName);
    WriteFile(Bank(), "");  // the time-bank door paid the deposits out
    Deposit(kName, 45);
    std::string note;
    EXPECT_EQ(w.TakeBack(note), 0);
    EXPECT_NE(note.find("changed by another program"), std::string::npos) << note;
    EXPECT_EQ(ReadFile(Bank()), "MARY CALLER:   45\r\n");
}

}  // namespace
}  // namespace tv::bridge
