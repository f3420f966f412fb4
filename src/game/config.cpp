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

    Game.DropDirectory = DirectoryLine(NextLine(*reader));
    Game.BankDirectory = DirectoryLine(NextLine(*reader));
    NextLine(*reader);  // line 3 is not used

    if (auto v = NumberInRange(NextLine(*reader), 1, 10)) {
        Game.CoinValue = *v;
    } else {
        SysopLine("\xFE Error: Coin value error, using default of 2");
    }
    if (auto v = NumberInRange(NextLine(*reader), 1, 32000)) {
        Game.MaxTurns = *v;
    } else {
        SysopLine("\xFE Error: Max turns error, using default of 100");
    }
    if (auto v = NumberInRange(NextLine(*reader), 1, 32000)) {
        Game.MaxWinnings = *v;
    } else {
        SysopLine("\xFE Error: Max winnings error, using default of 500");
    }
    for (int entry = 1; entry <= 9; ++entry) {
        if (auto v = NumberInRange(NextLine(*reader), 1, 32000)) {
            Game.Payouts[entry] = *v;
        } else {
            SysopLine(Text("\xFE Error: Payout for ") + kPayoutNames[entry] +
                      ", using default of " + IntToStr(kDefaultPayouts[entry]));
        }
    }

    // The named settings that may follow the fixed lines.
    std::vector<SettingLine> settings;
    int n = kFirstSettingLine;
    while (auto line = ReadStartupLineOrEnd(*reader, Game.ConfigFileName)) {
        settings.push_back(ParseSettingLine(*line, n++));
    }
    SetConfigSettingLines(std::move(settings));
}

}  // namespace tv
