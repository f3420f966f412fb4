// The command line of tlvn-stats and its help text.
#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "stats/figures.h"

namespace tv::stats {

enum class Colour { Auto, Always, Never };

struct StatsOptions {
    std::string gameDir = ".";
    std::optional<std::string> since, until;  // "YYYY-MM-DD"
    bool all = false;                         // the whole record
    GroupBy by = GroupBy::Day;
    bool json = false;
    std::optional<std::string> html;  // FILE
    Colour colour = Colour::Auto;
    int threads = 0;  // 0: all cores
    bool help = false;
    bool version = false;
};

// The options, or a one-line message on what is wrong.
std::variant<StatsOptions, std::string> ParseStatsOptions(const std::vector<std::string>& args);

// The period the options ask for, `today` being "YYYY-MM-DD": by default the
// 30 days that end today.
Period PeriodOf(const StatsOptions& o, const std::string& today);

const char* GroupName(GroupBy by);

extern const char* const kStatsHelp;

}  // namespace tv::stats
