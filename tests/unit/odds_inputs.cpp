// What tlvn-odds reads: its options, the cards of --hand, and the
// configuration file through the door's own reader; and the JSON strings
// it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odds/command_line.h"
#include "odds/hand_text.h"
#include "odds/pay_config.h"
#include "odds/report_json.h"
#include "support_files.h"
#include "support_temp_dir.h"

namespace {

using namespace tv::odds;
using tv::testing::TempDir;
using tv::testing::WriteFile;

TEST(OddsInputs, HandsAreFiveDistinctCardsInEitherCase) {
    // The blanks are deliberately uneven: two in front, a tab between cards, one at the end. The
    // cards must come out in the order written, since the holds are later named by position.
    const auto good = ParseHand("  10h js\tQD kc AD ");
    ASSERT_TRUE(std::holds_alternative<WrittenHand>(good));
    // CardOf takes a rank counted from the ace as 0 and a suit in the order C, D, H, S from 0. So
    // "10h" is CardOf(9, 2) and "kc" is CardOf(12, 0).
    const WrittenHand expected{CardOf(9, 2), CardOf(10, 3), CardOf(11, 1), CardOf(12, 0),
                               CardOf(0, 1)};
    EXPECT_EQ(std::get<WrittenHand>(good), expected);
    EXPECT_EQ(CardName(CardOf(9, 2)), "10H");
    EXPECT_EQ(CardName(CardOf(0, 0)), "AC");

    struct Bad {
        const char* hand;
        const char* says;
    };
    // Each row pairs a hand with a piece of its message. The ten is spelled only "10", so "TC" is
    // refused, and "10" alone lacks its suit. "ah" repeats "AH" because case is folded before the
    // comparison. The escape byte comes back as "?", so the message cannot steer a terminal.
    for (const Bad& b : std::vector<Bad>{
             {"", "got 0"},
             {"AH KH QH JH", "got 4"},
             {"AH KH QH JH 9C 8C", "got 6"},
             {"AH KH QH JH 9X", "\"9X\" is no card"},
             {"AH KH QH JH 1C", "\"1C\" is no card"},
             {"AH KH QH JH TC", "\"TC\" is no card"},
             {"AH KH QH JH 10", "\"10\" is no card"},
             {"AH KH QH JH ah", "AH twice"},
             {"AH KH QH JH \x1b[2J", "\"?[2J\" is no card"},
         }) {
        const auto r = ParseHand(b.hand);
        // The check has to stop the test here, because std::get throws when the result holds the
        // other alternative.
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << b.hand;
        const std::string& message = std::get<std::string>(r);
        EXPECT_NE(message.find(b.says), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(OddsInputs, OptionsInAnyOrder) {
    // A value may follow its option as the next argument or after an equals sign; the
    // configuration name may stand between options.
    const auto o =
        ParseOddsOptions({"--json", "game2.cfg", "--hand", "AH KH QH JH 9C", "--threads=3"});
    ASSERT_TRUE(std::holds_alternative<OddsOptions>(o));
    const OddsOptions& opts = std::get<OddsOptions>(o);
    EXPECT_TRUE(opts.json);
    EXPECT_EQ(opts.config, "game2.cfg");
    EXPECT_EQ(opts.hand, "AH KH QH JH 9C");
    EXPECT_EQ(opts.threads, 3);
    // With no name given, config stays empty rather than becoming an empty string; ReadPayConfig
    // takes that empty optional as the request for TLVN.CFG.
    EXPECT_FALSE(std::get<OddsOptions>(ParseOddsOptions({})).config);
    // After "--" a leading dash no longer marks an option, so such a file name can still be given.
    EXPECT_EQ(std::get<OddsOptions>(ParseOddsOptions({"--", "-odd.cfg"})).config, "-odd.cfg");
    EXPECT_TRUE(std::get<OddsOptions>(ParseOddsOptions({"--help"})).help);

    // In order: an unknown option, a second configuration, a value left out, a thread count below
    // 1 and one that is no number.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"a.cfg", "b.cfg"}, {"--hand"}, {"--threads", "0"}, {"--threads=x"}}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(ParseOddsOptions(bad))) << bad[0];
    }
}

// The door's configuration reader, its defaults and its messages, on
// standard error.
TEST(OddsInputs, ConfigurationIsReadAsTheDoorReadsIt) {
    TempDir dir{"tv_odds_cfg"};
    WriteFile("game2.cfg",
              "C:\\BBS\r\n\r\nunused\r\n3\r\n50\r\n500\r\n5\r\n10\r\n15\r\n20\r\n30\r\n45\r\n"
              "125\r\n250\r\n4000\r\n");
    ::testing::internal::CaptureStderr();
    PayConfigOutcome good = ReadPayConfig(std::string("game2.cfg"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(good.config);
    EXPECT_EQ(good.config->coinValue, 3);
    EXPECT_EQ(good.config->maxTurns, 50);
    EXPECT_EQ(good.config->pays, (PayTable{0, 5, 10, 15, 20, 30, 45, 125, 250, 4000}));

    // Coin value 11, the straight 2.5 and a missing royal flush line.
    WriteFile("TLVN.CFG",
              "\r\n\r\n\r\n11\r\n100\r\n500\r\n5\r\n15\r\n20\r\n2.5\r\n30\r\n35\r\n"
              "50\r\n70\r\n");
    ::testing::internal::CaptureStderr();
    // A bad line costs only its own value: 11 becomes 2 and 2.5 becomes 25, while the other lines
    // are kept. The reader still returns a configuration, and the messages come in file order.
    PayConfigOutcome bad = ReadPayConfig(std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\u25A0 Error: Coin value error, using default of 2\n"
              "\u25A0 Error: Payout for a straight, using default of 25\n"
              "\u25A0 Error: Payout for a royal flush, using default of 90\n");
    ASSERT_TRUE(bad.config);
    EXPECT_EQ(bad.config->fileName, "TLVN.CFG");
    EXPECT_EQ(bad.config->coinValue, 2);
    EXPECT_EQ(bad.config->pays, (PayTable{0, 5, 15, 20, 25, 30, 35, 50, 70, 90}));

    ::testing::internal::CaptureStderr();
    // A file that cannot be opened leaves no configuration, only the exit code; the message shows
    // the name in capitals.
    PayConfigOutcome missing = ReadPayConfig(std::string("nosuch.cfg"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\u25A0 Serious error: Cannot open configuration file: NOSUCH.CFG\n");
    EXPECT_FALSE(missing.config);
    EXPECT_EQ(missing.exitCode, 9);
}

TEST(OddsInputs, JsonStringsAreEscaped) {
    EXPECT_EQ(JsonString("TLVN.CFG"), "\"TLVN.CFG\"");
    EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // Control characters take the four-digit form, the tab included, so no short escape such as \t
    // is expected.
    EXPECT_EQ(JsonString("tab\there\x01"), "\"tab\\u0009here\\u0001\"");
    EXPECT_EQ(JsonString("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
    // The byte FF cannot occur in UTF-8, so it is replaced by U+FFFD; the two-byte sequence above
    // is valid and passes unchanged.
    EXPECT_EQ(JsonString("bad\xFF"), "\"bad\\ufffd\"");
}

}  // namespace
