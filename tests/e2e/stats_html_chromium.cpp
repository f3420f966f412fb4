// tlvn-stats' HTML page in a real browser: headless Chromium lays the page
// out, and the charts as drawn hold the figures of a record made here (each
// bar as tall as its net minutes on the chart's scale, green for minutes
// given, red for minutes taken; each caller's return inside its band, or
// above it for a caller who won every hand). A small page of the test's
// own loads the report in a frame and reads the drawn shapes back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Chromium() {
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (::access(p, X_OK) == 0) return p;
    return "";
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* kHeader =
    "start\tend\tnode\tcaller\tminutes_in\tminutes_out\tminutes_played\tnet_minutes\t"
    "deposit_event\tdeposit_max\thands\tcoins_bet\tcoins_paid\tcoin_value\tpays\tnothing\t"
    "jacks_or_better\ttwo_pairs\tthree_of_a_kind\tstraight\tflush\tfull_house\tfour_of_a_kind\t"
    "straight_flush\troyal_flush\texit_code\treason\r\n";

struct Session {
    const char* caller;
    int net, hands, paid;
    std::vector<int> classes;  // ten counts
};

// The callers' sessions, and what the charts must show for each.
const Session kSessions[] = {
    {"ALICE", 40, 120, 700, {60, 30, 20, 8, 1, 1, 0, 0, 0, 0}},
    {"ALICE", 26, 80, 433, {40, 20, 14, 6, 0, 0, 0, 0, 0, 0}},
    {"BOB", -12, 100, 400, {58, 24, 14, 4, 0, 0, 0, 0, 0, 0}},
    {"LUCKY", 30, 300, 4500, {0, 0, 300, 0, 0, 0, 0, 0, 0, 0}},
    {"ZERO", 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

std::string Record() {
    std::string r = kHeader;
    for (const Session& s : kSessions) {
        r += std::string("2026-03-14 10:00:00\t2026-03-14 10:30:00\t1\t") + s.caller + "\t60\t" +
             std::to_string(60 - 30 + s.net) + "\t30\t" + std::to_string(s.net) + "\t0\t0\t" +
             std::to_string(s.hands) + "\t" + std::to_string(5 * s.hands) + "\t" +
             std::to_string(s.paid) + "\t2\t5 15 20 25 30 35 50 70 90";
        for (int c : s.classes) r += "\t" + std::to_string(c);
        r += "\t0\tQuit\r\n";
    }
    return r;
}

// Reads back every bar and every return mark as the browser drew them.
const char* kProbe = R"(<!DOCTYPE html>
<html><body>
<iframe id="report" src="page.html" width="1400" height="2400"></iframe>
<pre id="drawn">not loaded</pre>
<script>
document.getElementById('report').onload = function () {
  const d = this.contentDocument, out = [];
  for (const chart of ['net-chart', 'net-chart-groups']) {
    const zero = d.querySelector('#' + chart + ' line').getBoundingClientRect().top;
    for (const r of d.querySelectorAll('#' + chart + ' rect.bar')) {
      const b = r.getBoundingClientRect();
      out.push([chart, r.dataset.key, r.dataset.value, b.height, b.top - zero, b.bottom - zero,
                getComputedStyle(r).fill].join('|'));
    }
  }
  for (const g of d.querySelectorAll('#return-chart g.return')) {
    const band = g.querySelector('rect.band').getBoundingClientRect();
    const dot = g.querySelector('circle.real').getBoundingClientRect();
    const exact = g.querySelector('line.exact').getBoundingClientRect();
    out.push(['return', g.dataset.key, g.dataset.real, g.dataset.verdict, band.top, band.bottom,
              (dot.top + dot.bottom) / 2, (exact.top + exact.bottom) / 2].join('|'));
  }
  document.getElementById('drawn').textContent = out.join('\n');
};
</script>
</body></html>
)";

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

TEST(StatsHtml, ChartsInChromiumHoldTheFigures) {
    const std::string chromium = Chromium();
    if (chromium.empty())
        GTEST_SKIP() << "no headless Chromium here: Debian's chromium package "
                        "(scripts/install-deps.sh installs it) is needed to render the page";
    char tmpl[] = "/tmp/tv_stats_html_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    WriteAll(dir + "/TLVNSESS.TSV", Record());
    ASSERT_EQ(Shell(std::string("'") + TV_STATS + "' --all --by caller --html '" + dir +
                    "/page.html' '" + dir + "' >/dev/null"),
              0);
    WriteAll(dir + "/probe.html", kProbe);

    const std::string flags =
        " --headless=new --no-sandbox --disable-gpu --no-first-run "
        "--user-data-dir='" +
        dir + "/profile' ";
    ASSERT_EQ(
        Shell("'" + chromium + "'" + flags +
              "--allow-file-access-from-files --virtual-time-budget=10000 --dump-dom 'file://" +
              dir + "/probe.html' >'" + dir + "/dom.html' 2>/dev/null"),
        0);
    // The page on its own, as a sysop opens it: drawn without a network.
    ASSERT_EQ(Shell("'" + chromium + "'" + flags + "--window-size=1400,1600 --screenshot='" + dir +
                    "/page.png' 'file://" + dir + "/page.html' >/dev/null 2>&1"),
              0);
    EXPECT_GT(fs::file_size(dir + "/page.png"), 10000u);

    const std::string dom = ReadAll(dir + "/dom.html");
    const std::size_t at = dom.find("<pre id=\"drawn\">");
    ASSERT_NE(at, std::string::npos) << dom;
    const std::string drawn = dom.substr(at + 16, dom.find("</pre>", at) - at - 16);

    // Worked out here: the net minutes by caller; the tallest bar is 100 px.
    std::map<std::string, int> net, hands, paid;
    for (const Session& s : kSessions) {
        net[s.caller] += s.net;
        hands[s.caller] += s.hands;
        paid[s.caller] += s.paid;
    }
    int most = 0;
    for (const auto& [c, n] : net) most = std::max(most, std::abs(n));

    int days = 0, bars = 0, marks = 0;
    for (const std::string& line : Split(drawn, '\n')) {
        const auto f = Split(line, '|');
        SCOPED_TRACE(line);
        if (f[0] == "net-chart") {
            // The day's bar: all sessions were on 14 March, the tallest bar.
            ASSERT_EQ(f.size(), 7u);
            ++days;
            int total = 0;
            for (const auto& [c, n] : net) total += n;
            EXPECT_EQ(f[1], "2026-03-14");
            EXPECT_EQ(std::stoi(f[2]), total);
            EXPECT_NEAR(std::stod(f[3]), 100, 0.5);
            EXPECT_EQ(f[6], "rgb(26, 152, 80)");
        } else if (f[0] == "net-chart-groups") {
            ASSERT_EQ(f.size(), 7u);
            ++bars;
            const int n = net.at(f[1]);
            EXPECT_EQ(std::stoi(f[2]), n);
            EXPECT_NEAR(std::stod(f[3]), std::round(std::abs(n) * 100.0 / most), 0.5);
            if (n > 0) {
                EXPECT_NEAR(std::stod(f[5]), 0, 0.5);  // standing on the zero line
                EXPECT_EQ(f[6], "rgb(26, 152, 80)");
            } else if (n < 0) {
                EXPECT_NEAR(std::stod(f[4]), 0, 0.5);  // hanging from it
                EXPECT_EQ(f[6], "rgb(215, 48, 39)");
            }
        } else if (f[0] == "return") {
            ASSERT_EQ(f.size(), 8u);
            ++marks;
            const double real = 100.0 * paid.at(f[1]) / (5.0 * hands.at(f[1]));
            EXPECT_NEAR(std::stod(f[2]), real, 1e-4);
            const double top = std::stod(f[4]), bottom = std::stod(f[5]);
            const double dot = std::stod(f[6]), exact = std::stod(f[7]);
            EXPECT_GT(exact, top);
            EXPECT_LT(exact, bottom);
            if (std::string(f[1]) == "LUCKY") {
                EXPECT_EQ(f[3], "above what chance allows");
                EXPECT_LT(dot, top);  // drawn above its band
            } else {
                EXPECT_EQ(f[3], "within what chance allows");
                EXPECT_GE(dot, top);
                EXPECT_LE(dot, bottom);
            }
        }
    }
    EXPECT_EQ(days, 1);   // minutes per day, whatever the grouping
    EXPECT_EQ(bars, 4);   // one per caller
    EXPECT_EQ(marks, 3);  // ZERO played no hand
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
