// The socket handle /H<n>: the connection the BBS holds on descriptor n, as
// DOOR32 doors get it. A socket carries telnet unless RV_TELNET=OFF; a
// terminal on that descriptor is treated as a serial line.
#include <unistd.h>

#include "platform/link_factory.h"
#include "platform/link_fd.h"
#include "platform/link_serial.h"

namespace tv {

namespace {

class SocketLink : public FdLink {
  public:
    explicit SocketLink(const FdLinkConfig& c) : FdLink(c) {}
    // Present when the descriptor is an open socket.
    bool Attach() override { return IsSocket(cfg_.InFd) && FdLink::Attach(); }
};

}  // namespace

std::unique_ptr<CallerLink> MakeHandleLink(int fd) {
    if (fd >= 0 && isatty(fd)) return std::make_unique<SerialLink>(fd);
    FdLinkConfig c;
    c.InFd = fd;
    c.OutFd = fd;
    c.Telnet = IsSocket(fd) && TelnetSetting() != "OFF";
    return std::make_unique<SocketLink>(c);
}

}  // namespace tv
