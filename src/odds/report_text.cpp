// Plain-text tables, fixed columns, one line each.
#include "odds/report_text.h"

#include <cmath>
#include <cstdio>

#include "odds/hand_text.h"

namespace tv::odds {
namespace {

// The arguments go on to a C variadic call, so strings must be passed with c_str() and each
// integer must match its conversion exactly. Results are cut at 255 characters; the callers append
// file names directly, outside this limit.
std::string Format(const char* format, auto... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// 2598960 -> "2,598,960".
std::string Grouped(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: in 2598960 before index 1
        // (six left) and index 4 (three left). The test on i stops a six-digit number from
        // starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// The plus flag gives gains a sign as well as losses: 0.5 with 4 decimals is "+0.5000".
std::string Signed(long double v, int decimals) {
    return Format("%+.*Lf", decimals, v);
}

}  // namespace

std::string HoldCards(const WrittenHand& hand, int positions) {
    // Each place as wide as its card, so the rows of one deal line up.
    std::string out;
    for (int j = 0; j < kHandCards; ++j) {
        const std::string card = CardName(hand[j]);
        std::string shown = positions & (1 << j) ? card : "--";
        shown.resize(card.size(), ' ');
        if (j > 0) out += ' ';
        out += shown;
    }
    return out;
}

std::string OddsTable(const PayConfig& config, const OddsResult& r) {
    std::string out;
    out += "Tollvane odds for " + config.fileName + "\n";
    out += Format("Bet 5 coins a hand; a coin is worth %d minute%s; at most %d hands a day.\n",
                  config.coinValue, config.coinValue == 1 ? "" : "s", config.maxTurns);
    // The temporary strings from Grouped live until the end of the whole statement, so their
    // c_str() pointers hold while Format runs.
    out += Format("Exact over all %s deals and the 32 holds of each (%s suit groups).\n\n",
                  Grouped(kAllDeals).c_str(), Grouped(r.dealGroups).c_str());
    out += "Hand class         Pays       Dealt   After best draw   Share of return\n";
    for (int cls = kClasses - 1; cls >= 0; --cls) {
        const long double p = r.finalProbability[cls];
        // The last column is measured against the bet, so it adds up to the expected payout in
        // percent of the bet, not to 100: a class with probability 0.2 that pays 5 shows 20.0000%.
        // The cast matches %lld wherever int64_t is another type.
        out += Format("%-16s %6lld %11s   %15.6Lf   %14.4Lf%%\n", ClassName(cls),
                      static_cast<long long>(r.pays[cls]), Grouped(r.dealtCount[cls]).c_str(), p,
                      p * r.pays[cls] / kBet * 100);
    }
    out += "\n";
    auto line = [&](const std::string& label, const std::string& value) {
        // Values start at column 28. A longer label gets one space; the comparison keeps the
        // unsigned subtraction from wrapping round.
        out += label + std::string(label.size() < 28 ? 28 - label.size() : 1, ' ') + value + "\n";
    };
    line("Return with the best hold:", Format("%9.4Lf%% of the bet", r.ReturnPercent()));
    line("Return never holding:",
         Format("%9.4Lf%% of the bet (the floor)", r.NeverHoldReturnPercent()));
    line("Hit frequency:", Format("%9.4Lf%% of hands pay", r.HitFrequency() * 100));
    line("Spread of one hand:",
         Format("%9.4Lf coins (standard deviation; variance %.4Lf)", std::sqrt(r.PayoutVariance()),
                r.PayoutVariance()));
    const long double coins = r.NetCoinsPerHand();
    line("Per hand, best play:", Format("%9s coins = %s minutes", Signed(coins, 4).c_str(),
                                        Signed(coins * config.coinValue, 4).c_str()));
    // The day is worked out from the unrounded coins: -0.1234 a hand over 20 hands shows -2.47,
    // and at 3 minutes a coin -7.40. It assumes that the caller plays every hand allowed.
    line(Format("Per day (%d hands):", config.maxTurns),
         Format("%9s coins = %s minutes", Signed(coins * config.maxTurns, 2).c_str(),
                Signed(coins * config.maxTurns * config.coinValue, 2).c_str()));
    // The comparison uses the unrounded return, so 99.99999 is printed as 100.0000% above and
    // still counts as a loss.
    if (r.ReturnPercent() > 100) {
        out += "A caller who plays well gains online time on average.\n";
    } else if (r.ReturnPercent() < 100) {
        out += "A caller loses online time on average, even with the best play.\n";
    } else {
        out += "With the best play the game is even: no time won or lost on average.\n";
    }
    return out;
}

std::string HoldTable(const PayConfig& config, const WrittenHand& hand, const HoldRanking& h) {
    std::string out;
    out += "Deal: " + HoldCards(hand, kHolds - 1) + " (" + ClassName(h.dealt) + ")\n";
    out += "Pay table of " + config.fileName + "; coins back of the 5-coin bet.\n\n";
    out += "Rank  Hold               Expected coins   Net coins   Paying draws\n";
    // Ranks follow the order of h.holds; nothing is sorted here, and ties get successive numbers.
    int rank = 1;
    for (const RankedHold& r : h.holds) {
        // The width of 17 pads the cards but never cuts them. winChance is a fraction, so 0.25
        // shows as 25.0000%.
        out += Format("%4d  %-17s  %14.4Lf   %9s   %11.4Lf%%\n", rank++,
                      HoldCards(hand, r.positions).c_str(), r.expectedCoins,
                      Signed(r.expectedCoins - kBet, 4).c_str(), r.winChance * 100);
    }
    return out;
}

}  // namespace tv::odds
