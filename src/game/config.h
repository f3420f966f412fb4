// The configuration file (TLVN.CFG by default).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/text_types.h"

namespace tv {

// Lines 1 to 15 as the door takes them.
struct ConfigValues {
    Text DropDirectory;  // ends in "\"
    Text BankDirectory;
    int16_t CoinValue = 2;
    int16_t MaxTurns = 100;
    int16_t MaxWinnings = 500;
    std::array<int16_t, 10> Payouts{};  // entries 1 to 9
};

// A value line the door does not take, with the message it shows and the
// default it uses instead.
struct ConfigLineError {
    int Line = 0;     // 4 to 15
    Text Message;     // "\xFE Error: Coin value error, using default of 2"
    Text What;        // "coin value"
    int16_t Low = 1;  // the valid range
    int16_t High = 1;
    int16_t Default = 0;
};

// The door's reading of the first fifteen lines (fewer read as empty).
ConfigValues InterpretConfigLines(const std::vector<Text>& lines,
                                  std::vector<ConfigLineError>* errors);

// ConfigFileName := parameter 1 upper-cased, or "TLVN.CFG".
void ChooseConfigFileName(const std::vector<Text>& params);
// Reads the configuration into Game; bell, message and exit code 9 when missing.
void ReadConfig();

}  // namespace tv
