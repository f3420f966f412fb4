// Reading and writing cards and naming the hand classes.
#include "odds/hand_text.h"

#include <cctype>
#include <vector>

namespace tv::odds {
namespace {

// Translates between card numbers and written cards, and names the hand classes. ParseHand splits
// the text into words, matches each against the same rank and suit tables that CardName writes
// from, and stops at the first problem with a phrase for the user. The order of both tables must
// follow the numbering behind CardOf, RankOf and SuitOf.
constexpr const char* kRankNames[kRanks] = {"A", "2", "3",  "4", "5", "6", "7",
                                            "8", "9", "10", "J", "Q", "K"};
constexpr char kSuitLetters[kSuits + 1] = "CDHS";

std::string Upper(std::string_view s) {
    std::string u(s);
    // toupper is undefined for negative values, which a plain char may hold, hence the cast.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// A word of the input, shown back with anything unprintable as "?".
std::string Shown(const std::string& w) {
    std::string s = w;
    for (char& c : s)
        if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
    return s;
}

}  // namespace

std::variant<WrittenHand, std::string> ParseHand(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == ',') {
            // Runs of separators, commas included, yield no empty words.
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    if (words.size() != kHandCards)
        return "a hand is five cards, such as \"AH KH QH JH 9C\"; got " +
               std::to_string(words.size());

    WrittenHand hand{};
    for (int i = 0; i < kHandCards; ++i) {
        const std::string w = Upper(words[i]);
        int card = -1;
        // Comparing whole words lets the two-character "10" need no special case: "10H" matches r
        // = 9, s = 2 and gives card 38.
        for (int r = 0; r < kRanks && card < 0; ++r)
            for (int s = 0; s < kSuits; ++s)
                if (w == std::string(kRankNames[r]) + kSuitLetters[s]) card = CardOf(r, s);
        if (card < 0)
            return "\"" + Shown(words[i]) +
                   "\" is no card (ranks A 2-9 10 J Q K, suits C D H S, as in \"10H\")";
        // Only earlier entries are compared, as later ones are still unset.
        for (int j = 0; j < i; ++j)
            if (hand[j] == card) return "the hand has " + CardName(card) + " twice";
        hand[i] = card;
    }
    return hand;
}

std::string CardName(int card) {
    return std::string(kRankNames[RankOf(card)]) + kSuitLetters[SuitOf(card)];
}

const char* ClassName(int handClass) {
    static constexpr const char* kNames[] = {
        "Nothing", "Jacks or Better", "Two Pairs",      "Three of a Kind", "Straight",
        "Flush",   "Full House",      "Four of a Kind", "Straight Flush",  "Royal Flush"};
    // handClass must be 0 to 9; no check is made.
    return kNames[handClass];
}

}  // namespace tv::odds
