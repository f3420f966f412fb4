// What the three views share.
#include <map>
#include <string>

#include "stats/report.h"

namespace tv::stats {

std::string GroupLabel(const Totals& t, const std::string& key) {
    if (t.by == GroupBy::Node) return "node " + key.substr(key.find_first_not_of(' '));
    return key.empty() ? std::string("(no name)") : key;
}

std::string Grouped(int64_t n, bool sign) {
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

std::vector<BankRow> BankRows(const Report& r) {
    std::map<std::string, BankRow> rows;
    for (const auto& [name, d] : r.totals.deposits) {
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
