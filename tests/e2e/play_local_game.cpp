// A whole local game at the console, with the clock sped up: several hands
// with the hold keys, the counters and figures after each hand, the payout
// schedule, the last players, the redraw, and the quit with its summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <sstream>

#include "harness.h"

namespace tv::e2e {
namespace {

constexpr int kCoinValue = 2;
constexpr int kTimeLimit = 400;
const int kPayouts[10] = {0, 5, 15, 20, 25, 30, 35, 50, 70, 90};
const char* const kLabels[10] = {
    "",        "Jacks or Better--", "2 Pairs--",     "3 of a Kind--",    "Straight--",
    "Flush--", "Full House--",      "4 of a Kind--", "Straight Flush--", "Royal Flush--"};

int MarkerColumn(int pos) {
    return 18 + 7 * pos;
}
int CardColumn(int pos) {
    return 16 + 7 * pos;
}

// A card read back from its picture: rows 6 to 8, five columns.
struct ScreenCard {
    int Value = 0;  // 1 (ace) to 13 (king)
    int Suit = -1;  // 0 clubs, 1 diamonds, 2 hearts, 3 spades
    std::string Picture;
    bool operator<(const ScreenCard& o) const {
        return Value != o.Value ? Value < o.Value : Suit < o.Suit;
    }
};

int SuitOf(const std::string& glyph) {
    if (glyph == "\u2663" || glyph == "C") return 0;
    if (glyph == "\u2666") return 1;
    if (glyph == "\u2665") return 2;
    if (glyph == "\u2660") return 3;
    return -1;
}

int ValueOf(const std::string& name) {
    static const char* const kNames[] = {"A", "2", "3",  "4", "5", "6", "7",
                                         "8", "9", "10", "J", "Q", "K"};
    for (int i = 0; i < 13; ++i)
        if (name == kNames[i]) return i + 1;
    return 0;
}

std::optional<ScreenCard> ReadCard(const Screen& s, int pos) {
    const int col = CardColumn(pos);
    ScreenCard card;
    std::string c0 = s.At(6, col).Text, c1 = s.At(6, col + 1).Text;
    std::string name = c0, suit = c1;
    if (c0 == "1" && c1 == "0") {
        name = "10";
        suit = s.At(6, col + 2).Text;
    }
    card.Value = ValueOf(name);
    card.Suit = SuitOf(suit);
    if (card.Value == 0 || card.Suit < 0) return std::nullopt;
    // The middle symbol sits in the third column of the picture.
    if (SuitOf(s.At(7, col + 2).Text) != card.Suit) return std::nullopt;
    for (int r = 6; r <= 8; ++r) card.Picture += s.Text(r, col, 5) + "|";
    return card;
}

std::optional<std::array<ScreenCard, 5>> ReadHand(const Screen& s) {
    std::array<ScreenCard, 5> hand;
    for (int j = 1; j <= 5; ++j) {
        auto c = ReadCard(s, j);
        if (!c) return std::nullopt;
        hand[j - 1] = *c;
    }
    return hand;
}

std::string Describe(const std::array<ScreenCard, 5>& hand) {
    std::ostringstream os;
    for (auto& c : hand) os << c.Value << "/" << c.Suit << " ";
    return os.str();
}

// The hand classes, from Royal Flush (9) down to Jacks or Better (1); 0 is
// Nothing. The ace is low or high only at the ends of a straight.
int Classify(const std::array<ScreenCard, 5>& hand) {
    int count[14] = {};
    for (auto& c : hand) ++count[c.Value];
    auto has = [&](int v) { return count[v] > 0; };
    bool flush = std::all_of(hand.begin(), hand.end(),
                             [&](const ScreenCard& c) { return c.Suit == hand[0].Suit; });
    bool straight;
    if (has(10) && has(11) && has(12) && has(13) && has(1)) {
        straight = true;
    } else {
        int m = 14;
        for (auto& c : hand) m = std::min(m, c.Value);
        straight = m < 10 && has(m + 1) && has(m + 2) && has(m + 3) && has(m + 4);
    }
    int pairs = 0, threes = 0, fours = 0;
    bool highPair = false;
    for (int v = 1; v <= 13; ++v) {
        if (count[v] == 2) {
            ++pairs;
            if (v == 1 || v >= 11) highPair = true;
        }
        if (count[v] == 3) ++threes;
        if (count[v] == 4) ++fours;
    }
    bool royal = has(1) && has(13) && has(12) && has(11) && has(10) && flush;
    if (royal) return 9;
    if (straight && flush) return 8;
    if (fours) return 7;
    if (threes && pairs) return 6;
    if (flush) return 5;
    if (straight) return 4;
    if (threes) return 3;
    if (pairs == 2) return 2;
    if (highPair) return 1;
    return 0;
}

std::string ExpectedMessage(int cls) {
    if (cls == 0) return "Nothing---You lose!";
    return std::string(kLabels[cls]) + "Paying out " + std::to_string(kPayouts[cls]);
}

class LocalGame : public ::testing::Test {
  protected:
    void SetUp() override {
        NodeSetup setup;
        setup.Values[2] = "32000";  // no cap on winnings: no deposit screen
        setup.Drop = {"--name", "Test Caller", "--port",
                      "COM0",   "--minutes",   std::to_string(kTimeLimit)};
        node_ = std::make_unique<DemoNode>(setup);
        DoorSetup d = node_->Local();
        d.Faketime = true;  // "+0 x60": a minute passes every second
        door_ = std::make_unique<Door>(d);
        ASSERT_TRUE(AnswerStartup(*door_));
        ASSERT_TRUE(
            door_->WaitUntil([&] { return ToNumber(ReadGameFields(S()).Coins) > 0; }, "the coins"));
        GameFields f = ReadGameFields(S());
        minutesAtStart_ = int(ToNumber(f.MinutesAtStart));
        startCoins_ = int(ToNumber(f.Coins));
        coins_ = startCoins_;
    }

    Screen& S() { return door_->Sysop(); }

    // The counters show these coins and turns (the fields are redrawn one
    // after the other, so a wait for one of them is not enough).
    bool ShowsCounters(int coins, int turns) {
        GameFields f = ReadGameFields(S());
        return f.Coins == std::to_string(coins) && f.TurnsTaken == std::to_string(turns) &&
               f.TimeValue == std::to_string(coins * kCoinValue) + " mins" &&
               f.TimeHeld == std::to_string(coins * kCoinValue);
    }

    // The fields that follow from the coins, after any change.
    void ExpectFigures(int coins, int turns) {
        GameFields f = ReadGameFields(S());
        EXPECT_EQ(f.Coins, std::to_string(coins));
        EXPECT_EQ(f.TurnsTaken, std::to_string(turns));
        EXPECT_EQ(f.TurnsAllowed, "100");
        EXPECT_EQ(f.CoinValue, "2 mins");
        EXPECT_EQ(f.TimeValue, std::to_string(coins * kCoinValue) + " mins");
        EXPECT_EQ(f.MinutesAtStart, std::to_string(minutesAtStart_));
        EXPECT_EQ(f.TimeHeld, std::to_string(coins * kCoinValue));
        EXPECT_EQ(f.NetWinnings, std::to_string((coins - startCoins_) * kCoinValue));
        long spent = ToNumber(f.MinutesSpent);
        EXPECT_GE(spent, lastSpent_) << "minutes spent never go back";
        lastSpent_ = spent;
    }

    // The markers of row 5: a white H over held cards, the cursor's yellow
    // marker (H when held, a block when not), nothing elsewhere.
    bool MarkersAre(const std::array<bool, 5>& held, int cursor) {
        for (int j = 1; j <= 5; ++j) {
            Cell c = S().At(5, MarkerColumn(j));
            if (j == cursor) {
                if (c.Text != (held[j - 1] ? "H" : "\u25A0") || PcForeground(c) != 14) return false;
            } else if (held[j - 1]) {
                if (c.Text != "H" || PcForeground(c) != 15) return false;
            } else if (c.Text != " ") {
                return false;
            }
        }
        return true;
    }

    // One hand: T, the deal, the hold keys, Enter, the draw and the result.
    void PlayHand(const std::string& holdKeys, const std::array<bool, 5>& held, int cursor) {
        const int coins0 = coins_;
        const int turns0 = hands_;
        ASSERT_GE(coins0, 6);
        door_->Send("T");
        std::optional<std::array<ScreenCard, 5>> dealt;
        ASSERT_TRUE(door_->WaitUntil(
            [&] {
                GameFields f = ReadGameFields(S());
                return f.Message == "SPACE to hold card, ENTER to draw" &&
                       f.Coins == std::to_string(coins0 - 5) &&
                       MarkersAre({false, false, false, false, false}, 1) &&
                       (dealt = ReadHand(S())).has_value();
            },
            "the deal and the hold prompt"));
        // The bet is taken before the deal and the turn is counted.
        ExpectFigures(coins0 - 5, turns0 + 1);
        // Five different cards in the card colours: red or black on grey.
        std::set<ScreenCard> distinct(dealt->begin(), dealt->end());
        EXPECT_EQ(distinct.size(), 5u) << Describe(*dealt);
        for (int j = 1; j <= 5; ++j) {
            Cell c = S().At(6, CardColumn(j));
            const int suit = (*dealt)[j - 1].Suit;
            EXPECT_EQ(PcBackground(c), 7) << "card " << j;
            EXPECT_EQ(PcForeground(c), suit == 1 || suit == 2 ? 4 : 0) << "card " << j;
        }

        door_->Send(holdKeys);
        ASSERT_TRUE(door_->WaitUntil([&] { return MarkersAre(held, cursor); },
                                     "the hold markers after \"" + holdKeys + "\""));
        door_->Send("\r");

        long payout = -1;
        ASSERT_TRUE(door_->WaitUntil(
            [&] {
                GameFields f = ReadGameFields(S());
                payout = PayoutInMessage(f.Message);
                // The figures of rows 17 to 20 come last.
                return payout >= 0 && ShowsCounters(coins0 - 5 + payout, turns0 + 1) &&
                       f.NetWinnings ==
                           std::to_string((coins0 - 5 + payout - startCoins_) * kCoinValue) &&
                       ToNumber(f.MinutesSpent) >= 0;
            },
            "the result of the hand"));
        door_->Pump(100);
        auto final = ReadHand(S());
        ASSERT_TRUE(final.has_value()) << door_->Describe();
        // Held cards stay; the others were replaced from the same deck.
        std::set<ScreenCard> all(dealt->begin(), dealt->end());
        for (int j = 0; j < 5; ++j) {
            if (held[j]) {
                EXPECT_EQ((*final)[j].Picture, (*dealt)[j].Picture) << "held card " << j + 1;
            } else {
                EXPECT_FALSE(all.count((*final)[j])) << "card " << j + 1 << " came back";
                all.insert((*final)[j]);
            }
        }
        // The class and the payout follow from the cards on the screen.
        const int cls = Classify(*final);
        GameFields f = ReadGameFields(S());
        EXPECT_EQ(f.Message, ExpectedMessage(cls)) << Describe(*final);
        EXPECT_EQ(payout, kPayouts[cls]);
        int msgCol = 21 + int(S().Text(9, 21, 37).find_first_not_of(' '));
        Cell m = S().At(9, msgCol);
        if (cls == 0) {
            EXPECT_EQ(PcForeground(m), 12);
        } else {
            EXPECT_EQ(PcForeground(m), 10);
            EXPECT_TRUE(m.Blink);
        }
        EXPECT_TRUE(MarkersAre({false, false, false, false, false}, 0)) << "hold markers cleared\n"
                                                                        << door_->Describe();
        ExpectFigures(coins0 - 5 + kPayouts[cls], turns0 + 1);
        coins_ = coins0 - 5 + kPayouts[cls];
        ++hands_;
    }

    std::unique_ptr<DemoNode> node_;
    std::unique_ptr<Door> door_;
    int minutesAtStart_ = 0, startCoins_ = 0;
    int coins_ = 0, hands_ = 0;  // as they stand after the last hand
    long lastSpent_ = 0;
};

TEST_F(LocalGame, HandsScheduleLastPlayersRedrawAndQuit) {
    // The coins are the minutes at start at 2 minutes a coin. (With the
    // clock sped up a minute may pass after the odd minute was made even.)
    EXPECT_GE(minutesAtStart_, kTimeLimit - 10);
    EXPECT_EQ(startCoins_, minutesAtStart_ / kCoinValue);
    ExpectFigures(startCoins_, 0);
    EXPECT_EQ(ReadGameFields(S()).NetWinnings, "0");

    // Hold 1 and 3 (5, right, right, space): the cursor ends on card 3.
    PlayHand("566 ", {true, false, true, false, false}, 3);
    // Left from 1 wraps to 5; hold 5; left; toggle 4 twice.
    PlayHand("454  ", {false, false, false, false, true}, 4);
    // Right from 5 wraps to 1; hold 1.
    PlayHand("666665", {true, false, false, false, false}, 1);
    // Other keys are ignored; hold all five: nothing is drawn.
    PlayHand("x5656565a65", {true, true, true, true, true}, 5);
    // Hold nothing: five new cards.
    PlayHand("", {false, false, false, false, false}, 1);
    ASSERT_FALSE(HasFailure());

    // P: the schedule with the configured payouts, until Enter.
    door_->Send("P");
    ASSERT_TRUE(door_->WaitUntil([&] { return S().Field(11, 40, 36) == "Payout Schedule"; },
                                 "the payout schedule"));
    const char* const rows[9] = {
        "Jacks or Better pays 5", "Two Pair pays 15",         "Three of a Kind pays 20",
        "A Straight pays 25",     "A Flush pays 30",          "A Full House pays 35",
        "Four of a Kind pays 50", "A Straight Flush pays 70", "A Royal Flush pays 90"};
    ASSERT_TRUE(door_->WaitUntil(
        [&] {
            return S().Field(20, 40, 36) == rows[8] &&
                   ReadGameFields(S()).Message == "Press ENTER to continue";
        },
        "the last schedule row and the prompt"));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(S().Field(12 + i, 40, 36), rows[i]);
    EXPECT_EQ(ReadGameFields(S()).Message, "Press ENTER to continue");
    door_->Send("x ");
    door_->Pump(300);
    EXPECT_EQ(S().Field(11, 40, 36), "Payout Schedule") << "only Enter ends the schedule";
    door_->Send("\r");
    ASSERT_TRUE(door_->WaitUntil(
        [&] {
            return S().Field(12, 40, 36) == "S E L E C T I O N  M E N U" &&
                   ReadGameFields(S()).Message.empty();
        },
        "the menu after the schedule"));

    // L with no history yet.
    door_->Send("l");
    ASSERT_TRUE(
        door_->WaitUntil([&] { return ReadGameFields(S()).Message == "The log file is empty."; },
                         "the empty history"));
    // L with two players in the history: five numbered rows, oldest first.
    node_->WriteFile("TLVN.HST", "Alice Able won 12 minutes\r\nBob Baker lost 7 minutes\r\n");
    door_->Send("L");
    ASSERT_TRUE(
        door_->WaitUntil([&] { return S().Field(20, 40, 36) == "Press [any key] to continue"; },
                         "the last players"));
    EXPECT_EQ(S().Text(14, 40, 36), " 5. Alice Able won 12 minutes" + std::string(7, ' '));
    EXPECT_EQ(S().Text(15, 40, 36), " 4. Bob Baker lost 7 minutes" + std::string(8, ' '));
    EXPECT_EQ(Trim(S().Text(16, 40, 36)), "3.");
    EXPECT_EQ(Trim(S().Text(18, 40, 36)), "1.");
    EXPECT_EQ(PcBackground(S().At(14, 75)), 3);
    EXPECT_EQ(PcBackground(S().At(15, 75)), 1);
    EXPECT_EQ(PcForeground(S().At(14, 41)), 15);
    door_->Send(" ");
    ASSERT_TRUE(door_->WaitUntil(
        [&] {
            return S().Field(12, 40, 36) == "S E L E C T I O N  M E N U" &&
                   ShowsCounters(coins_, hands_);
        },
        "the menu and the counters after the last players"));

    // R: the screen is drawn afresh: the cards are gone, the counters, the
    // menu and the status line are back.
    door_->Send("r");
    auto cardsGone = [&] {
        for (int r = 6; r <= 8; ++r)
            for (int c = 23; c <= 55; ++c)
                if (PcBackground(S().At(r, c)) == 7) return false;
        return true;
    };
    ASSERT_TRUE(door_->WaitUntil(
        [&] {
            return cardsGone() && ShowsCounters(coins_, hands_) &&
                   S().Contains("S E L E C T I O N  M E N U") &&
                   S().Text(24, 70, 10) == "[Line 001]";
        },
        "the redrawn screen"));
    const int coins = coins_;
    ExpectFigures(coins, hands_);

    // Q: the farewell, then the summary of the session.
    door_->Send("Q");
    ASSERT_TRUE(door_->WaitSysop("Here's what you looked like on the house monitors:"));
    ASSERT_TRUE(door_->WaitUntil(
        [&] {
            return S().Contains("Adjusted time limit:") &&
                   S().Contains("Press [any key] to continue");
        },
        "the figures of the summary"));
    auto value = [&](const std::string& label) {
        int r = S().Find(label);
        return r ? ToNumber(S().Field(r, 39, 42)) : long(INT32_MIN);
    };
    const long cameIn = value("Time you came in with: ");
    const long endedWith = value("Time you ended with:   ");
    EXPECT_EQ(cameIn, startCoins_ * kCoinValue);
    EXPECT_EQ(endedWith, coins * kCoinValue);
    const long spent = ToNumber(S().Field(S().Find("Time spent playing:   -"), 39, 42));
    EXPECT_GE(spent, 0);
    const long adjusted = value("Adjusted time limit:   ");
    if (endedWith > cameIn) {
        EXPECT_EQ(value("Time you won:          "), endedWith - cameIn);
        EXPECT_EQ(value("Total winnings:        "), endedWith - cameIn - spent);
    } else {
        EXPECT_EQ(value("Time you lost:         "), cameIn - endedWith);
        EXPECT_EQ(value("Total losses:          "), cameIn - endedWith + spent);
    }
    // The adjusted time is the time at start, less the time spent, plus the
    // winnings; the clock keeps running after the settlement (a minute a
    // second here), so the screen may already show a minute or two less.
    const long settled = minutesAtStart_ - spent + (endedWith - cameIn);
    EXPECT_LE(adjusted, settled);
    EXPECT_GE(adjusted, settled - 3);
    // The status line stays up until the closing screen.
    EXPECT_TRUE(door_->WaitUntil(
        [&] {
            return S().Text(24, 70, 10) == "[Line 001]" && S().Text(25, 2, 14) == "Security: 100 ";
        },
        "the status line under the summary"));
    door_->Send(" ");
    EXPECT_EQ(door_->WaitExit(), 0) << door_->Describe();
    EXPECT_TRUE(S().Contains("Closing Tollvane and returning to TEST BBS")) << door_->Describe();

    // The BBS gets the won or lost minutes in line 12 of DORINFO1.DEF, and
    // the history gained this session's line.
    std::string dorinfo = node_->ReadFile(node_->DropDir() + "/DORINFO1.DEF");
    const std::vector<std::string> lines = DosLines(dorinfo);
    ASSERT_EQ(lines.size(), 12u) << dorinfo;
    EXPECT_EQ(ToNumber(lines[11]), kTimeLimit + (endedWith - cameIn));
    std::string history = node_->ReadFile("TLVN.HST");
    EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 3) << history;
    EXPECT_NE(history.find("Test Caller"), std::string::npos) << history;
}

}  // namespace
}  // namespace tv::e2e
