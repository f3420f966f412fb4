// The sessions of a period added up: in total, by group (day, week, month,
// caller or node), the deposits by caller and the ends by reason.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stats/session_rows.h"

namespace tv::stats {

enum class GroupBy { Day, Week, Month, Caller, Node };

// The sums over some sessions.
struct Figures {
    int64_t sessions = 0;
    int64_t hands = 0;
    int64_t minutesIn = 0, minutesOut = 0, minutesPlayed = 0, netMinutes = 0;
    int64_t depositEvent = 0, depositMax = 0;
    int64_t coinsBet = 0, coinsPaid = 0;
    std::array<int64_t, kClasses> classes{};
    // Hands dealt and hands finished under each pay table (by table number).
    std::vector<int64_t> handsByTable, finishedByTable;

    void Add(const SessionRow& r, int table);
    int64_t Finished() const;
    int64_t Hits() const { return Finished() - classes[0]; }
};

// A text-keyed table that looks keys up without making a string of them.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <typename V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

struct Period {
    std::string since;  // "YYYY-MM-DD", inclusive
    std::string until;  // inclusive
};

struct Totals {
    Period period;
    GroupBy by = GroupBy::Day;
    Figures all;
    std::vector<std::pair<std::string, Figures>> groups;   // sorted by key
    std::vector<std::pair<std::string, Figures>> callers;  // every caller, sorted by name
    std::vector<std::pair<std::string, Figures>> days;     // every day, whatever the grouping
    std::vector<std::vector<int64_t>> tables;              // the pay tables seen, 9 payouts each
    std::vector<std::pair<std::string, std::array<int64_t, 2>>> deposits;  // caller: event, max
    std::vector<std::pair<std::string, int64_t>> ends;                     // reason: sessions
    int64_t outside = 0;  // rows of the record outside the period
};

// Figures by key: the last key used is kept at hand, so rows in the
// record's order (a day's sessions together) mostly need no lookup.
class KeyedFigures {
  public:
    Figures& At(std::string_view key);
    std::vector<std::pair<std::string, Figures>> Sorted() const;

  private:
    TextMap<std::size_t> index_;
    std::vector<Figures> figures_;
    std::vector<std::string> keys_;
    std::string lastKey_;
    std::size_t last_ = 0;
};

// Adds up the rows it is given that fall in the period.
class Collector {
  public:
    Collector(Period period, GroupBy by);
    void Add(const SessionRow& r);
    Totals Finish();

  private:
    int Table(std::string_view pays);
    std::string_view Key(const SessionRow& r);

    Totals t_;
    KeyedFigures groups_, days_, callers_;
    TextMap<int> tableIndex_;
    std::string lastPays_;
    int lastTable_ = -1;
    std::string lastDate_, lastWeek_;
    std::string nodeKey_;
    TextMap<std::array<int64_t, 2>> deposits_;
    TextMap<int64_t> ends_;
};

// "2026-W11" for the ISO week that holds the day "2026-03-14".
std::string IsoWeek(std::string_view date);
// The day `days` days from "YYYY-MM-DD", in the same form.
std::string AddDays(std::string_view date, int days);

}  // namespace tv::stats
