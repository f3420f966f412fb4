// The settlement of a played session through the built door: a caller
// comes in with 60 minutes at 2 minutes a coin (30 coins), plays for 10
// minutes and quits holding 40 coins. Time ended with 80, time won 20,
// total winnings 10, adjusted time 70; the drop files carry the caller's
// time limit for the call raised by the 20 minutes won.
//
// The coins are won by playing: every hand class pays 15 coins (a win is
// 10 coins up, a loss 5 down), and hands are played until the caller holds
// exactly 40. Below 40 the caller plays to win; above it, to lose: a dealt
// hand that pays nothing, held whole, is a sure loss of 5, so the coins come
// down to 40 in steps of 5 and cannot drift away until the day's limit of
// hands is reached. The clock runs 30 times fast, so the 10 minutes take 20
// seconds. A session whose luck or timing does not give the example (the
// coins run out, the 10 minutes pass first) is played again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "harness.h"

namespace tv::e2e {
namespace {

constexpr int kAttempts = 4;

int CardColumn(int pos) {
    return 16 + 7 * pos;
}

struct Card {
    int Value = 0;  // 1 (ace) to 13 (king)
    std::string Suit;
};

std::optional<Card> ReadCard(const Screen& s, int pos) {
    static const char* const kNames[] = {"A", "2", "3",  "4", "5", "6", "7",
                                         "8", "9", "10", "J", "Q", "K"};
    const int col = CardColumn(pos);
    std::string name = s.At(6, col).Text, suit = s.At(6, col + 1).Text;
    if (name == "1" && suit == "0") {
        name = "10";
        suit = s.At(6, col + 2).Text;
    }
    Card c;
    for (int i = 0; i < 13; ++i)
        if (name == kNames[i]) c.Value = i + 1;
    if (c.Value == 0 || suit == " " || suit.empty()) return std::nullopt;
    c.Suit = suit;
    return c;
}

std::optional<std::array<Card, 5>> ReadHand(const Screen& s) {
    std::array<Card, 5> hand;
    for (int j = 1; j <= 5; ++j) {
        auto c = ReadCard(s, j);
        if (!c) return std::nullopt;
        hand[j - 1] = *c;
    }
    return hand;
}

// A plain strategy: keep what already pays or pairs, else four to a flush,
// else the high cards.
std::array<bool, 5> ChooseHolds(const std::array<Card, 5>& hand) {
    std::array<bool, 5> held{};
    int count[14] = {};
    for (auto& c : hand) ++count[c.Value];
    bool any = false;
    for (int j = 0; j < 5; ++j)
        if (count[hand[j].Value] >= 2) held[j] = any = true;
    if (any) return held;
    for (int j = 0; j < 5; ++j) {
        int same = 0;
        for (auto& c : hand) same += c.Suit == hand[j].Suit;
        if (same >= 4) held[j] = any = true;
    }
    if (any) return held;
    for (int j = 0; j < 5; ++j) {
        int v = hand[j].Value;
        held[j] = v == 1 || v >= 11;
    }
    return held;
}

// True when the hand pays as it stands: jacks or better, two pair, three
// of a kind, a straight (the ace high or low), a flush, or better.
bool Pays(const std::array<Card, 5>& hand) {
    int count[14] = {};
    for (auto& c : hand) ++count[c.Value];
    int pairs = 0;
    for (int v = 1; v <= 13; ++v) {
        if (count[v] >= 3) return true;
        if (count[v] == 2) {
            ++pairs;
            if (v == 1 || v >= 11) return true;
        }
    }
    if (pairs == 2) return true;
    bool flush = true;
    for (auto& c : hand) flush = flush && c.Suit == hand[0].Suit;
    if (flush) return true;
    if (pairs > 0) return false;
    int low = 14, high = 0;
    for (auto& c : hand) {
        low = std::min(low, c.Value);
        high = std::max(high, c.Value);
    }
    const bool aceHigh = count[1] && count[10] && count[11] && count[12] && count[13];
    return high - low == 4 || aceHigh;
}

// Above 40 coins: hold a dealt hand that pays nothing whole (a sure loss);
// a hand that pays is thrown away whole for five new cards.
std::array<bool, 5> ChooseHoldsToLose(const std::array<Card, 5>& hand) {
    std::array<bool, 5> held{};
    held.fill(!Pays(hand));
    return held;
}

// The keys that hold the chosen cards: the cursor starts on card 1; 5
// holds the card under it and 6 moves right.
std::string HoldKeys(const std::array<bool, 5>& held) {
    std::string keys;
    for (int j = 0; j < 5; ++j) {
        if (held[j]) keys += '5';
        if (j < 4) keys += '6';
    }
    return keys;
}

// The minutes left as the status line shows them ("Time : 50 Min").
long StatusMinutes(const Screen& s) {
    std::string row = s.Row(25);
    auto p = row.find("Time : ");
    if (p == std::string::npos) return INT32_MIN;
    auto e = row.find(" Min", p);
    if (e == std::string::npos) return INT32_MIN;
    return ToNumber(row.substr(p + 7, e - p - 7));
}

long SummaryValue(const Screen& s, const std::string& label) {
    int r = s.Find(label);
    return r ? ToNumber(s.Field(r, 39, 42)) : long(INT32_MIN);
}

// One session of the example. Returns "" when it was played through, or
// why this session could not give the example (then it is played again).
// Hard failures are recorded as test failures.
std::string PlayTheExample() {
    NodeSetup setup;
    setup.Values = {"2", "100", "500", "15", "15", "15", "15", "15", "15", "15", "15", "15"};
    // The first minute is counted at once and start-up takes a moment on
    // the fast clock: 61 minutes come to 60 whether one or two pass, since
    // an odd count is made even.
    setup.Drop = {"--name",    "Test Caller", "--port",       "COM0",
                  "--minutes", "61",          "--time-limit", "60"};
    DemoNode node(setup);
    const std::string exitinfoBefore = node.ReadFile(node.DropDir() + "/EXITINFO.BBS");
    DoorSetup d = node.Local();
    d.Faketime = true;
    d.FaketimeSpec = "+0 x30";
    Door door(d);
    Screen& s = door.Sysop();
    if (!AnswerStartup(door)) return "start-up";
    if (!door.WaitUntil([&] { return ToNumber(ReadGameFields(s).Coins) > 0; }, "the coins"))
        return "coins";
    GameFields f = ReadGameFields(s);
    if (f.MinutesAtStart != "60" || f.Coins != "30") return "start with " + f.MinutesAtStart;

    int hands = 0;
    for (;;) {
        long coins = ToNumber(ReadGameFields(s).Coins);
        if (coins == 40 && hands > 0) break;
        if (coins < 6) return "coins ran out";
        // The day's limit is 100 hands; a session that comes near it has
        // missed the example.
        if (hands >= 90) return "too many hands";
        if (StatusMinutes(s) <= 51) return "ten minutes passed first";
        door.Send("T");
        std::optional<std::array<Card, 5>> dealt;
        if (!door.WaitUntil(
                [&] {
                    GameFields g = ReadGameFields(s);
                    return g.Message == "SPACE to hold card, ENTER to draw" &&
                           ToNumber(g.Coins) == coins - 5 && (dealt = ReadHand(s)).has_value();
                },
                "the deal"))
            return "deal";
        door.Send(HoldKeys(coins > 40 ? ChooseHoldsToLose(*dealt) : ChooseHolds(*dealt)) + "\r");
        if (!door.WaitUntil(
                [&] {
                    GameFields g = ReadGameFields(s);
                    long now = ToNumber(g.Coins);
                    bool lost = g.Message == "Nothing---You lose!" && now == coins - 5;
                    bool won = g.Message.find("Paying out 15") != std::string::npos &&
                               now == coins + 10 &&
                               g.TimeValue == std::to_string(now * 2) + " mins";
                    return lost || won;
                },
                "the result of the hand"))
            return "result";
        ++hands;
    }

    // 40 coins: quit as soon as the status line shows ten minutes gone.
    if (!door.WaitUntil([&] { return StatusMinutes(s) <= 50; }, "the tenth minute",
                        std::chrono::seconds(30)))
        return "clock";
    if (StatusMinutes(s) != 50) return "missed the tenth minute";
    door.Send("Q");
    if (!door.WaitSysop("Adjusted time limit:")) return "summary";
    door.Pump(100);
    if (SummaryValue(s, "Time spent playing:   -") != 10) return "a minute passed at the quit";

    EXPECT_EQ(SummaryValue(s, "Time you came in with: "), 60) << door.Describe();
    EXPECT_EQ(SummaryValue(s, "Time you ended with:   "), 80);
    EXPECT_EQ(SummaryValue(s, "Time you won:          "), 20);
    EXPECT_EQ(SummaryValue(s, "Total winnings:        "), 10);
    EXPECT_EQ(SummaryValue(s, "Adjusted time limit:   "), 70);
    door.Send(" ");
    EXPECT_TRUE(door.WaitSysop("Closing Tollvane and returning to TEST BBS")) << door.Describe();
    EXPECT_EQ(door.WaitExit(), 0) << door.Describe();

    // The drop files: the time limit for the call (60) plus the 20 won,
    // the minutes used today down by 20, every other byte as the BBS wrote it.
    std::string exitinfo = node.ReadFile(node.DropDir() + "/EXITINFO.BBS");
    EXPECT_EQ(exitinfo.size(), 2363u);
    EXPECT_EQ(U16At(exitinfo, 1293), 80);
    EXPECT_EQ(int16_t(U16At(exitinfo, 721)), int16_t(U16At(exitinfoBefore, 721)) - 20);
    for (std::size_t i = 0; i < exitinfo.size() && i < exitinfoBefore.size(); ++i) {
        if (i == 721 || i == 722 || i == 1293 || i == 1294) continue;
        if (exitinfo[i] != exitinfoBefore[i]) {
            ADD_FAILURE() << "EXITINFO.BBS byte " << i << " changed";
            break;
        }
    }
    auto dorinfo = DosLines(node.ReadFile(node.DropDir() + "/DORINFO1.DEF"));
    EXPECT_EQ(dorinfo.size(), 12u);
    if (dorinfo.size() == 12) {
        EXPECT_EQ(dorinfo[11], "80");
    }

    // The ledger has the hands, the history the result.
    EXPECT_EQ(node.ReadFile("TLVN.TRN"), "TEST CALLER:" + std::to_string(hands) + "\r\n");
    EXPECT_EQ(node.ReadFile("TLVN.HST"), "Test Caller won 10 minutes\r\n");
    EXPECT_FALSE(node.Exists("TLVN_ERR.LOG"));
    return "";
}

TEST(SettleExample, SixtyMinutesTenPlayedFortyCoinsLeaveSeventy) {
    std::string why;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        why = PlayTheExample();
        if (HasFailure() || why.empty()) return;
        std::printf("session %d did not give the example (%s); playing again\n", attempt,
                    why.c_str());
    }
    ADD_FAILURE() << "no session gave the example in " << kAttempts << " tries: " << why;
}

}  // namespace
}  // namespace tv::e2e
