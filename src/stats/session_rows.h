// The session record (TLVNSESS.TSV) read as a stream: one row at a time,
// fields found by the header's column names, so that columns a later door
// adds do not matter. Memory stays the same however long the file is.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tv::stats {

inline constexpr int kClasses = 10;  // 0 nothing, 1 jacks or better .. 9 royal flush

// One session. The texts point into the reader's buffer and are valid only
// during the call that receives the row.
struct SessionRow {
    std::string_view start;   // "YYYY-MM-DD HH:MM:SS"
    std::string_view caller;  // as written, the spreadsheet guard removed
    std::string_view pays;    // "5 15 20 25 30 35 50 70 90"
    std::string_view reason;
    int64_t node = 0;
    int64_t minutesIn = 0, minutesOut = 0, minutesPlayed = 0, netMinutes = 0;
    int64_t depositEvent = 0, depositMax = 0;
    int64_t hands = 0, coinsBet = 0, coinsPaid = 0, coinValue = 0;
    std::array<int64_t, kClasses> classes{};
    int64_t exitCode = 0;
};

struct ReadCounts {
    int64_t rows = 0;     // rows handed on
    int64_t damaged = 0;  // lines skipped: too few fields, a number that is not one
};

// Reads the file at `path`, calling `row` for each whole row. False (with
// a message in `error`) when the file cannot be opened or read, or its
// first line is not a session record's header.
bool ReadSessionRows(const std::string& path, const std::function<void(const SessionRow&)>& row,
                     ReadCounts& counts, std::string& error);

}  // namespace tv::stats
