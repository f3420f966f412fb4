// JSON by hand: a fixed shape, numbers in plain decimal, texts escaped.
#include "odds/report_json.h"

#include <cstdio>

#include "stats/report.h"
#include "stats/stats_options.h"

namespace tv::stats {
namespace {

// Writes the Report as one JSON object by joining strings, with no library to check the syntax, so
// commas and braces are placed by hand. Str, Num and Int make the scalars, BandJson and
// FiguresJson the shared pieces, and Array the lists, whose elements come from a function passed
// in. ReportJson fixes the order of the members.
constexpr const char* kClassKeys[kClasses] = {
    "nothing", "jacks_or_better", "two_pairs",      "three_of_a_kind", "straight",
    "flush",   "full_house",      "four_of_a_kind", "straight_flush",  "royal_flush"};

std::string Str(const std::string& s) {
    return odds::JsonString(s);
}

std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

std::string Int(int64_t v) {
    return std::to_string(v);
}

// null stands for no hands, so a reader must check for it before looking up the percentages.
std::string BandJson(const Band& b) {
    if (b.verdict == Verdict::None) return "null";
    const char* verdict = b.verdict == Verdict::Above   ? "above"
                          : b.verdict == Verdict::Below ? "below"
                                                        : "within";
    return "{\"real_percent\": " + Num(b.real) + ", \"exact_percent\": " + Num(b.exact) +
           ", \"low_percent\": " + Num(b.low) + ", \"high_percent\": " + Num(b.high) +
           ", \"verdict\": \"" + verdict + "\"}";
}

// Returns members without the enclosing braces, so that callers can put their own members, such as
// key and label, in the same object.
std::string FiguresJson(const Figures& f, const std::vector<ExactTable>& exact) {
    std::string out =
        "\"sessions\": " + Int(f.sessions) + ", \"hands\": " + Int(f.hands) +
        ", \"minutes_in\": " + Int(f.minutesIn) + ", \"minutes_out\": " + Int(f.minutesOut) +
        ", \"minutes_played\": " + Int(f.minutesPlayed) +
        ", \"net_minutes\": " + Int(f.netMinutes) + ", \"deposit_event\": " + Int(f.depositEvent) +
        ", \"deposit_max\": " + Int(f.depositMax) + ", \"coins_bet\": " + Int(f.coinsBet) +
        ", \"coins_paid\": " + Int(f.coinsPaid) + ", \"classes\": {";
    // kClassKeys and f.classes share the index, so reordering one without the other would file
    // counts under the wrong key.
    for (int c = 0; c < kClasses; ++c)
        out += std::string(c ? ", " : "") + "\"" + kClassKeys[c] + "\": " + Int(f.classes[c]);
    out += "}, \"return\": " + BandJson(ReturnBand(f, exact)) +
           ", \"hit_frequency\": " + BandJson(HitBand(f, exact));
    return out;
}

template <typename List, typename Fn>
std::string Array(const List& list, Fn&& item) {
    std::string out = "[";
    bool first = true;
    for (const auto& x : list) {
        // The comma goes before each element but the first, which leaves none trailing; an empty
        // list comes out as [].
        out += (first ? "\n    " : ",\n    ") + item(x);
        first = false;
    }
    return out + (first ? "]" : "\n  ]");
}

}  // namespace

std::string ReportJson(const Report& r) {
    const Totals& t = r.totals;
    std::string out = "{\n";
    out += "  \"game_dir\": " + Str(r.gameDir) + ",\n";
    // An unset bound is a bare null; a set one is quoted by Str.
    out += "  \"period\": {\"since\": " + (t.period.since.empty() ? "null" : Str(t.period.since)) +
           ", \"until\": " + (t.period.until.empty() ? "null" : Str(t.period.until)) + "},\n";
    out += "  \"group_by\": \"" + std::string(GroupName(t.by)) + "\",\n";
    out += "  \"record\": {\"rows\": " + Int(r.counts.rows) +
           ", \"damaged_lines\": " + Int(r.counts.damaged) +
           ", \"outside_period\": " + Int(t.outside) + "},\n";
    // r.exact runs parallel to t.tables. Array calls the function once per element in order, so i
    // picks the matching entry; r.exact must have at least as many entries as t.tables.
    std::size_t i = 0;
    out += "  \"pay_tables\": " +
           Array(t.tables,
                 [&](const std::vector<int64_t>& pays) {
                     std::string s = "{\"pays\": [";
                     for (std::size_t k = 0; k < pays.size(); ++k)
                         s += (k ? ", " : "") + Int(pays[k]);
                     const ExactTable& e = r.exact[i++];
                     return s + "], \"exact_return_percent\": " + Num(e.meanPayout / 5 * 100) +
                            ", \"payout_variance\": " + Num(e.variance) +
                            ", \"hit_frequency_percent\": " + Num(e.hitFrequency * 100) + "}";
                 }) +
           ",\n";
    out += "  \"totals\": {" + FiguresJson(t.all, r.exact) + "},\n";
    out += "  \"groups\": " +
           Array(t.groups,
                 [&](const auto& g) {
                     // Both the raw key and the display label are given: for nodes the key can
                     // have leading spaces, while the label reads like "node 3".
                     return "{\"key\": " + Str(g.first) +
                            ", \"label\": " + Str(GroupLabel(t, g.first)) + ", " +
                            FiguresJson(g.second, r.exact) + "}";
                 }) +
           ",\n";
    auto callerJson = [&](const CallerFigures* c) {
        return "{\"caller\": " + Str(c->first) + ", " + FiguresJson(c->second, r.exact) + "}";
    };
    // A caller can stand in both this list and the next, since one ranks by net minutes and the
    // other goes by the return.
    out += "  \"top_callers\": " + Array(TopCallers(r, 10), callerJson) + ",\n";
    out += "  \"callers_above_chance\": " + Array(CallersAboveChance(r), callerJson) + ",\n";
    out += "  \"deposits\": " +
           Array(t.deposits,
                 [](const auto& d) {
                     return "{\"caller\": " + Str(d.first) + ", \"event\": " + Int(d.second[0]) +
                            ", \"maximum\": " + Int(d.second[1]) + "}";
                 }) +
           ",\n";
    // Deposits and bank balances stay separate lists here, not joined by name as BankRows does.
    out += "  \"bank\": " +
           Array(r.bank,
                 [](const auto& b) {
                     return "{\"caller\": " + Str(b.first) + ", \"owed\": " + Int(b.second) + "}";
                 }) +
           ",\n";
    auto counted = [](const auto& e) {
        return "{\"reason\": " + Str(e.first) + ", \"count\": " + Int(e.second) + "}";
    };
    out += "  \"ends\": " + Array(t.ends, counted) + ",\n";
    // The present flag tells a missing log from one without reasons, which empty arrays alone
    // could not.
    out += "  \"error_log\": {\"present\": " + std::string(r.errors.present ? "true" : "false") +
           ", \"dated\": " + Array(r.errors.dated, counted) +
           ", \"undated\": " + Array(r.errors.undated, counted) + "}\n";
    out += "}\n";
    return out;
}

}  // namespace tv::stats
