// The terminal view. Every line fits in 80 columns; the charts are rows of
// blocks, coloured cells with ANSI, characters without.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "stats/report.h"
#include "stats/stats_options.h"

namespace tv::stats {
namespace {

// Lays out the Report as fixed-width lines: summary, top callers, the group table with two charts,
// time bank, session ends and error reasons. ReportText builds a single string in that order;
// NetChart and ReturnChart append to it. Painter carries the colour choice and supplies coloured
// or plain cells to the charts. Names are sized with Fit rather than printf widths, because printf
// counts bytes while Fit counts characters. Column widths are repeated in headings and rows and
// have to be changed together.
std::string Format(const char* format, auto... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// Cuts or pads a UTF-8 text to `width` characters.
std::string Fit(const std::string& s, std::size_t width) {
    std::string out;
    std::size_t chars = 0;
    // chars counts characters while i counts bytes. The lead byte tells the length: é is C3 A9,
    // and C3 is at least 0xC0, so two bytes are taken as one character.
    for (std::size_t i = 0; i < s.size() && chars < width; ++chars) {
        std::size_t n = 1;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0xF0)
            n = 4;
        else if (b >= 0xE0)
            n = 3;
        else if (b >= 0xC0)
            n = 2;
        // append stops at the end of s, so a sequence cut short there is copied as far as it goes,
        // and the jump past the end finishes the loop.
        out.append(s, i, n);
        i += n;
    }
    // The loop ends with chars at most width, so the unsigned subtraction cannot wrap.
    return out + std::string(width - chars, ' ');
}

std::string Percent(double v) {
    return Format("%.2f%%", v);
}

const char* VerdictWord(Verdict v) {
    switch (v) {
        case Verdict::Above:
            return "HIGH";
        case Verdict::Below:
            return "low";
        case Verdict::Within:
            return "fits";
        case Verdict::None:
            break;
    }
    return "";
}

std::string BandLine(const char* label, const Band& b) {
    if (b.verdict == Verdict::None) return Format("%-16s%10s     no hands\n", label, "-");
    return Format("%-16s%10s     exact %s; chance allows %s-%s: %s\n", label,
                  Percent(b.real).c_str(), Percent(b.exact).c_str(), Percent(b.low).c_str(),
                  Percent(b.high).c_str(), VerdictWord(b.verdict));
}

// Words filled into lines of at most `width` columns.
std::string Wrapped(const std::string& text, std::size_t width) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        // The 1 is the space that would join the word to the line. A word longer than width still
        // gets a line to itself, uncut. Lengths are in bytes, so a name with accented letters can
        // make a line break early.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    // The last line has not been written out yet at this point; empty text gives an empty result.
    return line.empty() ? out : out + line + "\n";
}

struct Painter {
    bool colour;
    std::string Cells(int n, const char* ansiBackground, char plain) const {
        // Returning early for zero or less avoids an escape sequence around nothing and a negative
        // count converted to a huge size.
        if (n <= 0) return "";
        if (!colour) return std::string(static_cast<std::size_t>(n), plain);
        return std::string("\x1b[") + ansiBackground + "m" + std::string(n, ' ') + "\x1b[0m";
    }
    std::string Mark(const std::string& text, const char* ansiForeground) const {
        if (!colour) return text;
        return std::string("\x1b[1;") + ansiForeground + "m" + text + "\x1b[0m";
    }
};

// Label, figure and the longest bar take 12 + 10 + 50 = 72 columns. The group table in ReportText
// also uses kKeyWidth for its rows, while its heading has the 12 written out.
constexpr int kKeyWidth = 12;
constexpr int kBarWidth = 50;

void NetChart(const Report& r, const Painter& paint, std::string& out) {
    const auto& groups = r.totals.groups;
    int64_t most = 1;
    for (const auto& [key, f] : groups) most = std::max(most, std::abs(f.netMinutes));
    out += Format("Net minutes by %s (+ the door gave them away, - it took them)\n",
                  GroupName(r.totals.by));
    for (const auto& [key, f] : groups) {
        // With a largest net of 300, a net of 90 gets 90 * 50 / 300 = 15 cells; one of 2 rounds to
        // none, and only its figure shows.
        const int n = static_cast<int>(
            std::lround(static_cast<double>(std::abs(f.netMinutes)) * kBarWidth / most));
        out += Fit(GroupLabel(r.totals, key), kKeyWidth) +
               Format("%9s ", Grouped(f.netMinutes, true).c_str()) +
               (f.netMinutes >= 0 ? paint.Cells(n, "42", '+') : paint.Cells(n, "41", '-')) + "\n";
    }
}

// The return of each group on one scale: the band as a bar, the exact
// return as "|" and the real return as "*".
void ReturnChart(const Report& r, const Painter& paint, std::string& out) {
    double lo = 1e300, hi = -1e300;
    for (const auto& [key, f] : r.totals.groups) {
        const Band b = ReturnBand(f, r.exact);
        if (b.verdict == Verdict::None) continue;
        lo = std::min({lo, b.low, b.real});
        hi = std::max({hi, b.high, b.real});
    }
    // Still inverted means no group has a band, and then the chart is left out, heading included.
    if (lo > hi) return;
    // A span under one point is widened upward, which also prevents a division by zero when all
    // the values coincide.
    if (hi - lo < 1) hi = lo + 1;
    const int width = 40;
    // Column of a percentage, with lo at 0 and hi at 39. On a scale of 90 to 100, 95 gives 0.5 *
    // 39 = 19.5, rounded to 20. The range was taken from low, high and real, so the clamp also
    // covers an exact value outside it.
    auto at = [&](double v) {
        return std::clamp(static_cast<int>(std::lround((v - lo) / (hi - lo) * (width - 1))), 0,
                          width - 1);
    };
    out += Format("Return by %s: * real, | exact, the bar what chance allows (%.1f%% to %.1f%%)\n",
                  GroupName(r.totals.by), lo, hi);
    for (const auto& [key, f] : r.totals.groups) {
        const Band b = ReturnBand(f, r.exact);
        if (b.verdict == Verdict::None) continue;
        std::string line = Fit(GroupLabel(r.totals, key), kKeyWidth) +
                           Format("%8s %-4s ", Percent(b.real).c_str(), VerdictWord(b.verdict));
        const int from = at(b.low), to = at(b.high), exact = at(b.exact), real = at(b.real);
        for (int i = 0; i < width; ++i) {
            const bool inBand = i >= from && i <= to;
            // Where marks fall on one column, the real return wins over the exact one, and that
            // over the band, so a row can lack its "|".
            if (i == real) {
                line += paint.Mark("*", b.verdict == Verdict::Above   ? "31"
                                        : b.verdict == Verdict::Below ? "33"
                                                                      : "32");
            } else if (i == exact) {
                line += inBand && paint.colour ? "\x1b[44m|\x1b[0m" : "|";
            } else if (inBand) {
                line += paint.Cells(1, "44", '=');
            } else {
                line += paint.colour ? " " : ".";
            }
        }
        out += line + "\n";
    }
}

}  // namespace

std::string ReportText(const Report& r, bool colour) {
    const Painter paint{colour};
    const Totals& t = r.totals;
    const Figures& a = t.all;
    std::string out;
    const std::string period = t.period.since.empty() && t.period.until.empty()
                                   ? std::string("the whole record")
                                   : t.period.since + " to " + t.period.until;
    out += "Tollvane sessions in " + r.gameDir + ", " + period + ", by " + GroupName(t.by) + "\n";
    if (r.counts.damaged > 0)
        out += Format("(%lld damaged lines of the record skipped)\n",
                      static_cast<long long>(r.counts.damaged));
    out += "\n";
    out += Format("%-16s%10s     %-16s%10s\n", "Sessions", Grouped(a.sessions).c_str(), "Hands",
                  Grouped(a.hands).c_str());
    out += Format("%-16s%10s     %-16s%10s\n", "Minutes in", Grouped(a.minutesIn).c_str(),
                  "Minutes out", Grouped(a.minutesOut).c_str());
    out += Format("%-16s%10s     %-16s%10s (event %s, maximum %s)\n", "Minutes played",
                  Grouped(a.minutesPlayed).c_str(), "Banked",
                  Grouped(a.depositEvent + a.depositMax).c_str(), Grouped(a.depositEvent).c_str(),
                  Grouped(a.depositMax).c_str());
    out += Format("%-16s%10s     %s\n", "Net minutes", Grouped(a.netMinutes, true).c_str(),
                  a.netMinutes > 0   ? "the door gave callers this much time"
                  : a.netMinutes < 0 ? "the door took this much time from callers"
                                     : "the door gave and took nothing");
    out += Format("%-16s%10s     %-16s%10s\n", "Coins bet", Grouped(a.coinsBet).c_str(),
                  "Coins paid", Grouped(a.coinsPaid).c_str());
    out += BandLine("Return", ReturnBand(a, r.exact));
    out += BandLine("Hit frequency", HitBand(a, r.exact));
    out += "\n";

    // Five callers here, against ten in the HTML and JSON reports.
    const auto top = TopCallers(r, 5);
    if (!top.empty())
        out += Format("%-36s%10s%8s%9s\n", "Callers who gained the most", "Net", "Hands", "Return");
    for (const CallerFigures* c : top) {
        const Band b = ReturnBand(c->second, r.exact);
        out += "  " + Fit(c->first, 34) +
               Format("%10s%8s", Grouped(c->second.netMinutes, true).c_str(),
                      Grouped(c->second.hands).c_str()) +
               (b.verdict == Verdict::None
                    ? Format("%9s\n", "-")
                    : Format("%9s %s\n", Percent(b.real).c_str(), VerdictWord(b.verdict)));
    }
    if (!top.empty()) out += Wrapped(AboveChanceNote(r), 78);
    out += "\n";

    if (!t.groups.empty()) {
        // The name must begin with a lower-case ASCII letter: subtracting 32 below makes it a
        // capital, 100 for d becoming 68 for D.
        std::string by = GroupName(t.by);
        by[0] = static_cast<char>(by[0] - 32);
        out += Format("%-12s%6s%8s%9s%9s%8s%9s  %s\n", by.c_str(), "Sess.", "Hands", "Min in",
                      "Min out", "Net", "Return", "Chance allows");
        for (const auto& [key, f] : t.groups) {
            const Band b = ReturnBand(f, r.exact);
            out += Fit(GroupLabel(t, key), kKeyWidth) +
                   Format("%6s%8s%9s%9s%8s", Grouped(f.sessions).c_str(), Grouped(f.hands).c_str(),
                          Grouped(f.minutesIn).c_str(), Grouped(f.minutesOut).c_str(),
                          Grouped(f.netMinutes, true).c_str());
            if (b.verdict == Verdict::None)
                out += Format("%9s\n", "-");
            else
                out += Format("%9s  %.1f-%.1f%% %s\n", Percent(b.real).c_str(), b.low, b.high,
                              VerdictWord(b.verdict));
        }
        out += "\n";
        NetChart(r, paint, out);
        out += "\n";
        ReturnChart(r, paint, out);
        out += "\n";
    }

    out += "Time bank: minutes deposited in the period, and what THEBANK.EXT holds now\n";
    const std::vector<BankRow> bank = BankRows(r);
    if (bank.empty())
        out += "  no deposits\n";
    else
        out += Format("  %-36s%10s%10s%14s\n", "Caller", "event", "maximum", "owed now");
    // Two spaces, the name and three figures make 2 + 36 + 10 + 10 + 14 = 72 columns, matching the
    // heading above.
    for (const BankRow& b : bank)
        out += "  " + Fit(b.caller, 36) +
               Format("%10s%10s%14s\n", Grouped(b.event).c_str(), Grouped(b.maximum).c_str(),
                      Grouped(b.owed).c_str());
    // This can follow a filled table, since deposits come from the record and not from the bank
    // file.
    if (r.bankFiles.empty()) out += "  (no configuration here names a time bank)\n";
    out += "\n";

    out += "How the sessions ended\n";
    for (const auto& [reason, n] : t.ends)
        out += "  " + Fit(reason, 50) + Format("%10s\n", Grouped(n).c_str());
    if (t.ends.empty()) out += "  no sessions\n";
    out += "\n";
    out += "The error log's reasons in the period (TLVN_ERR.LOG)\n";
    if (!r.errors.present) out += "  no error log\n";
    for (const auto& [reason, n] : r.errors.dated)
        out += "  " + Fit(reason, 50) + Format("%10s\n", Grouped(n).c_str());
    for (const auto& [reason, n] : r.errors.undated)
        out += "  " + Fit(reason + " (undated)", 50) + Format("%10s\n", Grouped(n).c_str());
    // "none" needs an existing log with both lists empty; a missing log has already had its own
    // line.
    if (r.errors.present && r.errors.dated.empty() && r.errors.undated.empty()) out += "  none\n";
    return out;
}

}  // namespace tv::stats
