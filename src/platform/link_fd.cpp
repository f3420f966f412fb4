// A caller link over file descriptors.
#include "platform/link_fd.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

namespace tv {

void MakeRaw(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

namespace {

// The status is trusted for this many asks before the descriptor is looked
// at again; waits and writes refresh it sooner.
constexpr unsigned kAsksPerLook = 64;
// One read takes at most this much; the input buffer holds at most kInputMax.
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kInputMax = 64 * 1024;

long MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

bool IsSocket(int fd) {
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void SetNoDelay(int fd) {
    int domain = 0, type = 0;
    socklen_t len = sizeof domain;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0) return;
    if (domain != AF_INET && domain != AF_INET6) return;
    len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) return;
    if (type == SOCK_STREAM) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
}

std::string TelnetSetting() {
    const char* v = std::getenv("RV_TELNET");
    std::string s = v ? v : "";
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
}

FdLink::FdLink(const FdLinkConfig& config)
    : cfg_(config),
      queue_([this](const uint8_t* d, std::size_t n) { return WriteSome(d, n); }, config.QueueBound,
             config.QueueCapacity) {}

FdLink::~FdLink() {
    Restore();
    if (cfg_.OwnsFd && cfg_.InFd >= 0) close(cfg_.InFd);
}

bool FdLink::Attach() {
    if (attached_) return true;
    const bool oneFd = cfg_.InFd == cfg_.OutFd;
    if (cfg_.InFd < 0 || cfg_.OutFd < 0 || fcntl(cfg_.InFd, F_GETFL) < 0 ||
        (!oneFd && fcntl(cfg_.OutFd, F_GETFL) < 0)) {
        return false;
    }
    inSocket_ = IsSocket(cfg_.InFd);
    outSocket_ = oneFd ? inSocket_ : IsSocket(cfg_.OutFd);
    struct stat in {
    }, out{};
    sameObject_ =
        cfg_.InFd == cfg_.OutFd || (fstat(cfg_.InFd, &in) == 0 && fstat(cfg_.OutFd, &out) == 0 &&
                                    in.st_dev == out.st_dev && in.st_ino == out.st_ino);
    // Sockets are read and written with per-call non-blocking flags, so the
    // descriptor the BBS shares with the door keeps its own mode. Other
    // descriptors are switched to non-blocking for the run.
    if (!inSocket_) SetNonBlocking(cfg_.InFd, savedInFlags_);
    if (!outSocket_ && cfg_.OutFd != cfg_.InFd) SetNonBlocking(cfg_.OutFd, savedOutFlags_);
    if (outSocket_) SetNoDelay(cfg_.OutFd);
    attached_ = true;
    stale_ = true;
    if (cfg_.Telnet) {
        // Character mode: the door echoes (that is, nothing is echoed) and
        // no go-ahead is sent.
        const std::string open = decoder_.Opening();
        const auto* bytes = reinterpret_cast<const uint8_t*>(open.data());
        const long sent = WriteSome(bytes, open.size());
        const std::size_t done = sent > 0 ? static_cast<std::size_t>(sent) : 0;
        if (done < open.size() && queue_.Room() >= open.size() - done)
            queue_.Append(bytes + done, open.size() - done);
    }
    return true;
}

namespace {

// The largest write a UTF-8 caller's reader is sure to get whole. A Unix
// stream socket queues a write that fits one of its buffers (half the send
// buffer, and at most 32 KiB and a page) as one piece, and the reader
// takes it all or not at all; a
// terminal cuts writes into 2048-byte pieces, and a network socket may cut
// them anywhere, so those keep to the piece a terminal makes.
std::size_t LargestWholeWrite(int fd) {
    constexpr std::size_t kLargest = 32 * 1024;
    int domain = 0, type = 0, sndbuf = 0;
    socklen_t len = sizeof domain;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0 || domain != AF_UNIX)
        return OutputQueue::kCharacterWrite;
    len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM)
        return OutputQueue::kCharacterWrite;
    len = sizeof sndbuf;
    if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, &len) != 0 || sndbuf <= 0)
        return OutputQueue::kCharacterWrite;
    // Half the buffer less the kernel's own reserve, with room to spare.
    const auto piece = static_cast<std::size_t>(sndbuf) / 2;
    if (piece < OutputQueue::kCharacterWrite + 128) return OutputQueue::kCharacterWrite;
    return std::min(kLargest, piece - 128);
}

}  // namespace

void FdLink::SetUtf8(bool on) {
    utf8_ = on;
    queue_.SetUtf8(on, outSocket_ ? LargestWholeWrite(cfg_.OutFd) : OutputQueue::kCharacterWrite);
    encoder_.Reset();
    keyDecoder_.Reset();
}

void FdLink::QueueTelnetReplies() {
    const std::string r = decoder_.TakeReplies();
    if (r.empty() || lost_) return;
    if (queue_.Room() < r.size()) queue_.WriteOut();
    // A client that floods requests while not reading loses the answers
    // that find no room; it asked for nothing the door relies on.
    if (queue_.Room() >= r.size())
        queue_.Append(reinterpret_cast<const uint8_t*>(r.data()), r.size());
}

std::size_t FdLink::AppendTranslated(const uint8_t* data, std::size_t len) {
    // The buffer only grows: it is not filled afresh for every block.
    const std::size_t room = queue_.Room();
    const std::size_t need = std::min(room, len * 3) + Cp437Encoder::kEncodeSlack;
    if (wire_.size() < need) wire_.resize(need);
    std::size_t written = 0;
    const std::size_t taken = encoder_.EncodeInto(data, len, room, wire_.data(), written);
    lastWritten_ = written;
    // A glyph never holds 0xFF and the bytes kept as they are stay below
    // 80h, so the translated form needs no telnet doubling.
    queue_.Append(reinterpret_cast<const uint8_t*>(wire_.data()), written);
    return taken;
}

void FdLink::SetNonBlocking(int fd, std::optional<int>& saved) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return;
    if (!(flags & O_NONBLOCK)) {
        saved = flags;
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

void FdLink::SetRawMode(int fd, bool clearHangupOnClose) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    if (clearHangupOnClose) {
        // Closing the line must never drop DTR: the BBS takes it back.
        t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    }
    savedTermios_ = t;
    termiosFd_ = fd;
    MakeRaw(t);
    tcsetattr(fd, TCSANOW, &t);
}

void FdLink::AdoptRawMode(int fd, const termios& original) {
    savedTermios_ = original;
    termiosFd_ = fd;
}

void FdLink::Restore() {
    if (savedTermios_) {
        tcsetattr(termiosFd_, TCSANOW, &*savedTermios_);
        savedTermios_.reset();
    }
    if (savedOutFlags_) {
        fcntl(cfg_.OutFd, F_SETFL, *savedOutFlags_);
        savedOutFlags_.reset();
    }
    if (savedInFlags_) {
        fcntl(cfg_.InFd, F_SETFL, *savedInFlags_);
        savedInFlags_.reset();
    }
}

void FdLink::MarkLost() {
    lost_ = true;
    queue_.Discard();
}

long FdLink::WriteSome(const uint8_t* data, std::size_t len) {
    for (;;) {
        const ssize_t n = outSocket_ ? send(cfg_.OutFd, data, len, MSG_DONTWAIT | MSG_NOSIGNAL)
                                     : write(cfg_.OutFd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        // The caller sees something new, or the write finds the line gone:
        // the supervision looks at the clock and the line again.
        MarkClockDue();
        stale_ = true;
        if (n >= 0) return static_cast<long>(n);
        return -1;  // EPIPE, ECONNRESET, EIO: the caller is gone
    }
}

void FdLink::ReadInput() {
    if (lost_ || input_.size() - inputHead_ >= kInputMax) return;
    uint8_t buf[kReadChunk];
    ssize_t n;
    do {
        n = inSocket_ ? recv(cfg_.InFd, buf, sizeof buf, MSG_DONTWAIT)
                      : read(cfg_.InFd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
        MarkLost();  // end of file: the connection is closed
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) MarkLost();
        return;
    }
    if (inputHead_ == input_.size()) {
        input_.clear();
        inputHead_ = 0;
    }
    const auto count = static_cast<std::size_t>(n);
    if (cfg_.Telnet && utf8_) {
        std::string data;
        decoder_.Feed(buf, count, data);
        keyDecoder_.Feed(reinterpret_cast<const uint8_t*>(data.data()), data.size(), input_);
    } else if (cfg_.Telnet) {
        decoder_.Feed(buf, count, input_);
    } else if (utf8_) {
        keyDecoder_.Feed(buf, count, input_);
    } else {
        input_.append(reinterpret_cast<const char*>(buf), count);
    }
    if (cfg_.Telnet) QueueTelnetReplies();
}

void FdLink::Refresh() {
    stale_ = false;
    asks_ = 0;
    if (lost_) return;
    pollfd p{cfg_.InFd, static_cast<short>(POLLIN | (inSocket_ ? POLLRDHUP : 0)), 0};
    int r;
    do {
        r = poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r > 0) {
        // Input first: a closed connection still hands over what was sent
        // before the close, and a read tells a reset from an orderly close.
        if (p.revents & POLLIN) ReadInput();
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) MarkLost();
    }
    if (!lost_ && !CarrierSignal()) MarkLost();
}

LinkStatus FdLink::Status() {
    if (!lost_ && (stale_ || ++asks_ >= kAsksPerLook)) Refresh();
    LinkStatus s;
    s.ReceiveReady = inputHead_ < input_.size();
    s.Carrier = !lost_;
    s.TransmitEmpty = lost_ || (queue_.Empty() && DriverOutputEmpty());
    return s;
}

bool FdLink::Carrier() {
    // Only a write or a wait can have changed what the line says.
    if (!lost_ && stale_) Refresh();
    return !lost_;
}

void FdLink::AfterWait(short revents) {
    if (lost_ || !PollShowsCarrier()) return;
    // Input and nothing else: it is read now, as the look the status would
    // take would read it, without asking poll() a second time.
    if (revents == POLLIN) ReadInput();
    if (revents == 0 || revents == POLLIN) {
        stale_ = lost_;
        asks_ = 0;
    }
}

int FdLink::Receive() {
    if (inputHead_ == input_.size()) ReadInput();
    if (inputHead_ == input_.size()) return -1;
    const auto b = static_cast<uint8_t>(input_[inputHead_++]);
    if (inputHead_ == input_.size()) {
        input_.clear();
        inputHead_ = 0;
        // The next status looks for more: the rest of an answer may have
        // arrived meanwhile.
        stale_ = true;
    }
    return b;
}

bool FdLink::MakeRoom(std::size_t need) {
    if (queue_.Room() < need) queue_.WriteOut();
    if (!queue_.Broken()) return true;
    MarkLost();
    return false;
}

void FdLink::WriteOutPastBound() {
    if (!queue_.PastBound()) return;
    queue_.WriteOut();
    if (queue_.Broken()) MarkLost();
}

bool FdLink::SendByte(uint8_t b) {
    if (lost_) return true;  // nobody is listening; the supervision ends the session
    const std::size_t need = utf8_         ? encoder_.EncodedSize(b)
                             : cfg_.Telnet ? TelnetEncodedSize(b)
                                           : 1;
    if (!MakeRoom(need)) return true;
    if (queue_.Room() < need) return false;
    if (utf8_) {
        AppendTranslated(&b, 1);
    } else {
        queue_.Append(b);
        if (cfg_.Telnet && b == telnet::kIac) queue_.Append(b);
    }
    WriteOutPastBound();
    return true;
}

std::size_t FdLink::SendBlock(const uint8_t* data, std::size_t len) {
    if (lost_) return len;
    std::size_t need = len;
    if (utf8_) {
        need = len * 3;
    } else if (cfg_.Telnet && len > 0 && std::memchr(data, telnet::kIac, len) != nullptr) {
        need += static_cast<std::size_t>(std::count(data, data + len, telnet::kIac));
    }
    if (!MakeRoom(need)) return len;
    std::size_t taken = 0;
    if (utf8_) {
        taken = AppendTranslated(data, len);
    } else if (!cfg_.Telnet) {
        taken = std::min(len, queue_.Room());
        queue_.Append(data, taken);
    } else {
        while (taken < len) {
            const auto* end =
                static_cast<const uint8_t*>(std::memchr(data + taken, telnet::kIac, len - taken));
            const std::size_t plain = (end ? static_cast<std::size_t>(end - data) : len) - taken;
            const std::size_t n = std::min(plain, queue_.Room());
            queue_.Append(data + taken, n);
            taken += n;
            if (n < plain || !end) break;
            if (queue_.Room() < 2) break;
            const uint8_t iac[2] = {telnet::kIac, telnet::kIac};
            queue_.Append(iac, 2);
            ++taken;
        }
    }
    WriteOutPastBound();
    return taken;
}

std::size_t FdLink::SendBlock(const uint8_t* data, std::size_t len, WireMemo& memo) {
    if (lost_) return SendBlock(data, len);
    if (!utf8_) {
        // A telnet link looks for IACs to double once for each block.
        if (!memo.looked) {
            memo.looked = true;
            memo.noIac = len == 0 || std::memchr(data, telnet::kIac, len) == nullptr;
        }
        if (!cfg_.Telnet || !memo.noIac) return SendBlock(data, len);
        if (!MakeRoom(len)) return len;
        const std::size_t taken = std::min(len, queue_.Room());
        queue_.Append(data, taken);
        WriteOutPastBound();
        return taken;
    }
    if (!(memo.known && memo.before == encoder_.Saved())) {
        // Translated afresh; kept when the whole block went into the queue.
        const uint8_t before = encoder_.Saved();
        const std::size_t taken = SendBlock(data, len);
        memo.known = taken == len && !lost_;
        if (memo.known) {
            memo.before = before;
            memo.after = encoder_.Saved();
            memo.wire.assign(reinterpret_cast<const char*>(wire_.data()), lastWritten_);
        }
        return taken;
    }
    const std::size_t need = memo.wire.size();
    if (!MakeRoom(need)) return len;
    // No room for the whole form: the ordinary way takes what fits.
    if (queue_.Room() < need) return SendBlock(data, len);
    queue_.Append(reinterpret_cast<const uint8_t*>(memo.wire.data()), need);
    encoder_.Restore(memo.after);
    WriteOutPastBound();
    return len;
}

bool FdLink::Flush() {
    if (lost_) return true;
    queue_.WriteOut();
    if (queue_.Broken()) MarkLost();
    return queue_.Empty();
}

void FdLink::WaitWritable(int timeoutMs) {
    if (lost_) return;
    stale_ = true;
    if (queue_.Empty()) {
        // Only the driver's own buffer is still draining: give it a moment.
        if (!DriverOutputEmpty()) poll(nullptr, 0, std::min(timeoutMs, 20));
        MarkClockDue();
        return;
    }
    pollfd p{cfg_.OutFd, POLLOUT, 0};
    const int r = poll(&p, 1, timeoutMs);
    MarkClockDue();
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) {
        MarkLost();
        return;
    }
    Flush();
}

short FdLink::BeforeWait() {
    if (lost_) return 0;
    const bool empty = Flush();
    stale_ = true;
    if (lost_) return 0;
    short events = POLLIN;
    if (inSocket_) events |= POLLRDHUP;
    // Wake when the rest can be written, where the input descriptor is also
    // the output one (a socket or a terminal on both).
    if (!empty && sameObject_) events |= POLLOUT;
    return events;
}

void FdLink::DrainAtExit(int timeoutMs) {
    if (lost_) return;
    const long deadline = MonotonicMs() + timeoutMs;
    while (!Flush() && !lost_) {
        const long left = deadline - MonotonicMs();
        if (left <= 0) break;
        pollfd p{cfg_.OutFd, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(std::min<long>(left, 200))) < 0 && errno != EINTR) break;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
    }
}

}  // namespace tv
