// The analysis and the hold list as tables for a person to read.
#pragma once
#include <string>

#include "odds/analysis.h"
#include "odds/hold_ranking.h"
#include "odds/pay_config.h"

namespace tv::odds {

std::string OddsTable(const PayConfig& config, const OddsResult& result);
std::string HoldTable(const PayConfig& config, const WrittenHand& hand, const HoldRanking& ranking);

// "AH KH -- JH 9C": the cards a hold keeps, in their places.
std::string HoldCards(const WrittenHand& hand, int positions);

}  // namespace tv::odds
