// A UTF-8 caller's output reaches the other end in pieces that each decode
// on their own: some BBSes turn every piece of door output into text by
// itself, and a character cut between two pieces comes out as two "�". The
// link's socket buffer is made small, so the kernel takes the output a
// little at a time and the reader looks at every piece it gets.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/caller_link.h"
#include "platform/link_fd.h"
#include "platform/output_queue.h"

using namespace tv;

namespace {

const std::filesystem::path kShare =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "share";

// Where `piece` stops being well-formed UTF-8 on its own, or npos.
std::size_t FirstBrokenByte(const std::string& piece) {
    std::size_t i = 0;
    while (i < piece.size()) {
        const auto b = static_cast<uint8_t>(piece[i]);
        const std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        if (b >= 0x80 && (b & 0xC0) == 0x80) return i;  // a tail with no start
        if (i + len > piece.size()) return i;           // cut off at the end
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<uint8_t>(piece[i + k]) & 0xC0) != 0x80) return i;
        i += len;
    }
    return std::string::npos;
}

std::string FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 64 KiB picture: box lines, shades and blocks between colour changes,
// in runs of different lengths so that no buffer size lines up with them.
std::string BigPicture() {
    std::string s;
    const std::string glyphs = "\xC9\xCD\xBB\xBA\xB0\xB1\xB2\xDB\xDF\x03\x04\x05\x06 ab";
    for (unsigned i = 0; s.size() < 64 * 1024; ++i) {
        s += "\x1B[" + std::to_string(30 + i % 8) + "m";
        for (unsigned k = 0; k < 7 + i % 13; ++k) s += glyphs[(i * 7 + k) % glyphs.size()];
        if (i % 9 == 8) s += "\r\n";
    }
    return s;
}

struct Case {
    const char* what;
    std::string bytes;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // Each screen drawn again and again, as a session redraws it, so that
    // the output is several times what the socket holds.
    for (const char* name : {"TLVNOPEN.ANS", "TLVN.ANS", "YOUWON.ANS", "YOULOST.ANS"}) {
        const std::string once = FileBytes(kShare / name);
        std::string bytes;
        while (!once.empty() && bytes.size() < 16 * 1024) bytes += "\x1B[2J\x1B[H" + once;
        cases.push_back({name, bytes});
    }
    cases.push_back({"64 KiB picture", BigPicture()});
    return cases;
}

class Utf8WritesTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0);
        // The smallest buffers the kernel allows.
        const int small = 1;
        setsockopt(sv_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(sv_[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        FdLinkConfig c;
        c.InFd = c.OutFd = sv_[0];
        c.Telnet = GetParam();
        link_ = std::make_unique<FdLink>(c);
        ASSERT_TRUE(link_->Attach());
        link_->SetUtf8(true);
        Read();  // a telnet link's opening requests
        pieces_.clear();
    }
    void TearDown() override {
        link_.reset();
        for (int fd : sv_) close(fd);
    }
    // Takes what has arrived, in the pieces a reader with a large buffer gets.
    void Read() {
        char buf[256 * 1024];
        for (;;) {
            const ssize_t n = recv(sv_[1], buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            pieces_.emplace_back(buf, static_cast<std::size_t>(n));
        }
    }
    int sv_[2] = {-1, -1};
    std::unique_ptr<FdLink> link_;
    std::vector<std::string> pieces_;
};

TEST_P(Utf8WritesTest, EveryPieceTheReaderGetsDecodesOnItsOwn) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.bytes.size(), 1000u);
        pieces_.clear();
        // Whole lines at a time, as the display files go out; the reader
        // takes what has arrived whenever the link is full, and the door
        // writes again when there is room.
        std::size_t pos = 0;
        while (pos < c.bytes.size()) {
            std::size_t end = c.bytes.find('\n', pos);
            end = end == std::string::npos ? c.bytes.size() : end + 1;
            while (pos < end) {
                const auto* d = reinterpret_cast<const uint8_t*>(c.bytes.data()) + pos;
                pos += link_->SendBlock(d, end - pos);
                if (pos < end) Read();
            }
        }
        while (!link_->Flush()) Read();
        Read();
        ASSERT_GT(pieces_.size(), 2u) << "the buffer was not small enough to cut the output";
        std::string joined;
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            const std::size_t bad = FirstBrokenByte(pieces_[i]);
            EXPECT_EQ(bad, std::string::npos)
                << "piece " << i << " of " << pieces_.size() << " (" << pieces_[i].size()
                << " bytes) breaks at byte " << bad;
            joined += pieces_[i];
        }
        EXPECT_EQ(FirstBrokenByte(joined), std::string::npos);
    }
}

// A block offered again and again (a display file's block) goes out from
// the link's kept wire form (for a CP437 caller, as it stands once it is
// known to hold no IAC): the reader gets exactly what translating it
// afresh each time gives, also where a block ends inside a sequence (so the
// next one begins in another state) and where the queue has no room for the
// whole form.
TEST_P(Utf8WritesTest, ABlockOfferedAgainGoesOutAsTranslatedAfresh) {
    const std::string picture = BigPicture();
    const std::vector<std::string> blocks = {picture.substr(0, 20000),
                                             "\x1B[1;3",
                                             "\x01"
                                             "3mab\xDB\xB0\x1B",
                                             "[0m\x03 c\r\n",
                                             picture.substr(20000, 30000),
                                             "IAC \xFF and \xFF\xFF"};
    std::vector<WireMemo> memos(blocks.size());
    // The same blocks through a second link that keeps nothing.
    int other[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
    FdLinkConfig c;
    c.InFd = c.OutFd = other[0];
    c.Telnet = GetParam();
    FdLink plain(c);
    ASSERT_TRUE(plain.Attach());
    plain.SetUtf8(true);
    std::string want;
    auto readPlain = [&] {
        char buf[256 * 1024];
        for (;;) {
            const ssize_t n = recv(other[1], buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            want.append(buf, static_cast<std::size_t>(n));
        }
    };
    readPlain();
    want.clear();
    // A CP437 caller's blocks too: a telnet link doubles each IAC.
    for (int round = 0; round < 12; ++round) {
        if (round == 6) {
            link_->SetUtf8(false);
            plain.SetUtf8(false);
        }
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            // Two rounds in order, two backwards: a block is sent again from
            // the state its kept form was made in, and from another (a
            // control inside a sequence goes as it is, outside it is a
            // glyph).
            const std::size_t k = round / 2 % 2 ? blocks.size() - 1 - b : b;
            const auto* d = reinterpret_cast<const uint8_t*>(blocks[k].data());
            std::size_t pos = link_->SendBlock(d, blocks[k].size(), memos[k]);
            while (pos < blocks[k].size()) {
                Read();
                pos += link_->SendBlock(d + pos, blocks[k].size() - pos);
            }
            pos = 0;
            while (pos < blocks[k].size()) {
                pos += plain.SendBlock(d + pos, blocks[k].size() - pos);
                if (pos < blocks[k].size()) readPlain();
            }
        }
    }
    while (!link_->Flush()) Read();
    Read();
    while (!plain.Flush()) readPlain();
    readPlain();
    std::string got;
    for (const std::string& p : pieces_) got += p;
    EXPECT_TRUE(got == want) << got.size() << " bytes against " << want.size();
    for (int fd : other) close(fd);
}

// With the buffers a socket has by default, the writes are larger than a
// terminal's pieces, each still one piece for a reader that reads while the
// door writes.
TEST(Utf8SocketWrites, AReaderAtWorkGetsWholeCharacters) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::vector<std::string> pieces;
    std::thread reader([&] {
        std::vector<char> buf(256 * 1024);
        for (;;) {
            const ssize_t n = recv(sv[1], buf.data(), buf.size(), 0);
            if (n <= 0) break;
            pieces.emplace_back(buf.data(), static_cast<std::size_t>(n));
        }
    });
    {
        FdLinkConfig c;
        c.InFd = c.OutFd = sv[0];
        FdLink link(c);
        ASSERT_TRUE(link.Attach());
        link.SetUtf8(true);
        const std::string picture = BigPicture();
        for (int round = 0; round < 8; ++round) {
            std::size_t pos = 0;
            while (pos < picture.size()) {
                const auto* d = reinterpret_cast<const uint8_t*>(picture.data()) + pos;
                const std::size_t n = std::min<std::size_t>(16 * 1024, picture.size() - pos);
                const std::size_t taken = link.SendBlock(d, n);
                pos += taken;
                if (taken < n) link.WaitWritable(100);
            }
        }
        while (!link.Flush()) link.WaitWritable(100);
    }
    shutdown(sv[0], SHUT_WR);
    reader.join();
    std::size_t largest = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(FirstBrokenByte(pieces[i]), std::string::npos) << "piece " << i;
        largest = std::max(largest, pieces[i].size());
    }
    EXPECT_GT(largest, OutputQueue::kCharacterWrite);
    for (int fd : sv) close(fd);
}

INSTANTIATE_TEST_SUITE_P(Links, Utf8WritesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Telnet" : "Raw"; });

// The queue itself: each write it offers is whole characters, and a writer
// that takes less than that (a full kernel buffer) still gets the rest in
// order.
TEST(OutputQueueUtf8, WritesAreWholeCharactersAndAtMostOnePiece) {
    std::vector<std::string> writes;
    std::size_t limit = static_cast<std::size_t>(-1);
    OutputQueue q(
        [&](const uint8_t* d, std::size_t n) {
            const std::size_t k = std::min(n, limit);
            writes.emplace_back(reinterpret_cast<const char*>(d), n);  // what was offered
            return static_cast<long>(k);
        },
        1024, 64 * 1024);
    q.SetUtf8(true);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += i % 5 == 0 ? "a" : "\xE2\x95\x90";  // "═"
    q.Append(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ASSERT_TRUE(q.WriteOut());
    std::string joined;
    for (const auto& w : writes) {
        EXPECT_LE(w.size(), OutputQueue::kCharacterWrite);
        EXPECT_EQ(FirstBrokenByte(w), std::string::npos) << w.size();
        joined += w;
    }
    EXPECT_EQ(joined, text);

    // A short write in mid-character: the tail goes first next time, and the
    // writes after it are whole again.
    writes.clear();
    limit = 1001;
    q.Append(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ASSERT_TRUE(q.WriteOut());
    joined.clear();
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string taken = writes[i].substr(0, std::min(writes[i].size(), limit));
        joined += taken;
    }
    EXPECT_EQ(joined, text);
}

}  // namespace
