// Fuzzes the local ANSI interpreter: the input is cut at every ESC, and each
// piece is a sequence as the output hands it over (what followed the ESC),
// with plain text written between them. The cursor, the colours and the
// saved position always stay on the 80 x 25 screen.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/screen.h"
#include "term/ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tvfuzz::Setup();
    tv::ResetLocalScreen();
    tv::Ansi = tv::AnsiState{};
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    while (at < input.size()) {
        std::size_t next = input.find('\x1b', at + 1);
        if (next == std::string::npos) next = input.size();
        const std::string piece = input.substr(at, next - at);
        if (!piece.empty() && piece[0] == '\x1b') {
            // The sequence up to its final letter; what follows is text.
            std::size_t end = 1;
            while (end < piece.size() && !((piece[end] >= 'A' && piece[end] <= 'Z') ||
                                           (piece[end] >= 'a' && piece[end] <= 'z')))
                ++end;
            if (end < piece.size()) ++end;
            tv::InterpretAnsi(piece.substr(1, end - 1));
            for (std::size_t i = end; i < piece.size(); ++i)
                tv::ConWriteChar(static_cast<uint8_t>(piece[i]));
        } else {
            for (char c : piece) tv::ConWriteChar(static_cast<uint8_t>(c));
        }
        tvfuzz::CheckScreen();
        // The foreground carries the blink bit (16) as the console takes it.
        tvfuzz::Require(tv::Ansi.AnsiFore <= 31 && tv::Ansi.AnsiBack <= 7);
        if (tv::Ansi.HaveSavedCursor) {
            tvfuzz::Require(tv::Ansi.SavedX >= 1 && tv::Ansi.SavedX <= tv::kScreenCols);
            tvfuzz::Require(tv::Ansi.SavedY >= 1 && tv::Ansi.SavedY <= tv::kScreenRows);
        }
        at = next;
    }
    return 0;
}
