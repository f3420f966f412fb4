// Building the table of hand classes from the door's own classifier.
#include "odds/class_table.h"

#include <array>

#include "game/game_state.h"
#include "odds/card_sets.h"

namespace tv::odds {
namespace {

constexpr uint8_t kNoPattern = 0xFF;

// Puts the cards (0 to 51) into the door's hand, positions 1 to 5, taking
// each card's name and suit from the door's own deck.
void PutInHand(const std::array<int, kHandCards>& cards, const Deck& deck) {
    for (int i = 0; i < kHandCards; ++i) Game.TheHand[i + 1] = deck[cards[i] + 1];
}

}  // namespace

ClassTable ClassTable::FromDoor() {
    const Deck savedDeck = Game.TheDeck;
    const Hand savedHand = Game.TheHand;
    BuildDeck();
    const Deck deck = Game.TheDeck;

    ClassTable t;
    t.table_.assign(static_cast<std::size_t>(13 * 13 * 13 * 13 * 13) * 2, kNoPattern);
    std::array<int, kHandCards> r{};
    for (r[0] = 0; r[0] < kRanks; ++r[0])
        for (r[1] = r[0]; r[1] < kRanks; ++r[1])
            for (r[2] = r[1]; r[2] < kRanks; ++r[2])
                for (r[3] = r[2]; r[3] < kRanks; ++r[3])
                    for (r[4] = r[3]; r[4] < kRanks; ++r[4]) {
                        // Five of one rank: no such hand.
                        if (r[0] == r[4]) continue;
                        // Cards of one rank take suits 0, 1, 2, 3 in turn,
                        // so the hand has no card twice.
                        std::array<int, kHandCards> cards{};
                        bool distinct = true;
                        for (int i = 0; i < kHandCards; ++i) {
                            int same = 0;
                            for (int j = 0; j < i; ++j)
                                if (r[j] == r[i]) ++same;
                            if (same > 0) distinct = false;
                            cards[i] = CardOf(r[i], same);
                        }
                        const std::size_t slot = static_cast<std::size_t>(Key(r.data())) * 2;
                        if (distinct) {
                            // Not a flush: the last card of another suit.
                            cards[4] = CardOf(r[4], 1);
                            PutInHand(cards, deck);
                            t.table_[slot] = static_cast<uint8_t>(ClassifyHand());
                            for (int i = 0; i < kHandCards; ++i) cards[i] = CardOf(r[i], 0);
                            PutInHand(cards, deck);
                            t.table_[slot + 1] = static_cast<uint8_t>(ClassifyHand());
                        } else {
                            PutInHand(cards, deck);
                            t.table_[slot] = static_cast<uint8_t>(ClassifyHand());
                        }
                    }

    Game.TheDeck = savedDeck;
    Game.TheHand = savedHand;
    return t;
}

HandClass ClassTable::OfCards(const int* ascending) const {
    std::array<int, kHandCards> ranks{};
    bool flush = true;
    for (int i = 0; i < kHandCards; ++i) {
        ranks[i] = RankOf(ascending[i]);
        if (SuitOf(ascending[i]) != SuitOf(ascending[0])) flush = false;
    }
    return OfRanks(ranks.data(), flush);
}

}  // namespace tv::odds
