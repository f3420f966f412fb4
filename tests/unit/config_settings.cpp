// Named settings after the configuration file's fifteen fixed lines.
#include "game/config_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/config.h"
#include "game/game_state.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "support_files.h"
#include "support_print.h"
#include "support_temp_dir.h"

using namespace tv;

namespace {

// name and value count only when kind is Setting; the other cases leave them empty and the test
// does not look at them.
struct LineCase {
    const char* text;
    SettingLineKind kind;
    const char* name;
    const char* value;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << tv::testing::Quoted(c.text);
}

class SettingLines : public ::testing::TestWithParam<LineCase> {};

// The 17 is an arbitrary line number that must come back unchanged for every kind of line,
// comments and malformed ones included.
TEST_P(SettingLines, ParseIntoNameAndValue) {
    const LineCase c = GetParam();
    const SettingLine got = ParseSettingLine(c.text, 17);
    EXPECT_EQ(got.Kind, c.kind);
    EXPECT_EQ(got.Line, 17);
    if (c.kind == SettingLineKind::Setting) {
        EXPECT_EQ(got.Name, c.name);
        EXPECT_EQ(got.Value, c.value);
    }
}

// The text splits at the first equals sign, so X=a=b gives the value a=b. The name is trimmed and
// upper-cased; the value is trimmed but keeps its case and inner blanks. An empty value is still a
// setting, whereas an empty name or one with a blank inside makes the line malformed. Comment
// marks count even after leading blanks.
INSTANTIATE_TEST_SUITE_P(
    Config, SettingLines,
    ::testing::Values(LineCase{"", SettingLineKind::Comment, "", ""},
                      LineCase{"    ", SettingLineKind::Comment, "", ""},
                      LineCase{"; a note", SettingLineKind::Comment, "", ""},
                      LineCase{"  # CARDS=STRONG", SettingLineKind::Comment, "", ""},
                      LineCase{"CARDS=STRONG", SettingLineKind::Setting, "CARDS", "STRONG"},
                      LineCase{"  charset =  Auto  ", SettingLineKind::Setting, "CHARSET", "Auto"},
                      LineCase{"DebugDir=/srv/Game Dir/", SettingLineKind::Setting, "DEBUGDIR",
                               "/srv/Game Dir/"},
                      LineCase{"X=a=b", SettingLineKind::Setting, "X", "a=b"},
                      LineCase{"EMPTY=", SettingLineKind::Setting, "EMPTY", ""},
                      LineCase{"junk after line 15", SettingLineKind::Malformed, "", ""},
                      LineCase{"=value", SettingLineKind::Malformed, "", ""},
                      LineCase{"TWO WORDS=x", SettingLineKind::Malformed, "", ""},
                      LineCase{"90", SettingLineKind::Malformed, "", ""}));

class ConfigSettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        Game = GameState{};
        ResetTermination();
        ResetLocalScreen();
        Game.ConfigFileName = "TLVN.CFG";
    }
    void TearDown() override {
        ResetTermination();
        // Empties the setting lines so that a CARDS or CHARSET read here cannot reach a later
        // test.
        SetConfigSettingLines({});
    }
    tv::testing::TempDir dir{"tv_cfgset"};
};

const std::vector<std::string> kFixedLines = {"D",  "B",  "x",  "3",  "7",  "9",  "11", "12",
                                              "13", "14", "15", "16", "17", "18", "19"};

TEST_F(ConfigSettingsFile, LinesAfterTheFifteenthAreSettingsAndLeaveTheFixedValues) {
    std::vector<std::string> lines = kFixedLines;
    lines.insert(lines.end(), {"; the door's own settings", "cards=classic", "CHARSET=AUTO",
                               "not a setting", "CARDS = STRONG"});
    tv::testing::WriteFile("TLVN.CFG", tv::testing::JoinLines(lines));
    EXPECT_EQ(RunProgram([] { ReadConfig(); }), 0);
    EXPECT_EQ(Game.CoinValue, 3);
    EXPECT_EQ(Game.Payouts[9], 19);
    EXPECT_EQ(ConfigSetting("CARDS"), Text("STRONG"));  // the last one given
    EXPECT_EQ(ConfigSetting("CHARSET"), Text("AUTO"));
    // A setting that was never given yields nullopt, which differs from one given with an empty
    // value.
    EXPECT_EQ(ConfigSetting("DEBUGDIR"), std::nullopt);
    const auto& read = ConfigSettingLines();
    // Comments and malformed lines stay in the list beside the real settings, so all five added
    // lines are counted. A wrong count ends the test here, before the indexing below could run
    // past the end.
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read[0].Line, 16);
    EXPECT_EQ(read[3].Kind, SettingLineKind::Malformed);
    // Index 3 is the fourth added line, and 16 + 3 = 19.
    EXPECT_EQ(read[3].Line, 19);
}

TEST_F(ConfigSettingsFile, AShortFileOrANewReadLeavesNoSettingsBehind) {
    SetConfigSettingLines({ParseSettingLine("CARDS=STRONG", 16)});
    tv::testing::WriteFile("TLVN.CFG", tv::testing::JoinLines(kFixedLines));
    EXPECT_EQ(RunProgram([] { ReadConfig(); }), 0);
    EXPECT_TRUE(ConfigSettingLines().empty());
    EXPECT_EQ(ConfigSetting("CARDS"), std::nullopt);
}

}  // namespace
