// Everything tlvn-stats shows, gathered once, and the three ways to show
// it: the terminal screen, JSON, and one HTML page.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stats/exact_band.h"
#include "stats/figures.h"
#include "stats/session_rows.h"
#include "stats/side_files.h"

namespace tv::stats {

struct Report {
    std::string gameDir;  // as the sysop named it
    Totals totals;
    std::vector<ExactTable> exact;  // one per table of totals.tables
    ReadCounts counts;
    std::vector<std::string> bankFiles;
    std::vector<std::pair<std::string, int64_t>> bank;  // THEBANK.EXT now, by name
    int64_t bankDamaged = 0;
    ErrorReasons errors;
};

// The label of a group's key ("2026-03-14", "2026-W11", "node 3", a name).
std::string GroupLabel(GroupBy by, const std::string& key);
inline std::string GroupLabel(const Totals& t, const std::string& key) {
    return GroupLabel(t.by, key);
}

// 1234567 -> "1,234,567"; with a sign when `sign`.
std::string Grouped(int64_t n, bool sign = false);

// One line of the time-bank table: the period's deposits from the record
// and what the bank file holds now, for every name in either.
struct BankRow {
    std::string caller;
    int64_t event = 0, maximum = 0, owed = 0;
};
std::vector<BankRow> BankRows(const Report& r);

// The callers who gained the most minutes (at most `n`, the largest net
// first), and every caller whose return is above what chance allows.
using CallerFigures = std::pair<std::string, Figures>;
std::vector<const CallerFigures*> TopCallers(const Report& r, std::size_t n);
std::vector<const CallerFigures*> CallersAboveChance(const Report& r);
// One sentence on those callers, with how many of them chance alone would
// put above the band (so many callers, so many bands).
std::string AboveChanceNote(const Report& r);

// The screen: tables and bar charts, 80 columns; ANSI colours when `colour`.
std::string ReportText(const Report& r, bool colour);
std::string ReportJson(const Report& r);
std::string ReportHtml(const Report& r);

}  // namespace tv::stats
