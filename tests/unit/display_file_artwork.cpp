// The shipped display files and sample configuration in share/: each
// picture is rendered through ShowFile and the local interpreter. The
// playing field must leave every cell the program draws into blank, frame
// each of them, and survive the program's fields drawn at full width; no
// picture may touch the status rows or reach column 80.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/status_line.h"
#include "door/exitinfo.h"
#include "output_test_support.h"
#include "platform/dos_files.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "session/session_info.h"
#include "session/text.h"
#include "support_files.h"
#include "support_temp_dir.h"
#include "term/display_file.h"
#include "term/output.h"

using namespace tv;
using tvtest::AttrAt;
using tvtest::CharAt;
using tvtest::RowText;

namespace {

const std::filesystem::path kShare =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "share";

// A field the program writes into the playing field.
struct Field {
    const char* what;
    int row, col, width;
};

const Field kFields[] = {
    {"time value", 6, 61, 14},         {"turns taken", 12, 10, 10},
    {"turns allowed", 12, 24, 10},     {"coins", 15, 10, 10},
    {"coin value", 15, 24, 10},        {"minutes at start", 17, 33, 6},
    {"time held in coins", 18, 33, 6}, {"net winnings", 19, 33, 6},
    {"minutes spent", 20, 33, 6},      {"hold marker 1", 5, 25, 1},
    {"hold marker 2", 5, 32, 1},       {"hold marker 3", 5, 39, 1},
    {"hold marker 4", 5, 46, 1},       {"hold marker 5", 5, 53, 1},
    {"card area row 6", 6, 21, 36},    {"card area row 7", 7, 21, 36},
    {"card area row 8", 8, 21, 36},    {"card area row 9", 9, 21, 36},
    {"message line", 9, 21, 37},       {"panel row 11", 11, 40, 36},
    {"panel row 12", 12, 40, 36},      {"panel row 13", 13, 40, 36},
    {"panel row 14", 14, 40, 36},      {"panel row 15", 15, 40, 36},
    {"panel row 16", 16, 40, 36},      {"panel row 17", 17, 40, 36},
    {"panel row 18", 18, 40, 36},      {"panel row 19", 19, 40, 36},
    {"panel row 20", 20, 40, 36},
};

bool IsBoxDrawing(uint8_t ch) {
    return ch >= 0xB3 && ch <= 0xDA;
}

// A frame line at (col, row): a box-drawing character, or a title set into
// a frame line ("\xB5 YOUR HAND \xC6"): text with box-drawing characters
// right at both of its ends, not blank, and no two blanks in a row.
bool IsFrame(int col, int row) {
    if (IsBoxDrawing(CharAt(col, row))) return true;
    int from = col, to = col;
    while (from > 1 && !IsBoxDrawing(CharAt(from - 1, row))) --from;
    while (to < 80 && !IsBoxDrawing(CharAt(to + 1, row))) ++to;
    if (from == 1 || to == 80) return false;
    bool text = false;
    for (int c = from; c <= to; ++c) {
        if (c < to && CharAt(c, row) == ' ' && CharAt(c + 1, row) == ' ') return false;
        text = text || CharAt(c, row) != ' ';
    }
    return text;
}

using Cells = std::array<uint8_t, kScreenBytes>;

class ArtworkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tvtest::ResetKitForOutputTests();
        ResetTermination();
        ASSERT_TRUE(std::filesystem::is_directory(kShare)) << kShare;
        scratch_.emplace("tv_artwork");
        const std::filesystem::path& dir = scratch_->path;
        for (const auto& e : std::filesystem::directory_iterator(kShare)) {
            std::filesystem::copy_file(e.path(), dir / e.path().filename());
        }
        ExitInfoRecord r;
        tv::testing::WriteFile(dir / "exitinfo.bbs", r.Raw());
        Session.UserName = "JOHN Q PUBLIC";
        Session.UserFirstName = "JOHN";
        Session.TermMode = 1;
        // The status rows carry a marker that no picture may touch.
        tvtest::FillRow(24, 'S', 0x70);
        tvtest::FillRow(25, 'S', 0x70);
    }
    void TearDown() override {
        scratch_.reset();
        ResetTermination();
        tvtest::ResetKitForOutputTests();
        SetClockSource({});
    }

    static bool StatusRowsUntouched() {
        return RowText(24) == std::string(80, 'S') && RowText(25) == std::string(80, 'S');
    }
    static bool ColumnEightyBlank() {
        for (int row = 1; row <= 25; ++row) {
            if (CharAt(80, row) != ' ' && row < 24) return false;
        }
        return true;
    }

    std::optional<tv::testing::TempDir> scratch_;
};

TEST_F(ArtworkTest, PlayingFieldLeavesEveryFieldBlank) {
    ShowFile(15, "TLVN.ANS");
    EXPECT_LE(Screen.CursorY, 23);
    EXPECT_TRUE(StatusRowsUntouched());
    EXPECT_TRUE(ColumnEightyBlank());
    for (const Field& f : kFields) {
        for (int c = f.col; c < f.col + f.width; ++c) {
            EXPECT_EQ(CharAt(c, f.row), ' ') << f.what << " column " << c;
            EXPECT_EQ(AttrAt(c, f.row) & 0x70, 0) << f.what << " column " << c;
        }
    }
}

TEST_F(ArtworkTest, PlayingFieldFramesEveryField) {
    ShowFile(15, "TLVN.ANS");
    // From every cell of every field, a frame is met in all four directions
    // before the edge of the screen.
    for (const Field& f : kFields) {
        for (int c = f.col; c < f.col + f.width; ++c) {
            const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& s : steps) {
                int col = c, row = f.row;
                bool framed = false;
                while (!framed) {
                    col += s[0];
                    row += s[1];
                    if (col < 1 || col > 80 || row < 1 || row > 23) break;
                    framed = IsFrame(col, row);
                }
                EXPECT_TRUE(framed)
                    << f.what << " column " << c << " direction " << s[0] << "," << s[1];
            }
        }
    }
}

TEST_F(ArtworkTest, PlayingFieldHasItsLabels) {
    ShowFile(15, "TLVN.ANS");
    const struct {
        int row;
        const char* label;
        int beforeCol;  // the label ends before this column
    } labels[] = {
        {5, "Time Value", 81},          {11, "Turns Taken", 81},
        {11, "Turns Allowed", 81},      {14, "Coins", 81},
        {14, "Coin Value", 81},         {17, "Minutes at start", 33},
        {18, "Time held in coins", 33}, {19, "Net winnings", 33},
        {20, "Minutes spent", 33},
    };
    for (const auto& l : labels) {
        const std::string row = RowText(l.row);
        const auto at = row.find(l.label);
        ASSERT_NE(at, std::string::npos) << l.label;
        EXPECT_LT(static_cast<int>(at + std::string(l.label).size()), l.beforeCol) << l.label;
    }
}

TEST_F(ArtworkTest, PlayingFieldSurvivesTheProgramsFields) {
    ShowFile(15, "TLVN.ANS");
    const Cells picture = Screen.Cells;
    for (const Field& f : kFields) {
        CursorTo(static_cast<uint8_t>(f.row), static_cast<uint8_t>(f.col));
        PrintText(0, 11, 0, RepeatChar(f.width, '#'));
    }
    // The menu with its own colour changes and cursor moves.
    const struct {
        int row;
        const char* text;
    } menu[] = {
        {12, "\x1B[39m\x1B[4C\x1B[0;1;37;44m S E L E C T I O N  M E N U \x1B[40m"},
        {14, "\x1B[44m\x1B[9C\x1B[34;40m[\x1B[33mT\x1B[34m] \x1B[37mTake a Turn"},
        {15, "\x1B[9C\x1B[34m[\x1B[33mP\x1B[34m] \x1B[37mPayout Schedule"},
        {16, "\x1B[9C\x1B[34m[\x1B[33mL\x1B[34m] \x1B[37mLast Five Players"},
        {17, "\x1B[9C\x1B[34m[\x1B[33mQ\x1B[34m] \x1B[37mQuit to BBS"},
        {19, "\x1B[7C\x1B[33mYour Selection: \x1B[0m"},
    };
    for (const auto& m : menu) {
        CursorTo(static_cast<uint8_t>(m.row), 40);
        PrintText(0, 15, 0, m.text);
    }
    CursorTo(19, 63);
    PrintText(0, 15, 0, "T ");
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const std::size_t i = static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2);
            if (picture[i] == ' ') continue;
            EXPECT_EQ(Screen.Cells[i], picture[i]) << "row " << row << " column " << col;
            EXPECT_EQ(Screen.Cells[i + 1], picture[i + 1]) << "row " << row << " column " << col;
        }
    }
}

// Byte for byte as in the file, except that its resets also select light
// grey on black, so that no terminal draws the field on its own colours.
TEST_F(ArtworkTest, PlayingFieldReachesTheCallerWithItsResetsOnBlack) {
    auto& link = tvtest::AttachRecordingLink();
    ShowFile(0, "TLVN.ANS");
    std::string expected = tv::testing::ReadFile(kShare / "TLVN.ANS");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\x1B[0m", "\x1B[0;37;40m"},
                                   {"\x1B[0;34m", "\x1B[0;34;40m"}}) {
        for (std::size_t p = expected.find(from); p != std::string::npos;
             p = expected.find(from, p + to.size()))
            expected.replace(p, from.size(), to);
    }
    EXPECT_EQ(link.received, expected);
}

// Every picture, in the mode it is meant for, from a clear screen.
struct Picture {
    const char* file;
    uint8_t termMode;
    int maxRows;
    const char* greeting;  // text a macro must have put on the screen
};

void PrintTo(const Picture& p, std::ostream* os) {
    *os << p.file;
}

class PictureTest : public ArtworkTest, public ::testing::WithParamInterface<Picture> {};

TEST_P(PictureTest, StaysInItsRowsAndShowsItsMacros) {
    const Picture& p = GetParam();
    const std::string bytes = tv::testing::ReadFile(kShare / p.file);
    ASSERT_FALSE(bytes.empty());
    const bool ansi = std::string(p.file).ends_with(".ANS");
    if (ansi) {
        EXPECT_TRUE(bytes.ends_with("\x1B[0m\r\n")) << p.file;
    } else {
        for (unsigned char ch : bytes) {
            EXPECT_TRUE(ch < 0x7F && ch != 0x1B) << p.file << " byte " << int(ch);
        }
    }
    // Only the macro lead-ins and ESC among the control bytes; CR LF line ends.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(bytes[i]);
        if (ch == '\r') {
            EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << p.file << " at " << i;
        } else if (ch == '\n') {
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << p.file << " at " << i;
        } else if (ch < 0x20) {
            EXPECT_TRUE(ch == 0x1B || ch == 0x06) << p.file << " byte " << int(ch) << " at " << i;
        }
    }

    Session.TermMode = p.termMode;
    ShowFile(15, p.file);
    EXPECT_LE(Screen.CursorY, p.maxRows + 1) << p.file;
    EXPECT_TRUE(StatusRowsUntouched()) << p.file;
    EXPECT_TRUE(ColumnEightyBlank()) << p.file;
    bool found = false;
    for (int row = 1; row <= 23; ++row) {
        found = found || RowText(row).find(p.greeting) != std::string::npos;
    }
    EXPECT_TRUE(found) << p.file << " lacks " << p.greeting;
}

INSTANTIATE_TEST_SUITE_P(Shipped, PictureTest,
                         ::testing::Values(Picture{"TLVNOPEN.ANS", 1, 22, "John Q Public!"},
                                           Picture{"TLVNOPEN.ASC", 0, 22, "John Q Public!"},
                                           Picture{"YOUWON.ANS", 1, 8, "John"},
                                           Picture{"YOUWON.ASC", 0, 8, "John"},
                                           Picture{"YOULOST.ANS", 1, 8, "John"},
                                           Picture{"YOULOST.ASC", 0, 8, "John"},
                                           Picture{"TLVN.ANS", 1, 22, "Time Value"}));

TEST_F(ArtworkTest, OpeningScreenAsTheGameAsksForIt) {
    // An ANSI caller gets the .ANS picture, a plain one the .ASC text.
    ShowFile(15, "TLVNOPEN");
    const Cells ansi = Screen.Cells;
    ResetLocalScreen();
    Session.TermMode = 0;
    ShowFile(15, "TLVNOPEN");
    EXPECT_NE(ansi, Screen.Cells);
    EXPECT_NE(RowText(22).find("Press any key"), std::string::npos);
}

TEST_F(ArtworkTest, ResultPictureWithTheStatusLineOn) {
    // The result pictures are shown while the status line is up.
    Status.StatusLineOn = true;
    ShowFile(0, "YOUWON");
    EXPECT_EQ(RowText(1), std::string(80, ' '));  // nothing scrolled away
    EXPECT_NE(RowText(6).find("John"), std::string::npos);
    EXPECT_LE(Screen.CursorY, 9);
}

TEST_F(ArtworkTest, SampleConfigurationHoldsTheDefaults) {
    auto reader = TextReader::Open((kShare / "TLVN.CFG").string());
    ASSERT_TRUE(reader.has_value());
    std::vector<Text> lines;
    Text line;
    while (reader->ReadLine(line)) lines.push_back(line);
    ASSERT_GE(lines.size(), 15u);
    EXPECT_FALSE(lines[0].empty());
    EXPECT_FALSE(lines[1].empty());
    const std::vector<Text> values = {"2",  "100", "500", "5",  "15", "20",
                                      "25", "30",  "35",  "50", "70", "90"};
    EXPECT_EQ(std::vector<Text>(lines.begin() + 3, lines.begin() + 15), values);
    // After the fixed lines, comments and the one setting: strong cards.
    EXPECT_EQ(lines.back(), "CARDS=STRONG");
}

}  // namespace
