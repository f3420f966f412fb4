// One page that opens anywhere without a network: inline CSS, inline SVG,
// no script. Each bar and mark of a chart carries its figure in a title
// (shown on hover) and in data- attributes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "stats/report.h"
#include "stats/stats_options.h"

namespace tv::stats {
namespace {

// Builds the whole page as one string, from the totals table down to the error log's reasons.
// ReportHtml walks the Report in page order and leaves the drawing to NetChart and ReturnChart,
// and the table rows to Row and BandCell. These helpers differ on escaping: the charts escape
// their own labels, while Row inserts cells as they come, so free text has to pass through Escape
// before it gets there. Format cuts its result at 1023 characters, so it suits short pieces with
// bounded contents.
std::string Format(const char* format, auto... args) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// One pass over the bytes, so the ampersand of an inserted entity is not escaped again; a second
// call on the result would do that and show entities as text. Both kinds of quote are replaced
// because the labels also go into attribute values. Bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Pct(double v) {
    return Format("%.2f%%", v);
}

const char* VerdictText(Verdict v) {
    return v == Verdict::Above    ? "above what chance allows"
           : v == Verdict::Below  ? "below what chance allows"
           : v == Verdict::Within ? "within what chance allows"
                                  : "no hands";
}

// Chart geometry: a slot per group, bars of 100 pixels for the largest
// figure on either side of the zero line.
constexpr int kSlot = 24, kBar = 16, kLeft = 60, kHalf = 100, kTop = 20;

// Draws a bar per group, scaled to the largest absolute net among them. The id is a parameter
// because the page can hold two of these charts and an HTML id must be unique.
std::string NetChart(const std::vector<std::pair<std::string, Figures>>& groups, GroupBy by,
                     const char* id) {
    // Starting at 1 keeps the division below from being by zero when every net is zero.
    int64_t most = 1;
    for (const auto& [key, f] : groups) most = std::max(most, std::abs(f.netMinutes));
    // Ten groups give 60 + 10 * 24 + 20 = 320 pixels. The slot is wider than the bar, so the first
    // bar starts at x 64 and the second at 88.
    const int width = kLeft + static_cast<int>(groups.size()) * kSlot + 20;
    const int zero = kTop + kHalf;
    std::string s = Format(
        "<svg id=\"%s\" class=\"net-chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" "
        "height=\"%d\" "
        "data-scale-minutes=\"%lld\" data-zero-y=\"%d\">\n",
        id, width, zero + kHalf + 60, static_cast<long long>(most), zero);
    s += Format("<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", width,
                zero + kHalf + 60);
    s += Format("<text x=\"4\" y=\"%d\" font-size=\"11\">+%s</text>\n", kTop + 4,
                Grouped(most).c_str());
    s += Format("<text x=\"4\" y=\"%d\" font-size=\"11\">-%s</text>\n", zero + kHalf + 4,
                Grouped(most).c_str());
    int i = 0;
    for (const auto& [key, f] : groups) {
        const int x = kLeft + i * kSlot + (kSlot - kBar) / 2;
        // With a largest figure of 200, a net of -50 gives 50 * 100 / 200 = 25 pixels. A small net
        // can round to a height of 0; its figure is still in the title and in data-value.
        const int h = static_cast<int>(
            std::lround(static_cast<double>(std::abs(f.netMinutes)) * kHalf / most));
        // SVG y grows downward: a positive bar starts at zero - h and ends on the zero line, a
        // negative one starts on the line and hangs below. A net of 0 counts as given.
        const bool gave = f.netMinutes >= 0;
        const std::string label = Escape(GroupLabel(by, key));
        s += Format(
            "<rect class=\"bar %s\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" "
            "data-key=\"%s\" data-value=\"%lld\"><title>%s: %s minutes</title></rect>\n",
            gave ? "gave" : "took", x, gave ? zero - h : zero, kBar, h,
            gave ? "#1a9850" : "#d73027", label.c_str(), static_cast<long long>(f.netMinutes),
            label.c_str(), Grouped(f.netMinutes, true).c_str());
        s += Format(
            "<text x=\"%d\" y=\"%d\" font-size=\"10\" transform=\"rotate(60 %d %d)\">%s</text>\n",
            x, zero + kHalf + 12, x, zero + kHalf + 12, label.c_str());
        ++i;
    }
    // Drawn after the bars so that the zero line lies on top of them.
    s += Format(
        "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#000000\" stroke-width=\"1\"/>\n",
        kLeft - 4, zero, width - 10, zero);
    return s + "</svg>\n";
}

std::string ReturnChart(const Report& r) {
    const auto& groups = r.totals.groups;
    // An inverted range marks that nothing has been seen; lo > hi still holds after the loop only
    // if no group had a verdict other than None.
    double lo = 1e300, hi = -1e300;
    for (const auto& [key, f] : groups) {
        const Band b = ReturnBand(f, r.exact);
        if (b.verdict == Verdict::None) continue;
        lo = std::min({lo, b.low, b.real});
        hi = std::max({hi, b.high, b.real});
    }
    if (lo > hi) return "<p>No hands in the period.</p>\n";
    // At least one percentage point of margin on each side keeps hi - lo at about 2 or more, so y
    // does not divide by zero. For 90 to 110 the pad is 1 and the scale runs from 89 to 111.
    const double pad = std::max(1.0, (hi - lo) * 0.05);
    lo -= pad;
    hi += pad;
    const int height = 2 * kHalf;
    // Maps a percentage to a pixel row, higher values nearer the top. On a scale of 89 to 111, 100
    // lands at 20 + 11 / 22 * 200 = 120.
    auto y = [&](double v) { return kTop + (hi - v) / (hi - lo) * height; };
    const int width = kLeft + static_cast<int>(groups.size()) * kSlot + 20;
    std::string s = Format(
        "<svg id=\"return-chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" "
        "height=\"%d\" data-top-percent=\"%.6f\" data-bottom-percent=\"%.6f\" data-top-y=\"%d\" "
        "data-bottom-y=\"%d\">\n",
        width, kTop + height + 60, hi, lo, kTop, kTop + height);
    s += Format("<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", width,
                kTop + height + 60);
    s += Format("<text x=\"4\" y=\"%d\" font-size=\"11\">%.1f%%</text>\n", kTop + 4, hi);
    s += Format("<text x=\"4\" y=\"%d\" font-size=\"11\">%.1f%%</text>\n", kTop + height + 4, lo);
    int i = 0;
    for (const auto& [key, f] : groups) {
        const Band b = ReturnBand(f, r.exact);
        // i advances before the check for no hands below, so a group without a band still takes
        // its slot and keeps its label.
        const int x = kLeft + i++ * kSlot + (kSlot - kBar) / 2;
        const std::string label = Escape(GroupLabel(r.totals, key));
        s += Format(
            "<text x=\"%d\" y=\"%d\" font-size=\"10\" transform=\"rotate(60 %d %d)\">%s</text>\n",
            x, kTop + height + 12, x, kTop + height + 12, label.c_str());
        if (b.verdict == Verdict::None) continue;
        s += Format(
            "<g class=\"return\" data-key=\"%s\" data-real=\"%.6f\" data-exact=\"%.6f\" "
            "data-low=\"%.6f\" data-high=\"%.6f\" data-verdict=\"%s\"><title>%s: return %s, "
            "exact %s, chance allows %s to %s (%s)</title>\n",
            label.c_str(), b.real, b.exact, b.low, b.high, VerdictText(b.verdict), label.c_str(),
            Pct(b.real).c_str(), Pct(b.exact).c_str(), Pct(b.low).c_str(), Pct(b.high).c_str(),
            VerdictText(b.verdict));
        // The rectangle starts at the high end, since that has the smaller y. Band, exact line and
        // dot are emitted in this order because later SVG shapes cover earlier ones.
        s += Format(
            "<rect class=\"band\" x=\"%d\" y=\"%.2f\" width=\"%d\" height=\"%.2f\" "
            "fill=\"#9ecae1\"/>\n",
            x, y(b.high), kBar, y(b.low) - y(b.high));
        s += Format(
            "<line class=\"exact\" x1=\"%d\" y1=\"%.2f\" x2=\"%d\" y2=\"%.2f\" stroke=\"#08306b\" "
            "stroke-width=\"2\"/>\n",
            x - 2, y(b.exact), x + kBar + 2, y(b.exact));
        s += Format("<circle class=\"real\" cx=\"%d\" cy=\"%.2f\" r=\"4\" fill=\"%s\"/>\n</g>\n",
                    x + kBar / 2, y(b.real),
                    b.verdict == Verdict::Above   ? "#d73027"
                    : b.verdict == Verdict::Below ? "#fdae61"
                                                  : "#1a9850");
    }
    return s + "</svg>\n";
}

// Only the tags go through Format; cell text is appended directly, so its length is not limited by
// the buffer, and it is not escaped here.
std::string Row(const std::vector<std::string>& cells, const char* tag = "td") {
    std::string s = "<tr>";
    for (const std::string& c : cells) s += Format("<%s>", tag) + c + Format("</%s>", tag);
    return s + "</tr>\n";
}

std::string BandCell(const Band& b) {
    if (b.verdict == Verdict::None) return "-";
    return Pct(b.real) + " (exact " + Pct(b.exact) + ", chance allows " + Pct(b.low) + " to " +
           Pct(b.high) + ": " + VerdictText(b.verdict) + ")";
}

}  // namespace

std::string ReportHtml(const Report& r) {
    const Totals& t = r.totals;
    const Figures& a = t.all;
    const std::string period = t.period.since.empty() && t.period.until.empty()
                                   ? std::string("the whole record")
                                   : t.period.since + " to " + t.period.until;
    std::string s =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Tollvane sessions: " +
        Escape(period) +
        "</title>\n<style>\n"
        "body{font-family:sans-serif;margin:1.5em;color:#222;background:#fff}\n"
        "table{border-collapse:collapse;margin:0.5em 0 1.5em}\n"
        "td,th{border:1px solid #bbb;padding:2px 8px;text-align:right}\n"
        "td:first-child,th:first-child{text-align:left}\n"
        "svg{display:block;margin:0.5em 0 1.5em}\n"
        "</style>\n</head>\n<body>\n";
    s += "<h1>Tollvane sessions in " + Escape(r.gameDir) + "</h1>\n";
    s += "<p>" + Escape(period) + ", by " + GroupName(t.by) + ".</p>\n";
    s += "<table id=\"totals\">\n";
    // Escapes the value but not the label, so labels must be plain text or ready markup.
    auto line = [&](const char* label, const std::string& value) {
        s += Row({label, Escape(value)});
    };
    line("Sessions", Grouped(a.sessions));
    line("Hands", Grouped(a.hands));
    line("Minutes in", Grouped(a.minutesIn));
    line("Minutes out", Grouped(a.minutesOut));
    line("Minutes played", Grouped(a.minutesPlayed));
    line("Net minutes (+ given away, - taken)", Grouped(a.netMinutes, true));
    line("Banked before events", Grouped(a.depositEvent));
    line("Banked above the maximum winnings", Grouped(a.depositMax));
    line("Coins bet", Grouped(a.coinsBet));
    line("Coins paid", Grouped(a.coinsPaid));
    line("Return", BandCell(ReturnBand(a, r.exact)));
    line("Hit frequency", BandCell(HitBand(a, r.exact)));
    s += "</table>\n";

    s += "<h2>Callers who gained the most</h2>\n<table id=\"top-callers\">\n";
    s += Row({"Caller", "Net minutes", "Hands", "Return"}, "th");
    for (const CallerFigures* c : TopCallers(r, 10))
        s += Row({Escape(c->first), Grouped(c->second.netMinutes, true), Grouped(c->second.hands),
                  BandCell(ReturnBand(c->second, r.exact))});
    s += "</table>\n<p>" + Escape(AboveChanceNote(r)) + "</p>\n";

    s += "<h2>Minutes given away (+) or taken (-) per day</h2>\n";
    s += NetChart(t.days, GroupBy::Day, "net-chart");
    // When the report is grouped by day this chart would repeat the one above.
    if (t.by != GroupBy::Day) {
        s += "<h2>Minutes given away (+) or taken (-) by " + std::string(GroupName(t.by)) +
             "</h2>\n";
        s += NetChart(t.groups, t.by, "net-chart-groups");
    }
    s += "<h2>Return against the exact value, with the band chance allows</h2>\n";
    s += "<p>Blue: three standard deviations of the hands played around the exact return "
         "with the best play (dark line); dot: the real return.</p>\n";
    s += ReturnChart(r);

    s += "<h2>By " + std::string(GroupName(t.by)) + "</h2>\n<table id=\"groups\">\n";
    s += Row({GroupName(t.by), "Sessions", "Hands", "Minutes in", "Minutes out", "Net minutes",
              "Return"},
             "th");
    for (const auto& [key, f] : t.groups)
        s += Row({Escape(GroupLabel(t, key)), Grouped(f.sessions), Grouped(f.hands),
                  Grouped(f.minutesIn), Grouped(f.minutesOut), Grouped(f.netMinutes, true),
                  BandCell(ReturnBand(f, r.exact))});
    s += "</table>\n";

    s += "<h2>Time bank</h2>\n<table id=\"bank\">\n";
    s += Row({"Caller", "Deposited before events", "Deposited above the maximum",
              "THEBANK.EXT holds now"},
             "th");
    // BankRows has merged both sources, so a caller with a balance but no deposits in the period
    // shows zeros in the first two figures.
    for (const BankRow& b : BankRows(r))
        s += Row({Escape(b.caller), Grouped(b.event), Grouped(b.maximum), Grouped(b.owed)});
    s += "</table>\n";

    s += "<h2>How the sessions ended</h2>\n<table id=\"ends\">\n";
    for (const auto& [reason, n] : t.ends) s += Row({Escape(reason), Grouped(n)});
    s += "</table>\n<h2>The error log's reasons</h2>\n<table id=\"errors\">\n";
    for (const auto& [reason, n] : r.errors.dated) s += Row({Escape(reason), Grouped(n)});
    // Undated reasons have their own rows with a suffix, so a reason found in both lists appears
    // twice instead of being summed.
    for (const auto& [reason, n] : r.errors.undated)
        s += Row({Escape(reason) + " (undated)", Grouped(n)});
    s += "</table>\n</body>\n</html>\n";
    return s;
}

}  // namespace tv::stats
