// Where the caller's cursor is, followed from the bytes the caller receives,
// and the caller's screen height once the terminal has told it.
//
// A picture must never scroll the caller's screen: where the height is
// known, a line feed that would leave the caller's last row while a display
// file is shown is left out (the carriage return still goes), so a picture
// as tall as the screen stays where it was drawn and the fields drawn into
// it land on their rows. Where the height is not known nothing is left out.
//
// The bytes are followed as a terminal takes them: CR, LF, BS, TAB, the
// cursor sequences (CUP, CUU, CUD, CUF, CUB, save and restore in both
// forms), printing characters with the wrap after column 80; every other
// byte of an escape sequence does not move the cursor. Columns count code
// page 437 characters, one each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text_types.h"

namespace tv {

class CallerCursor {
  public:
    static constexpr int kColumns = 80;
    static constexpr int kDefaultRows = 25;

    // A fresh terminal: cursor home, height not known.
    void Reset();
    // The caller's height (1 to 255), or 0 when it is not known.
    void SetRows(int rows);
    int KnownRows() const { return knownRows_; }
    int Row() const { return row_; }
    int Column() const { return col_; }

    // While on, a line feed on the caller's last row is left out.
    void SetKeepPicture(bool on) { keepPicture_ = on; }

    // Follows `text`; true with the text to send in `out` when a line feed
    // was left out, false when it goes as it stands.
    bool Follow(std::string_view text, Text& out);

    // The whole state: two followers that compare equal take every text
    // the same way.
    bool operator==(const CallerCursor&) const = default;

  private:
    // Moves for one byte; false when the byte is a line feed to leave out.
    bool Step(uint8_t b);
    // Takes a digit or ";" of a sequence's parameters; false for any other
    // byte. (A third number and those after it run on into the second.)
    bool Parameter(uint8_t b) {
        if (b >= '0' && b <= '9') {
            if (paramCount_ == 0) paramCount_ = 1;
            int& p = params_[paramCount_ < 2 ? 0 : 1];
            p = p < 1000 ? p * 10 + (b - '0') : 9999;
            return true;
        }
        if (b == ';') {
            if (paramCount_ == 0) paramCount_ = 1;
            ++paramCount_;
            return true;
        }
        return false;
    }
    // The end of the run of bytes from `i` on that are only drawn.
    static std::size_t DrawnRunEnd(std::string_view text, std::size_t i);
    // Moves for `n` characters that are only drawn, as n Steps would.
    void DrawRun(std::size_t n);
    void LineFeed();
    void Sequence(char final);
    int Rows() const { return knownRows_ > 0 ? knownRows_ : kDefaultRows; }

    int knownRows_ = 0;
    int row_ = 1, col_ = 1;
    bool wrapPending_ = false;
    int savedRow_ = 1, savedCol_ = 1;
    bool keepPicture_ = false;
    // Escape sequence being read: 0 none, 1 after ESC, 2 in a CSI.
    int esc_ = 0;
    int params_[2] = {0, 0};
    int paramCount_ = 0;
    bool privateMarker_ = false;
};

// The caller of this run.
CallerCursor& CallerCursorTrack();

}  // namespace tv
