// The caller's keys as the game takes them. A caller's terminal sends its
// cursor and function keys as escape sequences (ESC [ C, ESC O C, ESC [15~
// ...), and answers queries such as the cursor position report the same way.
// None of their bytes reaches the game as keys: a sequence is swallowed
// whole, also when it arrives split across reads. Where the game asks for
// them, left and right arrive as the digits 4 and 6. A lone ESC, one that
// nothing follows for a moment, is still a key of its own.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace tv {

enum class CursorKeys : uint8_t {
    Swallow,    // cursor keys are swallowed like every other sequence
    LeftRight,  // left arrives as 4, right as 6
};

struct PositionReport {
    int Row = 0, Column = 0;
};

class CallerKeyFilter {
  public:
    // How long a lone ESC waits for the rest of a sequence.
    static constexpr long kEscWaitMs = 300;

    void Feed(uint8_t b, long nowMs);
    // A key is ready at `nowMs` (a lone ESC once its wait is over).
    bool Ready(long nowMs);
    // The next key; only after Ready.
    uint8_t Take();
    // Milliseconds until a held-back ESC becomes a key, or -1 when none waits.
    long MsUntilDue(long nowMs) const;
    // A key is ready whatever the time.
    bool HasKey() const { return !keys_.empty(); }
    // A lone ESC is held back: only then does the time matter to Ready.
    bool HoldsLoneEsc() const { return seq_.size() == 1; }

    void SetCursorKeys(CursorKeys mode) { cursorKeys_ = mode; }
    CursorKeys GetCursorKeys() const { return cursorKeys_; }

    // Cursor position reports (ESC [ row ; col R) seen since the last clear.
    std::optional<PositionReport> TakePositionReport();
    void ClearPositionReports() { reports_.clear(); }

    void Reset();

  private:
    void Complete();
    std::deque<uint8_t> keys_;
    std::string seq_;  // the sequence being collected, from its ESC on
    long escAt_ = 0;
    CursorKeys cursorKeys_ = CursorKeys::Swallow;
    std::deque<PositionReport> reports_;
};

// The filter of this run's caller link, under CharWaiting and ReceiveChar.
CallerKeyFilter& CallerKeys();
long KeyClockMs();

// Left and right as 4 and 6 while it lives (the hold prompt).
class CursorKeysAsDigits {
  public:
    CursorKeysAsDigits() : saved_(CallerKeys().GetCursorKeys()) {
        CallerKeys().SetCursorKeys(CursorKeys::LeftRight);
    }
    ~CursorKeysAsDigits() { CallerKeys().SetCursorKeys(saved_); }
    CursorKeysAsDigits(const CursorKeysAsDigits&) = delete;
    CursorKeysAsDigits& operator=(const CursorKeysAsDigits&) = delete;

  private:
    CursorKeys saved_;
};

}  // namespace tv
