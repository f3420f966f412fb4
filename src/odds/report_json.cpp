// JSON written by hand: a fixed shape, numbers in plain decimal.
#include "odds/report_json.h"

#include <cmath>
#include <cstdio>

#include "odds/hand_text.h"

namespace tv::odds {
namespace {

// The precision is passed as an argument through "%.*Lf", so 4.5 with 4 decimals becomes "4.5000"
// and never takes an exponent. The value must be finite, since JSON has no form for infinity or
// NaN, and text beyond 63 characters would be cut.
std::string Number(long double v, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*Lf", decimals, v);
    return buffer;
}

// The length of the UTF-8 sequence that starts at s[i], or 0 when none does.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte alone fixes the length. 80 to BF are continuation bytes, C0 and C1 could only
    // start overlong forms, and F5 upwards would lie beyond U+10FFFF, so all of these give 0.
    std::size_t n = b < 0x80                 ? 1
                    : b >= 0xC2 && b <= 0xDF ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    // A sequence cut short by the end of the text counts as none, which also keeps s[i + k] below
    // inside the string.
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

std::string ClassKey(int cls) {
    std::string key = ClassName(cls);
    // Setting bit 0x20 turns an ASCII capital into its small letter ('F', 0x46, into 'f', 0x66),
    // so "Two Pair" would give "two_pair". The space is replaced first because the bit leaves it
    // as it is.
    for (char& c : key) c = c == ' ' ? '_' : static_cast<char>(c | 0x20);
    return key;
}

// Bit j of `positions` stands for hand[j]: 5 (binary 00101) lists the first and third cards, and 0
// gives "[]".
std::string CardList(const WrittenHand& hand, int positions) {
    std::string out = "[";
    for (int j = 0; j < kHandCards; ++j) {
        if (!(positions & (1 << j))) continue;
        // Testing the text rather than j puts the separator right even when the first places are
        // skipped.
        if (out.size() > 1) out += ", ";
        out += JsonString(CardName(hand[j]));
    }
    return out + "]";
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t n = Utf8Length(text, i);
        // This test comes first, so the branches below see only the start of an accepted sequence.
        // Skipping a single byte lets decoding resume at the very next one, so a bad lead byte
        // does not swallow the text after it.
        if (n == 0) {
            out += "\\ufffd";
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
            ++i;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned char>(c));
            out += buffer;
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out + "\"";
}

std::string OddsJson(const PayConfig& config, const OddsResult& r) {
    // Kept unrounded, so each figure derived from it is rounded once, when printed. With -0.1
    // coins, 2 minutes a coin and 10 hands, the minutes are -0.2 a hand and -2 a day.
    const long double coins = r.NetCoinsPerHand();
    std::string out = "{\n";
    out += "  \"config\": " + JsonString(config.fileName) + ",\n";
    out += "  \"bet_coins\": " + std::to_string(kBet) + ",\n";
    out += "  \"coin_value_minutes\": " + std::to_string(config.coinValue) + ",\n";
    out += "  \"max_hands_per_day\": " + std::to_string(config.maxTurns) + ",\n";
    out += "  \"deals\": " + std::to_string(kAllDeals) + ",\n";
    out += "  \"deal_groups\": " + std::to_string(r.dealGroups) + ",\n";
    out += "  \"return_percent\": " + Number(r.ReturnPercent(), 4) + ",\n";
    out += "  \"never_hold_return_percent\": " + Number(r.NeverHoldReturnPercent(), 4) + ",\n";
    out += "  \"hit_frequency\": " + Number(r.HitFrequency(), 8) + ",\n";
    out += "  \"expected_payout_coins\": " + Number(r.bestPayout, 8) + ",\n";
    out += "  \"payout_variance\": " + Number(r.PayoutVariance(), 8) + ",\n";
    out += "  \"payout_sd\": " + Number(std::sqrt(r.PayoutVariance()), 8) + ",\n";
    out += "  \"coins_per_hand\": " + Number(coins, 8) + ",\n";
    out += "  \"minutes_per_hand\": " + Number(coins * config.coinValue, 8) + ",\n";
    out +=
        "  \"minutes_per_day\": " + Number(coins * config.coinValue * config.maxTurns, 4) + ",\n";
    out += "  \"classes\": [\n";
    // Classes run from the highest number down to 0, so class 0 is the last element and the one
    // without a trailing comma.
    for (int cls = kClasses - 1; cls >= 0; --cls) {
        out += "    {\"class\": " + JsonString(ClassKey(cls)) +
               ", \"name\": " + JsonString(ClassName(cls)) +
               ", \"pays\": " + std::to_string(r.pays[cls]) +
               ", \"dealt\": " + std::to_string(r.dealtCount[cls]) +
               ", \"probability\": " + Number(r.finalProbability[cls], 10) + "}" +
               (cls > 0 ? ",\n" : "\n");
    }
    out += "  ]\n}\n";
    return out;
}

std::string HoldJson(const PayConfig& config, const WrittenHand& hand, const HoldRanking& h) {
    std::string out = "{\n";
    out += "  \"config\": " + JsonString(config.fileName) + ",\n";
    // With 32 holds the mask is 31, all five bits set, so the whole deal is listed.
    out += "  \"hand\": " + CardList(hand, kHolds - 1) + ",\n";
    out += "  \"dealt_class\": " + JsonString(ClassKey(h.dealt)) + ",\n";
    out += "  \"holds\": [\n";
    for (std::size_t i = 0; i < h.holds.size(); ++i) {
        const RankedHold& r = h.holds[i];
        std::string positions = "[";
        // Positions are written counting from 1: mask 5 gives [1, 3].
        for (int j = 0; j < kHandCards; ++j)
            if (r.positions & (1 << j))
                positions += (positions.size() > 1 ? ", " : "") + std::to_string(j + 1);
        positions += "]";
        // The rank is the place in h.holds, whose order is kept, so equal holds still get
        // successive ranks. A payout includes the bet, hence the subtraction for the net: 3.2
        // expected coins are -1.8 net.
        out += "    {\"rank\": " + std::to_string(i + 1) +
               ", \"hold\": " + CardList(hand, r.positions) + ", \"positions\": " + positions +
               ", \"expected_coins\": " + Number(r.expectedCoins, 6) +
               ", \"net_coins\": " + Number(r.expectedCoins - kBet, 6) +
               ", \"paying_draws\": " + Number(r.winChance, 8) + "}" +
               (i + 1 < h.holds.size() ? ",\n" : "\n");
    }
    out += "  ]\n}\n";
    return out;
}

}  // namespace tv::odds
