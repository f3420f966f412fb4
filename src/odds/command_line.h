// The command line of tlvn-odds and its help text.
#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tv::odds {

struct OddsOptions {
    std::optional<std::string> config;  // CONFIG; the door's default without it
    bool json = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> hand;  // --hand "AH KH QH JH 9C"
    int threads = 0;                  // 0: all cores
};

// The options, or a one-line message on what is wrong.
std::variant<OddsOptions, std::string> ParseOddsOptions(const std::vector<std::string>& args);

extern const char* const kOddsHelp;

}  // namespace tv::odds
