// The serial line. The kit never sets the speed or the character format and
// never drops DTR: the line is put in raw mode for the run (with the
// hang-up-on-close flag cleared) and restored at exit.
#include "platform/link_serial.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/link_factory.h"

namespace tv {

namespace {

FdLinkConfig SerialConfig(int fd, bool owns) {
    FdLinkConfig c;
    c.InFd = fd;
    c.OutFd = fd;
    c.OwnsFd = owns && fd >= 0;
    c.Telnet = false;
    return c;
}

}  // namespace

std::string SerialDeviceName(int port) {
    const char* dev = std::getenv("RV_COMDEV");
    if (dev && *dev) return dev;
    return "/dev/ttyS" + std::to_string(port);
}

SerialLink::SerialLink(const std::string& device)
    : FdLink(SerialConfig(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC), true)) {
}

SerialLink::SerialLink(int fd) : FdLink(SerialConfig(fd, false)) {}

bool SerialLink::Attach() {
    if (attached_) return true;
    if (cfg_.InFd < 0 || !isatty(cfg_.InFd)) return false;
    if (!FdLink::Attach()) return false;
    SetRawMode(cfg_.InFd, true);
    return true;
}

void SerialLink::EnableFlowControl() {
    termios t{};
    if (cfg_.InFd < 0 || tcgetattr(cfg_.InFd, &t) != 0) return;
    t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tcsetattr(cfg_.InFd, TCSANOW, &t);
}

bool SerialLink::CarrierSignal() {
    int bits = 0;
    // A line without modem signals (a pseudo-terminal, say) has no carrier
    // bit to read; its hang-up still shows as a closed line.
    if (ioctl(cfg_.InFd, TIOCMGET, &bits) != 0) return true;
    return (bits & TIOCM_CAR) != 0;
}

bool SerialLink::DriverOutputEmpty() {
    int pending = 0;
    if (ioctl(cfg_.InFd, TIOCOUTQ, &pending) != 0) return true;
    return pending == 0;
}

std::unique_ptr<CallerLink> MakeSerialLink(const std::string& device) {
    return std::make_unique<SerialLink>(device);
}

}  // namespace tv
