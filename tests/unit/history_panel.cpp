// The "Last Five Players" panel as the sysop's screen shows it while it
// waits for a key.
#include <gtest/gtest.h>

#include "game/history.h"
#include "platform/sysop_terminal.h"
#include "settle_fixture.h"

namespace tv {
namespace {

using testing::GameDirTest;

// What the local screen held while the panel waited for its key.
std::vector<std::string> gRows;
std::vector<std::vector<uint8_t>> gAttrs;

void SnapshotAndPressKey() {
    gRows.assign(26, "");
    gAttrs.assign(26, std::vector<uint8_t>(81, 0));
    for (int r = 1; r <= kScreenRows; ++r) {
        gRows[r] = testing::RowText(r);
        for (int c = 1; c <= kScreenCols; ++c) gAttrs[r][c] = testing::AttrAt(c, r);
    }
    InjectLocalKey('x');
}

class LastPlayers : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        gRows.clear();
        IdleHook = SnapshotAndPressKey;
    }
    void TearDown() override {
        IdleHook = EmptyHook;
        GameDirTest::TearDown();
    }
    // 36 columns of the panel from column 40.
    static std::string Panel(int row) { return gRows[row].substr(39, 36); }
};

TEST_F(LastPlayers, MissingOrEmptyHistoryOnlySaysSo) {
    for (bool create : {false, true}) {
        SCOPED_TRACE(create);
        ResetLocalScreen();
        if (create) Write("TLVN.HST", "");
        ShowLastPlayers();
        EXPECT_TRUE(gRows.empty()) << "no key wait expected";
        EXPECT_TRUE(ScreenHas("The log file is empty.")) << ScreenDump();
    }
}

TEST_F(LastPlayers, TwoLinesAreNumberedFiveAndFourOnAlternatingBands) {
    Write("TLVN.HST", "Ann Lee won 5 minutes\r\nBob Ray lost 12 minutes\r\n");
    ShowLastPlayers();
    ASSERT_FALSE(gRows.empty());

    EXPECT_EQ(Panel(11),
              "\xD1\xCD  \xD5\xCD\xCD\xB8\xD5\xCD\xCD\xB8\xD5\xCD\xD1\xCD\xB8  "
              "\xD1\xCD\xCD\xB8\xCD\xD1\xCD \xD1  \xD1 \xD1\xCD\xCD\xB8");
    EXPECT_EQ(Panel(12),
              "\xB3   \xC6\xCD\xCD\xB5\xD4\xCD\xCD\xB8  \xB3    "
              "\xC6\xCD   \xB3  \xB3 \xD5\xBE \xC6\xCD  ");
    EXPECT_EQ(Panel(13),
              "\xCF\xCD\xCD\xBE\xCF  \xCF\xD4\xCD\xCD\xBE  \xCF    "
              "\xCF   \xCD\xCF\xCD \xD4\xCD\xBE  \xCF\xCD\xCD\xBE");
    EXPECT_EQ(gAttrs[11][40], 0x03);
    EXPECT_EQ(gAttrs[12][40], 0x0B);
    EXPECT_EQ(gAttrs[13][40], 0x0F);

    const std::string shown[5] = {"Ann Lee won 5 minutes", "Bob Ray lost 12 minutes", "", "", ""};
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        std::string entry = shown[i - 1];
        EXPECT_EQ(Panel(13 + i), " " + std::to_string(6 - i) + ". " + entry + PadTo32(entry));
        uint8_t band = (i % 2 == 1) ? 0x3F : 0x1F;  // white on cyan, white on blue
        EXPECT_EQ(gAttrs[13 + i][40], band);
        EXPECT_EQ(gAttrs[13 + i][75], band);
    }
    EXPECT_EQ(gRows[20].substr(39, 31), "    Press [any key] to continue");
    EXPECT_EQ(gAttrs[20][44], 0x0C);
    // The panel is gone again afterwards.
    EXPECT_FALSE(ScreenHas("Ann Lee won 5 minutes")) << ScreenDump();
}

TEST_F(LastPlayers, FullFileShowsTheNewestAsNumberOne) {
    std::string file;
    for (int i = 1; i <= 5; ++i) file += "Caller " + std::to_string(i) + " lost 1 minutes\r\n";
    Write("TLVN.HST", file);
    ShowLastPlayers();
    ASSERT_FALSE(gRows.empty());
    EXPECT_EQ(Panel(14).substr(0, 20), " 5. Caller 1 lost 1 ");
    EXPECT_EQ(Panel(18).substr(0, 20), " 1. Caller 5 lost 1 ");
}

// A line wider than the box would run over its right border and, on the
// caller's terminal, wrap at column 80 onto the row below; the pieces stayed
// on the game screen after the panel closed. The name gives way, so the
// result stays readable; the file keeps the whole line.
TEST_F(LastPlayers, LongLinesStayInsideTheBox) {
    struct Case {
        std::string line, shown;
    };
    const Case cases[] = {
        {"Christopher Montgomery lost 10 minutes", "Christopher Mont lost 10 minutes"},
        {"Bartholomew Featherstonehaugh-Smythe won 250 minutes",
         "Bartholomew Feat won 250 minutes"},
        // A cut that ends on a blank leaves no double blank before the word.
        {"Abcdefghijklmno Pqrstuvw lost 10 minutes", "Abcdefghijklmno lost 10 minutes"},
        // No " won " or " lost " to keep: the first 32 characters.
        {std::string(40, 'x'), std::string(32, 'x')},
        // Exactly 32 characters: as it is.
        {"Alexandra Johnsn lost 10 minutes", "Alexandra Johnsn lost 10 minutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ResetLocalScreen();
        Write("TLVN.HST", c.line + "\r\nNext Caller lost 5 minutes\r\n");
        ShowLastPlayers();
        ASSERT_FALSE(gRows.empty());
        EXPECT_EQ(Panel(14), " 5. " + c.shown + PadTo32(c.shown));
        EXPECT_EQ(Panel(15).substr(0, 30), " 4. Next Caller lost 5 minutes");
        // Nothing beyond the box's border column, nothing wrapped onto the
        // next row's first column.
        for (int r = 14; r <= 18; ++r) {
            EXPECT_EQ(gRows[r].substr(76), std::string(4, ' ')) << "row " << r;
            EXPECT_EQ(gRows[r + 1][0], ' ') << "row " << r + 1;
        }
        EXPECT_EQ(Read("TLVN.HST").value_or("").substr(0, c.line.size()), c.line);
    }
}

}  // namespace
}  // namespace tv
