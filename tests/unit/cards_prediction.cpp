// The attack on the classic cards, and why the strong ones stop it. A
// caller who knows how the classic generator works and roughly when the
// door started (here: within a four-second window) tries every seed of the
// window, keeps the ones that deal the first hand the caller saw, and from
// then on knows every card: the draw and the next hand. With the strong
// cards no seed of the window deals that hand, and none foretells the
// cards that follow.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "game/card_setting.h"
#include "game/cards.h"
#include "game/config_settings.h"
#include "game/game_state.h"
#include "platform/screen.h"
#include "support_clock.h"
#include "support_screen.h"

namespace {

using namespace tv;

// The caller's side: the published generator and deal, written afresh.
struct CallerModel {
    uint32_t state;
    std::array<bool, 53> dealt{};
    int Draw() {
        for (;;) {
            state = state * 134775813u + 1u;
            const int r = static_cast<int>((state >> 16) % 255u);
            if (r >= 1 && r <= 52 && !dealt[r]) {
                dealt[r] = true;
                return r;
            }
        }
    }
    std::vector<int> Hand(int n) {
        std::vector<int> cards;
        for (int i = 0; i < n; ++i) cards.push_back(Draw());
        return cards;
    }
    void NewDeck() { dealt = {}; }
};

// The deck position of a dealt card (deck 1 the ace of clubs, 52 the king of spades).
int Position(const Card& c) {
    static const char* names[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
    for (int i = 0; i < 13; ++i)
        if (c.Name == names[i]) return i * 4 + c.Suit + 1;
    return 0;
}

// The door's side: a start at 12:00:02.37, a first hand, all five cards
// thrown away and drawn again, then a second hand.
struct DoorCards {
    std::vector<int> first, draw, second;
};
DoorCards PlayTwoHands() {
    tv::testing::StandClockAt(tv::testing::ClockTime(2026, 3, 14, 12, 0, 2, 37));
    SeedFromClock();
    DoorCards d;
    BuildDeck();
    for (int i = 0; i < 5; ++i) d.first.push_back(Position(DealCard()));
    for (int i = 0; i < 5; ++i) d.draw.push_back(Position(DealCard()));
    BuildDeck();
    for (int i = 0; i < 5; ++i) d.second.push_back(Position(DealCard()));
    return d;
}

// Every seed of the window 12:00:00.00 to 12:00:03.99 that deals `first`,
// with what it foretells.
std::vector<DoorCards> SeedsDealing(const std::vector<int>& first) {
    std::vector<DoorCards> found;
    for (uint32_t second = 0; second < 4; ++second) {
        for (uint32_t hundredths = 0; hundredths < 100; ++hundredths) {
            CallerModel m{(((second * 256 + hundredths) & 0xFFFF) << 16) | (12 * 256 + 0)};
            DoorCards d;
            d.first = m.Hand(5);
            if (d.first != first) continue;
            d.draw = m.Hand(5);
            m.NewDeck();
            d.second = m.Hand(5);
            found.push_back(d);
        }
    }
    return found;
}

class CardsPrediction : public ::testing::Test {
  protected:
    void SetUp() override { Game = GameState{}; }
    void TearDown() override {
        UseCardSource(CardSource::Classic);
        SetConfigSettingLines({});
        SetClockSource({});
    }
};

TEST_F(CardsPrediction, ClassicCardsFollowFromTheFirstHandAndTheStartTime) {
    UseCardSource(CardSource::Classic);
    const DoorCards door = PlayTwoHands();
    const std::vector<DoorCards> seeds = SeedsDealing(door.first);
    ASSERT_FALSE(seeds.empty()) << "no seed of the window deals the first hand";
    // Every seed that fits foretells the same: the draw and the next hand.
    for (const DoorCards& s : seeds) {
        EXPECT_EQ(s.draw, door.draw);
        EXPECT_EQ(s.second, door.second);
    }
}

TEST_F(CardsPrediction, StrongCardsFollowFromNothing) {
    UseCardSource(CardSource::Strong);
    for (int round = 0; round < 20; ++round) {
        const DoorCards door = PlayTwoHands();  // the same start time each time
        EXPECT_TRUE(SeedsDealing(door.first).empty());
        // Nor does any seed of the window foretell what came next.
        for (uint32_t second = 0; second < 4; ++second)
            for (uint32_t hundredths = 0; hundredths < 100; ++hundredths) {
                CallerModel m{(((second * 256 + hundredths) & 0xFFFF) << 16) | (12 * 256)};
                m.Hand(5);
                ASSERT_NE(m.Hand(5), door.draw);
            }
    }
}

TEST_F(CardsPrediction, StrongCardsDrawEveryPositionAlike) {
    UseCardSource(CardSource::Strong);
    constexpr int kDeals = 52000;
    std::array<int, 53> seen{};
    std::array<int, 53> fifth{};
    for (int i = 0; i < kDeals; ++i) {
        BuildDeck();
        ++seen[Position(DealCard())];
        for (int k = 0; k < 3; ++k) DealCard();
        ++fifth[Position(DealCard())];
    }
    // 1000 each on average, a standard deviation of about 31: six of them
    // either way is far beyond chance.
    for (int p = 1; p <= 52; ++p) {
        EXPECT_NEAR(seen[p], 1000, 190) << "first card, position " << p;
        EXPECT_NEAR(fifth[p], 1000, 190) << "fifth card, position " << p;
    }
    EXPECT_EQ(seen[0], 0);
}

TEST_F(CardsPrediction, TheCardsSettingChoosesTheSource) {
    struct Case {
        const char* value;  // nullptr: no setting
        CardSource source;
        bool message;
    };
    const Case cases[] = {{nullptr, CardSource::Classic, false},
                          {"CLASSIC", CardSource::Classic, false},
                          {"Strong", CardSource::Strong, false},
                          {"STRNG", CardSource::Strong, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        ResetLocalScreen();
        std::vector<SettingLine> lines;
        if (c.value) lines.push_back(ParseSettingLine(Text("CARDS=") + c.value, 16));
        SetConfigSettingLines(lines);
        UseCardSource(c.source == CardSource::Classic ? CardSource::Strong : CardSource::Classic);
        ApplyCardsSetting();
        EXPECT_EQ(ActiveCardSource(), c.source);
        EXPECT_EQ(
            tv::testing::RowText(1).find("\xFE Error: CARDS setting unknown, using STRONG") == 0,
            c.message)
            << tv::testing::RowText(1);
    }
}

}  // namespace
