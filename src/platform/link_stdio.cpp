// The stdio link /STDIO: standard input and output carry the caller, as
// BBSes that run native doors on a pseudo-terminal and socat or inetd give
// it. Telnet framing only with RV_TELNET=ON.
#include <unistd.h>

#include "platform/link_factory.h"
#include "platform/link_fd.h"

namespace tv {

namespace {

class StdioLink : public FdLink {
  public:
    explicit StdioLink(const FdLinkConfig& c) : FdLink(c) {}
    bool Attach() override {
        if (attached_) return true;
        if (!FdLink::Attach()) return false;
        if (isatty(cfg_.InFd)) SetRawMode(cfg_.InFd, false);
        return true;
    }
};

}  // namespace

std::unique_ptr<CallerLink> MakeStdioLink() {
    FdLinkConfig c;
    c.InFd = STDIN_FILENO;
    c.OutFd = STDOUT_FILENO;
    c.Telnet = TelnetSetting() == "ON";
    return std::make_unique<StdioLink>(c);
}

}  // namespace tv
