// The caller's character set: CP437 output to UTF-8, UTF-8 keys to CP437.
#include "platform/caller_charset.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437_glyphs.h"

namespace tv {

namespace {

constexpr uint8_t kEsc = 0x1B;

std::optional<CharsetSetting> Configured;

// The controls a terminal acts on; they never become glyphs.
constexpr bool IsKeptControl(uint8_t b) {
    switch (b) {
        case 0x00:  // NUL
        case 0x07:  // BEL
        case 0x08:  // BS
        case 0x09:  // TAB
        case 0x0A:  // LF
        case 0x0C:  // FF
        case 0x0D:  // CR
        case kEsc:
            return true;
        default:
            return false;
    }
}

std::size_t Utf8Length(char32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Code point to CP437 byte for the glyph forms (01h-1Fh, 7Fh, 80h-FFh).
struct ReverseTable {
    std::array<std::pair<char32_t, uint8_t>, 160> entries{};
    ReverseTable() {
        std::size_t n = 0;
        for (int b = 1; b < 0x20; ++b)
            entries[n++] = {Cp437ToUnicode(static_cast<uint8_t>(b)), static_cast<uint8_t>(b)};
        entries[n++] = {Cp437ToUnicode(0x7F), 0x7F};
        for (int b = 0x80; b <= 0xFF; ++b)
            entries[n++] = {Cp437ToUnicode(static_cast<uint8_t>(b)), static_cast<uint8_t>(b)};
    }
};

// Every byte's glyph in UTF-8, worked out once.
struct GlyphForm {
    uint8_t length = 0;
    char bytes[4] = {};
};
const std::array<GlyphForm, 256>& GlyphForms() {
    static const std::array<GlyphForm, 256> forms = [] {
        std::array<GlyphForm, 256> t{};
        for (int b = 0; b < 256; ++b) {
            std::string s;
            AppendUtf8(Cp437ToUnicode(static_cast<uint8_t>(b)), s);
            GlyphForm& f = t[static_cast<std::size_t>(b)];
            f.length = static_cast<uint8_t>(s.size());
            for (std::size_t k = 0; k < s.size() && k < sizeof f.bytes; ++k) f.bytes[k] = s[k];
        }
        return t;
    }();
    return forms;
}

// Bytes that, outside an escape sequence, go out as they are: the kept
// controls (but ESC, which starts a sequence) and printable ASCII, whose
// glyph is the byte itself.
constexpr std::array<bool, 256> kAsItIs = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<uint8_t>(b);
        t[static_cast<std::size_t>(b)] = c != kEsc && (IsKeptControl(c) || (c >= 0x20 && c < 0x7F));
    }
    return t;
}();

}  // namespace

std::optional<CharsetSetting> ParseCharsetSetting(std::string_view value) {
    if (value.empty()) return std::nullopt;
    std::string s(value);
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (s == "UTF8" || s == "UTF-8") return CharsetSetting::Utf8;
    if (s == "AUTO") return CharsetSetting::Auto;
    return CharsetSetting::Cp437;
}

void SetConfiguredCharset(std::optional<CharsetSetting> setting) {
    Configured = setting;
}

CharsetSetting CharsetFromEnvironment() {
    const char* v = std::getenv("RV_CHARSET");
    if (const auto fromEnvironment = ParseCharsetSetting(v ? v : "")) return *fromEnvironment;
    return Configured.value_or(CharsetSetting::Cp437);
}

int UnicodeToCp437(char32_t cp) {
    static const ReverseTable table;
    for (const auto& [u, b] : table.entries)
        if (u == cp) return b;
    if (cp < 0x80) return static_cast<int>(cp);
    return -1;
}

bool Cp437Encoder::Step(uint8_t b, State& next) const {
    next = state_;
    if (b == kEsc) {
        next = State::Esc;
        return true;
    }
    switch (state_) {
        case State::Text:
            return IsKeptControl(b);
        case State::Esc:
        case State::EscIntermediate:
            if (b < 0x20) return true;  // a control inside is acted on, the sequence goes on
            if (b == '[' && state_ == State::Esc) {
                next = State::Csi;
                return true;
            }
            if (b >= 0x20 && b <= 0x2F) {
                next = State::EscIntermediate;
                return true;
            }
            if (b >= 0x30 && b <= 0x7E) {
                next = State::Text;
                return true;
            }
            next = State::Text;  // not part of a sequence: a glyph
            return b == 0x7F;
        case State::Csi:
            if (b < 0x20 || b == 0x7F) return true;
            if (b <= 0x3F) return true;  // parameters and intermediates
            if (b <= 0x7E) {
                next = State::Text;  // the final byte
                return true;
            }
            next = State::Text;  // a byte no sequence holds ends it; a glyph
            return false;
    }
    return true;
}

std::size_t Cp437Encoder::EncodedSize(uint8_t b) const {
    State next;
    if (Step(b, next)) return 1;
    return Utf8Length(Cp437ToUnicode(b));
}

std::size_t Cp437Encoder::Encode(uint8_t b, std::string& out) {
    State next;
    const bool kept = Step(b, next);
    state_ = next;
    if (kept) {
        out += static_cast<char>(b);
        return 1;
    }
    const char32_t cp = Cp437ToUnicode(b);
    AppendUtf8(cp, out);
    return Utf8Length(cp);
}

std::size_t Cp437Encoder::EncodeBlock(const uint8_t* data, std::size_t len, std::size_t room,
                                      std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + std::min(room, len * 3) + kEncodeSlack);
    std::size_t written = 0;
    const std::size_t taken = EncodeInto(data, len, room, out.data() + start, written);
    out.resize(start + written);
    return taken;
}

std::size_t Cp437Encoder::EncodeInto(const uint8_t* data, std::size_t len, std::size_t room,
                                     char* wire, std::size_t& written) {
    const auto& forms = GlyphForms();
    const std::size_t cap = std::min(room, len * 3);  // no glyph is longer than 3 bytes
    std::size_t w = 0, i = 0;
    while (i < len) {
        const uint8_t b = data[i];
        if (state_ == State::Text && b != kEsc) {
            // Text: a run of bytes that go as they are, or a glyph; the
            // state stays.
            if (kAsItIs[b]) {
                std::size_t j = i + 1;
                while (j < len && kAsItIs[data[j]]) ++j;
                const std::size_t run = j - i;
                const std::size_t n = std::min(run, cap - w);
                std::memcpy(wire + w, data + i, n);
                w += n;
                i += n;
                if (n < run) break;  // the room ran out inside the run
                continue;
            }
            const GlyphForm& g = forms[b];
            if (w + g.length > cap) break;
            // The form is copied as four bytes whatever its length (the
            // slack after `cap` takes the rest).
            std::memcpy(wire + w, g.bytes, sizeof g.bytes);
            w += g.length;
            ++i;
            continue;
        }
        if (state_ == State::Text && i + 1 < len && data[i + 1] == '[') {
            // A control sequence: every byte up to and with its final byte
            // goes as it is (its parameters, intermediates and controls),
            // at once when it is whole here and fits. An ESC inside starts
            // another sequence: the byte-by-byte rules take that.
            std::size_t j = i + 2;
            while (j < len && ((data[j] < 0x40 && data[j] != kEsc) || data[j] == 0x7F)) ++j;
            if (j < len && data[j] >= 0x40 && data[j] <= 0x7E && w + (j + 1 - i) <= cap) {
                std::memcpy(wire + w, data + i, j + 1 - i);
                w += j + 1 - i;
                i = j + 1;
                continue;
            }
        }
        // An escape sequence: the byte-by-byte rules.
        State next;
        const bool kept = Step(b, next);
        const std::size_t n = kept ? 1 : forms[b].length;
        if (w + n > cap) break;
        state_ = next;
        if (kept) {
            wire[w] = static_cast<char>(b);
        } else {
            std::memcpy(wire + w, forms[b].bytes, sizeof forms[b].bytes);
        }
        w += n;
        ++i;
    }
    written = w;
    return i;
}

void Utf8KeyDecoder::Finish(std::string& out) {
    need_ = 0;
    // Overlong forms and surrogates are malformed.
    const char32_t minimum = length_ == 2 ? 0x80 : length_ == 3 ? 0x800 : 0x10000;
    if (cp_ < minimum || (cp_ >= 0xD800 && cp_ <= 0xDFFF) || cp_ > 0x10FFFF) return;
    const int b = UnicodeToCp437(cp_);
    if (b > 0) out += static_cast<char>(b);
}

void Utf8KeyDecoder::Feed(const uint8_t* data, std::size_t len, std::string& out) {
    for (std::size_t i = 0; i < len; ++i) {
        const uint8_t b = data[i];
        if (need_ > 0) {
            if ((b & 0xC0) == 0x80) {
                cp_ = (cp_ << 6) | (b & 0x3F);
                if (--need_ == 0) Finish(out);
                continue;
            }
            need_ = 0;  // a broken sequence is dropped; this byte starts afresh
        }
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (b >= 0xC2 && b <= 0xDF) {
            cp_ = b & 0x1F;
            need_ = 1;
            length_ = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp_ = b & 0x0F;
            need_ = 2;
            length_ = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp_ = b & 0x07;
            need_ = 3;
            length_ = 4;
        }
        // A stray continuation byte or an impossible lead byte is dropped.
    }
}

}  // namespace tv
