// The caller link: the connection to the caller that the BBS hands the
// door, in place of the FOSSIL driver. One link is chosen per run (serial
// line, socket handle /H<n>, or /STDIO); a local session has none.
//
// Output is queued: SendByte and SendBlock put bytes into the link's queue,
// which is written in as few writes as possible, flushed before every wait,
// when it passes a bound of a few KiB, and at exit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tv {

// The wire form of a block that is offered again and again as it stands (a
// display file's block), kept by the link with the state its translation
// began in and left: the same block from the same state goes out as the
// same bytes. Links that send blocks as they stand keep nothing.
struct WireMemo {
    bool known = false;
    uint8_t before = 0, after = 0;
    std::string wire;
    // For a link that doubles telnet's IAC: whether the block holds none.
    bool looked = false;
    bool noIac = false;
    void Forget() { known = looked = false; }
};

struct LinkStatus {
    bool ReceiveReady = false;  // a received byte waits
    bool TransmitEmpty = true;  // nothing of ours is left to send
    bool Carrier = true;        // the connection is up
};

class CallerLink {
  public:
    virtual ~CallerLink() = default;
    // Attach with a presence check; false when the link is not there.
    virtual bool Attach() = 0;
    // Hardware flow control (CTS/RTS) where the link has it.
    virtual void EnableFlowControl() = 0;
    virtual LinkStatus Status() = 0;
    // The carrier part of Status alone, looked at as often as Status would
    // look; links that can tell it more cheaply say so.
    virtual bool Carrier() { return Status().Carrier; }
    // The next received byte, or -1 when none waits (never blocks).
    virtual int Receive() = 0;
    // Offers one byte; false when the output queue is full.
    virtual bool SendByte(uint8_t b) = 0;
    // Offers a block; returns the number of bytes taken.
    virtual std::size_t SendBlock(const uint8_t* data, std::size_t len) = 0;
    // SendBlock of a block offered again and again, its wire form kept in
    // `memo` (see WireMemo).
    virtual std::size_t SendBlock(const uint8_t* data, std::size_t len, WireMemo& /*memo*/) {
        return SendBlock(data, len);
    }
    // Writes what is queued without blocking for long; true when the queue is empty.
    virtual bool Flush() = 0;
    // Waits up to `timeoutMs` for room to write (poll on POLLOUT).
    virtual void WaitWritable(int timeoutMs) = 0;
    // Descriptor and events the idle wait polls for input and hang-up.
    virtual int WaitFd() const = 0;
    // Restores line modes at exit (nothing is dropped or hung up).
    virtual void Restore() = 0;
    // The caller's terminal speaks UTF-8: output is translated from CP437
    // before any framing, keys are decoded back to CP437.
    virtual void SetUtf8(bool /*on*/) {}
    // The caller's screen height where the connection reports it (a telnet
    // client's window size), else 0.
    virtual int ScreenRows() const { return 0; }
};

// The link of this run; null in a local session.
extern std::unique_ptr<CallerLink> Link;

}  // namespace tv
