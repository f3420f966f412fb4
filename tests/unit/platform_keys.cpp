// The local keyboard: terminal key sequences decoded into BIOS key bytes,
// the keyboard read from standard input, and the CP437 glyph table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/halt.h"
#include "platform/sysop_terminal.h"

namespace tv {
namespace {

// Checks the way from terminal bytes to BIOS keys, first in KeyDecoder alone and then through
// standard input, and the CP437 conversion used for messages. An extended key is two bytes, a zero
// and then the scan code, which this helper builds for the expected strings. One table of cases
// feeds the decoder tests, whole and cut into pieces, because a read may end in the middle of a
// sequence. The keyboard tests put a pipe in place of standard input, so the terminal must be
// started after the swap and stopped before the old input returns.
std::string Scan(uint8_t code) {
    return std::string(1, '\0') + static_cast<char>(code);
}

struct KeyCase {
    const char* name;
    std::string bytes;
    std::string keys;  // after the bytes and an expiry
};

// Meta bytes are a letter with the top bit set: 'd' is 0x64, so Alt-D arrives as 0xE4, or as C3 A4
// when the terminal sends it in UTF-8. The same 0xE4 followed by B8 80 is an ordinary three-byte
// character and must pass unchanged. Some literals are split after \x1b because a hex escape takes
// in every hex digit that follows, so a 'd' or '1' written directly behind it would become part of
// the number.
const std::vector<KeyCase>& KeyCases() {
    static const std::vector<KeyCase> cases = {
        {"plain text and Enter", "aZ5 \r", "aZ5 \r"},
        {"LF is kept", "\n", "\n"},
        {"DEL is Backspace", "\x7f", "\b"},
        {"BS stays", "\b", "\b"},
        {"NUL is Ctrl-@", std::string(1, '\0'), Scan(0x03)},
        {"high bytes pass", "\xE9", "\xE9"},
        {"F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS",
         Scan(0x3B) + Scan(0x3C) + Scan(0x3D) + Scan(0x3E)},
        {"F1-F4 as CSI ~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
         Scan(0x3B) + Scan(0x3C) + Scan(0x3D) + Scan(0x3E)},
        {"F1-F5 of the Linux console", "\x1b[[A\x1b[[E", Scan(0x3B) + Scan(0x3F)},
        {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         Scan(0x3F) + Scan(0x40) + Scan(0x41) + Scan(0x42) + Scan(0x43) + Scan(0x44)},
        {"modified F1 and F5", "\x1b[1;2P\x1b[15;5~", Scan(0x3B) + Scan(0x3F)},
        {"Alt-D",
         "\x1b"
         "d\x1b"
         "D",
         Scan(kScanAltD) + Scan(kScanAltD)},
        {"Alt-D as meta bytes", "\xE4\xC4", Scan(kScanAltD) + Scan(kScanAltD)},
        {"Alt-D as meta bytes in UTF-8", "\xC3\xA4\xC3\x84x",
         Scan(kScanAltD) + Scan(kScanAltD) + "x"},
        {"meta Alt-D before a key", "\xE4\x1bOP", Scan(kScanAltD) + Scan(0x3B)},
        {"other UTF-8 characters pass", "\xC3\xA9\xE4\xB8\x80", "\xC3\xA9\xE4\xB8\x80"},
        {"a lone UTF-8 lead byte passes", "\xC3", "\xC3"},
        {"other Alt letters", "\x1bq\x1bX\x1bm", Scan(0x10) + Scan(0x2D) + Scan(0x32)},
        {"Alt digits",
         "\x1b"
         "1\x1b"
         "0",
         Scan(0x78) + Scan(0x81)},
        {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D",
         Scan(0x48) + Scan(0x50) + Scan(0x4D) + Scan(0x4B)},
        {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD",
         Scan(0x48) + Scan(0x50) + Scan(0x4D) + Scan(0x4B)},
        {"ctrl arrow", "\x1b[1;5C", Scan(0x4D)},
        {"editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[H\x1b[F",
         Scan(0x47) + Scan(0x52) + Scan(0x53) + Scan(0x4F) + Scan(0x49) + Scan(0x51) + Scan(0x47) +
             Scan(0x4F)},
        {"unknown CSI swallowed", "a\x1b[99~\x1b[200;1;2x\x1b[?1;2cb", "ab"},
        {"cursor report is not F3", "\x1b[12;40R", ""},
        {"ESC then Enter", "\x1b\r", "\x1b\r"},
        {"ESC ESC", "\x1b\x1b", "\x1b\x1b"},
        {"lone ESC", "\x1b", "\x1b"},
        {"lone ESC after text", "ok\x1b", "ok\x1b"},
        {"open SS3 is Alt-O", "\x1bO", Scan(0x18)},
        {"open CSI with parameters dropped", "\x1b[15", ""},
        {"broken CSI", "\x1b[1\x01x", "\x01x"},
        {"keypad in application mode", "\x1bOM\x1bOq\x1bOk", "\r1+"},
    };
    return cases;
}

// Feeds the pieces to one decoder, with no expiry between them, so a sequence may run across
// pieces. Expire then settles what is still open: a lone ESC becomes the Escape key, ESC O becomes
// Alt-O and an unfinished CSI is dropped. Nothing may be pending afterwards.
std::string Decode(const std::vector<std::string>& pieces) {
    KeyDecoder d;
    std::string keys;
    for (const std::string& p : pieces) d.Feed(p, keys);
    d.Expire(keys);
    EXPECT_FALSE(d.Pending());
    return keys;
}

TEST(KeyDecoder, SequencesGiveBiosKeys) {
    for (const KeyCase& c : KeyCases()) EXPECT_EQ(Decode({c.bytes}), c.keys) << c.name;
}

TEST(KeyDecoder, SequencesSplitAnywhereDecodeTheSame) {
    for (const KeyCase& c : KeyCases()) {
        // Tries each cut that leaves both parts non-empty. A case of one byte has none and is
        // covered by the byte-by-byte pass below.
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut)
            EXPECT_EQ(Decode({c.bytes.substr(0, cut), c.bytes.substr(cut)}), c.keys)
                << c.name << " cut at " << cut;
        std::vector<std::string> single;
        for (char ch : c.bytes) single.emplace_back(1, ch);
        EXPECT_EQ(Decode(single), c.keys) << c.name << " byte by byte";
    }
}

TEST(KeyDecoder, OpenSequenceWaitsForItsEnd) {
    KeyDecoder d;
    std::string keys;
    // The "x" comes out at once, while ESC [ 2 is held back. The "1~" fed next completes ESC [ 21
    // ~, which is F10.
    d.Feed("x\x1b[2", keys);
    EXPECT_EQ(keys, "x");
    EXPECT_TRUE(d.Pending());
    d.Feed("1~", keys);
    EXPECT_FALSE(d.Pending());
    EXPECT_EQ(keys, "x" + Scan(kScanF10));
}

// Standard input replaced by a pipe for one test.
class KeyboardPipeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTermination();
        ResetLocalKeyboard();
        // Keeps the real standard input alive under another descriptor, since the dup2 below
        // closes descriptor 0.
        savedStdin_ = dup(STDIN_FILENO);
        ASSERT_GE(savedStdin_, 0);
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        ASSERT_EQ(dup2(p[0], STDIN_FILENO), STDIN_FILENO);
        // Descriptor 0 now refers to the read end, so this copy is not needed.
        close(p[0]);
        writer_ = p[1];
        SysopTerminalStart(true, true);
    }
    // Runs even when SetUp failed half way, hence the check on writer_. The terminal is stopped
    // while the pipe is still standard input, and only then is the saved descriptor put back.
    void TearDown() override {
        SysopTerminalStop();
        if (writer_ >= 0) close(writer_);
        dup2(savedStdin_, STDIN_FILENO);
        close(savedStdin_);
        ResetLocalKeyboard();
        ResetTermination();
    }
    void Send(const std::string& s) {
        ASSERT_EQ(write(writer_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // Collects bytes until no key is waiting. An extended key gives two of them, the zero and the
    // scan code, so the result compares directly with Scan().
    std::string ReadKeys() {
        std::string keys;
        while (LocalKeyPressed()) keys += static_cast<char>(ReadLocalKey());
        return keys;
    }
    int savedStdin_ = -1;
    int writer_ = -1;
};

TEST_F(KeyboardPipeTest, KeysFromStandardInput) {
    EXPECT_TRUE(SysopTerminalHeadless());
    EXPECT_EQ(KeyboardFd(), STDIN_FILENO);
    EXPECT_FALSE(LocalKeyPressed());
    Send("\x1bOPq\x7f\x1b[21~");
    EXPECT_EQ(ReadKeys(), Scan(kScanF1) + "q\b" + Scan(kScanF10));
    // An ESC with nothing after it is the Escape key.
    Send("\x1b");
    EXPECT_EQ(ReadKeys(), "\x1b");
}

TEST_F(KeyboardPipeTest, EndOfInputStopsTheKeyboardForGood) {
    Send("y");
    // Closing the only write end makes the pipe report end of file, but the "y" already in it must
    // still be read first. The -1 keeps TearDown from closing the descriptor again.
    close(writer_);
    writer_ = -1;
    EXPECT_EQ(ReadKeys(), "y");
    EXPECT_FALSE(LocalKeyPressed());
    EXPECT_EQ(KeyboardFd(), -1);
    // Injected keys still work.
    InjectLocalScanCode(kScanAltD);
    EXPECT_TRUE(LocalKeysBuffered());
    EXPECT_EQ(ReadKeys(), Scan(kScanAltD));
}

TEST_F(KeyboardPipeTest, InjectedKeysComeFirst) {
    // The two keys come by different ways, one put straight into the key buffer and one through
    // the pipe, and a single reading loop must deliver both.
    InjectLocalKey('T');
    Send("Q");
    EXPECT_EQ(ReadKeys(), "TQ");
}

TEST(SysopTerminal, HeadlessMessagesGoToStandardErrorAsUtf8) {
    ResetTermination();
    SysopTerminalStart(true, false);
    EXPECT_EQ(KeyboardFd(), -1);
    testing::internal::CaptureStderr();
    SysopMessage("\xFE Loading \x03");
    // The message is converted from CP437: 0xFE becomes the square U+25A0 and 0x03 the heart
    // U+2665. A line end is added.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\u25A0 Loading \u2665\n");
    SysopTerminalRedraw();  // draws nothing, harmless
    // Messages on standard error do not count as terminal output, so the count stays at zero even
    // after one was shown.
    EXPECT_EQ(SysopTerminalBytesWritten(), 0u);
    SysopTerminalStop();
    // A second stop must do no harm.
    SysopTerminalStop();
    ResetTermination();
}

// Control codes are shown as the glyphs of the character set and not acted on: 0x0D is a musical
// note, not a carriage return. Code 0 shows as a space and 0x7F as U+2302.
TEST(Cp437, GlyphsBelowSpaceAndDel) {
    const struct {
        uint8_t ch;
        char32_t cp;
    } cases[] = {
        {0x00, 0x0020}, {0x01, 0x263A}, {0x02, 0x263B}, {0x03, 0x2665}, {0x04, 0x2666},
        {0x05, 0x2663}, {0x06, 0x2660}, {0x07, 0x2022}, {0x0D, 0x266A}, {0x10, 0x25BA},
        {0x13, 0x203C}, {0x18, 0x2191}, {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x20, 0x0020},
        {0x41, 0x0041}, {0x7E, 0x007E}, {0x7F, 0x2302},
    };
    for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.ch), c.cp) << int(c.ch);
}

// The upper half agrees with the system's own IBM437 table.
TEST(Cp437, UpperHalfMatchesTheSystemTable) {
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter";
    for (int ch = 0x80; ch <= 0xFF; ++ch) {
        char in = static_cast<char>(ch);
        char out[4] = {};
        // iconv moves both pointers and counts both sizes down, so they are set afresh for each
        // character.
        char* ip = &in;
        char* op = out;
        std::size_t il = 1, ol = 4;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1));
        // UTF-32LE puts the lowest byte first: 0xFE converts to A0 25 00 00, which gives 0x25A0.
        // The fourth byte can be left out, since Unicode ends at 0x10FFFF.
        const char32_t expected = static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 |
                                  static_cast<uint8_t>(out[2]) << 16;
        EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(ch)), expected) << std::hex << ch;
    }
    iconv_close(cd);
}

TEST(Cp437, TextAsUtf8) {
    // The text may grow: 0xFE takes three bytes in UTF-8 and 0x9B, the cent sign, takes two. The
    // control code 0x05 becomes its glyph within text as well.
    EXPECT_EQ(Cp437ToUtf8("A\xC4\xCD\xFE\x05\x9B"), "A\u2500\u2550\u25A0\u2663\u00A2");
    EXPECT_EQ(Cp437ToUtf8(""), "");
}

}  // namespace
}  // namespace tv
