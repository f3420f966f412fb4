// Fuzzes the telnet framer of the caller link. The first input byte is a
// seed for the places where the rest is cut into pieces; the caller's data
// must come out the same whether the bytes arrive whole, in those pieces or
// one by one, and never longer than what went in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/telnet_framer.h"

namespace {

std::string Decode(const uint8_t* data, std::size_t size, uint8_t seed, bool byteByByte) {
    tv::TelnetDecoder decoder;
    std::string out;
    std::size_t at = 0;
    uint32_t state = seed * 2654435761u + 1;
    while (at < size) {
        std::size_t piece = 1;
        if (!byteByByte) {
            state = state * 1103515245u + 12345u;
            piece = 1 + (state >> 16) % 7;
        }
        if (piece > size - at) piece = size - at;
        decoder.Feed(data + at, piece, out);
        at += piece;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t seed = data[0];
    const uint8_t* bytes = data + 1;
    const std::size_t n = size - 1;

    tv::TelnetDecoder whole;
    std::string expected;
    whole.Feed(bytes, n, expected);
    tvfuzz::Require(expected.size() <= n);
    tvfuzz::Require(Decode(bytes, n, seed, false) == expected);
    tvfuzz::Require(Decode(bytes, n, seed, true) == expected);

    // Data without IAC or CR passes unchanged.
    bool plain = true;
    for (std::size_t i = 0; i < n && plain; ++i) plain = bytes[i] != 0xFF && bytes[i] != '\r';
    if (plain) tvfuzz::Require(expected == std::string(reinterpret_cast<const char*>(bytes), n));
    return 0;
}
