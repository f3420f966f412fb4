// Options may come in any order; "--" ends them, so a file name may
// begin with "-".
#include "odds/command_line.h"

#include <charconv>

namespace tv::odds {

// Turns the argument list into an OddsOptions record or a one-line error message, and holds the
// help text. One pass from left to right fills the record, and the first bad argument ends it with
// a message, so a caller gets either complete options or an error. Nothing is printed or carried
// out here: help and version are only flags, and an error after them still wins. The text of
// --hand and the CONFIG name are handed on unchecked.
const char* const kOddsHelp =
    "Usage: tlvn-odds [OPTIONS] [CONFIG]\n"
    "\n"
    "Tells the sysop what the pay table of a Tollvane configuration file gives\n"
    "back: the exact return to a caller who plays every hand as well as it can\n"
    "be played, worked out over all 2,598,960 deals and all 32 ways to hold each\n"
    "(no sampling, no simulation).\n"
    "\n"
    "CONFIG is read exactly as the door reads it (default TLVN.CFG in the\n"
    "current directory; the name is looked up without regard to letter case).\n"
    "A bad or missing value gets the door's default and the door's message on\n"
    "standard error, and the figures are for the values the door would play.\n"
    "\n"
    "The door takes a bet of 5 coins for every hand and then pays the coins\n"
    "configured for the final hand's class (lines 7 to 15), so a payout is all\n"
    "that comes back, the bet included: a payout of 5 returns the bet. The\n"
    "caller's minutes are coins times the coin value (line 4).\n"
    "\n"
    "Output (one table, or one JSON object with --json):\n"
    "  - for each hand class: its payout, how many of the 2,598,960 deals are\n"
    "    dealt as it, its probability after the best draw, and its share of\n"
    "    the return;\n"
    "  - the return with the best hold for every deal, as a percentage of the\n"
    "    5-coin bet, to 4 decimals (100% is an even game; below 100% callers\n"
    "    lose time on average, above it they gain);\n"
    "  - the return for a caller who never holds a card: the floor;\n"
    "  - the hit frequency: how often the final hand pays anything;\n"
    "  - the coins and minutes a caller wins (+) or loses (-) per hand with the\n"
    "    best play, and over the daily limit of hands (line 5).\n"
    "\n"
    "Options:\n"
    "  --hand \"CARDS\"  list the 32 holds of one deal instead, best first, with\n"
    "                  the coins each is expected to pay back and its chance of\n"
    "                  a paying hand. CARDS are five cards such as\n"
    "                  \"AH KH QH JH 9C\": rank A, 2 to 9, 10, J, Q or K, then\n"
    "                  suit C, D, H or S (either case), separated by blanks.\n"
    "  --json          write the figures as one JSON object instead of a table\n"
    "  --threads N     use N threads (default: one per core); the figures are\n"
    "                  the same for every N\n"
    "  --help, -h      show this text\n"
    "  --version       the version\n"
    "  --              end of options (for a CONFIG that begins with \"-\")\n"
    "\n"
    "How it works: deals that differ only by a renaming of the suits have the\n"
    "same value, so one deal of each of the 134,459 such groups is valued and\n"
    "weighted by its group's size. For every set of up to four cards the hands\n"
    "containing it are counted by class once; the final hands of a hold are\n"
    "then counted exactly by inclusion and exclusion over the discards. Hands\n"
    "are classified by the door's own rules. The whole analysis takes well\n"
    "under a second.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the output could not be written\n"
    "  2  a bad option or a malformed --hand (one line on standard error)\n"
    "  9  the configuration file cannot be opened (the door's message)\n"
    "  other: a run-time error while reading the file (its number)\n"
    "See tlvn-odds(1).\n";

namespace {

// Accepts a decimal number from 1 to 1024 that fills the whole string. An empty string, a leading
// blank or "+", and a number too large for int give nullopt.
std::optional<int> PositiveNumber(const std::string& s) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that is no digit and still reports success, so the
    // end must be compared too: "8x" parses as 8 but leaves "x" over and is refused.
    if (ec != std::errc() || end != s.data() + s.size() || v < 1 || v > 1024) return std::nullopt;
    return v;
}

}  // namespace

std::variant<OddsOptions, std::string> ParseOddsOptions(const std::vector<std::string>& args) {
    OddsOptions o;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes an option's value from "--name=value" or else from the next argument. The next one
        // is taken whatever it looks like, so "--hand --json" makes "--json" the hand. "--hand="
        // gives an empty value, while nullopt means that no argument was left.
        auto value = [&](const std::string& name) -> std::optional<std::string> {
            const std::string prefix = name + "=";
            if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
            // Moving i here keeps the loop from reading the value again as an argument of its own.
            // The reference a still names the option.
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        // The "=" in the prefix keeps longer names apart: "--hands" does not match "--hand" and
        // ends up as an unknown option.
        auto is = [&](const std::string& name) { return a == name || a.rfind(name + "=", 0) == 0; };
        // The empty test must come before a[0] is read. An empty argument and a lone "-" count as
        // CONFIG, and so does everything once "--" has been seen.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            if (o.config)
                return "more than one CONFIG given: \"" + *o.config + "\" and \"" + a + "\"";
            o.config = a;
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (is("--hand")) {
            const auto v = value("--hand");
            if (!v) return "--hand needs five cards, such as --hand \"AH KH QH JH 9C\"";
            o.hand = *v;
        } else if (is("--threads")) {
            const auto v = value("--threads");
            // A missing value and a bad number both become nullopt and share one message. Zero is
            // refused too, so threads stays 0 only when the option is not given.
            const auto n = v ? PositiveNumber(*v) : std::nullopt;
            if (!n) return "--threads needs a number from 1 to 1024";
            o.threads = *n;
        } else {
            return "unknown option \"" + a + "\" (see tlvn-odds --help)";
        }
    }
    return o;
}

}  // namespace tv::odds
