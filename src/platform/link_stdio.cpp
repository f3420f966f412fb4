// The stdio link /STDIO: standard input and output carry the caller, as
// BBSes that run native doors on a pseudo-terminal and socat or inetd give
// it. Telnet framing only with RV_TELNET=ON.
#include <termios.h>
#include <unistd.h>

#include <optional>

#include "platform/halt.h"
#include "platform/link_factory.h"
#include "platform/link_fd.h"

namespace tv {

namespace {

// The modes standard input had before RawStdinEarly, until a link takes
// them over.
std::optional<termios>& EarlyOriginal() {
    static std::optional<termios> original;
    return original;
}

class StdioLink : public FdLink {
  public:
    explicit StdioLink(const FdLinkConfig& c) : FdLink(c) {}
    bool Attach() override {
        if (attached_) return true;
        if (!FdLink::Attach()) return false;
        if (EarlyOriginal()) {
            AdoptRawMode(cfg_.InFd, *EarlyOriginal());
            EarlyOriginal().reset();
        } else if (isatty(cfg_.InFd)) {
            SetRawMode(cfg_.InFd, false);
        }
        return true;
    }
};

}  // namespace

void RawStdinEarly() {
    if (EarlyOriginal() || !isatty(STDIN_FILENO)) return;
    termios t{};
    if (tcgetattr(STDIN_FILENO, &t) != 0) return;
    EarlyOriginal() = t;
    // The same raw modes the link sets.
    MakeRaw(t);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    // An exit before the link is made puts the modes back itself.
    AddShutdownAction([] {
        if (EarlyOriginal()) {
            tcsetattr(STDIN_FILENO, TCSANOW, &*EarlyOriginal());
            EarlyOriginal().reset();
        }
    });
}

std::unique_ptr<CallerLink> MakeStdioLink() {
    FdLinkConfig c;
    c.InFd = STDIN_FILENO;
    c.OutFd = STDOUT_FILENO;
    c.Telnet = TelnetSetting() == "ON";
    return std::make_unique<StdioLink>(c);
}

}  // namespace tv
