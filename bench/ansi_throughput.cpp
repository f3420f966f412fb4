// Throughput of the local ANSI interpreter path: the character walk that
// feeds escape sequences to the interpreter and draws everything else on
// the local screen, over a 64 KiB ANSI picture of the kind sysops draw
// (colour changes every few cells, cursor positioning and skips, block
// glyphs, CR LF line ends).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/screen.h"
#include "term/ansi.h"
#include "term/output.h"

namespace {

constexpr std::size_t kPictureBytes = 64 * 1024;

std::string MakePicture(std::size_t size) {
    static const char kGlyphs[] = "\xDB\xB0\xB1\xB2\xDC\xDF\xDD\xDE";
    uint32_t seed = 20260314;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    std::string pic = "\x1B[0m\x1B[2J";
    int row = 1;
    while (pic.size() < size) {
        pic += "\x1B[" + std::to_string(row) + ";1H";
        int col = 1;
        while (col <= 79) {
            int run = 1 + static_cast<int>(next(8));
            if (col + run > 80) run = 80 - col;
            pic += next(2) ? "\x1B[1;3" : "\x1B[0;3";
            pic += static_cast<char>('0' + next(8));
            pic += ";4";
            pic += static_cast<char>('0' + next(8));
            pic += 'm';
            if (next(6) == 0) {
                pic += "\x1B[" + std::to_string(run) + "C";
            } else {
                for (int i = 0; i < run; ++i) pic += kGlyphs[next(8)];
            }
            col += run;
        }
        pic += "\r\n";
        row = row % 23 + 1;
    }
    pic.resize(size);
    return pic;
}

void BM_ShowLocallyAnsiPicture(benchmark::State& state) {
    const std::string picture = MakePicture(kPictureBytes);
    tv::ResetLocalScreen();
    tv::Ansi = tv::AnsiState{};
    for (auto _ : state) {
        tv::ShowLocally(picture);
        benchmark::DoNotOptimize(tv::Screen.Cells.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(picture.size()));
}
BENCHMARK(BM_ShowLocallyAnsiPicture);

}  // namespace
