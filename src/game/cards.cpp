// The deck, the hand, the random generator and the hand classes of
// jacks-or-better poker.
#include "game/cards.h"

#include <array>

#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/strong_random.h"

namespace tv {

uint32_t RandSeed = 0;

namespace {

CardSource gSource = CardSource::Classic;

constexpr const char* kNames[13] = {"A", "2", "3",  "4", "5", "6", "7",
                                    "8", "9", "10", "J", "Q", "K"};

// The range of one draw: 0 to 254, of which 1 to 52 name a deck card.
constexpr uint16_t kDealRange = 255;

// Positions 1 to 5 of the hand.
constexpr int kFirst = 1;
constexpr int kLast = 5;

}  // namespace

void UseCardSource(CardSource source) {
    gSource = source;
}

CardSource ActiveCardSource() {
    return gSource;
}

void SeedFromClock() {
    const DosDateTime t = GetDosDateTime();
    const auto low = static_cast<uint32_t>((t.Hour * 256 + t.Minute) & 0xFFFF);
    const auto high = static_cast<uint32_t>((t.Second * 256 + t.Hundredths) & 0xFFFF);
    RandSeed = (high << 16) | low;
}

uint16_t Random(uint16_t n) {
    RandSeed = RandSeed * 134775813u + 1u;
    if (n == 0) return 0;
    return static_cast<uint16_t>((RandSeed >> 16) % n);
}

void BuildDeck() {
    for (int k = 1; k <= 52; ++k) {
        Game.TheDeck[k].Name = kNames[(k - 1) / 4];
        Game.TheDeck[k].Suit = static_cast<uint8_t>((k - 1) % 4);
    }
}

void ClearHand() {
    for (int i = kFirst; i <= kLast; ++i) {
        Game.TheHand[i].Name = " ";
        Game.TheHand[i].Suit = 2;
    }
}

Card DealCard() {
    for (;;) {
        // The same deck positions 1 to 52 either way; the strong source
        // draws each of them equally often.
        const unsigned r =
            gSource == CardSource::Strong ? StrongRandomBelow(52) + 1 : Random(kDealRange);
        if (r < 1 || r > 52) continue;
        Card& slot = Game.TheDeck[r];
        if (slot.Name == "U") continue;
        Card card = slot;
        slot.Name = "U";
        return card;
    }
}

int16_t CardValue(int pos) {
    const Text& name = Game.TheHand[pos].Name;
    if (name.size() == 1) {
        switch (name[0]) {
            case 'A':
                return 1;
            case 'K':
                return 13;
            case 'Q':
                return 12;
            case 'J':
                return 11;
            default:
                break;
        }
    }
    // The other names are their own number ("10" among them); anything
    // else (" ", "U") is 0.
    if (name.empty()) return 0;
    int v = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return static_cast<int16_t>(v);
}

bool HasName(const Text& n) {
    for (int i = kFirst; i <= kLast; ++i)
        if (Game.TheHand[i].Name == n) return true;
    return false;
}

namespace {

// The hand as the class tests read it: the value and suit of each
// position, and whether the five names of a royal flush are all there.
// ClassifyHand reads the hand once and runs every test on this.
struct HandView {
    std::array<int16_t, 6> value{};  // [1..5]
    std::array<uint8_t, 6> suit{};
    bool royalNames = false;
};

HandView ViewOfHand() {
    HandView h;
    for (int i = kFirst; i <= kLast; ++i) {
        h.value[i] = CardValue(i);
        h.suit[i] = Game.TheHand[i].Suit;
    }
    h.royalNames = HasName("A") && HasName("K") && HasName("Q") && HasName("J") && HasName("10");
    return h;
}

bool Has(const HandView& h, int v) {
    for (int i = kFirst; i <= kLast; ++i)
        if (h.value[i] == v) return true;
    return false;
}

int Count(const HandView& h, int v) {
    int n = 0;
    for (int i = kFirst; i <= kLast; ++i)
        if (h.value[i] == v) ++n;
    return n;
}

// Some position whose value occurs exactly `times` times.
bool SomeValueOccurs(const HandView& h, int times) {
    for (int i = kFirst; i <= kLast; ++i)
        if (Count(h, h.value[i]) == times) return true;
    return false;
}

bool Flush(const HandView& h) {
    for (int i = kFirst + 1; i <= kLast; ++i)
        if (h.suit[i] != h.suit[kFirst]) return false;
    return true;
}

bool Straight(const HandView& h) {
    // Ace high: 10 J Q K A.
    if (Has(h, 10) && Has(h, 11) && Has(h, 12) && Has(h, 13) && Has(h, 1)) return true;
    // Otherwise five in a row from the smallest value, the ace counting 1:
    // the ace never stands in the middle of a run.
    int m = h.value[kFirst];
    for (int i = kFirst + 1; i <= kLast; ++i)
        if (h.value[i] < m) m = h.value[i];
    if (m >= 10) return false;
    return Has(h, m + 1) && Has(h, m + 2) && Has(h, m + 3) && Has(h, m + 4);
}

bool RoyalFlush(const HandView& h) {
    return h.royalNames && Flush(h);
}

bool StraightFlush(const HandView& h) {
    return Straight(h) && Flush(h);
}

bool FourOfAKind(const HandView& h) {
    return SomeValueOccurs(h, 4);
}

bool ThreeOfAKind(const HandView& h) {
    return SomeValueOccurs(h, 3);
}

bool Pair(const HandView& h) {
    return SomeValueOccurs(h, 2);
}

bool FullHouse(const HandView& h) {
    if (!ThreeOfAKind(h)) return false;
    int t = 0;
    for (int i = kFirst; i <= kLast; ++i) {
        if (Count(h, h.value[i]) == 3) {
            t = h.value[i];
            break;
        }
    }
    // The two cards that are not of the three must be a pair.
    int rest[5];
    int n = 0;
    for (int i = kFirst; i <= kLast; ++i)
        if (h.value[i] != t) rest[n++] = h.value[i];
    for (int a = 0; a < n; ++a) {
        int same = 0;
        for (int b = 0; b < n; ++b)
            if (rest[b] == rest[a]) ++same;
        if (same == 2) return true;
    }
    return false;
}

bool TwoPairs(const HandView& h) {
    if (!Pair(h)) return false;
    // The value of the last position that is one of a pair.
    int p = 0;
    for (int i = kFirst; i <= kLast; ++i)
        if (Count(h, h.value[i]) == 2) p = h.value[i];
    // Another pair among the cards of other values.
    for (int i = kFirst; i <= kLast; ++i) {
        const int v = h.value[i];
        if (v != p && Count(h, v) == 2) return true;
    }
    return false;
}

bool JacksOrBetter(const HandView& h) {
    for (int i = kFirst; i <= kLast; ++i) {
        const int v = h.value[i];
        if (Count(h, v) == 2 && (v == 11 || v == 12 || v == 13 || v == 1)) return true;
    }
    return false;
}

}  // namespace

bool HasValue(int16_t v) {
    return Has(ViewOfHand(), v);
}

int CountValue(int16_t v) {
    return Count(ViewOfHand(), v);
}

bool IsFlush() {
    return Flush(ViewOfHand());
}

bool IsStraight() {
    return Straight(ViewOfHand());
}

bool IsRoyalFlush() {
    return RoyalFlush(ViewOfHand());
}

bool IsStraightFlush() {
    return StraightFlush(ViewOfHand());
}

bool IsFourOfAKind() {
    return FourOfAKind(ViewOfHand());
}

bool IsFullHouse() {
    return FullHouse(ViewOfHand());
}

bool IsThreeOfAKind() {
    return ThreeOfAKind(ViewOfHand());
}

bool IsTwoPairs() {
    return TwoPairs(ViewOfHand());
}

bool IsJacksOrBetter() {
    return JacksOrBetter(ViewOfHand());
}

bool HasPair() {
    return Pair(ViewOfHand());
}

HandClass ClassifyHand() {
    const HandView h = ViewOfHand();
    if (RoyalFlush(h)) return kRoyalFlush;
    if (StraightFlush(h)) return kStraightFlush;
    if (FourOfAKind(h)) return kFourOfAKind;
    if (FullHouse(h)) return kFullHouse;
    if (Flush(h)) return kFlush;
    if (Straight(h)) return kStraight;
    if (ThreeOfAKind(h)) return kThreeOfAKind;
    if (TwoPairs(h)) return kTwoPairs;
    if (JacksOrBetter(h)) return kJacksOrBetter;
    return kNothing;
}

}  // namespace tv
