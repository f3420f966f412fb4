// The caller's colours as a BBS terminal shows them, on any terminal.
//
// A BBS screen is light grey on black whatever the terminal's own profile,
// and bold is bright. Today's terminals differ on both: a reset (ESC[0m,
// ESC[m, ESC[39m, ESC[49m) brings back the terminal's own colours, black on
// white on some, and many draw bold in a heavier font without brightening.
// So every colour sequence the caller receives is rewritten on the way out:
//
// - for every caller, a reset also selects light grey on black unless the
//   same sequence sets the colour itself, and the default colours (39, 49)
//   are light grey and black;
// - for a UTF-8 caller, bright colours go out as the bright colour codes
//   (90-97, 100-107), which every current terminal draws bright; bold is
//   never sent, and a change of bold sends the foreground again. A CP437
//   caller keeps bold + colour, the bytes BBS terminals expect.
//
// Sequences other than colour selection, and colour sequences of a form the
// rewrite does not know (private markers, intermediates, a sequence cut at
// the end of a write), go out unchanged.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text_types.h"

namespace tv {

class CallerColors {
  public:
    // The caller's terminal takes UTF-8.
    void SetUtf8(bool on) { utf8_ = on; }
    bool Utf8() const { return utf8_; }
    // A fresh terminal: light grey on black, nothing carried over.
    void Reset();
    // The text as the caller receives it: true with the rewritten form in
    // `out`, false when the text goes out as it stands.
    bool Apply(std::string_view text, Text& out);

    // What the rewrite of the next text depends on: two rewrites in the
    // same state take every text the same way.
    struct State {
        uint16_t color = 0;
        uint8_t carry = 0;
        bool operator==(const State&) const = default;
    };
    State Saved() const { return {PackedColor(), static_cast<uint8_t>(carry_)}; }
    void Restore(const State& s) {
        SetPackedColor(s.color);
        utf8_ = (s.color & kUtf8Bit) != 0;
        carry_ = static_cast<Carry>(s.carry);
    }

  private:
    // The parameters of a colour sequence to send for `params`, or false
    // when the sequence is better left out (nothing to select).
    bool Rewrite(std::string_view params, Text& out);
    // Rewrite's answer for `params`, remembered for the colour the terminal
    // has: a screen sends the same few selections over and over. The view
    // stays valid until the next call.
    std::string_view Rewritten(std::string_view params, bool& send);
    // The colour and the character set in one number.
    static constexpr uint16_t kUtf8Bit = 1 << 11;
    uint16_t PackedColor() const;
    void SetPackedColor(uint16_t packed);

    bool utf8_ = false;
    // The colour the caller's terminal has now: foreground and background
    // 0-7 in ANSI order, or -1 for a colour given in an extended form.
    bool bold_ = false;
    int fg_ = 7;
    bool fgBright_ = false;
    int bg_ = 0;
    bool bgBright_ = false;
    // A sequence cut at the end of the previous text: its rest goes out
    // unchanged.
    enum class Carry : uint8_t { None, Esc, Csi };
    Carry carry_ = Carry::None;
    // Room kept from one sequence to the next: a picture changes colour
    // every few characters.
    std::vector<std::string_view> parts_;
    Text rewritten_;
    // Answers remembered: the parameters and the colour before, the
    // parameters sent and the colour after.
    static constexpr std::size_t kMemoParams = 23;
    static constexpr std::size_t kMemoSent = 31;
    struct Remembered {
        bool used = false;
        bool send = false;
        uint8_t paramsLength = 0;
        uint8_t sentLength = 0;
        uint16_t before = 0;
        uint16_t after = 0;
        char params[kMemoParams];
        char sent[kMemoSent];
    };
    std::array<Remembered, 64> memo_{};
};

// The colour rewrite of this run's caller.
CallerColors& CallerColorRewrite();

}  // namespace tv
