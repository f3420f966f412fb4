// The caller link's output queue. Bytes are collected here and written in
// as few writes as possible: before every wait, when the queue passes its
// flush bound, and at exit. The queue never grows past its capacity, so a
// caller who stops reading makes the senders see a full queue instead of
// the door's memory filling up.
//
// For a UTF-8 caller every write ends on a character boundary and is no
// larger than the link hands the reader whole (kCharacterWrite unless the
// link knows better). Some BBSes decode each piece of door output on its
// own, and the kernel hands the reader a write of that size whole (a
// terminal splits writes into 2048-byte pieces, a Unix socket takes a write
// that fits one of its buffers all or nothing), so no character is ever cut
// between two pieces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tv {

class OutputQueue {
  public:
    // A non-blocking write: the number of bytes taken, 0 when the link
    // would block, -1 when the connection is gone.
    using Writer = std::function<long(const uint8_t* data, std::size_t len)>;

    static constexpr std::size_t kDefaultBound = 8 * 1024;
    static constexpr std::size_t kDefaultCapacity = 64 * 1024;
    static constexpr std::size_t kCharacterWrite = 2048;

    explicit OutputQueue(Writer writer, std::size_t bound = kDefaultBound,
                         std::size_t capacity = kDefaultCapacity);

    std::size_t Size() const { return buf_.size() - head_; }
    bool Empty() const { return Size() == 0; }
    std::size_t Room() const { return capacity_ - Size(); }
    bool PastBound() const { return Size() >= bound_; }
    // The writer reported the connection gone; nothing is written any more.
    bool Broken() const { return broken_; }

    // Appends bytes; the caller has made sure there is room.
    void Append(const uint8_t* data, std::size_t len);
    void Append(uint8_t b) { Append(&b, 1); }

    // Writes as much as the link takes without blocking. True when the
    // queue is empty afterwards.
    bool WriteOut();

    // Drops everything queued (the connection is gone).
    void Discard();

    // The queue holds UTF-8: writes end between characters and hold at most
    // `largestWrite` bytes (see above).
    void SetUtf8(bool on, std::size_t largestWrite = kCharacterWrite) {
        utf8_ = on;
        largestWrite_ = largestWrite;
    }

  private:
    Writer writer_;
    std::size_t bound_;
    std::size_t capacity_;
    std::string buf_;
    std::size_t head_ = 0;
    bool broken_ = false;
    bool utf8_ = false;
    std::size_t largestWrite_ = kCharacterWrite;
};

}  // namespace tv
