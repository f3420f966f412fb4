// The game directory's other files tlvn-stats reads: the time bank's
// THEBANK.EXT (what the time-bank door owes each caller now) and the error
// log TLVN_ERR.LOG (its reasons counted).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stats/figures.h"

namespace tv::stats {

// The THEBANK.EXT files the configurations of the current directory (every
// *.CFG, line 2) name, each once; their Linux paths.
std::vector<std::string> BankFiles();

// Minutes by depositor over the given bank files, names in UTF-8, sorted.
// Lines that are not "NAME:minutes" are counted in `damaged`.
std::vector<std::pair<std::string, int64_t>> BankBalances(const std::vector<std::string>& files,
                                                          int64_t& damaged);

struct ErrorReasons {
    // Dated records in the period, by reason; run-time error records carry
    // only a day of the month, so they are counted on their own, undated.
    std::vector<std::pair<std::string, int64_t>> dated;
    std::vector<std::pair<std::string, int64_t>> undated;
    bool present = false;
};

// The error log at `path` (DOS text, records ended by an empty line).
ErrorReasons ReadErrorReasons(const std::string& path, const Period& period);

}  // namespace tv::stats
