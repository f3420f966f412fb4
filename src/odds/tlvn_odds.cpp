// tlvn-odds: the exact return of a configuration's pay table under the
// best play, or the holds of one deal ranked.
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "odds/analysis.h"
#include "odds/command_line.h"
#include "odds/hold_ranking.h"
#include "odds/parallel.h"
#include "odds/pay_config.h"
#include "odds/report_json.h"
#include "odds/report_text.h"
#include "platform/program_version.h"

namespace {

// Returns the exit status for bad arguments, so that main can report and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "tlvn-odds: %s\n", message.c_str());
    return 2;
}

// Writes by length, so a percent sign in the text is not taken as a format. Errors stay recorded
// on the stream for the check at the end of main.
void Write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tv::odds;
    const auto parsed = ParseOddsOptions(std::vector<std::string>(argv + 1, argv + argc));
    // The parse gives either an error text or the options; `options` refers into `parsed`, which
    // must therefore outlive it.
    if (const auto* error = std::get_if<std::string>(&parsed)) return Fail(*error);
    const OddsOptions& options = std::get<OddsOptions>(parsed);
    if (options.help) {
        Write(kOddsHelp);
        return 0;
    }
    if (options.version) {
        Write(tv::VersionText("tlvn-odds"));
        return 0;
    }
    // A malformed hand is reported before the configuration is read.
    std::variant<WrittenHand, std::string> hand;
    if (options.hand) {
        hand = ParseHand(*options.hand);
        if (const auto* error = std::get_if<std::string>(&hand)) return Fail("--hand: " + *error);
    }

    const PayConfigOutcome read = ReadPayConfig(options.config);
    // The config is absent only with a nonzero exit code, which is passed on unchanged.
    if (!read.config) return read.exitCode;
    const PayConfig& config = *read.config;
    // Zero or a negative number means all cores.
    const int threads = options.threads > 0 ? options.threads : AllCores();
    // The tables do not depend on the pay table, and both modes use them.
    const OddsTables tables = OddsTables::Build(threads);

    if (options.hand) {
        const WrittenHand& cards = std::get<WrittenHand>(hand);
        const HoldRanking ranking = RankHolds(cards, tables, config.pays);
        Write(options.json ? HoldJson(config, cards, ranking) : HoldTable(config, cards, ranking));
    } else {
        const OddsResult result = Analyse(tables, config.pays, threads);
        Write(options.json ? OddsJson(config, result) : OddsTable(config, result));
    }
    // Buffered output may fail only when flushed, while ferror reports earlier failed writes;
    // either gives 1, apart from the 2 for bad arguments.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
