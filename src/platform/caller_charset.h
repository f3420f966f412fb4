// The caller's character set. The door's texts, display files and art are
// code page 437; a caller whose terminal speaks UTF-8 gets every byte as its
// CP437 glyph in UTF-8, and the keys it sends are turned back into CP437.
//
// On output the controls a terminal acts on (NUL, BEL, BS, TAB, LF, FF, CR,
// ESC) and every byte of an escape sequence go out unchanged; every other
// byte, the low glyphs 01h-1Fh (the card suits among them) and 7Fh
// included, becomes its glyph. So a UTF-8 caller never receives ENQ.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

enum class CallerCharset : uint8_t { Cp437, Utf8 };

// The caller's character set as the sysop chose it: RV_CHARSET when it is
// set, else the configuration's CHARSET (handed down by the game), else
// CP437. A value is CP437, UTF8 (or UTF-8) or AUTO in any case; anything
// else counts as CP437.
enum class CharsetSetting : uint8_t { Cp437, Utf8, Auto };
CharsetSetting CharsetFromEnvironment();
// A value of the setting; nullopt for an empty text.
std::optional<CharsetSetting> ParseCharsetSetting(std::string_view value);
// The configuration's value, used when RV_CHARSET is not set.
void SetConfiguredCharset(std::optional<CharsetSetting> setting);

// CP437 to UTF-8, one byte at a time. Keeps track of escape sequences
// across calls, so a sequence sent in pieces stays untouched.
class Cp437Encoder {
  public:
    // Appends the form of `b` on the wire to `out`; returns how many bytes.
    std::size_t Encode(uint8_t b, std::string& out);
    // The size `b` takes on the wire in the current state (no state change).
    std::size_t EncodedSize(uint8_t b) const;
    // Appends the wire form of as many of the `len` bytes as fit in `room`
    // bytes of `out` (whole glyphs only) and returns how many were taken:
    // what Encode gives byte by byte, in one pass.
    std::size_t EncodeBlock(const uint8_t* data, std::size_t len, std::size_t room,
                            std::string& out);
    // EncodeBlock into `wire`, which has room for min(room, 3 * len) bytes
    // and kEncodeSlack more; the bytes written go to `written`.
    static constexpr std::size_t kEncodeSlack = 4;
    std::size_t EncodeInto(const uint8_t* data, std::size_t len, std::size_t room, char* wire,
                           std::size_t& written);
    void Reset() { state_ = State::Text; }
    // The state as a byte, and back (for kept translations).
    uint8_t Saved() const { return static_cast<uint8_t>(state_); }
    void Restore(uint8_t s) { state_ = static_cast<State>(s); }

  private:
    enum class State : uint8_t { Text, Esc, EscIntermediate, Csi };
    // The next state and whether `b` goes out unchanged.
    bool Step(uint8_t b, State& next) const;
    State state_ = State::Text;
};

// UTF-8 keys to CP437 bytes. A sequence split across reads decodes as one
// key; a character CP437 lacks, or a malformed sequence, is dropped, and
// the byte that broke a sequence is decoded afresh, so input never stalls.
class Utf8KeyDecoder {
  public:
    void Feed(const uint8_t* data, std::size_t len, std::string& out);
    void Feed(uint8_t b, std::string& out) { Feed(&b, 1, out); }
    void Reset() { need_ = 0; }

  private:
    void Finish(std::string& out);
    char32_t cp_ = 0;
    int need_ = 0;  // continuation bytes still expected
    int length_ = 0;
};

// The CP437 byte for a code point, or -1 when there is none. Code points
// below 80h other than the glyph forms are themselves.
int UnicodeToCp437(char32_t cp);

}  // namespace tv
