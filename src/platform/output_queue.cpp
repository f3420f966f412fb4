// The caller link's output queue.
#include "platform/output_queue.h"

#include <utility>

namespace tv {

namespace {

bool IsContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The longest part of `data` (len > 0) that is at most `limit` bytes and does
// not end inside a character. A piece with no boundary at all (only a
// character's tail left by an earlier short write) goes as it is.
std::size_t WholeCharacters(const uint8_t* data, std::size_t len, std::size_t limit) {
    if (len <= limit) return len;  // the queue ends after a whole character
    std::size_t n = limit;
    for (int back = 0; back < 3 && n > 0 && IsContinuation(data[n]); ++back) --n;
    return n > 0 ? n : limit;
}

}  // namespace

OutputQueue::OutputQueue(Writer writer, std::size_t bound, std::size_t capacity)
    : writer_(std::move(writer)), bound_(bound), capacity_(capacity) {
    buf_.reserve(capacity_);
}

void OutputQueue::Append(const uint8_t* data, std::size_t len) {
    if (broken_ || len == 0) return;
    // Keep the unwritten part at the front so one write can take it all.
    if (head_ > 0 && buf_.size() + len > buf_.capacity()) {
        buf_.erase(0, head_);
        head_ = 0;
    }
    buf_.append(reinterpret_cast<const char*>(data), len);
}

bool OutputQueue::WriteOut() {
    while (!broken_ && !Empty()) {
        const auto* front = reinterpret_cast<const uint8_t*>(buf_.data()) + head_;
        const std::size_t offer = utf8_ ? WholeCharacters(front, Size(), largestWrite_) : Size();
        const long n = writer_(front, offer);
        if (n < 0) {
            Discard();
            broken_ = true;
            break;
        }
        if (n == 0) break;  // the link is full; try again later
        head_ += static_cast<std::size_t>(n);
    }
    if (Empty()) {
        buf_.clear();
        head_ = 0;
    }
    return Empty();
}

void OutputQueue::Discard() {
    buf_.clear();
    head_ = 0;
}

}  // namespace tv
