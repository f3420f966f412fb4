// Options in any order; "--" ends them.
#include "stats/stats_options.h"

#include <charconv>

namespace tv::stats {

// The text repeats facts set in code: the 30 days in PeriodOf, the thread default and exit
// statuses in main, the group names in GroupName. A change to one of them needs a change here too.
const char* const kStatsHelp =
    "Usage: tlvn-stats [OPTIONS] [GAMEDIR]\n"
    "\n"
    "Tells the sysop where the time went: reads the door's session record\n"
    "TLVNSESS.TSV in GAMEDIR (default: the current directory), with the time\n"
    "bank THEBANK.EXT that the configurations there name and the error log\n"
    "TLVN_ERR.LOG, and shows for a period:\n"
    "  - sessions, hands, the callers' minutes in and out, the minutes they\n"
    "    played, and the net minutes the door gave away (+) or took (-):\n"
    "    what the coins won or lost were worth, with the odd minute start-up\n"
    "    rounds up;\n"
    "  - the return the callers really got (coins paid / coins bet) beside the\n"
    "    exact return of the pay table with the best play (as tlvn-odds works\n"
    "    it out), with the band chance alone allows for that many hands: three\n"
    "    standard deviations of a hand's payout. Above the band (\"HIGH\") is\n"
    "    more than luck explains; below it (\"low\") is usual for callers who\n"
    "    do not hold their cards as well as they could;\n"
    "  - the hit frequency (hands that paid) beside its exact value;\n"
    "  - the minutes put into the time bank per caller in the period, and\n"
    "    what THEBANK.EXT holds for each now (what the time-bank door owes);\n"
    "  - how sessions ended, and the error log's reasons counted;\n"
    "  - bar charts of the net minutes and the return against its band.\n"
    "\n"
    "Options:\n"
    "  --since DATE    first day of the period, YYYY-MM-DD\n"
    "  --until DATE    last day of the period (default: today)\n"
    "                  without --since, the period is the 30 days to --until\n"
    "  --all           the whole record\n"
    "  --by WHAT       group by day (default), week, month, caller or node\n"
    "  --json          write the figures as one JSON object instead\n"
    "  --html FILE     also write one self-contained HTML page with SVG charts\n"
    "  --plain         no colours in the charts (also when TERM is dumb, when\n"
    "                  NO_COLOR is set, or when the output is not a terminal)\n"
    "  --color         colours even when the output is not a terminal\n"
    "  --threads N     threads for the exact analysis (default: one per core)\n"
    "  --help, -h      show this text\n"
    "  --version       the version\n"
    "\n"
    "A session is counted on the day it started. A million sessions take\n"
    "well under a second; memory does not grow with the record.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the output or the HTML page could not be written\n"
    "  2  a bad option (one line on standard error)\n"
    "  3  the session record cannot be read (missing, or not a record)\n"
    "See tlvn-stats(1).\n";

namespace {

// Checks the shape first, so that the digit arithmetic below works on digits alone. The fixed
// width matters later: dates of this form can be compared as strings.
bool IsDate(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != 4 && i != 7 && (s[i] < '0' || s[i] > '9')) return false;
    // "2026-03-14" gives m = 0 * 10 + 3 and d = 1 * 10 + 4.
    const int m = (s[5] - '0') * 10 + (s[6] - '0');
    const int d = (s[8] - '0') * 10 + (s[9] - '0');
    return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

}  // namespace

// These words are also what --by accepts, since the parser compares its value with them. Renaming
// one changes the command line.
const char* GroupName(GroupBy by) {
    switch (by) {
        case GroupBy::Day:
            return "day";
        case GroupBy::Week:
            return "week";
        case GroupBy::Month:
            return "month";
        case GroupBy::Caller:
            return "caller";
        case GroupBy::Node:
            return "node";
    }
    return "";
}

// Goes through the arguments once, left to right, and returns at the first error. A repeated
// option overrides its earlier value. --help and --version only set flags, so a bad option after
// them is still reported. Conflicts between options are tested after the loop, when their order no
// longer matters.
std::variant<StatsOptions, std::string> ParseStatsOptions(const std::vector<std::string>& args) {
    StatsOptions o;
    bool dirGiven = false, optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Matches "--since" and "--since=...", but not "--sincere", because the equals sign is
        // part of the prefix.
        auto is = [&](const char* name) {
            return a == name || a.rfind(std::string(name) + "=", 0) == 0;
        };
        // Takes the text after the equals sign, or else the next argument, whatever it looks like.
        // In the second case it moves i on, so the loop does not read the value again as an
        // option; call it once per option. It gives nothing when the option is the last argument,
        // and an empty string for "--since=".
        auto value = [&](const char* name) -> std::optional<std::string> {
            const std::string prefix = std::string(name) + "=";
            if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        // An empty argument and a lone "-" are taken as the directory too. The empty test also
        // guards a[0]. After "--", names that begin with a dash arrive here.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            if (dirGiven)
                return "more than one GAMEDIR given: \"" + o.gameDir + "\" and \"" + a + "\"";
            o.gameDir = a;
            dirGiven = true;
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--all") {
            o.all = true;
        } else if (a == "--plain") {
            o.colour = Colour::Never;
        } else if (a == "--color" || a == "--colour") {
            o.colour = Colour::Always;
        } else if (is("--since") || is("--until")) {
            // Must be settled before value() is called; both options share this branch, and the
            // flag picks the name in the message and the field to set.
            const bool since = is("--since");
            const auto v = value(since ? "--since" : "--until");
            if (!v || !IsDate(*v))
                return std::string(since ? "--since" : "--until") +
                       " needs a date as YYYY-MM-DD, such as 2026-03-14";
            (since ? o.since : o.until) = *v;
        } else if (is("--by")) {
            const auto v = value("--by");
            bool found = false;
            // Walks the enum values instead of keeping a second list of words. With no value
            // given, nothing matches and the message below is returned.
            for (GroupBy g :
                 {GroupBy::Day, GroupBy::Week, GroupBy::Month, GroupBy::Caller, GroupBy::Node})
                if (v && *v == GroupName(g)) {
                    o.by = g;
                    found = true;
                }
            if (!found) return "--by needs day, week, month, caller or node";
        } else if (is("--html")) {
            const auto v = value("--html");
            if (!v || v->empty()) return "--html needs a file name";
            o.html = *v;
        } else if (is("--threads")) {
            const auto v = value("--threads");
            // Starts at 0, which lies outside the allowed range. 0 cannot be asked for on the
            // command line: in StatsOptions it means that no number was given.
            int n = 0;
            if (!v || std::from_chars(v->data(), v->data() + v->size(), n).ec != std::errc() ||
                n < 1 || n > 1024)
                return "--threads needs a number from 1 to 1024";
            o.threads = n;
        } else {
            return "unknown option \"" + a + "\" (see tlvn-stats --help)";
        }
    }
    // The whole record has no bounds, so a date beside --all would contradict it.
    if (o.all && (o.since || o.until)) return "--all and --since or --until do not go together";
    // Year, month and day stand in that order at fixed width, so the later string is the later
    // day. Equal dates pass and make a period of one day.
    if (o.since && o.until && *o.since > *o.until) return "--since comes after --until";
    return o;
}

Period PeriodOf(const StatsOptions& o, const std::string& today) {
    // Both bounds stay empty, which the error log reader takes as no limit on either side.
    if (o.all) return {};
    Period p;
    p.until = o.until.value_or(today);
    // Both ends belong to the period, so 30 days means going back 29: until 2026-03-30 gives since
    // 2026-03-01. The end must be set first, as the start is counted from it.
    p.since = o.since.value_or(AddDays(p.until, -29));
    return p;
}

}  // namespace tv::stats
