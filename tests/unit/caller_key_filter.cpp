// The caller's escape sequences: swallowed whole however they are split,
// left and right as 4 and 6 where asked for, a lone ESC still a key, and
// position reports kept aside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/caller_keys.h"

using namespace tv;
using namespace std::string_literals;

namespace {

constexpr long kLater = CallerKeyFilter::kEscWaitMs;

struct KeyCase {
    const char* name;
    std::string input;
    CursorKeys mode;
    std::string keys;  // the keys the game gets once the input is settled
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<KeyCase> kCases = {
    {"plain keys", "T4 \r"s, CursorKeys::Swallow, "T4 \r"s},
    {"right arrow CSI swallowed", "a\x1B[Cb"s, CursorKeys::Swallow, "ab"s},
    {"right arrow SS3 swallowed", "a\x1BOCb"s, CursorKeys::Swallow, "ab"s},
    {"up and down swallowed at the hold prompt", "\x1B[A\x1BOB"s, CursorKeys::LeftRight, ""s},
    {"right CSI is 6 at the hold prompt", "\x1B[C"s, CursorKeys::LeftRight, "6"s},
    {"left SS3 is 4 at the hold prompt", "\x1BOD"s, CursorKeys::LeftRight, "4"s},
    {"modified arrow", "\x1B[1;5C"s, CursorKeys::LeftRight, "6"s},
    {"function keys swallowed", "\x1BOP\x1B[15~\x1B[21~x"s, CursorKeys::Swallow, "x"s},
    {"Alt key swallowed",
     "\x1B"
     "dq"s,
     CursorKeys::Swallow, "q"s},
    {"position report never a key", "\x1B[12;40Rz"s, CursorKeys::Swallow, "z"s},
    {"lone ESC at the end is a key", "a\x1B"s, CursorKeys::Swallow, "a\x1B"s},
    {"ESC ESC: the first a key", "\x1B\x1B[D"s, CursorKeys::LeftRight,
     "\x1B"
     "4"s},
    {"ESC then Enter", "\x1B\r"s, CursorKeys::Swallow, "\x1B\r"s},
    {"control inside a sequence cuts it", "\x1B[1\rT"s, CursorKeys::Swallow, "\rT"s},
    {"overlong sequence dropped", "\x1B[" + std::string(40, '1') + "C5"s, CursorKeys::Swallow,
     "5"s},
};

// Feeds `input` in two reads split at `cut`, the second a moment later than
// the first but within the ESC wait; then lets the wait run out.
std::string RunKeys(const KeyCase& c, std::size_t cut) {
    CallerKeyFilter f;
    f.SetCursorKeys(c.mode);
    std::string keys;
    long now = 1000;
    auto drain = [&] {
        while (f.Ready(now)) keys += static_cast<char>(f.Take());
    };
    for (std::size_t i = 0; i < c.input.size(); ++i) {
        if (i == cut) now += kLater - 1;
        f.Feed(static_cast<uint8_t>(c.input[i]), now);
        drain();
    }
    now += kLater;
    drain();
    return keys;
}

class KeyFilter : public ::testing::TestWithParam<KeyCase> {};

}  // namespace

TEST_P(KeyFilter, SameKeysWhereverTheReadsSplit) {
    const KeyCase& c = GetParam();
    for (std::size_t cut = 0; cut <= c.input.size(); ++cut)
        EXPECT_EQ(RunKeys(c, cut), c.keys) << "split at " << cut;
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyFilter, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(KeyFilterTiming, LoneEscWaitsForTheRestThenArrives) {
    CallerKeyFilter f;
    f.Feed(0x1B, 5000);
    EXPECT_FALSE(f.Ready(5000));
    EXPECT_EQ(f.MsUntilDue(5000), kLater);
    EXPECT_EQ(f.MsUntilDue(5000 + kLater - 10), 10);
    EXPECT_FALSE(f.Ready(5000 + kLater - 1));
    EXPECT_TRUE(f.Ready(5000 + kLater));
    EXPECT_EQ(f.Take(), 0x1B);
    EXPECT_EQ(f.MsUntilDue(6000), -1);
    // Once delivered, what follows is plain keys again.
    f.Feed('[', 6000);
    ASSERT_TRUE(f.Ready(6000));
    EXPECT_EQ(f.Take(), '[');
}

TEST(KeyFilterTiming, PositionReportsAreKeptInOrder) {
    CallerKeyFilter f;
    for (const char c : "\x1B[3;7R\x1B[3;8Rk"s) f.Feed(static_cast<uint8_t>(c), 0);
    const auto a = f.TakePositionReport();
    const auto b = f.TakePositionReport();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Row, 3);
    EXPECT_EQ(a->Column, 7);
    EXPECT_EQ(b->Column, 8);
    EXPECT_FALSE(f.TakePositionReport());
    ASSERT_TRUE(f.Ready(0));
    EXPECT_EQ(f.Take(), 'k');
}
