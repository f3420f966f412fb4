// What the three views share.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "stats/report.h"

namespace tv::stats {

// Turns the gathered totals into labels, digit groups, ranked callers and bank rows, so that the
// views print the same figures in the same order. The caller lists hold pointers into the Report's
// own totals.callers, so the Report must outlive them and its callers must not change meanwhile. A
// verdict is worked out through ReturnBand at each use rather than stored.
std::string GroupLabel(GroupBy by, const std::string& key) {
    if (by == GroupBy::Node) return "node " + key.substr(key.find_first_not_of(' '));
    return key.empty() ? std::string("(no name)") : key;
}

std::string Grouped(int64_t n, bool sign) {
    // Subtracting in unsigned arithmetic gives the magnitude even of the smallest int64_t, which
    // plain negation would overflow.
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    if (n < 0) return "-" + out;
    return sign && n > 0 ? "+" + out : out;
}

std::vector<const CallerFigures*> TopCallers(const Report& r, std::size_t n) {
    std::vector<const CallerFigures*> out;
    for (const CallerFigures& c : r.totals.callers) out.push_back(&c);
    // Equal nets keep the order of totals.callers. Nobody is dropped for a zero or negative net,
    // so a short list can include callers who lost minutes.
    std::stable_sort(out.begin(), out.end(), [](const CallerFigures* a, const CallerFigures* b) {
        return a->second.netMinutes > b->second.netMinutes;
    });
    if (out.size() > n) out.resize(n);
    return out;
}

std::vector<const CallerFigures*> CallersAboveChance(const Report& r) {
    std::vector<const CallerFigures*> out;
    for (const CallerFigures& c : r.totals.callers)
        if (ReturnBand(c.second, r.exact).verdict == Verdict::Above) out.push_back(&c);
    return out;
}

std::string AboveChanceNote(const Report& r) {
    std::size_t judged = 0;
    for (const CallerFigures& c : r.totals.callers)
        if (ReturnBand(c.second, r.exact).verdict != Verdict::None) ++judged;
    const auto above = CallersAboveChance(r);
    std::string note;
    if (above.empty()) {
        note = "No caller's return is above what chance allows.";
    } else {
        note = "Above what chance allows:";
        for (std::size_t i = 0; i < above.size(); ++i) {
            const Band b = ReturnBand(above[i]->second, r.exact);
            char buf[96];
            std::snprintf(buf, sizeof buf, " (%.2f%% over %lld hands, at most %.2f%%)", b.real,
                          static_cast<long long>(above[i]->second.hands), b.high);
            note += (i ? "; " : " ") + above[i]->first + buf;
        }
        note += ".";
    }
    // A fair caller lands above three standard deviations about 1.35 times
    // in a thousand.
    char buf[128];
    const double byChance = static_cast<double>(judged) * 0.00135;
    // Below 0.05 the one-decimal format would print 0.0: 37 judged callers give 0.04995 and the
    // wording "almost none", 38 give 0.0513 and print 0.1.
    if (byChance < 0.05)
        std::snprintf(buf, sizeof buf, " Of %zu callers, chance alone would put almost none there.",
                      judged);
    else
        std::snprintf(buf, sizeof buf, " Of %zu callers, chance alone puts about %.1f there.",
                      judged, byChance);
    return note + (judged > 0 ? buf : "");
}

std::vector<BankRow> BankRows(const Report& r) {
    std::map<std::string, BankRow> rows;
    for (const auto& [name, d] : r.totals.deposits) {
        // operator[] starts a missing name at zero, so a name found only in the deposits or only
        // in the bank still gets a full row; the map also sorts the rows by name.
        BankRow& row = rows[name];
        row.event += d[0];
        row.maximum += d[1];
    }
    for (const auto& [name, owed] : r.bank) rows[name].owed += owed;
    std::vector<BankRow> out;
    for (auto& [name, row] : rows) {
        row.caller = name;
        out.push_back(row);
    }
    return out;
}

}  // namespace tv::stats
