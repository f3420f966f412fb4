// The telnet decoder: commands never reach the door, IAC IAC is one 0xFF,
// CR LF and CR NUL are one CR, and every case holds however the bytes are
// split across reads.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/telnet_framer.h"

using namespace tv;
using namespace std::string_literals;

namespace {

struct FramerCase {
    const char* name;
    std::string wire;  // what the caller's client sends
    std::string keys;  // what the door must see
};

void PrintTo(const FramerCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<FramerCase> kCases = {
    {"plain text", "T4 5\r"s, "T4 5\r"s},
    {"IAC IAC is one 0xFF",
     "a\xFF\xFF"
     "b"s,
     "a\xFF"
     "b"s},
    {"WILL WONT DO DONT", "\xFF\xFB\x01x\xFF\xFC\x03y\xFF\xFD\x18z\xFF\xFE\x1F"s, "xyz"s},
    {"option byte that looks like IAC", "\xFF\xFD\xFFq"s, "q"s},
    {"subnegotiation",
     "A\xFF\xFA\x18\x00VT100\xFF\xF0"
     "B"s,
     "AB"s},
    {"IAC IAC inside a subnegotiation", "\xFF\xFA\x1F\x00\xFF\xFF\x00\x19\xFF\xF0Z"s, "Z"s},
    {"subnegotiation with a CR inside", "\xFF\xFA\x18\r\n\xFF\xF0Q"s, "Q"s},
    {"two-byte commands", "\xFF\xF1N\xFF\xF9G\xFF\xF6"s, "NG"s},
    {"CR LF", "Y\r\nN"s, "Y\rN"s},
    {"CR NUL", "\r\0T"s, "\rT"s},
    {"two Enters", "\r\n\r\n"s, "\r\r"s},
    {"CR CR", "\r\r"s, "\r\r"s},
    {"bare LF stays", "\n"s, "\n"s},
    {"NUL without CR stays", "a\0b"s, "a\0b"s},
    {"a command between CR and LF is transparent", "\r\xFF\xF1\n"s, "\r"s},
    {"0xFF data then LF", "\r\xFF\xFF\n"s, "\r\xFF\n"s},
};

std::string FeedWhole(const std::string& wire) {
    TelnetDecoder d;
    std::string out;
    d.Feed(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), out);
    return out;
}

class FramerTest : public ::testing::TestWithParam<FramerCase> {};

TEST_P(FramerTest, WholeRead) {
    EXPECT_EQ(FeedWhole(GetParam().wire), GetParam().keys);
}

TEST_P(FramerTest, EveryTwoWaySplit) {
    const std::string& wire = GetParam().wire;
    for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
        TelnetDecoder d;
        std::string out;
        d.Feed(reinterpret_cast<const uint8_t*>(wire.data()), cut, out);
        d.Feed(reinterpret_cast<const uint8_t*>(wire.data()) + cut, wire.size() - cut, out);
        EXPECT_EQ(out, GetParam().keys) << "split after byte " << cut;
    }
}

TEST_P(FramerTest, ByteByByte) {
    const std::string& wire = GetParam().wire;
    TelnetDecoder d;
    std::string out;
    for (char c : wire) {
        const auto b = static_cast<uint8_t>(c);
        d.Feed(&b, 1, out);
    }
    EXPECT_EQ(out, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Cases, FramerTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

// A read that ends on a lone IAC (or on IAC WILL) holds nothing back from the
// door and swallows the rest of the command from the next read.
TEST(FramerReadEnds, LoneIacAtTheEndOfARead) {
    TelnetDecoder d;
    std::string out;
    const uint8_t first[] = {'a', 0xFF};
    d.Feed(first, sizeof first, out);
    EXPECT_EQ(out, "a");
    const uint8_t second[] = {0xFB, 0x03, 'b'};
    d.Feed(second, sizeof second, out);
    EXPECT_EQ(out, "ab");
}

TEST(FramerReadEnds, IacDoAtTheEndOfARead) {
    TelnetDecoder d;
    std::string out;
    const uint8_t first[] = {'x', 0xFF, 0xFD};
    d.Feed(first, sizeof first, out);
    EXPECT_EQ(out, "x");
    const uint8_t second[] = {0x01, '\r', 0x00};
    d.Feed(second, sizeof second, out);
    EXPECT_EQ(out, "x\r");
}

TEST(FramerReadEnds, CrAtTheEndOfAReadIsDeliveredAtOnce) {
    TelnetDecoder d;
    std::string out;
    const uint8_t first[] = {'\r'};
    d.Feed(first, 1, out);
    EXPECT_EQ(out, "\r");  // the Enter is not held back waiting for its LF
    const uint8_t second[] = {'\n', 'P'};
    d.Feed(second, 2, out);
    EXPECT_EQ(out, "\rP");
}

}  // namespace
