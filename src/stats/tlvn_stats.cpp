// tlvn-stats: where the door's time went, from the session record.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "odds/parallel.h"
#include "platform/dos_files.h"
#include "platform/program_version.h"
#include "stats/report.h"
#include "stats/stats_options.h"

namespace {

using namespace tv::stats;

// Hands the code back so that main can report and return in one statement. Messages go to standard
// error and leave the report's output alone.
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "tlvn-stats: %s\n", message.c_str());
    return code;
}

// The day in local time; the text takes 10 characters and its terminator.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

// --plain and --color decide alone. Otherwise every condition must hold, and NO_COLOR counts as
// set even when its value is empty. The null test on term has to precede its use.
bool UseColour(Colour c) {
    if (c != Colour::Auto) return c == Colour::Always;
    const char* term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr && term &&
           std::string(term) != "dumb" && *term != '\0';
}

// Success here can mean only that the text reached stdio's buffer; main flushes after the report
// to learn the rest.
bool Write(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = ParseStatsOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<std::string>(&parsed)) return Fail(2, *error);
    const StatsOptions& o = std::get<StatsOptions>(parsed);
    if (o.help) return Write(kStatsHelp) ? 0 : 1;
    if (o.version) return Write(tv::VersionText("tlvn-stats")) ? 0 : 1;

    // The page is named from where the sysop stands, the rest from the game
    // directory, as the door names its files.
    std::string html;
    // Must happen before chdir, or a relative name would land in the game directory. The parser
    // refuses an empty name, so html[0] is a real character.
    if (o.html) {
        html = *o.html;
        if (html[0] != '/') {
            char cwd[4096];
            if (::getcwd(cwd, sizeof cwd)) html = std::string(cwd) + "/" + html;
        }
    }
    // Everything below opens its files relative to this directory.
    if (::chdir(o.gameDir.c_str()) != 0)
        return Fail(3, "cannot enter the game directory " + o.gameDir);

    Report r;
    r.gameDir = o.gameDir;
    const std::string record = tv::ResolveDosPath("TLVNSESS.TSV");
    Collector collector(PeriodOf(o, Today()), o.by);
    std::string error;
    // Damaged lines do not fail the run; they are tallied in r.counts.
    if (!ReadSessionRows(
            record, [&](const SessionRow& row) { collector.Add(row); }, r.counts, error))
        return Fail(3, "cannot read the session record " + o.gameDir + "/TLVNSESS.TSV: " + error);
    // Finish comes after the last row and before the next steps, which use its tables and period.
    r.totals = collector.Finish();
    r.exact = ExactTables(r.totals.tables, o.threads > 0 ? o.threads : tv::odds::AllCores());
    r.bankFiles = BankFiles();
    r.bank = BankBalances(r.bankFiles, r.bankDamaged);
    r.errors = ReadErrorReasons(tv::ResolveDosPath("TLVN_ERR.LOG"), r.totals.period);

    if (o.html) {
        std::ofstream page(html, std::ios::binary | std::ios::trunc);
        page << ReportHtml(r);
        // Closing writes out what is still buffered, so a full disk shows in the stream's state
        // before the test.
        page.close();
        if (!page) return Fail(1, "cannot write " + *o.html);
    }
    if (!Write(o.json ? ReportJson(r) : ReportText(r, UseColour(o.colour)))) return 1;
    // A write that failed late, as on a closed pipe or full disk, still gives exit status 1.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
