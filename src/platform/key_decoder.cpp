// The bytes a terminal sends for keys, decoded into BIOS key bytes.
#include "platform/key_decoder.h"

#include <array>
#include <cstddef>

namespace tv {

namespace {

// PC scan codes of the special keys.
constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanRight = 0x4D, kScanLeft = 0x4B;
constexpr uint8_t kScanHome = 0x47, kScanEnd = 0x4F, kScanIns = 0x52, kScanDel = 0x53;
constexpr uint8_t kScanPgUp = 0x49, kScanPgDn = 0x51, kScanCenter = 0x4C;
constexpr uint8_t kScanF11 = 0x85, kScanF12 = 0x86, kScanShiftTab = 0x0F;
constexpr uint8_t kScanCtrlAt = 0x03, kScanAltBackspace = 0x0E;
// Both are given by Expire() alone, since ESC O and ESC [ also open longer sequences and count as
// Alt keys only when nothing follows.
constexpr uint8_t kScanAltO = 0x18, kScanAltBracket = 0x1A;

// Alt scan codes of the letters A to Z (the scan code of the letter key).
constexpr std::array<uint8_t, 26> kAltLetter = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Parameter bytes beyond this are swallowed but not stored, so a long sequence still ends at its
// final byte and params_ stays bounded.
constexpr std::size_t kMaxParams = 16;

// Alt-D and Alt-Shift-D from a terminal whose meta key sets the top bit.
constexpr uint8_t kMetaD = 'd' | 0x80, kMetaShiftD = 'D' | 0x80;

void Special(uint8_t scan, std::string& keys) {
    keys += '\0';
    keys += static_cast<char>(scan);
}

// The first numeric parameter of a sequence ("15;2" gives 15), -1 for none.
int FirstParam(const std::string& params) {
    // -1 keeps "no digits" apart from an explicit 0.
    int n = -1;
    for (char c : params) {
        if (c < '0' || c > '9') break;
        n = (n < 0 ? 0 : n * 10) + (c - '0');
        // Stops before the int can overflow, as the stored parameters may hold up to 16 digits.
        if (n > 1000) return -1;
    }
    return n;
}

// Final letters shared by the CSI and SS3 forms of the cursor keys.
bool CursorKey(uint8_t final, std::string& keys) {
    // Appends nothing when it returns false, so the callers can go on to try other final letters.
    // Parameters are not looked at: "1;5A" gives the same plain Up as "A".
    switch (final) {
        case 'A':
            Special(kScanUp, keys);
            return true;
        case 'B':
            Special(kScanDown, keys);
            return true;
        case 'C':
            Special(kScanRight, keys);
            return true;
        case 'D':
            Special(kScanLeft, keys);
            return true;
        case 'E':
            Special(kScanCenter, keys);
            return true;
        case 'H':
            Special(kScanHome, keys);
            return true;
        case 'F':
            Special(kScanEnd, keys);
            return true;
        default:
            return false;
    }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::string& keys) {
    // Nothing is finished at the end of `bytes`: state_, params_ and held_ carry an open sequence
    // over to the next Feed() or to Expire().
    for (char c : bytes) FeedByte(static_cast<uint8_t>(c), keys);
}

// A byte that does not fit the open sequence is fed again after state_ has gone back to Ground.
// Ground never calls back, so the recursion is one level deep.
void KeyDecoder::FeedByte(uint8_t b, std::string& keys) {
    switch (state_) {
        case State::Ground:
            if (b == 0x1B) {
                state_ = State::Escape;
            } else if (b == 0x7F) {
                keys += '\b';
            } else if (b == 0x00) {
                Special(kScanCtrlAt, keys);  // as the BIOS gives Ctrl-@
            } else if (b == kMetaD || b == kMetaShiftD) {
                // The state alone does not tell E4h from C4h, and the byte must come out unchanged
                // if it proves to be text.
                held_ = b;
                state_ = State::Meta;
            } else if (b == 0xC3) {
                state_ = State::Utf8C3;
            } else {
                keys += static_cast<char>(b);
            }
            return;
        case State::Meta:
            state_ = State::Ground;
            // E4h B8h ADh comes out as the same three bytes: the first two here, the third through
            // Ground.
            if (b >= 0x80 && b <= 0xBF) {
                // The start of a UTF-8 character, not a meta key.
                keys += static_cast<char>(held_);
                keys += static_cast<char>(b);
            } else {
                Special(kScanAltD, keys);
                // The byte is decoded in its own right: E4h E4h gives one Alt-D and holds the
                // second byte back again.
                FeedByte(b, keys);
            }
            return;
        case State::Utf8C3:
            state_ = State::Ground;
            // The second UTF-8 byte carries the low six bits of the character: E4h gives A4h, C4h
            // gives 84h.
            if (b == ((kMetaD & 0x3F) | 0x80) || b == ((kMetaShiftD & 0x3F) | 0x80)) {
                Special(kScanAltD, keys);
            } else {
                // Some other character that starts with C3h: both bytes are passed on, so C3h A9h
                // stays as it is.
                keys += '\xC3';
                FeedByte(b, keys);
            }
            return;
        case State::Escape:
            // Ground is the default for the branches that complete a key; those that open a longer
            // sequence set their own state afterwards.
            state_ = State::Ground;
            if (b == '[') {
                state_ = State::Csi;
                // FinishCsi() and FinishSs3() leave the old parameters behind; without this they
                // would be taken for part of the new sequence.
                params_.clear();
            } else if (b == 'O') {
                state_ = State::Ss3;
                params_.clear();
            } else if (b == 0x1B) {
                keys += '\x1B';  // the first ESC was the Escape key itself
                // The second ESC may itself open a sequence: ESC ESC [ A gives Escape, then Up.
                state_ = State::Escape;
            } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
                // Setting bit 20h folds the case: 'D' becomes 'd', index 3, scan code 20h. A
                // capital O never gets here, as it opens SS3 above.
                Special(kAltLetter[(b | 0x20) - 'a'], keys);
            } else if (b >= '1' && b <= '9') {
                // Alt-1 to Alt-9 are 78h to 80h, so '3' gives 7Ah; Alt-0 follows the 9 with 81h.
                Special(static_cast<uint8_t>(0x78 + (b - '1')), keys);
            } else if (b == '0') {
                Special(0x81, keys);
            } else if (b == '-') {
                Special(0x82, keys);
            } else if (b == '=') {
                Special(0x83, keys);
            } else if (b == 0x7F || b == 0x08) {
                Special(kScanAltBackspace, keys);
            } else {
                keys += '\x1B';  // Escape, then the byte on its own
                FeedByte(b, keys);
            }
            return;
        case State::Csi:
            // The Linux console sends F1 to F5 as ESC [ [ A to E. Only a '[' right after the first
            // counts; after parameters it is an ordinary final byte.
            if (b == '[' && params_.empty()) {
                state_ = State::LinuxFKey;
            } else if (b >= 0x20 && b <= 0x3F) {
                if (params_.size() < kMaxParams) params_ += static_cast<char>(b);
            } else if (b >= 0x40 && b <= 0x7E) {
                state_ = State::Ground;
                FinishCsi(b, keys);
            } else {
                state_ = State::Ground;  // a broken sequence is dropped
                // An ESC that cuts a sequence short thus opens the next one: ESC [ 1 ESC [ A still
                // gives Up.
                FeedByte(b, keys);
            }
            return;
        case State::LinuxFKey:
            state_ = State::Ground;
            // 'C' gives 3Bh + 2 = 3Dh, F3. Other printable bytes are dropped with the sequence.
            if (b >= 'A' && b <= 'E') {
                Special(static_cast<uint8_t>(kScanF1 + (b - 'A')), keys);
            } else if (b < 0x20 || b > 0x7E) {
                FeedByte(b, keys);
            }
            return;
        case State::Ss3:
            if (b >= 0x20 && b <= 0x3F) {
                // FinishSs3() does not read these; they only tell Expire() that more than ESC O
                // has come.
                if (params_.size() < kMaxParams) params_ += static_cast<char>(b);
            } else if (b >= 0x40 && b <= 0x7E) {
                state_ = State::Ground;
                FinishSs3(b, keys);
            } else {
                state_ = State::Ground;
                FeedByte(b, keys);
            }
            return;
    }
}

// Runs with state_ already back at Ground; a sequence it does not know adds no key.
void KeyDecoder::FinishCsi(uint8_t final, std::string& keys) {
    // Private sequences (terminal reports, not keys) are dropped.
    if (!params_.empty() && (params_[0] < '0' || params_[0] > ';')) return;
    const int n = FirstParam(params_);
    if (final == '~') {
        switch (n) {
            case 1:
            case 7:
                Special(kScanHome, keys);
                return;
            case 2:
                Special(kScanIns, keys);
                return;
            case 3:
                Special(kScanDel, keys);
                return;
            case 4:
            case 8:
                Special(kScanEnd, keys);
                return;
            case 5:
                Special(kScanPgUp, keys);
                return;
            case 6:
                Special(kScanPgDn, keys);
                return;
            case 23:
                Special(kScanF11, keys);
                return;
            case 24:
                Special(kScanF12, keys);
                return;
            default:
                break;
        }
        // 12 gives 3Ch, F2. A modifier is ignored, so "15;2" is plain F5.
        if (n >= 11 && n <= 15) Special(static_cast<uint8_t>(kScanF1 + (n - 11)), keys);
        // The numbering skips 16, hence the second range: 18 gives 3Bh + 5 + 1 = 41h, F7.
        if (n >= 17 && n <= 21) Special(static_cast<uint8_t>(kScanF1 + 5 + (n - 17)), keys);
        return;
    }
    if (CursorKey(final, keys)) return;
    if (final >= 'P' && final <= 'S') {
        // F1-F4, possibly with a modifier ("1;2P"); a cursor position report
        // ("12;40R") is not a key.
        if (params_.empty() || n == 1) Special(static_cast<uint8_t>(kScanF1 + (final - 'P')), keys);
        return;
    }
    if (final == 'Z') Special(kScanShiftTab, keys);
}

void KeyDecoder::FinishSs3(uint8_t final, std::string& keys) {
    if (final >= 'P' && final <= 'S') {
        Special(static_cast<uint8_t>(kScanF1 + (final - 'P')), keys);
        return;
    }
    if (CursorKey(final, keys)) return;
    // The numeric keypad in application mode.
    if (final == 'M') {
        keys += '\r';
    } else if (final >= 'p' && final <= 'y') {
        // The letters run in step with the digits: 't' is four after 'p' and gives '4'.
        keys += static_cast<char>('0' + (final - 'p'));
    } else if (final >= 'j' && final <= 'o') {
        // In the order of the final letters j to o: 'm' is index 3, the minus.
        static constexpr char kPad[] = "*+,-./";
        keys += kPad[final - 'j'];
    } else if (final == 'X') {
        keys += '=';
    }
}

void KeyDecoder::Expire(std::string& keys) {
    switch (state_) {
        case State::Escape:
            keys += '\x1B';
            break;
        case State::Ss3:
            // With parameters stored it was a function key cut short, not Alt-O, and is dropped;
            // the CSI case below works alike.
            if (params_.empty()) Special(kScanAltO, keys);
            break;
        case State::Csi:
            if (params_.empty()) Special(kScanAltBracket, keys);
            break;
        case State::Meta:
            // No continuation byte followed, so the held byte was the meta key after all.
            Special(kScanAltD, keys);
            break;
        case State::Utf8C3:
            keys += '\xC3';
            break;
        case State::LinuxFKey:
        case State::Ground:
            break;
    }
    // Pending() is false from here on, whatever was open, and the next byte starts afresh.
    state_ = State::Ground;
    params_.clear();
}

}  // namespace tv
