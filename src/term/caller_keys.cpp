// Escape sequences from the caller: swallowed, cursor keys where asked for,
// position reports kept for the terminal probe.
#include "term/caller_keys.h"

#include <time.h>

namespace tv {

namespace {

constexpr uint8_t kEsc = 0x1B;
// A sequence longer than this is no key a terminal sends; it is dropped.
constexpr std::size_t kMaxSequence = 32;

bool IsFinal(uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}

// "row;col" of digits only.
std::optional<PositionReport> ParseReport(const std::string& params) {
    const std::size_t semi = params.find(';');
    if (semi == std::string::npos || semi == 0 || semi + 1 >= params.size()) return std::nullopt;
    PositionReport r;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i == semi) continue;
        const char c = params[i];
        if (c < '0' || c > '9') return std::nullopt;
        int& v = i < semi ? r.Row : r.Column;
        if (v < 10000) v = v * 10 + (c - '0');
    }
    return r;
}

}  // namespace

CallerKeyFilter& CallerKeys() {
    static CallerKeyFilter filter;
    return filter;
}

long KeyClockMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void CallerKeyFilter::Reset() {
    keys_.clear();
    seq_.clear();
    reports_.clear();
}

void CallerKeyFilter::Complete() {
    // seq_ is ESC, then "[" or "O" and the rest, or ESC and one character.
    const uint8_t final = static_cast<uint8_t>(seq_.back());
    const char kind = seq_.size() > 1 ? seq_[1] : 0;
    if (kind == '[' && final == 'R') {
        if (auto r = ParseReport(seq_.substr(2, seq_.size() - 3))) {
            if (reports_.size() < 8) reports_.push_back(*r);
        }
    } else if ((kind == '[' || kind == 'O') && (final == 'C' || final == 'D') &&
               cursorKeys_ == CursorKeys::LeftRight) {
        keys_.push_back(final == 'C' ? '6' : '4');
    }
    seq_.clear();
}

void CallerKeyFilter::Feed(uint8_t b, long nowMs) {
    if (seq_.empty()) {
        if (b == kEsc) {
            seq_.push_back(static_cast<char>(b));
            escAt_ = nowMs;
        } else {
            keys_.push_back(b);
        }
        return;
    }
    if (seq_.size() == 1) {
        if (b == kEsc) {
            // ESC ESC: the first one was a key of its own.
            keys_.push_back(kEsc);
            escAt_ = nowMs;
            return;
        }
        if (b < 0x20) {
            // A control after ESC: the ESC was a lone key, the control another.
            keys_.push_back(kEsc);
            keys_.push_back(b);
            seq_.clear();
            return;
        }
        seq_.push_back(static_cast<char>(b));
        // ESC and one character (an Alt key): complete.
        if (b != '[' && b != 'O') Complete();
        return;
    }
    if (seq_[1] == 'O') {
        // SS3: one more character.
        seq_.push_back(static_cast<char>(b));
        Complete();
        return;
    }
    // CSI: parameters and intermediates up to the final byte.
    if (b == kEsc) {
        // A broken sequence ends; a new one begins.
        seq_.assign(1, static_cast<char>(kEsc));
        escAt_ = nowMs;
        return;
    }
    if (b < 0x20) {
        // A control cuts the sequence short: the sequence is dropped, the
        // control (an Enter, say) is a key.
        seq_.clear();
        keys_.push_back(b);
        return;
    }
    if (b > 0x7E) {
        seq_.clear();  // not a sequence any terminal sends: dropped whole
        return;
    }
    if (IsFinal(b)) {
        if (seq_.size() >= kMaxSequence) {
            seq_.clear();  // too long for any key: dropped whole
        } else {
            seq_.push_back(static_cast<char>(b));
            Complete();
        }
        return;
    }
    // Parameters past the longest key are not kept, but the sequence is
    // still swallowed up to its final byte.
    if (seq_.size() < kMaxSequence) seq_.push_back(static_cast<char>(b));
}

bool CallerKeyFilter::Ready(long nowMs) {
    if (!keys_.empty()) return true;
    if (seq_.size() == 1 && nowMs - escAt_ >= kEscWaitMs) {
        seq_.clear();
        keys_.push_back(kEsc);
        return true;
    }
    return false;
}

uint8_t CallerKeyFilter::Take() {
    if (keys_.empty()) return 0;
    const uint8_t k = keys_.front();
    keys_.pop_front();
    return k;
}

long CallerKeyFilter::MsUntilDue(long nowMs) const {
    if (seq_.size() != 1) return -1;
    const long left = escAt_ + kEscWaitMs - nowMs;
    return left < 0 ? 0 : left;
}

std::optional<PositionReport> CallerKeyFilter::TakePositionReport() {
    if (reports_.empty()) return std::nullopt;
    const PositionReport r = reports_.front();
    reports_.pop_front();
    return r;
}

}  // namespace tv
