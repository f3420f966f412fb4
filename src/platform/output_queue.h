// The caller link's output queue. Bytes are collected here and written in
// as few writes as possible: before every wait, when the queue passes its
// flush bound, and at exit. The queue never grows past its capacity, so a
// caller who stops reading makes the senders see a full queue instead of
// the door's memory filling up.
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

  private:
    Writer writer_;
    std::size_t bound_;
    std::size_t capacity_;
    std::string buf_;
    std::size_t head_ = 0;
    bool broken_ = false;
};

}  // namespace tv
