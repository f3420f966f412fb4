// Kernel random bytes, fetched a block at a time so that a hand costs no
// system call per card.
#include "platform/strong_random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "platform/halt.h"

namespace tv {

namespace {

std::array<uint8_t, 64> gBlock;
std::size_t gLeft = 0;

// Fills the whole buffer from getrandom, or from /dev/urandom where the
// kernel has no getrandom.
bool Fill(uint8_t* buf, std::size_t len) {
    std::size_t got = 0;
    while (got < len) {
        const ssize_t n = ::getrandom(buf + got, len - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == ENOSYS) {
            const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
            if (fd < 0) return false;
            while (got < len) {
                const ssize_t r = ::read(fd, buf + got, len - got);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                got += static_cast<std::size_t>(r);
            }
            ::close(fd);
            return got == len;
        } else {
            return false;
        }
    }
    return true;
}

uint8_t NextByte() {
    if (gLeft == 0) {
        if (!Fill(gBlock.data(), gBlock.size())) RunError(rterr::kDiskRead);
        gLeft = gBlock.size();
    }
    const uint8_t b = gBlock[gBlock.size() - gLeft];
    gBlock[gBlock.size() - gLeft] = 0;  // a byte once used is not kept
    --gLeft;
    return b;
}

}  // namespace

unsigned StrongRandomBelow(unsigned n) {
    if (n <= 1) return 0;
    const unsigned limit = 256 - 256 % n;
    for (;;) {
        const unsigned b = NextByte();
        if (b < limit) return b % n;
    }
}

}  // namespace tv
