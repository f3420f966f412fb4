// tlvn-stats' figures over a record of known content: every sum, by every
// grouping and period, equals the one worked out here from the sessions
// the test made; damaged lines are skipped and counted; the guard a
// spreadsheet needs comes off the names.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "stats/figures.h"
#include "stats/session_rows.h"
#include "support_temp_dir.h"

namespace {

using namespace tv::stats;

// 27 columns, and SetUp writes its lines in this order. `pays` is a single column holding nine
// payouts with blanks between them; the ten columns after it count the final hands from nothing to
// royal flush.
const char* kHeader =
    "start\tend\tnode\tcaller\tminutes_in\tminutes_out\tminutes_played\tnet_minutes\t"
    "deposit_event\tdeposit_max\thands\tcoins_bet\tcoins_paid\tcoin_value\tpays\tnothing\t"
    "jacks_or_better\ttwo_pairs\tthree_of_a_kind\tstraight\tflush\tfull_house\tfour_of_a_kind\t"
    "straight_flush\troyal_flush\texit_code\treason\r\n";

// A session as the test made it, kept as the source of the expected sums. `caller` is the bare
// name, without the guard that the file puts before some names. `table` is an index into kTables,
// and `classes` is in the order of the record's ten columns.
struct Made {
    std::string day;  // YYYY-MM-DD
    std::string caller;
    int node;
    int in, out, played, net, event, max, hands, paid, table;
    std::array<int, 10> classes;
    std::string reason;
};

const char* kTables[] = {"5 15 20 25 30 35 50 70 90", "5 10 15 20 30 45 125 250 4000"};

// The ISO week by the C library, not by tlvn-stats' own calendar.
std::string WeekOf(const std::string& day) {
    std::tm tm{};
    tm.tm_year = std::stoi(day.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(day.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(day.substr(8, 2));
    // Noon keeps the date from slipping to the day before or after if mktime shifts the time by an
    // hour for daylight saving.
    tm.tm_hour = 12;
    // Works out the weekday and the day of the year, which %G and %V are computed from. Without
    // this call both would still be zero and the week would be wrong.
    std::mktime(&tm);
    char buf[16];
    // %G is the year the ISO week belongs to, which can differ from the calendar year: Monday
    // 2025-12-29 gives 2026-W01.
    std::strftime(buf, sizeof buf, "%G-W%V", &tm);
    return buf;
}

// The group a session must fall into, as the text tlvn-stats uses for its key. The tests collect
// these keys in a std::map, so their text order is also the order the groups are expected in.
std::string KeyOf(const Made& m, GroupBy by) {
    switch (by) {
        case GroupBy::Day:
            return m.day;
        case GroupBy::Week:
            return WeekOf(m.day);
        case GroupBy::Month:
            return m.day.substr(0, 7);
        case GroupBy::Caller:
            return m.caller;
        case GroupBy::Node: {
            std::string n = std::to_string(m.node);
            // Padded to five places so that text order is number order: "    2" sorts before "
            // 12", while "2" would sort after "12".
            return std::string(5 - n.size(), ' ') + n;
        }
    }
    return "";
}

class StatsFigures : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fixed seed gives the same 3000 sessions on each run. A draw added or moved in the loop
        // changes the data that follows it.
        std::mt19937 rng(20);
        const char* names[] = {"JOHN SMITH", "=EVIL()", "J\xC3\x84RG", "ANNE", "'QUOTED"};
        // Binary mode keeps each CR LF as written.
        std::ofstream f(dir_.path / "TLVNSESS.TSV", std::ios::binary);
        f << kHeader;
        for (int i = 0; i < 3000; ++i) {
            Made m;
            // Days from 2025-12-20 to 2026-03-20, across a new year and a
            // week that belongs to the year before.
            std::tm tm{};
            tm.tm_year = 125;
            tm.tm_mon = 11;
            // mktime turns a day beyond the month's end into a later date. Days 20 to 110 of
            // December 2025 are possible: 110 is 79 days after December 31, which is March 20.
            tm.tm_mday = 20 + static_cast<int>(rng() % 91);
            tm.tm_hour = 12;
            std::mktime(&tm);
            char day[16];
            std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
            m.day = day;
            m.caller = names[rng() % 5];
            m.node = 1 + static_cast<int>(rng() % 12);
            m.hands = static_cast<int>(rng() % 50);
            m.classes = {};
            // About half of the sessions with hands leave the last one without a final class, so
            // the classes of a session with 10 hands add up to 10 or to 9. The number of hands
            // therefore cannot be replaced by the sum of the classes.
            int finished = m.hands - static_cast<int>(rng() % 2 == 0 && m.hands > 0);
            for (int h = 0; h < finished; ++h) ++m.classes[rng() % 10];
            m.paid = static_cast<int>(rng() % 400);
            m.table = static_cast<int>(rng() % 2);
            m.in = 10 + static_cast<int>(rng() % 200);
            m.played = static_cast<int>(rng() % 30);
            m.net = static_cast<int>(rng() % 201) - 100;
            m.event = rng() % 7 == 0 ? static_cast<int>(rng() % 50) : 0;
            m.max = rng() % 11 == 0 ? static_cast<int>(rng() % 90) : 0;
            // The minutes balance: 60 in, 20 played, 30 net and 25 deposited leave 60 - 20 + 30 -
            // 25 = 45.
            m.out = m.in - m.played + m.net - m.event - m.max;
            // The second reason has a part after a semicolon, which the count of session ends has
            // to leave out.
            m.reason = rng() % 3 == 0 ? "Carrier dropped" : "Quit; Cannot write TLVN.HST";
            made_.push_back(m);
            // The guard as the door writes it: a leading ' before = + - @ '.
            const std::string written =
                (m.caller[0] == '=' || m.caller[0] == '\'') ? "'" + m.caller : m.caller;
            f << m.day << " 10:" << (10 + i % 50) << ":00\t" << m.day << " 11:00:00\t" << m.node
              << "\t" << written << "\t" << m.in << "\t" << m.out << "\t" << m.played << "\t"
              << m.net << "\t" << m.event << "\t" << m.max << "\t" << m.hands << "\t" << 5 * m.hands
              << "\t" << m.paid << "\t2\t" << kTables[m.table];
            for (int c : m.classes) f << "\t" << c;
            f << "\t0\t" << m.reason << "\r\n";
            // Two broken lines go in between good ones, so reading has to carry on after each.
            // Neither is added to made_.
            if (i == 1000) f << "a line an editor broke\r\n";
            if (i == 2000) f << m.day << " 10:00:00\t" << m.day << "\t1\tX\tnot a number\r\n";
        }
        // A line cut short by a full disk, the last of the file.
        f << "2026-01-05 10:00:00\t2026-01-05 10:05:00\t3\tTORN\t60\t";
    }

    // Reads the file SetUp wrote and gives each good row to a new Collector, so calls do not
    // affect each other. `countsOut` may be left null when the test does not need the counts.
    Totals Collect(const Period& period, GroupBy by, ReadCounts* countsOut = nullptr) {
        Collector collector(period, by);
        ReadCounts counts;
        std::string error;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns Totals.
        EXPECT_TRUE(ReadSessionRows((dir_.path / "TLVNSESS.TSV").string(),
                                    [&](const SessionRow& r) { collector.Add(r); }, counts, error))
            << error;
        if (countsOut) *countsOut = counts;
        return collector.Finish();
    }

    // Adds up the given sessions independently of the Collector and compares the result field by
    // field. An empty list is valid and expects zeros. `where` names the group in a failure
    // message.
    static void ExpectSame(const Figures& got, const std::vector<const Made*>& sessions,
                           const std::string& where) {
        SCOPED_TRACE(where);
        int64_t hands = 0, in = 0, out = 0, played = 0, net = 0, ev = 0, mx = 0, paid = 0;
        std::array<int64_t, 10> classes{};
        std::array<int64_t, 2> byTable{};
        for (const Made* m : sessions) {
            hands += m->hands;
            in += m->in;
            out += m->out;
            played += m->played;
            net += m->net;
            ev += m->event;
            mx += m->max;
            paid += m->paid;
            byTable[m->table] += m->hands;
            for (int c = 0; c < 10; ++c) classes[c] += m->classes[c];
        }
        EXPECT_EQ(got.sessions, static_cast<int64_t>(sessions.size()));
        EXPECT_EQ(got.hands, hands);
        EXPECT_EQ(got.minutesIn, in);
        EXPECT_EQ(got.minutesOut, out);
        EXPECT_EQ(got.minutesPlayed, played);
        EXPECT_EQ(got.netMinutes, net);
        EXPECT_EQ(got.depositEvent, ev);
        EXPECT_EQ(got.depositMax, mx);
        // The record was written with 5 coins bet on each hand.
        EXPECT_EQ(got.coinsBet, 5 * hands);
        EXPECT_EQ(got.coinsPaid, paid);
        EXPECT_EQ(got.classes, classes);
        // Hands are also kept by pay table, and those parts must add up to the same number of
        // hands.
        int64_t tableHands = 0;
        for (int64_t h : got.handsByTable) tableHands += h;
        EXPECT_EQ(tableHands, hands);
    }

    tv::testing::TempDir dir_{"tv_stats"};
    // The tests hold pointers into this vector, so nothing may be added to it once SetUp is done.
    std::vector<Made> made_;
};

TEST_F(StatsFigures, EveryGroupingSumsItsSessions) {
    // No limits, one month, and a single day. The last has the same date at both ends, so it holds
    // sessions only if both ends count as inside.
    const Period periods[] = {{}, {"2026-01-01", "2026-01-31"}, {"2025-12-29", "2025-12-29"}};
    for (const Period& period : periods) {
        for (GroupBy by :
             {GroupBy::Day, GroupBy::Week, GroupBy::Month, GroupBy::Caller, GroupBy::Node}) {
            SCOPED_TRACE(period.since + " to " + period.until + ", by " +
                         std::to_string(static_cast<int>(by)));
            std::map<std::string, std::vector<const Made*>> expected;
            std::vector<const Made*> all;
            for (const Made& m : made_) {
                // Dates written YYYY-MM-DD compare as text in calendar order. `until` is looked at
                // only when `since` is set, so a period in this list needs both or neither.
                if (!period.since.empty() && (m.day < period.since || m.day > period.until))
                    continue;
                expected[KeyOf(m, by)].push_back(&m);
                all.push_back(&m);
            }
            const Totals t = Collect(period, by);
            ExpectSame(t.all, all, "total");
            // Every caller and every day, whatever the grouping.
            for (GroupBy also : {GroupBy::Caller, GroupBy::Day}) {
                std::map<std::string, std::vector<const Made*>> want;
                for (const Made* m : all) want[KeyOf(*m, also)].push_back(m);
                const auto& got = also == GroupBy::Caller ? t.callers : t.days;
                // Must be fatal: the loop below steps through the expected map alongside the
                // result and would run past its end if the sizes differed.
                ASSERT_EQ(got.size(), want.size());
                auto w = want.begin();
                for (const auto& [key, figures] : got) {
                    EXPECT_EQ(key, w->first);
                    ExpectSame(figures, w->second, key);
                    ++w;
                }
            }
            // Sessions left out by the period are counted. The broken lines are not among them.
            EXPECT_EQ(t.outside, static_cast<int64_t>(made_.size() - all.size()));
            ASSERT_EQ(t.groups.size(), expected.size());
            auto want = expected.begin();
            for (const auto& [key, figures] : t.groups) {
                EXPECT_EQ(key, want->first);
                ExpectSame(figures, want->second, key);
                ++want;
            }
        }
    }
}

TEST_F(StatsFigures, DamagedLinesAreSkippedAndCounted) {
    ReadCounts counts;
    const Totals t = Collect({}, GroupBy::Day, &counts);
    EXPECT_EQ(counts.rows, static_cast<int64_t>(made_.size()));
    // The two broken lines in the middle and the torn one at the end. The header counts neither as
    // a row nor as damage.
    EXPECT_EQ(counts.damaged, 3);
}

TEST_F(StatsFigures, PayTablesDepositsAndEnds) {
    const Totals t = Collect({}, GroupBy::Caller);
    ASSERT_EQ(t.tables.size(), 2u);
    std::map<std::string, std::array<int64_t, 2>> deposits;
    std::map<std::string, int64_t> ends;
    for (const Made& m : made_) {
        // A caller who never deposited has no entry at all, not one with zeros.
        if (m.event || m.max) {
            deposits[m.caller][0] += m.event;
            deposits[m.caller][1] += m.max;
        }
        // "Quit; Cannot write TLVN.HST" counts as "Quit". Without a semicolon find returns npos,
        // and substr then keeps the whole reason.
        ++ends[m.reason.substr(0, m.reason.find(';'))];
    }
    EXPECT_EQ(t.deposits, (std::vector<std::pair<std::string, std::array<int64_t, 2>>>(
                              deposits.begin(), deposits.end())));
    EXPECT_EQ(t.ends, (std::vector<std::pair<std::string, int64_t>>(ends.begin(), ends.end())));
}

TEST(StatsCalendar, IsoWeeksAndDays) {
    // An ISO week belongs to the year its Thursday falls in. 2026-01-01 is itself a Thursday, so
    // it is in week 1; 2027-01-01 is a Friday, so its week still belongs to 2026; 2024-12-30 is a
    // Monday whose Thursday is in 2025.
    EXPECT_EQ(IsoWeek("2026-01-01"), "2026-W01");
    EXPECT_EQ(IsoWeek("2027-01-01"), "2026-W53");
    EXPECT_EQ(IsoWeek("2024-12-30"), "2025-W01");
    // Going back over the end of February, in a common year and then in a leap year.
    EXPECT_EQ(AddDays("2026-03-01", -1), "2026-02-28");
    EXPECT_EQ(AddDays("2024-03-01", -1), "2024-02-29");
    EXPECT_EQ(AddDays("2026-12-25", -29), "2026-11-26");
}

}  // namespace
