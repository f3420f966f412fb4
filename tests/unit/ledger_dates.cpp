// The ledger's day numbers, their 48-bit real form in TLVN.DTE, and the
// start-up check that throws away the ledger of an earlier day.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "game/ledger.h"
#include "settle_fixture.h"

namespace tv {
namespace {

using testing::GameDirTest;

// The tests follow the ledger's date from a calendar day to its number, from the number to the six
// bytes in TLVN.DTE, and from there to CheckLedgerDate's decision whether TLVN.TRN may stay.
// DayNumber and the two real conversions are first checked against fixed values. The LedgerDate
// tests then use them to prepare the file and to state what it should hold afterwards. The clock
// stands at 14 March 2026 unless a test moves it with SetNow.
struct DayCase {
    int16_t year;
    uint8_t month, day;
    double expected;
};

// Impossible dates give -1. A day up to 31 is simply added on, so 31 February 2000 gets 2451606,
// the number of 2 March.
TEST(DayNumber, CalendarDaysAndInvalidDates) {
    const DayCase cases[] = {
        {2000, 1, 1, 2451545},   {2000, 2, 28, 2451603},
        {2000, 2, 29, 2451604},  {2000, 3, 1, 2451605},
        {1999, 12, 31, 2451544}, {99, 12, 31, 2451544},   // two-digit years are 19xx
        {0, 1, 1, 2415021},                               // year 0 is 1900
        {2026, 3, 14, 2461114},  {2000, 2, 31, 2451606},  // only the day is bounded: 31 Feb runs on
        {-1, 1, 1, -1},          {2000, 0, 1, -1},
        {2000, 1, 0, -1},        {2000, 1, 32, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.year << "-" << int(c.month) << "-" << int(c.day));
        EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.expected);
    }
}

// The first byte is the exponent, with 0x81 for 1.0; the fraction follows from its lowest byte to
// its highest, and the top bit of the last byte is the sign. The leading 1 is not stored: 3.0 is
// 1.5 times 2, so the exponent is 0x82 and the half sets 0x40.
struct RealCase {
    double value;
    std::array<uint8_t, 6> bytes;
};

TEST(Real48, BothWays) {
    const RealCase cases[] = {
        {2451545.0, {0x96, 0x00, 0x00, 0x64, 0xA1, 0x15}},
        {-1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
        {1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0.5, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {3.0, {0x82, 0x00, 0x00, 0x00, 0x00, 0x40}},
        {-2451604.0, {0x96, 0x00, 0x00, 0x50, 0xA2, 0x95}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EncodeReal48(c.value), c.bytes);
        EXPECT_EQ(DecodeReal48(c.bytes), c.value);
    }
}

TEST(Real48, EveryDayNumberOfTheCalendarIsExact) {
    // Whole numbers below 2^22 survive the round trip unchanged.
    for (double v = 2415021; v < 2415021 + 80000; v += 1) {
        // The loop starts at 1 January 1900 and covers about 219 years. ASSERT ends it at the
        // first mismatch instead of reporting thousands.
        ASSERT_EQ(DecodeReal48(EncodeReal48(v)), v);
    }
    for (double v : {4194303.0, 1.0, 2.0, 1023.0}) EXPECT_EQ(DecodeReal48(EncodeReal48(v)), v);
}

class LedgerDate : public GameDirTest {
  protected:
    // ASSERT cannot be used in a function that returns a value, so a missing file is reported and
    // zeros are returned. The copy is bounded by the size read, in case the file is short.
    std::array<uint8_t, 6> StoredDate() {
        auto data = Read("TLVN.DTE");
        std::array<uint8_t, 6> b{};
        EXPECT_TRUE(data.has_value());
        if (!data) return b;
        EXPECT_EQ(data->size(), 6u);
        std::memcpy(b.data(), data->data(), std::min<std::size_t>(6, data->size()));
        return b;
    }
    void StoreDate(double day) {
        auto b = EncodeReal48(day);
        // The length is given because the encoded number can hold zero bytes, which would end a C
        // string early.
        Write("TLVN.DTE", std::string(reinterpret_cast<const char*>(b.data()), 6));
    }
};

// Without a stored date the ledger's age is unknown, so it is dropped as if it came from another
// day.
TEST_F(LedgerDate, FirstRunCreatesTheDateAndDropsAnyLedger) {
    Write("TLVN.TRN", "OLD CALLER:7\r\n");
    CheckLedgerDate();
    EXPECT_EQ(StoredDate(), EncodeReal48(DayNumber(2026, 3, 14)));
    EXPECT_FALSE(Exists("TLVN.TRN"));
    EXPECT_EQ(Game.LedgerYear, 2026);
    EXPECT_EQ(Game.LedgerMonth, 3);
    EXPECT_EQ(Game.LedgerDay, 14);
    EXPECT_EQ(Game.LedgerDayOfWeek, 6);
}

TEST_F(LedgerDate, SameDayChangesNothing) {
    StoreDate(DayNumber(2026, 3, 14));
    Write("TLVN.TRN", "SOME CALLER:12\r\n");
    CheckLedgerDate();
    EXPECT_EQ(Read("TLVN.TRN"), "SOME CALLER:12\r\n");
    EXPECT_EQ(StoredDate(), EncodeReal48(DayNumber(2026, 3, 14)));
}

TEST_F(LedgerDate, NextDayStartsAFreshLedger) {
    StoreDate(DayNumber(2026, 3, 14));
    Write("TLVN.TRN", "SOME CALLER:12\r\n");
    // One second past midnight is enough: the calendar day decides, not the hours gone by.
    SetNow(2026, 3, 15, 0, 0, 1, 0);
    CheckLedgerDate();
    EXPECT_FALSE(Exists("TLVN.TRN"));
    EXPECT_EQ(StoredDate(), EncodeReal48(DayNumber(2026, 3, 15)));
}

TEST_F(LedgerDate, OnlyTheFirstRecordCounts) {
    auto today = EncodeReal48(DayNumber(2026, 3, 14));
    // The second record holds a day that is not today, so reading it instead would delete the
    // ledger.
    auto other = EncodeReal48(1.0);
    Write("TLVN.DTE", std::string(reinterpret_cast<const char*>(today.data()), 6) +
                          std::string(reinterpret_cast<const char*>(other.data()), 6));
    Write("TLVN.TRN", "SOME CALLER:12\r\n");
    CheckLedgerDate();
    EXPECT_TRUE(Exists("TLVN.TRN"));
}

TEST_F(LedgerDate, ShortDateFileIsARunTimeError) {
    // Three bytes are half a record. This is not treated like a missing file: the check stops with
    // a read error before it touches the ledger.
    Write("TLVN.DTE", std::string("\x96\x00\x00", 3));
    Write("TLVN.TRN", "SOME CALLER:12\r\n");
    EXPECT_EQ(testing::RunErrorOf([] { CheckLedgerDate(); }), rterr::kDiskRead);
    EXPECT_TRUE(Exists("TLVN.TRN"));
    EXPECT_TRUE(ScreenHas("\xFE Cannot read TLVN.DTE")) << ScreenDump();
}

TEST_F(LedgerDate, LowerCaseFilesOfAnotherSystemAreFound) {
    StoreDate(DayNumber(2026, 3, 14));
    // If the lower-case name were not found, this would pass for a first run and the ledger would
    // be lost.
    std::filesystem::rename(Path("TLVN.DTE"), Path("tlvn.dte"));
    Write("tlvn.trn", "SOME CALLER:12\r\n");
    CheckLedgerDate();
    EXPECT_EQ(Read("tlvn.trn"), "SOME CALLER:12\r\n");
}

}  // namespace
}  // namespace tv
