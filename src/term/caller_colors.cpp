// The caller's colours as a BBS terminal shows them.
#include "term/caller_colors.h"

#include <cstring>
#include <vector>

namespace tv {

namespace {

// Rewrites the colour selections in text bound for the caller and keeps track of the colour they
// leave behind. Apply finds each complete colour sequence and passes its parameters to Rewritten,
// which answers from a memo or has Rewrite work the answer out. What a sequence becomes depends on
// the tracked colour, and a sequence cut at the end of one text is finished in the next, so texts
// must pass through Apply in the order they are sent.
constexpr char kCsiOpen = '[';

// Takes in private markers such as "?" as well, so that Apply can step over those sequences;
// PlainSgrParameters then turns them down.
bool IsParameterByte(char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool IsIntermediateByte(char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool IsFinalByte(char c) {
    return c >= 0x40 && c <= 0x7E;
}

// A colour sequence the rewrite understands: digits, ";" and ":" only.
bool PlainSgrParameters(std::string_view params) {
    // Empty parameters pass, so ESC[m is rewritten too.
    for (const char c : params)
        if (!(c >= '0' && c <= '9') && c != ';' && c != ':') return false;
    return true;
}

// The value of a parameter of digits, -1 for one with sub-parameters.
int Value(std::string_view p) {
    if (p.find(':') != std::string_view::npos) return -1;
    // An empty parameter stays 0, which makes ESC[m and the gap in "1;;31" resets. Only digits may
    // reach the loop; PlainSgrParameters has seen to that.
    int v = 0;
    for (const char c : p) {
        v = v * 10 + (c - '0');
        // Stops before a long run of digits can overflow; 9999 matches no code Rewrite knows, so
        // such a parameter is passed on as written.
        if (v > 9999) return 9999;
    }
    return v;
}

// Gives at least one part, an empty one for empty input, and "1;" gives "1" and "". The parts are
// views into `params` and last no longer than its text.
void Split(std::string_view params, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t from = 0;
    for (;;) {
        const std::size_t semi = params.find(';', from);
        out.push_back(params.substr(from, semi == std::string_view::npos ? semi : semi - from));
        if (semi == std::string_view::npos) break;
        from = semi + 1;
    }
}

void Add(Text& out, std::string_view p) {
    if (!out.empty()) out += ';';
    out += p;
}

void Add(Text& out, int v) {
    Add(out, std::to_string(v));
}

}  // namespace

CallerColors& CallerColorRewrite() {
    static CallerColors colors;
    return colors;
}

void CallerColors::Reset() {
    bold_ = false;
    fg_ = 7;
    fgBright_ = false;
    bg_ = 0;
    bgBright_ = false;
    carry_ = Carry::None;
}

bool CallerColors::Rewrite(std::string_view params, Text& out) {
    // Example: "0;1;33" goes to a UTF-8 caller as "0;93;40", bold and yellow merged into one
    // bright code at the end, and to a CP437 caller as "0;1;33;40", with only the missing
    // background added.
    Split(params, parts_);
    const std::vector<std::string_view>& ps = parts_;
    // Set by the sequence after its last reset (or from its start).
    bool reset = false, fgSet = false, bgSet = false;
    // The UTF-8 form sends the foreground and background at the end.
    bool fgDirty = false, bgDirty = false;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const std::string_view p = ps[i];
        const int v = Value(p);
        // The extended colours: 38;5;n, 38;2;r;g;b, or 38:... as one.
        if (v == 38 || v == 48 || (v < 0 && (p.starts_with("38:") || p.starts_with("48:")))) {
            const bool foreground = v == 38 || p.starts_with("38:");
            std::size_t last = i;
            if (v >= 0 && i + 1 < ps.size()) {
                const int kind = Value(ps[i + 1]);
                // The numbers after 38 or 48 must be taken along with it, or the 1 in "38;5;1"
                // would be read as bold. The minimum keeps a selection that breaks off early
                // inside the list.
                last = std::min(ps.size() - 1, i + (kind == 5 ? 2 : kind == 2 ? 4 : 1));
            }
            for (std::size_t k = i; k <= last; ++k) Add(out, ps[k]);
            i = last;
            if (foreground) {
                fg_ = -1;
                fgSet = true;
                fgDirty = false;
            } else {
                bg_ = -1;
                bgSet = true;
                bgDirty = false;
            }
            continue;
        }
        if (v == 0) {
            bold_ = false;
            fg_ = 7;
            fgBright_ = false;
            bg_ = 0;
            bgBright_ = false;
            reset = true;
            // Colours chosen before a reset are undone by it: for a CP437 caller "31;0" becomes
            // "31;0;37;40".
            fgSet = bgSet = false;
            fgDirty = bgDirty = true;
            Add(out, "0");
        } else if (v == 1) {
            bold_ = true;
            fgDirty = true;
            // An extended foreground has no bright code to stand in for bold, so there bold itself
            // is sent.
            if (!utf8_ || fg_ < 0) Add(out, p);
        } else if (v == 22) {
            bold_ = false;
            // The foreground may have gone out as a bright code, which 22 does not undo: with bold
            // red set, "22" becomes "22;31".
            fgDirty = true;
            Add(out, p);
        } else if ((v >= 30 && v <= 37) || v == 39 || (v >= 90 && v <= 97)) {
            fg_ = v == 39 ? 7 : v % 10;
            fgBright_ = v >= 90;
            fgSet = fgDirty = true;
            if (!utf8_) Add(out, v == 39 ? "37" : p);
        } else if ((v >= 40 && v <= 47) || v == 49 || (v >= 100 && v <= 107)) {
            bg_ = v == 49 ? 0 : v % 10;
            bgBright_ = v >= 100;
            bgSet = bgDirty = true;
            if (!utf8_) Add(out, v == 49 ? "40" : p);
        } else {
            Add(out, p);
        }
    }
    if (utf8_) {
        // Chosen only once all parameters are read, because bold may follow the colour: "31;1"
        // must give 91 just as "1;31" does.
        if (fgDirty && fg_ >= 0) Add(out, (bold_ || fgBright_ ? 90 : 30) + fg_);
        if (bgDirty && bg_ >= 0) Add(out, (bgBright_ ? 100 : 40) + bg_);
    } else {
        if (reset && !fgSet) Add(out, 37);
        if (reset && !bgSet) Add(out, 40);
    }
    return !out.empty();
}

uint16_t CallerColors::PackedColor() const {
    // Bits 0 to 2 hold the flags, 3 to 6 the foreground, 7 to 10 the background, 11 the character
    // set. Adding 1 stores the extended colour's -1 as 0; light grey on black gives 8 << 3 | 1 <<
    // 7, or 192, without the UTF-8 bit.
    return static_cast<uint16_t>((bold_ ? 1 : 0) | (fgBright_ ? 2 : 0) | (bgBright_ ? 4 : 0) |
                                 (fg_ + 1) << 3 | (bg_ + 1) << 7 | (utf8_ ? kUtf8Bit : 0));
}

// Leaves utf8_ alone; Restore sets it from the same number.
void CallerColors::SetPackedColor(uint16_t packed) {
    bold_ = (packed & 1) != 0;
    fgBright_ = (packed & 2) != 0;
    bgBright_ = (packed & 4) != 0;
    fg_ = ((packed >> 3) & 0xF) - 1;
    bg_ = ((packed >> 7) & 0xF) - 1;
}

std::string_view CallerColors::Rewritten(std::string_view params, bool& send) {
    const uint16_t before = PackedColor();
    // The state before is mixed in because the same parameters can need different answers under
    // another colour or character set.
    uint32_t hash = 2166136261u ^ before;
    for (const char c : params) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    Remembered& m = memo_[(hash ^ (hash >> 15)) % memo_.size()];
    // The hash only picks the slot. Different keys can share one, so both halves of the key are
    // compared, and a miss overwrites the slot.
    if (m.used && m.before == before && params == std::string_view(m.params, m.paramsLength)) {
        // Rewrite is skipped here, so the colour it would have left must be put in place.
        SetPackedColor(m.after);
        send = m.send;
        return {m.sent, m.sentLength};
    }
    rewritten_.clear();
    send = Rewrite(params, rewritten_);
    // Longer ones would not fit the fixed arrays; they are worked out anew each time.
    if (params.size() <= kMemoParams && rewritten_.size() <= kMemoSent) {
        m.used = true;
        m.send = send;
        m.before = before;
        m.after = PackedColor();
        m.paramsLength = static_cast<uint8_t>(params.size());
        m.sentLength = static_cast<uint8_t>(rewritten_.size());
        std::memcpy(m.params, params.data(), params.size());
        std::memcpy(m.sent, rewritten_.data(), rewritten_.size());
    }
    return rewritten_;
}

bool CallerColors::Apply(std::string_view text, Text& out) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    // The rest of a sequence cut at the end of the previous text.
    if (carry_ == Carry::Esc && n > 0) {
        carry_ = text[0] == kCsiOpen ? Carry::Csi : Carry::None;
        // Any other byte stays at index 0 for the scan below, since it may itself be an ESC.
        i = carry_ == Carry::Csi ? 1 : 0;
    }
    if (carry_ == Carry::Csi) {
        // Up to its final byte; an ESC or a byte no sequence holds ends it.
        while (i < n && (IsParameterByte(text[i]) || IsIntermediateByte(text[i]))) ++i;
        // The sequence is still open, so carry_ stays Csi for the next text.
        if (i == n) return false;
        if (IsFinalByte(text[i])) ++i;
        carry_ = Carry::None;
    }
    // Nothing is copied until a sequence goes out in another form; `done`
    // is where the part of the text not yet in `out` begins.
    bool changed = false;
    std::size_t done = 0;
    while (i < n) {
        const auto* esc = static_cast<const char*>(std::memchr(text.data() + i, kEsc, n - i));
        if (!esc) break;
        i = static_cast<std::size_t>(esc - text.data());
        if (i + 1 == n) {
            carry_ = Carry::Esc;
            break;
        }
        if (text[i + 1] != kCsiOpen) {
            // Steps over the ESC alone, so that a second ESC right after it is still looked at.
            ++i;
            continue;
        }
        std::size_t j = i + 2;
        while (j < n && IsParameterByte(text[j])) ++j;
        const std::size_t paramsEnd = j;
        while (j < n && IsIntermediateByte(text[j])) ++j;
        if (j == n) {
            carry_ = Carry::Csi;
            break;
        }
        const std::string_view params = text.substr(i + 2, paramsEnd - i - 2);
        if (text[j] == 'm' && paramsEnd == j && PlainSgrParameters(params)) {
            bool send = false;
            const std::string_view sent = Rewritten(params, send);
            // An answer equal to the original needs no copying, but the tracked colour has already
            // moved on.
            if (!send || sent != params) {
                if (!changed) {
                    changed = true;
                    out.clear();
                    out.reserve(n + 16);
                }
                out.append(text.substr(done, i - done));
                if (send) {
                    out += "\x1B[";
                    out += sent;
                    out += 'm';
                }
                // Past the "m": the original sequence is never copied, only its replacement.
                done = j + 1;
            }
            i = j + 1;
            continue;
        }
        // Another sequence, or one broken off by a byte no sequence holds:
        // as it stands.
        i = IsFinalByte(text[j]) ? j + 1 : j;
    }
    if (!changed) return false;
    // The tail includes a sequence cut at the end; carry_ lets its rest follow unchanged in the
    // next text.
    out.append(text.substr(done));
    return true;
}

}  // namespace tv
