// The caller's character set: every CP437 byte's form on the wire, in and
// out of escape sequences, and the UTF-8 keys decoded back to CP437 however
// they are split across reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/caller_charset.h"
#include "platform/sysop_terminal.h"

using namespace tv;
using namespace std::string_literals;

namespace {

std::string Utf8Of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string Encode(Cp437Encoder& e, const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        const std::size_t predicted = e.EncodedSize(b);
        const std::size_t before = out.size();
        EXPECT_EQ(e.Encode(b, out), predicted);
        EXPECT_EQ(out.size() - before, predicted);
    }
    return out;
}

bool KeptControl(int b) {
    return b == 0x00 || b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0C ||
           b == 0x0D || b == 0x1B;
}

}  // namespace

TEST(CallerCharset, EveryByteOutsideSequencesIsItsGlyphExceptTheTerminalControls) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        Cp437Encoder e;
        const std::string wire = Encode(e, std::string(1, static_cast<char>(b)));
        if (KeptControl(b)) {
            EXPECT_EQ(wire, std::string(1, static_cast<char>(b)));
        } else {
            EXPECT_EQ(wire, Utf8Of(Cp437ToUnicode(static_cast<uint8_t>(b))));
            // No control byte (ENQ among them) ever leaves in UTF-8 mode.
            for (const char w : wire)
                EXPECT_FALSE(static_cast<uint8_t>(w) < 0x20 && !KeptControl(w));
        }
    }
    Cp437Encoder e;
    EXPECT_EQ(Encode(e, "\x03\x04\x05\x06\x7F\xFE"s), "♥♦♣♠⌂■");
    EXPECT_EQ(Encode(e, "\xC9\xCD\xBB"s), "╔═╗");
}

// Each byte placed inside a sequence: after ESC [ (a CSI), after ESC [ 1 ;
// (its parameters), after ESC ( (an intermediate) and right after ESC.
TEST(CallerCharset, EveryByteInsideSequencesLeavesUnchangedUntilTheSequenceEnds) {
    struct Prefix {
        const char* name;
        std::string bytes;
    };
    const std::vector<Prefix> prefixes = {{"CSI", "\x1B["s},
                                          {"CSI parameters", "\x1B[1;"s},
                                          {"ESC intermediate", "\x1B("s},
                                          {"ESC", "\x1B"s}};
    for (const Prefix& p : prefixes) {
        for (int b = 0; b < 256; ++b) {
            SCOPED_TRACE(std::string(p.name) + " byte " + std::to_string(b));
            Cp437Encoder e;
            ASSERT_EQ(Encode(e, p.bytes), p.bytes);
            const std::string wire = Encode(e, std::string(1, static_cast<char>(b)));
            if (b < 0x80) {
                // Controls, parameters, intermediates, finals and DEL all
                // belong to the sequence (or start a new one).
                EXPECT_EQ(wire, std::string(1, static_cast<char>(b)));
            } else {
                // No sequence holds a byte of 80h or more: it is text again.
                EXPECT_EQ(wire, Utf8Of(Cp437ToUnicode(static_cast<uint8_t>(b))));
            }
        }
    }
}

TEST(CallerCharset, TextAfterASequenceIsTranslatedAgain) {
    Cp437Encoder e;
    // A colour, a cursor move, a clear with home, the RIP query, then glyphs.
    EXPECT_EQ(Encode(e, "\x1B[0;1;33;40m\x05\x1B[5;18H\xFE\x1B[2J\x1B[H\x03"s),
              "\x1B[0;1;33;40m♣\x1B[5;18H■\x1B[2J\x1B[H♥");
    // The final letter of one call's sequence arrives in the next call.
    Cp437Encoder split;
    EXPECT_EQ(Encode(split, "\x1B[1;3"s), "\x1B[1;3");
    EXPECT_EQ(Encode(split, "7m\x06"s), "7m♠");
    // A two-character escape (ESC 7) ends at once.
    Cp437Encoder esc;
    EXPECT_EQ(Encode(esc,
                     "\x1B"
                     "7A\x01"s),
              "\x1B"
              "7A☺");
}

namespace {

struct DecodeCase {
    const char* name;
    std::string utf8;  // what the caller's terminal sends
    std::string keys;  // the CP437 keys
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<DecodeCase> kDecodeCases = {
    {"ASCII and controls pass", "T4 5\r\x1B[C"s, "T4 5\r\x1B[C"s},
    {"two-byte character", "\xC3\xA9"s, "\x82"s},
    {"three-byte box drawing", "\xE2\x95\x90"s, "\xCD"s},
    {"card suit glyph", "\xE2\x99\xA3"s, "\x05"s},
    {"no-break space", "\xC2\xA0"s, "\xFF"s},
    {"character CP437 lacks is dropped",
     "a\xE2\x82\xAC"
     "b"s,
     "ab"s},
    {"four-byte emoji is dropped",
     "a\xF0\x9F\x98\x80"
     "b"s,
     "ab"s},
    {"stray continuation dropped",
     "a\x80\xBF"
     "b"s,
     "ab"s},
    {"lead byte cut short by ASCII", "\xC3Y"s, "Y"s},
    {"lead byte cut short by a lead byte", "\xE2\xC3\xA9"s, "\x82"s},
    {"overlong form dropped", "\xC0\xAF\xE0\x80\xAFz"s, "z"s},
    {"surrogate dropped", "\xED\xA0\x80z"s, "z"s},
    {"impossible bytes dropped", "\xF8\xFF\xFEq"s, "q"s},
};

class Utf8Keys : public ::testing::TestWithParam<DecodeCase> {};

}  // namespace

TEST_P(Utf8Keys, DecodeTheSameWhereverTheReadsSplit) {
    const DecodeCase& c = GetParam();
    const auto* data = reinterpret_cast<const uint8_t*>(c.utf8.data());
    // Whole, every single split point, and byte by byte.
    for (std::size_t cut = 0; cut <= c.utf8.size(); ++cut) {
        Utf8KeyDecoder d;
        std::string out;
        d.Feed(data, cut, out);
        d.Feed(data + cut, c.utf8.size() - cut, out);
        EXPECT_EQ(out, c.keys) << "split at " << cut;
    }
    Utf8KeyDecoder d;
    std::string out;
    for (std::size_t i = 0; i < c.utf8.size(); ++i) d.Feed(data[i], out);
    EXPECT_EQ(out, c.keys) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Keys, ::testing::ValuesIn(kDecodeCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// The block translation gives what byte-by-byte encoding gives, whatever
// the room and wherever the blocks are cut (sequences split across blocks
// included), and never more than the room.
TEST(CallerCharset, BlocksTranslateAsBytesDo) {
    std::mt19937 gen(437);
    const char pieces[] =
        "\x1B[0;1;33;44m\x1B[12;40H\x1B(B\x1B"
        "7\x1B[?25l\r\n\a\b\t";
    for (int round = 0; round < 300; ++round) {
        std::string text(static_cast<std::size_t>(gen() % 400), '\0');
        for (char& c : text)
            c = gen() % 3 ? static_cast<char>(gen()) : pieces[gen() % (sizeof pieces - 1)];
        Cp437Encoder byBytes, byBlocks;
        std::string want, got;
        for (std::size_t i = 0; i < text.size();) {
            const auto* data = reinterpret_cast<const uint8_t*>(text.data()) + i;
            const std::size_t len = std::min<std::size_t>(text.size() - i, 1 + gen() % 60);
            const std::size_t room = gen() % 4 == 0 ? gen() % 8 : 1 + gen() % 200;
            // Byte by byte, as far as the room goes.
            std::size_t used = 0, taken = 0;
            while (taken < len && used + byBytes.EncodedSize(data[taken]) <= room)
                used += byBytes.Encode(data[taken++], want);
            const std::size_t before = got.size();
            ASSERT_EQ(byBlocks.EncodeBlock(data, len, room, got), taken) << "round " << round;
            EXPECT_LE(got.size() - before, room);
            ASSERT_EQ(got, want) << "round " << round;
            // What did not fit is offered again, as the link does.
            i += taken > 0 ? taken : len;
            if (taken == 0) {
                // Nothing fitted: take the whole block with room enough.
                for (std::size_t k = 0; k < len; ++k) byBytes.Encode(data[k], want);
                byBlocks.EncodeBlock(data, len, len * 3, got);
                ASSERT_EQ(got, want) << "round " << round;
            }
        }
    }
}

TEST(CallerCharset, EveryGlyphRoundTrips) {
    for (int b = 1; b < 256; ++b) {
        if (b == 0x7F) continue;
        const std::string glyph = Utf8Of(Cp437ToUnicode(static_cast<uint8_t>(b)));
        Utf8KeyDecoder d;
        std::string out;
        d.Feed(reinterpret_cast<const uint8_t*>(glyph.data()), glyph.size(), out);
        EXPECT_EQ(out, std::string(1, static_cast<char>(b))) << b;
    }
}

TEST(CallerCharset, SettingFromTheEnvironment) {
    struct Case {
        const char* value;
        CharsetSetting want;
    };
    for (const Case& c : {Case{"UTF8", CharsetSetting::Utf8}, Case{"utf-8", CharsetSetting::Utf8},
                          Case{"auto", CharsetSetting::Auto}, Case{"CP437", CharsetSetting::Cp437},
                          Case{"latin1", CharsetSetting::Cp437}}) {
        setenv("RV_CHARSET", c.value, 1);
        EXPECT_EQ(CharsetFromEnvironment(), c.want) << c.value;
    }
    unsetenv("RV_CHARSET");
    EXPECT_EQ(CharsetFromEnvironment(), CharsetSetting::Cp437);
}
