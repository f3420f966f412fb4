// A caller link over file descriptors: the common body of the serial line,
// the socket handle and the stdio link.
//
// Output goes through the link's queue (output_queue.h) and is written with
// non-blocking writes. Input is read without blocking into a small buffer,
// through the telnet decoder when the link has telnet framing.
//
// The status is cheap to ask for: the supervision asks on every output
// operation. The descriptor is only looked at again (poll, read) after a
// write or a wait (unless the wait's own poll saw nothing on it), after a
// number of status asks, or when the input buffer is empty and someone
// wants a byte; writes and waits notice a lost connection at once.
#pragma once
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/caller_charset.h"
#include "platform/caller_link.h"
#include "platform/output_queue.h"
#include "platform/telnet_framer.h"

namespace tv {

// Raw input and output for a caller's terminal: no signals, no echo, no
// line editing, no output processing, one byte at a time. The speed and the
// character format stay as the BBS set them.
void MakeRaw(termios& t);

struct FdLinkConfig {
    int InFd = -1;
    int OutFd = -1;
    bool OwnsFd = false;  // InFd (== OutFd) was opened by the link and is closed by it
    bool Telnet = false;  // telnet framing
    std::size_t QueueBound = OutputQueue::kDefaultBound;
    std::size_t QueueCapacity = OutputQueue::kDefaultCapacity;
};

class FdLink : public CallerLink {
  public:
    explicit FdLink(const FdLinkConfig& config);
    ~FdLink() override;
    FdLink(const FdLink&) = delete;
    FdLink& operator=(const FdLink&) = delete;

    bool Attach() override;
    void EnableFlowControl() override {}
    LinkStatus Status() override;
    bool Carrier() override;
    int Receive() override;
    bool SendByte(uint8_t b) override;
    std::size_t SendBlock(const uint8_t* data, std::size_t len) override;
    std::size_t SendBlock(const uint8_t* data, std::size_t len, WireMemo& memo) override;
    bool Flush() override;
    void WaitWritable(int timeoutMs) override;
    int WaitFd() const override { return cfg_.InFd; }
    void Restore() override;
    void SetUtf8(bool on) override;
    int ScreenRows() const override { return cfg_.Telnet ? decoder_.WindowRows() : 0; }

    // Before every wait: writes what is queued and says which events the
    // idle poll should wake on (input and hang-up; room to write while
    // output is still queued). Returns the events, 0 once the link is gone.
    short BeforeWait();
    // After a wait whose poll() watched the link: the events it saw. With
    // none (no input, no hang-up) the status stays as it was, without
    // another look at the descriptor; with input alone, the input is read.
    void AfterWait(short revents);
    // At exit: writes what is queued for at most `timeoutMs`.
    void DrainAtExit(int timeoutMs);

    bool Lost() const { return lost_; }
    std::size_t Queued() const { return queue_.Size(); }

  protected:
    // Raw mode on a terminal for the run (restored by Restore). The line's
    // speed and format stay as they are.
    void SetRawMode(int fd, bool clearHangupOnClose);
    // Raw mode was set before the link existed: `original` is what Restore
    // puts back.
    void AdoptRawMode(int fd, const termios& original);
    // Serial lines add the modem's carrier and the driver's own buffer.
    virtual bool CarrierSignal() { return true; }
    virtual bool DriverOutputEmpty() { return true; }
    // Whether a poll() that shows neither input nor a hang-up also says the
    // carrier is still there.
    virtual bool PollShowsCarrier() const { return true; }
    void MarkLost();
    bool attached_ = false;
    FdLinkConfig cfg_;

  private:
    long WriteSome(const uint8_t* data, std::size_t len);
    // Writes the queue out when it has less room than `need`; false (the
    // link marked lost) when the line is broken.
    bool MakeRoom(std::size_t need);
    // Writes the queue out once it is past its bound.
    void WriteOutPastBound();
    void Refresh();
    void ReadInput();
    void SetNonBlocking(int fd, std::optional<int>& saved);
    // Queues what the telnet decoder owes the client.
    void QueueTelnetReplies();
    // The UTF-8 form of as much of `data` as fits in the queue.
    std::size_t AppendTranslated(const uint8_t* data, std::size_t len);

    OutputQueue queue_;
    TelnetDecoder decoder_;
    bool utf8_ = false;
    Cp437Encoder encoder_;
    std::string wire_;             // the translated form on its way into the queue
    std::size_t lastWritten_ = 0;  // its length after the last translation
    Utf8KeyDecoder keyDecoder_;
    std::string input_;
    std::size_t inputHead_ = 0;
    bool lost_ = false;
    bool inSocket_ = false;
    bool outSocket_ = false;
    bool sameObject_ = false;  // input and output are one socket or terminal
    bool stale_ = true;        // the descriptor must be looked at before trusting the status
    unsigned asks_ = 0;
    std::optional<int> savedInFlags_, savedOutFlags_;
    std::optional<termios> savedTermios_;
    int termiosFd_ = -1;
};

// True when `fd` is a socket.
bool IsSocket(int fd);
// Sets TCP_NODELAY when `fd` is a TCP socket.
void SetNoDelay(int fd);
// RV_TELNET as ON, OFF or empty (not set).
std::string TelnetSetting();

}  // namespace tv
