// The serial line: a terminal device that the BBS holds open with the
// caller on it.
#pragma once
#include <string>

#include "platform/link_fd.h"

namespace tv {

class SerialLink : public FdLink {
  public:
    // Opens the device (without making it the controlling terminal).
    explicit SerialLink(const std::string& device);
    // A terminal the BBS handed over as a descriptor; it stays open at exit.
    explicit SerialLink(int fd);

    // Present when the device opened and is a terminal. Raw mode for the run.
    bool Attach() override;
    // CTS/RTS hardware flow control; software flow control off.
    void EnableFlowControl() override;

  protected:
    bool CarrierSignal() override;
    bool DriverOutputEmpty() override;
    // The modem's carrier is a line signal: poll() does not show its loss.
    bool PollShowsCarrier() const override { return false; }
};

}  // namespace tv
