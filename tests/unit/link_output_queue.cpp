// The caller link's output queue and its flush rules: bytes wait in the
// queue until a wait, the flush bound or the exit; a caller who stops
// reading fills the queue up to its cap and no further.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/link_fd.h"
#include "platform/output_queue.h"

using namespace tv;

namespace {

// A writer that records every write and takes at most `limit` bytes a call.
struct RecordingWriter {
    std::vector<std::string> writes;
    std::size_t limit = static_cast<std::size_t>(-1);
    bool gone = false;
    long operator()(const uint8_t* d, std::size_t n) {
        if (gone) return -1;
        const std::size_t k = std::min(n, limit);
        if (k == 0) return 0;
        writes.emplace_back(reinterpret_cast<const char*>(d), k);
        return static_cast<long>(k);
    }
};

TEST(OutputQueue, WritesEverythingQueuedInOneWrite) {
    RecordingWriter w;
    OutputQueue q([&](const uint8_t* d, std::size_t n) { return w(d, n); }, 16, 64);
    for (const char* part : {"\x1B[0;1;37;40m", "Hi", "\r", "\n"})
        q.Append(reinterpret_cast<const uint8_t*>(part), std::strlen(part));
    EXPECT_TRUE(w.writes.empty());
    EXPECT_TRUE(q.PastBound());
    EXPECT_TRUE(q.WriteOut());
    ASSERT_EQ(w.writes.size(), 1u);
    EXPECT_EQ(w.writes[0], "\x1B[0;1;37;40mHi\r\n");
}

TEST(OutputQueue, PartialWritesKeepOrderAndTheRestStaysQueued) {
    RecordingWriter w;
    OutputQueue q([&](const uint8_t* d, std::size_t n) { return w(d, n); }, 8, 32);
    const std::string text = "0123456789abcdefghij";
    w.limit = 7;
    q.Append(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_TRUE(q.WriteOut());
    std::string joined;
    for (const auto& s : w.writes) joined += s;
    EXPECT_EQ(joined, text);
    EXPECT_EQ(w.writes.size(), 3u);

    // A link that takes nothing keeps the bytes; more bytes go behind them.
    w.writes.clear();
    w.limit = 0;
    q.Append(reinterpret_cast<const uint8_t*>("AB"), 2);
    EXPECT_FALSE(q.WriteOut());
    q.Append(reinterpret_cast<const uint8_t*>("CD"), 2);
    EXPECT_EQ(q.Size(), 4u);
    EXPECT_EQ(q.Room(), 28u);
    w.limit = 3;
    EXPECT_TRUE(q.WriteOut());
    EXPECT_EQ(w.writes, (std::vector<std::string>{"ABC", "D"}));
}

TEST(OutputQueue, AGoneConnectionDropsTheQueueAndTakesNoMore) {
    RecordingWriter w;
    OutputQueue q([&](const uint8_t* d, std::size_t n) { return w(d, n); }, 8, 32);
    q.Append(reinterpret_cast<const uint8_t*>("lost"), 4);
    w.gone = true;
    q.WriteOut();
    EXPECT_TRUE(q.Broken());
    EXPECT_TRUE(q.Empty());
    q.Append(reinterpret_cast<const uint8_t*>("more"), 4);
    EXPECT_TRUE(q.Empty());
}

// A link over one end of a socket pair; the test is the caller on the other.
class QueuedLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0);
        setenv("RV_TELNET", "OFF", 1);
    }
    void TearDown() override {
        link_.reset();
        for (int fd : sv_)
            if (fd >= 0) close(fd);
        unsetenv("RV_TELNET");
    }
    void Make(bool telnet, std::size_t bound = 8192, std::size_t cap = 65536) {
        FdLinkConfig c;
        c.InFd = c.OutFd = sv_[0];
        c.Telnet = telnet;
        c.QueueBound = bound;
        c.QueueCapacity = cap;
        link_ = std::make_unique<FdLink>(c);
        ASSERT_TRUE(link_->Attach());
        // A telnet link opens with its request for character mode, written
        // at once; the tests look at what follows.
        if (telnet) {
            EXPECT_EQ(Received(), "\xFF\xFB\x01\xFF\xFB\x03");
        }
    }
    // Small socket buffers, so that a caller who stops reading soon leaves
    // the kernel no room.
    void ShrinkSocketBuffers() {
        const int small = 4096;
        setsockopt(sv_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(sv_[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    // Everything the caller has received so far.
    std::string Received() {
        std::string got;
        char buf[65536];
        for (;;) {
            const ssize_t n = recv(sv_[1], buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    std::size_t Send(const std::string& s) {
        return link_->SendBlock(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    int sv_[2] = {-1, -1};
    std::unique_ptr<FdLink> link_;
};

TEST_F(QueuedLinkTest, SmallOutputWaitsForTheNextWait) {
    Make(false);
    EXPECT_EQ(Send("\x1B[2J"), 4u);
    EXPECT_TRUE(link_->SendByte('\r'));
    EXPECT_EQ(Received(), "");
    EXPECT_FALSE(link_->Status().TransmitEmpty);
    const short events = link_->BeforeWait();
    EXPECT_TRUE(events & POLLIN);
    EXPECT_FALSE(events & POLLOUT);  // all written: the wait watches input only
    EXPECT_EQ(Received(), "\x1B[2J\r");
    EXPECT_TRUE(link_->Status().TransmitEmpty);
}

TEST_F(QueuedLinkTest, TheSendThatCrossesTheBoundWritesEverything) {
    Make(false, 100, 1000);
    const std::string line(60, 'x');
    EXPECT_EQ(Send(line), 60u);
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(Send(line), 60u);
    EXPECT_EQ(Received(), line + line);
    EXPECT_EQ(link_->Queued(), 0u);
}

TEST_F(QueuedLinkTest, TelnetDoublesIacAndCountsInputBytes) {
    Make(true);
    const std::string text =
        "A\xFF"
        "B\xFF\xFF";
    EXPECT_EQ(Send(text), text.size());
    EXPECT_TRUE(link_->SendByte(0xFF));
    link_->Flush();
    EXPECT_EQ(Received(),
              "A\xFF\xFF"
              "B\xFF\xFF\xFF\xFF\xFF\xFF");
}

TEST_F(QueuedLinkTest, TelnetNeverSplitsADoubledIacAtTheCap) {
    Make(true, 1000, 4);
    // Three plain bytes fit; the doubled 0xFF would need two more places.
    EXPECT_EQ(Send("abc\xFF"), 3u);
    EXPECT_EQ(link_->Queued(), 3u);
    link_->Flush();
    EXPECT_EQ(Send("\xFF"), 1u);
    link_->Flush();
    EXPECT_EQ(Received(), "abc\xFF\xFF");
}

TEST_F(QueuedLinkTest, ACallerWhoStopsReadingFillsTheQueueToItsCapAndNoFurther) {
    ShrinkSocketBuffers();
    Make(false, 1024, 8192);
    const std::string chunk(1000, 'z');
    std::size_t total = 0;
    int rounds = 0;
    for (; rounds < 10000; ++rounds) {
        const std::size_t n = Send(chunk);
        total += n;
        if (n == 0) break;
    }
    ASSERT_LT(rounds, 10000) << "the link never filled";
    EXPECT_EQ(link_->Queued(), 8192u);
    EXPECT_FALSE(link_->SendByte('!'));  // a single byte finds no room either
    // The caller reads again: waiting for room writes the queue out.
    std::string got = Received();
    while (link_->Queued() > 0) {
        link_->WaitWritable(1000);
        got += Received();
    }
    got += Received();
    EXPECT_GE(got.size(), total);
    EXPECT_EQ(got.substr(0, total), std::string(total, 'z'));
}

TEST_F(QueuedLinkTest, TheExitDrainGivesUpOnACallerWhoStoppedReading) {
    ShrinkSocketBuffers();
    Make(false, 1024, 65536);
    const std::string chunk(1000, 'q');
    while (Send(chunk) > 0) {
    }
    ASSERT_GT(link_->Queued(), 0u);
    link_->DrainAtExit(50);  // returns although nothing more can be written
    EXPECT_GT(link_->Queued(), 0u);
    EXPECT_FALSE(link_->Lost());
}

TEST_F(QueuedLinkTest, AClosedConnectionIsCarrierLossAndSwallowsOutput) {
    Make(false);
    EXPECT_TRUE(link_->Status().Carrier);
    Send("pending");
    close(sv_[1]);
    sv_[1] = -1;
    link_->BeforeWait();  // the write fails or the hang-up shows: either way the caller is gone
    EXPECT_FALSE(link_->Status().Carrier);
    EXPECT_TRUE(link_->Status().TransmitEmpty);
    EXPECT_EQ(Send("after"), 5u);  // taken and dropped: nothing waits for a dead line
    EXPECT_TRUE(link_->SendByte('x'));
    EXPECT_EQ(link_->BeforeWait(), 0);  // the idle wait stops watching it
}

TEST_F(QueuedLinkTest, CarrierLossIsSeenAfterAWaitWithoutAnyWrite) {
    Make(false);
    EXPECT_TRUE(link_->Status().Carrier);
    shutdown(sv_[1], SHUT_WR);  // the caller's side closes: end of file here
    link_->BeforeWait();
    EXPECT_FALSE(link_->Status().Carrier);
}

}  // namespace

// A UTF-8 caller: the translation runs before the telnet framing, never
// splits a character at the queue's cap, and the keys come back as CP437
// however the reads split them.
TEST_F(QueuedLinkTest, Utf8CallerGetsGlyphsBeforeTheFramingAndKeysBackAsCp437) {
    Make(true);
    link_->SetUtf8(true);
    // The club, a no-break space (FFh: no IAC on the wire), a colour, the block.
    EXPECT_EQ(Send("\x05\xFF\x1B[0;1;33;40m\xFE"), 15u);
    EXPECT_TRUE(link_->SendByte(0x03));
    link_->Flush();
    EXPECT_EQ(Received(), "♣\xC2\xA0\x1B[0;1;33;40m■♥");

    // A box-drawing character split across two reads, a telnet request
    // between them, then Enter as CR LF.
    auto write = [&](const std::string& b) {
        ASSERT_EQ(::write(sv_[1], b.data(), b.size()), static_cast<ssize_t>(b.size()));
    };
    write("\xE2\x95");
    std::string keys;
    for (int b; (b = link_->Receive()) >= 0;) keys += static_cast<char>(b);
    write("\x90\xFF\xFB\x18\r\n");
    for (int i = 0; i < 100 && keys.size() < 2; ++i) {
        for (int b; (b = link_->Receive()) >= 0;) keys += static_cast<char>(b);
        poll(nullptr, 0, 1);
    }
    EXPECT_EQ(keys, "\xCD\r");
    link_->Flush();
    EXPECT_EQ(Received(), "\xFF\xFE\x18");  // DONT TTYPE
}

TEST_F(QueuedLinkTest, Utf8NeverSplitsAGlyphAtTheCap) {
    Make(false, 1000, 4);
    link_->SetUtf8(true);
    // Two three-byte glyphs: one fits, the second waits for room.
    EXPECT_EQ(Send("\xC9\xC9"), 1u);
    EXPECT_EQ(link_->Queued(), 3u);
    link_->Flush();
    EXPECT_EQ(Send("\xC9"), 1u);
    link_->Flush();
    EXPECT_EQ(Received(), "╔╔");
}
