// The door as a telnet server: its opening requests for character mode, and
// its answers to what a client asks for. What it does is accepted, the rest
// refused, and an answer never draws another answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/telnet_framer.h"

using namespace tv;
using namespace std::string_literals;

namespace {

constexpr char IAC = '\xFF', WILL = '\xFB', WONT = '\xFC', DO = '\xFD', DONT = '\xFE';
constexpr char ECHO_ = '\x01', SGA = '\x03', BINARY = '\x00', TTYPE = '\x18', NAWS = '\x1F';

std::string Cmd(char verb, char option) {
    return std::string{IAC, verb, option};
}

struct Exchange {
    std::string keys;
    std::string replies;
};

Exchange Feed(TelnetDecoder& d, const std::string& wire) {
    Exchange e;
    d.Feed(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), e.keys);
    e.replies = d.TakeReplies();
    return e;
}

struct NegotiationCase {
    const char* name;
    std::string client;   // what the client sends after the door's opening
    std::string replies;  // what the door must answer
};

void PrintTo(const NegotiationCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<NegotiationCase> kCases = {
    {"client agrees to echo and SGA", Cmd(DO, ECHO_) + Cmd(DO, SGA), ""},
    {"client refuses echo", Cmd(DONT, ECHO_), ""},
    {"terminal type refused", Cmd(DO, TTYPE), Cmd(WONT, TTYPE)},
    {"window size accepted", Cmd(WILL, NAWS), Cmd(DO, NAWS)},
    {"client offers SGA: accepted", Cmd(WILL, SGA), Cmd(DO, SGA)},
    {"client offers to echo: refused", Cmd(WILL, ECHO_), Cmd(DONT, ECHO_)},
    {"binary both ways accepted", Cmd(DO, BINARY) + Cmd(WILL, BINARY),
     Cmd(WILL, BINARY) + Cmd(DO, BINARY)},
    {"junk options refused", Cmd(DO, '\x7B') + Cmd(WILL, '\xC8') + Cmd(DO, '\xFF'),
     Cmd(WONT, '\x7B') + Cmd(DONT, '\xC8') + Cmd(WONT, '\xFF')},
    {"refusals of what is off draw no answer", Cmd(WONT, NAWS) + Cmd(DONT, TTYPE), ""},
    {"a request repeated is answered once", Cmd(DO, TTYPE) + Cmd(DO, SGA) + Cmd(DO, SGA),
     Cmd(WONT, TTYPE)},
    {"echo switched off later is acknowledged once",
     Cmd(DO, ECHO_) + Cmd(DONT, ECHO_) + Cmd(DONT, ECHO_), Cmd(WONT, ECHO_)},
    {"echo asked for again after a refusal", Cmd(DONT, ECHO_) + Cmd(DO, ECHO_), Cmd(WILL, ECHO_)},
};

class Negotiation : public ::testing::TestWithParam<NegotiationCase> {};

}  // namespace

TEST(TelnetNegotiation, OpensByAskingForCharacterMode) {
    TelnetDecoder d;
    EXPECT_EQ(d.Opening(), Cmd(WILL, ECHO_) + Cmd(WILL, SGA));
    // Asked once only.
    EXPECT_EQ(d.Opening(), "");
}

TEST_P(Negotiation, AnswersAsTheRfcsAsk) {
    const NegotiationCase& c = GetParam();
    // Whole, and split at every point: the answers do not depend on reads.
    for (std::size_t cut = 0; cut <= c.client.size(); ++cut) {
        TelnetDecoder d;
        d.Opening();
        Exchange a = Feed(d, c.client.substr(0, cut));
        const Exchange b = Feed(d, c.client.substr(cut));
        EXPECT_EQ(a.replies + b.replies, c.replies) << "split at " << cut;
        EXPECT_EQ(a.keys + b.keys, "") << "split at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Negotiation, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// A client as netkit telnet behaves: it answers the door's offers, makes its
// own and sends its terminal type by subnegotiation, keys in between.
TEST(TelnetNegotiation, ClientOpeningMixedWithKeys) {
    TelnetDecoder d;
    d.Opening();
    const std::string wire = Cmd(DO, TTYPE) + Cmd(WILL, NAWS) + "Y" + Cmd(DO, ECHO_) +
                             Cmd(DO, SGA) + Cmd(WILL, TTYPE) + "\xFF\xFA\x18\x00XTERM\xFF\xF0"s +
                             "\r\0"s + Cmd(DO, '\x27');
    const Exchange e = Feed(d, wire);
    EXPECT_EQ(e.keys, "Y\r");
    EXPECT_EQ(e.replies, Cmd(WONT, TTYPE) + Cmd(DO, NAWS) + Cmd(DONT, TTYPE) + Cmd(WONT, '\x27'));
    // The client's acknowledgements of our refusals end the exchange.
    const Exchange after = Feed(d, Cmd(WONT, TTYPE) + Cmd(DONT, TTYPE));
    EXPECT_EQ(after.replies, "");
}

// The window size a client reports once it may: 16-bit width and height,
// an 0xFF doubled inside, split across reads; later reports replace it, a
// client that was never let report it is not heard, nor a malformed report.
TEST(TelnetNegotiation, WindowSizeReports) {
    const std::string size80x22 = "\xFF\xFA\x1F\x00\x50\x00\x16\xFF\xF0"s;
    TelnetDecoder d;
    d.Opening();
    EXPECT_EQ(Feed(d, size80x22).keys, "");
    EXPECT_EQ(d.WindowRows(), 0);  // not offered: not taken
    Feed(d, Cmd(WILL, NAWS));
    const Exchange split = Feed(d, "\xFF\xFA\x1F\x00\x50"s);
    EXPECT_EQ(d.WindowRows(), 0);
    EXPECT_EQ(Feed(d, "\x00\x16\xFF\xF0Y"s).keys, "Y");
    EXPECT_EQ(split.keys, "");
    EXPECT_EQ(d.WindowRows(), 22);
    Feed(d, "\xFF\xFA\x1F\x01\x00\x00\xFF\xFF\xFF\xF0"s);  // 256 x 255
    EXPECT_EQ(d.WindowRows(), 255);
    Feed(d, "\xFF\xFA\x1F\x00\x50\x00\xFF\xF0"s);  // one byte short
    EXPECT_EQ(d.WindowRows(), 255);
}

// Two doors' decoders talking to each other settle and go quiet: no loop.
TEST(TelnetNegotiation, TwoServersSettleWithoutLooping) {
    TelnetDecoder a, b;
    std::string toB = a.Opening(), toA = b.Opening();
    int rounds = 0;
    while ((!toA.empty() || !toB.empty()) && rounds < 10) {
        const Exchange atB = Feed(b, toB);
        const Exchange atA = Feed(a, toA);
        toB = atA.replies;
        toA = atB.replies;
        ++rounds;
    }
    EXPECT_LT(rounds, 10);
}
