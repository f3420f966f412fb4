// Where the caller's cursor is, and the caller's screen height.
#include "term/caller_cursor.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tv {

namespace {

constexpr uint8_t kBs = 0x08, kTab = 0x09, kLf = 0x0A, kFf = 0x0C, kCr = 0x0D, kEscByte = 0x1B;
constexpr int kMaxRows = 255;

// Bytes a terminal acts on without drawing anything.
constexpr bool IsSilentControl(uint8_t b) {
    return b == 0x00 || b == 0x07;  // NUL, BEL
}

// Bytes that, outside a sequence, are drawn and do nothing else.
constexpr std::array<bool, 256> kDrawn = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<uint8_t>(b);
        t[static_cast<std::size_t>(b)] = !IsSilentControl(c) && c != kBs && c != kTab && c != kLf &&
                                         c != kFf && c != kCr && c != kEscByte;
    }
    return t;
}();

}  // namespace

CallerCursor& CallerCursorTrack() {
    static CallerCursor cursor;
    return cursor;
}

void CallerCursor::Reset() {
    *this = CallerCursor{};
}

void CallerCursor::SetRows(int rows) {
    knownRows_ = rows >= 1 && rows <= kMaxRows ? rows : 0;
    row_ = std::min(row_, Rows());
}

void CallerCursor::LineFeed() {
    if (row_ < Rows()) ++row_;  // on the last row the screen scrolls
}

void CallerCursor::Sequence(char final) {
    if (privateMarker_) return;
    const int a = paramCount_ > 0 && params_[0] > 0 ? params_[0] : 1;
    switch (final) {
        case 'H':
        case 'f': {
            const int c = paramCount_ > 1 && params_[1] > 0 ? params_[1] : 1;
            row_ = std::min(a, Rows());
            col_ = std::min(c, kColumns);
            break;
        }
        case 'A':
            row_ = std::max(1, row_ - a);
            break;
        case 'B':
            row_ = std::min(Rows(), row_ + a);
            break;
        case 'C':
            col_ = std::min(kColumns, col_ + a);
            break;
        case 'D':
            col_ = std::max(1, col_ - a);
            break;
        case 's':
            savedRow_ = row_;
            savedCol_ = col_;
            break;
        case 'u':
            row_ = savedRow_;
            col_ = savedCol_;
            break;
        default:
            return;  // colours, clears and the rest do not move the cursor
    }
    wrapPending_ = false;
}

bool CallerCursor::Step(uint8_t b) {
    if (esc_ == 1) {
        esc_ = 0;
        if (b == '[') {
            esc_ = 2;
            params_[0] = params_[1] = 0;
            paramCount_ = 0;
            privateMarker_ = false;
            return true;
        }
        if (b == '7') {
            savedRow_ = row_;
            savedCol_ = col_;
        } else if (b == '8') {
            row_ = savedRow_;
            col_ = savedCol_;
            wrapPending_ = false;
        } else if (b == kEscByte) {
            esc_ = 1;
        }
        return true;
    }
    if (esc_ == 2) {
        if (Parameter(b)) return true;
        if (b >= 0x3C && b <= 0x3F) {
            privateMarker_ = true;
            return true;
        }
        if (b >= 0x20 && b <= 0x2F) return true;  // intermediates
        if (b >= 0x40 && b <= 0x7E) {
            esc_ = 0;
            Sequence(static_cast<char>(b));
            return true;
        }
        if (b == kEscByte) {
            esc_ = 1;
            return true;
        }
        if (b >= 0x20) {
            esc_ = 0;  // no sequence holds this byte: it is drawn
        }
        // A control inside a sequence is acted on; the sequence goes on.
    }
    switch (b) {
        case kEscByte:
            esc_ = 1;
            return true;
        case kCr:
            col_ = 1;
            wrapPending_ = false;
            return true;
        case kLf:
            wrapPending_ = false;
            if (keepPicture_ && knownRows_ > 0 && row_ >= knownRows_) return false;
            LineFeed();
            return true;
        case kBs:
            col_ = std::max(1, col_ - 1);
            wrapPending_ = false;
            return true;
        case kTab:
            col_ = std::min(kColumns, (col_ - 1) / 8 * 8 + 9);
            return true;
        case kFf:
            // A BBS terminal clears and homes; the door's clears say ESC[H.
            row_ = col_ = 1;
            wrapPending_ = false;
            return true;
        default:
            break;
    }
    if (IsSilentControl(b)) return true;
    if (wrapPending_) {
        wrapPending_ = false;
        col_ = 1;
        LineFeed();
    }
    if (col_ < kColumns) {
        ++col_;
    } else {
        wrapPending_ = true;
    }
    return true;
}

void CallerCursor::DrawRun(std::size_t n) {
    // What Step does for each of n drawn characters, a row's worth at a time.
    while (n > 0) {
        if (wrapPending_) {
            wrapPending_ = false;
            col_ = 1;
            LineFeed();
        }
        const auto room = static_cast<std::size_t>(kColumns - col_);
        if (n <= room) {
            col_ += static_cast<int>(n);
            return;
        }
        // To the last column, and one more character drawn there.
        col_ = kColumns;
        n -= room + 1;
        wrapPending_ = true;
    }
}

std::size_t CallerCursor::DrawnRunEnd(std::string_view text, std::size_t i) {
    // Eight bytes at a time while none of them is below 20h: every byte a
    // terminal acts on without drawing it is a control.
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    const char* const p = text.data();
    const std::size_t n = text.size();
    while (i < n) {
        if (n - i >= 8) {
            uint64_t w;
            std::memcpy(&w, p + i, sizeof w);
            if (((w - kOnes * 0x20) & ~w & kHighs) == 0) {
                i += 8;
                continue;
            }
        }
        // A control among the next bytes: one at a time up to it.
        const std::size_t stop = std::min(n, i + 8);
        for (; i < stop; ++i)
            if (!kDrawn[static_cast<uint8_t>(p[i])]) return i;
    }
    return n;
}

bool CallerCursor::Follow(std::string_view text, Text& out) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (esc_ == 2) {
            // A sequence's numbers, in one go.
            while (i < n && Parameter(static_cast<uint8_t>(text[i]))) ++i;
            if (i == n) break;
        } else if (esc_ == 0) {
            // A run of characters that are only drawn moves the cursor by
            // arithmetic.
            const std::size_t j = DrawnRunEnd(text, i);
            if (j > i) {
                DrawRun(j - i);
                i = j;
                continue;
            }
            // A whole control sequence at once: what the steps for ESC, "["
            // and the numbers leave, then its final byte.
            if (text[i] == kEsc && i + 1 < n && text[i + 1] == '[') {
                esc_ = 2;
                params_[0] = params_[1] = 0;
                paramCount_ = 0;
                privateMarker_ = false;
                i += 2;
                while (i < n && Parameter(static_cast<uint8_t>(text[i]))) ++i;
                if (i < n && text[i] >= 0x40 && text[i] <= 0x7E) {
                    esc_ = 0;
                    Sequence(text[i]);
                    ++i;
                }
                continue;
            }
        }
        if (!Step(static_cast<uint8_t>(text[i]))) break;
        ++i;
    }
    if (i == n) return false;
    // A line feed left out: the rest goes through the same rule.
    out.assign(text.substr(0, i));
    for (++i; i < n; ++i)
        if (Step(static_cast<uint8_t>(text[i]))) out += text[i];
    return true;
}

}  // namespace tv
