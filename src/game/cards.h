// Cards, the deck, the hand, the generator and the hand classes.
#pragma once
#include <array>
#include <cstdint>

#include "platform/text_types.h"

namespace tv {

struct Card {
    Text Name;         // "A", "2".."10", "J", "Q", "K"; "U" dealt; " " cleared
    uint8_t Suit = 0;  // 0 clubs, 1 diamonds, 2 hearts, 3 spades
};
using Deck = std::array<Card, 53>;  // [1..52]
using Hand = std::array<Card, 6>;   // [1..5]

enum HandClass : int {
    kNothing = 0,
    kJacksOrBetter = 1,
    kTwoPairs = 2,
    kThreeOfAKind = 3,
    kStraight = 4,
    kFlush = 5,
    kFullHouse = 6,
    kFourOfAKind = 7,
    kStraightFlush = 8,
    kRoyalFlush = 9,
};

// Where the cards come from. Classic: the generator below, seeded from the
// clock at start-up, whose cards a caller who knows the start time to a few
// seconds can work out from the first hand. Strong: the kernel's random
// bytes, which nobody can predict; the configuration's CARDS=STRONG.
enum class CardSource { Classic, Strong };
void UseCardSource(CardSource source);
CardSource ActiveCardSource();

// The generator: one 32-bit state for the run.
extern uint32_t RandSeed;
void SeedFromClock();
// (state := state * 134775813 + 1; (state div 65536) mod n); 0 for n = 0.
uint16_t Random(uint16_t n);

void BuildDeck();
void ClearHand();
Card DealCard();
int16_t CardValue(int pos);
bool HasName(const Text& n);
bool HasValue(int16_t v);
int CountValue(int16_t v);
bool IsRoyalFlush();
bool IsStraightFlush();
bool IsFourOfAKind();
bool IsFullHouse();
bool IsFlush();
bool IsStraight();
bool IsThreeOfAKind();
bool IsTwoPairs();
bool IsJacksOrBetter();
bool HasPair();
// The class of the current Hand: the first test that holds.
HandClass ClassifyHand();

}  // namespace tv
