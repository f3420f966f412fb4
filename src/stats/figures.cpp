// The sums. Rows come in the record's order, mostly a day's sessions in a
// row, so the last group, table and day are kept at hand and most rows
// need no lookup at all.
#include "stats/figures.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tv::stats {
namespace {

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February close the year before and a leap day
    // comes last, where it shifts no other month.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are first moved down to get the floor:
    // year -1 gives era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0: March 14 gives 0 + 13 = 13, February 29 gives 337 + 28
    // = 365.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same eras of 146097 days and years starting in March.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before dividing by 365. The last term matters on the final day
    // of an era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Looks at the first ten characters only, so a time may follow the date. On false the outputs may
// be partly written and must not be used.
bool ParseDate(std::string_view date, int64_t& y, unsigned& m, unsigned& d) {
    if (date.size() < 10 || date[4] != '-' || date[7] != '-') return false;
    auto num = [&](std::size_t at, std::size_t len, auto& out) {
        const auto [end, ec] = std::from_chars(date.data() + at, date.data() + at + len, out);
        // The whole field must be digits that were consumed; a number that stops short, as in
        // "1x", is refused.
        return ec == std::errc() && end == date.data() + at + len;
    };
    return num(0, 4, y) && num(5, 2, m) && num(8, 2, d) && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

std::string DateText(int64_t y, unsigned m, unsigned d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return buf;
}

// The hash map has no order of its own. Its keys are unique, so comparing them alone settles the
// order.
template <typename V>
std::vector<std::pair<std::string, V>> Sorted(TextMap<V>& map) {
    std::vector<std::pair<std::string, V>> out(map.begin(), map.end());
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

}  // namespace

std::string IsoWeek(std::string_view date) {
    int64_t y;
    unsigned m, d;
    // A date that can't be read becomes its own key, so its rows are still grouped.
    if (!ParseDate(date, y, m, d)) return std::string(date.substr(0, 10));
    const int64_t days = DaysFromCivil(y, m, d);
    // The second remainder keeps days before 1970 in range: day -4 gives (-1 + 7) % 7 = 6, a
    // Sunday.
    const int64_t weekday = ((days + 3) % 7 + 7) % 7;  // 0 Monday; 1970-01-01 was a Thursday
    // The week belongs to the year of its Thursday.
    int64_t ty;
    unsigned tm, td;
    CivilFromDays(days - weekday + 3, ty, tm, td);
    // Whole weeks from January 1 to that Thursday. For 2026-03-14, a Saturday, it is March 12, 70
    // days in, so week 11; for 2027-01-01 it is 2026-12-31, 364 days in, so 2026-W53.
    const int64_t week = (days - weekday + 3 - DaysFromCivil(ty, 1, 1)) / 7 + 1;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-W%02lld", static_cast<long long>(ty),
                  static_cast<long long>(week));
    return buf;
}

std::string AddDays(std::string_view date, int days) {
    int64_t y;
    unsigned m, d;
    if (!ParseDate(date, y, m, d)) return std::string(date);
    // The day count is worked out before CivilFromDays overwrites y, m and d. Going through it
    // carries over months and years: 2026-02-27 plus 2 is 2026-03-01.
    CivilFromDays(DaysFromCivil(y, m, d) + days, y, m, d);
    return DateText(y, m, d);
}

void Figures::Add(const SessionRow& r, int table) {
    ++sessions;
    hands += r.hands;
    minutesIn += r.minutesIn;
    minutesOut += r.minutesOut;
    minutesPlayed += r.minutesPlayed;
    netMinutes += r.netMinutes;
    depositEvent += r.depositEvent;
    depositMax += r.depositMax;
    coinsBet += r.coinsBet;
    coinsPaid += r.coinsPaid;
    int64_t finished = 0;
    for (int c = 0; c < kClasses; ++c) {
        classes[c] += r.classes[c];
        finished += r.classes[c];
    }
    const auto at = static_cast<std::size_t>(table);
    // Both vectors grow together and new entries start at zero. They reach only the highest table
    // number this group has met, so they can be shorter than the list of tables.
    if (handsByTable.size() <= at) {
        handsByTable.resize(at + 1);
        finishedByTable.resize(at + 1);
    }
    handsByTable[at] += r.hands;
    finishedByTable[at] += finished;
}

// Class 0 counts as finished too; Hits takes it off again.
int64_t Figures::Finished() const {
    int64_t n = 0;
    for (int64_t c : classes) n += c;
    return n;
}

Collector::Collector(Period period, GroupBy by) {
    t_.period = std::move(period);
    t_.by = by;
}

// Numbers the pay tables in order of first sight, by their text. The number is the index in
// t_.tables and in the per-table vectors of Figures.
int Collector::Table(std::string_view pays) {
    // lastPays_ starts out empty, so without the test on lastTable_ an empty text would match at
    // once and return -1.
    if (lastTable_ >= 0 && pays == lastPays_) return lastTable_;
    auto it = tableIndex_.find(pays);
    if (it == tableIndex_.end()) {
        std::vector<int64_t> table;
        const char* p = pays.data();
        const char* end = p + pays.size();
        while (p < end && table.size() < 9) {
            while (p < end && *p == ' ') ++p;
            int64_t v = 0;
            const auto [next, ec] = std::from_chars(p, end, v);
            // Reading stops at the first thing that is not a number; payouts read before it are
            // kept and the rest become zero.
            if (ec != std::errc()) break;
            table.push_back(v);
            p = next;
        }
        // A table that cannot be read is valued as paying nothing.
        table.resize(9, 0);
        // The size is read before the push, so it is the index the new table is about to get.
        it = tableIndex_.emplace(std::string(pays), static_cast<int>(t_.tables.size())).first;
        t_.tables.push_back(std::move(table));
    }
    lastPays_.assign(pays);
    lastTable_ = it->second;
    return lastTable_;
}

// The view points into the row or into lastWeek_ or nodeKey_, so it must be used before the next
// call changes them.
std::string_view Collector::Key(const SessionRow& r) {
    switch (t_.by) {
        case GroupBy::Day:
            return r.start.substr(0, 10);
        case GroupBy::Month:
            return r.start.substr(0, 7);
        case GroupBy::Week: {
            const std::string_view day = r.start.substr(0, 10);
            // The week is worked out again only when the day changes.
            if (day != lastDate_) {
                lastDate_.assign(day);
                lastWeek_ = IsoWeek(day);
            }
            return lastWeek_;
        }
        case GroupBy::Caller:
            return r.caller;
        case GroupBy::Node: {
            char buf[24];
            std::snprintf(buf, sizeof buf, "%5lld", static_cast<long long>(r.node));
            nodeKey_ = buf;  // right-aligned, so nodes sort by number
            return nodeKey_;
        }
    }
    return {};
}

// The reference holds only until another key is added, since figures_ may then move; Collector
// uses it at once.
Figures& KeyedFigures::At(std::string_view key) {
    if (!figures_.empty() && key == lastKey_) return figures_[last_];
    auto it = index_.find(key);
    if (it == index_.end()) {
        // index_, figures_ and keys_ stay in step: a key's position is the same in both vectors.
        it = index_.emplace(std::string(key), figures_.size()).first;
        figures_.emplace_back();
        keys_.emplace_back(key);
    }
    lastKey_.assign(key);
    last_ = it->second;
    return figures_[last_];
}

std::vector<std::pair<std::string, Figures>> KeyedFigures::Sorted() const {
    // Positions are sorted instead of the Figures, which are large and own vectors; each is then
    // copied once, in its final place.
    std::vector<std::size_t> order(figures_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
    std::vector<std::pair<std::string, Figures>> out;
    for (std::size_t i : order) out.emplace_back(keys_[i], figures_[i]);
    return out;
}

void Collector::Add(const SessionRow& r) {
    const std::string_view day = r.start.substr(0, 10);
    // Dates written year first compare as text in calendar order, so no parsing is needed. An
    // empty bound leaves that side open.
    if ((!t_.period.since.empty() && day < t_.period.since) ||
        (!t_.period.until.empty() && day > t_.period.until)) {
        ++t_.outside;
        return;
    }
    const int table = Table(r.pays);
    t_.all.Add(r, table);
    groups_.At(Key(r)).Add(r, table);
    // The callers and the days are wanted whatever the grouping.
    if (t_.by != GroupBy::Caller) callers_.At(r.caller).Add(r, table);
    if (t_.by != GroupBy::Day) days_.At(day).Add(r, table);
    // Only callers with a deposit figure other than zero get an entry, which starts at zero for
    // both sums.
    if (r.depositEvent != 0 || r.depositMax != 0) {
        auto& d = deposits_[std::string(r.caller)];
        d[0] += r.depositEvent;
        d[1] += r.depositMax;
    }
    // The way the session ended, without the steps that failed after it.
    const std::string_view reason = r.reason.substr(0, r.reason.find(';'));
    // Without a ';' find gives npos and the whole reason is kept; "a;b" counts under "a".
    auto it = ends_.find(reason);
    if (it == ends_.end()) it = ends_.emplace(std::string(reason), 0).first;
    ++it->second;
}

Totals Collector::Finish() {
    // Must come first, as callers or days may be copied from the sorted groups.
    t_.groups = groups_.Sorted();
    // Grouped by caller or by day, the groups are those already.
    t_.callers = t_.by == GroupBy::Caller ? t_.groups : callers_.Sorted();
    t_.days = t_.by == GroupBy::Day ? t_.groups : days_.Sorted();
    t_.deposits = Sorted(deposits_);
    t_.ends = Sorted(ends_);
    // The totals are moved out, so the collector is spent: Finish is to be called once, after the
    // last Add.
    return std::move(t_);
}

}  // namespace tv::stats
