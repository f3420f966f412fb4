// The configuration file: two directories, the coin value, the daily hand
// limit, the cap on winnings and the nine payouts, one per line. Bad values
// fall back to their defaults with a message on the sysop's screen; only a
// missing file stops the program.
#include "game/config.h"

#include <array>
#include <optional>
#include <utility>

#include "door/startup_file.h"
#include "game/config_settings.h"
#include "game/game_state.h"
#include "platform/dos_files.h"
#include "platform/halt.h"
#include "session/case437.h"
#include "session/text.h"
#include "term/output.h"

namespace tv {
namespace {

constexpr int16_t kDefaultCoinValue = 2;
constexpr int16_t kDefaultMaxTurns = 100;
constexpr int16_t kDefaultMaxWinnings = 500;
constexpr std::array<int16_t, 10> kDefaultPayouts{0, 5, 15, 20, 25, 30, 35, 50, 70, 90};

// The hand class as the payout message names it, entries 1 to 9.
constexpr const char* kPayoutNames[10] = {
    "",        "jacks or better", "two pairs",      "three of a kind",  "a straight",
    "a flush", "a full house",    "four of a kind", "a straight flush", "a royal flush"};

// The same, as the configuration check names the lines.
constexpr const char* kPayoutWhat[10] = {"",
                                         "payout for jacks or better",
                                         "payout for two pairs",
                                         "payout for three of a kind",
                                         "payout for a straight",
                                         "payout for a flush",
                                         "payout for a full house",
                                         "payout for four of a kind",
                                         "payout for a straight flush",
                                         "payout for a royal flush"};

// The fixed lines: two directories, an unused line and twelve numbers.
constexpr int kFixedLines = 15;

// Messages for the sysop only: the caller is not connected yet.
void SysopLine(const Text& text) {
    LocalPrintLine(0, 7, 0, text);
}

// The next line, or an empty one once the file has ended.
Text NextLine(TextReader& reader) {
    return ReadStartupLine(reader, Game.ConfigFileName);
}

// A directory line in the form the drop-file reader and the bank expect:
// ending in "\", an empty line meaning the root of the current drive.
Text DirectoryLine(const Text& line) {
    if (!line.empty() && line.back() == '\\') return line;
    return Cut(line + "\\");
}

// The line's number when it is one within [lo, hi].
std::optional<int16_t> NumberInRange(const Text& line, int16_t lo, int16_t hi) {
    const std::optional<int16_t> v = ParseInt16(line);
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
}

}  // namespace

ConfigValues InterpretConfigLines(const std::vector<Text>& lines,
                                  std::vector<ConfigLineError>* errors) {
    auto line = [&](int n) { return n <= static_cast<int>(lines.size()) ? lines[n - 1] : Text(); };
    ConfigValues v;
    v.DropDirectory = DirectoryLine(line(1));
    v.BankDirectory = DirectoryLine(line(2));
    // line 3 is not used
    v.Payouts = kDefaultPayouts;
    auto take = [&](int n, int16_t& value, int16_t hi, const char* what, Text message) {
        const int16_t fallback = value;
        if (auto got = NumberInRange(line(n), 1, hi)) {
            value = *got;
        } else if (errors) {
            errors->push_back({n, std::move(message), what, 1, hi, fallback});
        }
    };
    v.CoinValue = kDefaultCoinValue;
    v.MaxTurns = kDefaultMaxTurns;
    v.MaxWinnings = kDefaultMaxWinnings;
    take(4, v.CoinValue, 10, "coin value", "\xFE Error: Coin value error, using default of 2");
    take(5, v.MaxTurns, 32000, "hands a day", "\xFE Error: Max turns error, using default of 100");
    take(6, v.MaxWinnings, 32000, "maximum winnings",
         "\xFE Error: Max winnings error, using default of 500");
    for (int entry = 1; entry <= 9; ++entry) {
        take(6 + entry, v.Payouts[entry], 32000, kPayoutWhat[entry],
             Text("\xFE Error: Payout for ") + kPayoutNames[entry] + ", using default of " +
                 IntToStr(kDefaultPayouts[entry]));
    }
    return v;
}

void ChooseConfigFileName(const std::vector<Text>& params) {
    Game.ConfigFileName = params.empty() ? Text("TLVN.CFG") : Cut(UpperCase437(params[0]));
}

void ReadConfig() {
    Game.CoinValue = kDefaultCoinValue;
    Game.MaxTurns = kDefaultMaxTurns;
    Game.MaxWinnings = kDefaultMaxWinnings;
    Game.Payouts = kDefaultPayouts;
    SetConfigSettingLines({});

    if (!FileExists(Game.ConfigFileName)) {
        LocalPrintText(0, 7, 0, "\x07");
        SysopLine("\xFE Serious error: Cannot open configuration file: " + Game.ConfigFileName);
        Halt(9);
    }

    // DOS text-file rules: CR LF or LF line ends, Ctrl-Z ends the file.
    std::optional<TextReader> reader = OpenStartupFile(Game.ConfigFileName, Game.ConfigFileName);
    std::vector<Text> fixed;
    for (int i = 0; i < kFixedLines; ++i) fixed.push_back(NextLine(*reader));
    std::vector<ConfigLineError> errors;
    const ConfigValues v = InterpretConfigLines(fixed, &errors);
    for (const ConfigLineError& e : errors) SysopLine(e.Message);
    Game.DropDirectory = v.DropDirectory;
    Game.BankDirectory = v.BankDirectory;
    Game.CoinValue = v.CoinValue;
    Game.MaxTurns = v.MaxTurns;
    Game.MaxWinnings = v.MaxWinnings;
    Game.Payouts = v.Payouts;

    // The named settings that may follow the fixed lines.
    std::vector<SettingLine> settings;
    int n = kFirstSettingLine;
    while (auto line = ReadStartupLineOrEnd(*reader, Game.ConfigFileName)) {
        settings.push_back(ParseSettingLine(*line, n++));
    }
    SetConfigSettingLines(std::move(settings));
}

}  // namespace tv
