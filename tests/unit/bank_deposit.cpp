// Deposits into THEBANK.EXT.
#include <gtest/gtest.h>

#include <map>

#include "door/time_bank.h"
#include "settle_fixture.h"

namespace tv {
namespace {

using testing::DosLines;
using testing::GameDirTest;

// The expected line is given without its CR LF, which the test adds when it compares.
struct BankCase {
    const char* name;
    int16_t minutes;
    const char* line;
};

// A line is the name cut to 30 characters, a colon and the minutes right-aligned in five places:
// 25 gets three spaces before it, while -32768 needs six characters and makes the line longer. The
// long name has 37 characters and loses its last seven.
TEST_F(GameDirTest, DepositLines) {
    const BankCase cases[] = {
        {"JOHN SMITH", 25, "JOHN SMITH:   25"},
        {"JOHN SMITH", 5, "JOHN SMITH:    5"},
        {"JOHN SMITH", 12345, "JOHN SMITH:12345"},
        {"JOHN SMITH", -32768, "JOHN SMITH:-32768"},  // a longer figure is written in full
        {"JOHN SMITH", -7, "JOHN SMITH:   -7"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890", 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123:    1"},
        {"", 3, ":    3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Deposits append, so without this the next case would find the earlier lines as well.
        std::filesystem::remove(Path("bank/THEBANK.EXT"));
        std::filesystem::create_directories(Path("bank"));
        DepositToBank("bank\\", c.name, c.minutes);
        EXPECT_EQ(Read("bank/THEBANK.EXT"), std::string(c.line) + "\r\n");
    }
}

TEST_F(GameDirTest, DepositAppendsAfterTheLinesThere) {
    Write("THEBANK.EXT", "ANN LEE:   10\r\nBOB:    2\r\n");
    DepositToBank("", "JOHN SMITH", 30);
    EXPECT_EQ(Read("THEBANK.EXT"), "ANN LEE:   10\r\nBOB:    2\r\nJOHN SMITH:   30\r\n");
}

// The time-bank door is a DOS program and may close the file with Ctrl-Z;
// the deposit takes its place, or a DOS reader would never see it.
TEST_F(GameDirTest, DepositTakesThePlaceOfTheBankDoorsCtrlZ) {
    Write("THEBANK.EXT", "ANN LEE:   10\r\n\x1A");
    DepositToBank("", "JOHN SMITH", 30);
    EXPECT_EQ(Read("THEBANK.EXT"), "ANN LEE:   10\r\nJOHN SMITH:   30\r\n");
}

TEST_F(GameDirTest, LowerCaseBankFileOfTheBankDoorIsUsed) {
    std::filesystem::create_directories(Path("Bank"));
    Write("Bank/thebank.ext", "ANN LEE:   10\r\n");
    // Neither BANK nor THEBANK.EXT matches the names on disk, so both the directory and the file
    // have to be found whatever their case.
    DepositToBank("BANK\\", "JOHN SMITH", 30);
    EXPECT_EQ(Read("Bank/thebank.ext"), "ANN LEE:   10\r\nJOHN SMITH:   30\r\n");
    EXPECT_FALSE(Exists("Bank/THEBANK.EXT"));
}

TEST_F(GameDirTest, MissingBankDirectoryIsARunTimeErrorThatNamesTheFile) {
    auto err = testing::RunErrorOf([] { DepositToBank("nowhere\\", "JOHN SMITH", 30); });
    // Stops here if no error came, since reading *err would then be undefined.
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(*err, rterr::kFileNotFound);
    EXPECT_TRUE(ScreenHas("\xFE Cannot write THEBANK.EXT")) << ScreenDump();
}

TEST_F(GameDirTest, DepositsOfManyNodesAreAllThere) {
    constexpr int kNodes = 6, kEach = 50;
    testing::RunNodes(kNodes, [](int n) {
        for (int i = 1; i <= kEach; ++i)
            DepositToBank("", "NODE " + std::to_string(n), static_cast<int16_t>(i));
    });
    std::map<std::string, int> sums;
    auto lines = DosLines(Read("THEBANK.EXT").value_or(""));
    // 6 * 50 = 300 lines. A missing file reads as no lines and fails here.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kNodes * kEach));
    for (const auto& l : lines) {
        // A line torn or mixed with another node's would have a different length. The width holds
        // only for node numbers of one digit.
        ASSERT_EQ(l.size(), 12u) << l;  // "NODE n:" and five characters
        sums[l.substr(0, 6)] += std::stoi(l.substr(7));
    }
    // Each node's deposits add up to 50 * 51 / 2 = 1275. The line count alone would miss a deposit
    // that was lost while another was written twice.
    for (int n = 0; n < kNodes; ++n)
        EXPECT_EQ(sums["NODE " + std::to_string(n)], kEach * (kEach + 1) / 2);
}

}  // namespace
}  // namespace tv
