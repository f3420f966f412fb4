// The analysis and the hold list as one JSON object each, for scripts.
#pragma once
#include <string>

#include "odds/analysis.h"
#include "odds/hold_ranking.h"
#include "odds/pay_config.h"

namespace tv::odds {

std::string OddsJson(const PayConfig& config, const OddsResult& result);
std::string HoldJson(const PayConfig& config, const WrittenHand& hand, const HoldRanking& ranking);

// `text` as a JSON string: quotes, backslashes and control characters
// escaped, bytes that are not UTF-8 as U+FFFD.
std::string JsonString(const std::string& text);

}  // namespace tv::odds
