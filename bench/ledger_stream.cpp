// Time of the turn ledger's two passes over TLVN.TRN at 100,000 and
// 1,000,000 lines: the start-up read of the caller's count (the caller's line
// in the middle, and no line for the caller at all) and the settlement's
// rewrite (the caller's line in the middle, replaced at the end). Peak
// memory of the door with such a ledger: bench/ledger_figures.py.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "session/session_info.h"
#include "game/game_state.h"
#include "game/ledger.h"

namespace {

namespace fs = std::filesystem;

// A scratch game directory, made current for the benchmark's run.
class GameDir {
  public:
    GameDir() {
        char tmpl[] = "/tmp/tv_ledger_bench_XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~GameDir() {
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

  private:
    fs::path dir_, old_;
};

// `lines` callers' lines, the bench caller's among them at the middle when
// `withCaller`.
void WriteLedger(std::size_t lines, bool withCaller) {
    std::ofstream out("TLVN.TRN", std::ios::binary | std::ios::trunc);
    std::string chunk;
    for (std::size_t i = 0; i < lines; ++i) {
        if (withCaller && i == lines / 2) {
            chunk += "BENCH CALLER:42\r\n";
            continue;
        }
        chunk += "CALLER NUMBER " + std::to_string(i) + ":" + std::to_string(i % 100) + "\r\n";
        if (chunk.size() > (1u << 16)) {
            out << chunk;
            chunk.clear();
        }
    }
    out << chunk;
}

void ReadTurnsOver(benchmark::State& state, bool withCaller) {
    GameDir dir;
    const auto lines = static_cast<std::size_t>(state.range(0));
    WriteLedger(lines, withCaller);
    tv::Session.UserName = "BENCH CALLER";
    for (auto _ : state) {
        tv::Game.TurnsToday = 0;
        tv::ReadTurns();
        benchmark::DoNotOptimize(tv::Game.TurnsToday);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["ns/line"] = benchmark::Counter(
        static_cast<double>(lines),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadTurnsCallerInTheMiddle(benchmark::State& state) {
    ReadTurnsOver(state, true);
}
void BM_ReadTurnsCallerAbsent(benchmark::State& state) {
    ReadTurnsOver(state, false);
}

void BM_SaveTurns(benchmark::State& state) {
    GameDir dir;
    const auto lines = static_cast<std::size_t>(state.range(0));
    WriteLedger(lines, true);
    tv::Session.UserName = "BENCH CALLER";
    tv::Game.TurnsToday = 43;
    for (auto _ : state) tv::SaveTurns();
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["ns/line"] = benchmark::Counter(
        static_cast<double>(lines),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ReadTurnsCallerInTheMiddle)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTurnsCallerAbsent)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTurns)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
