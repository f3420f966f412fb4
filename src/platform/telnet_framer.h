// Telnet framing on a caller link. On input, the telnet commands (IAC
// WILL/WONT/DO/DONT with their option, IAC SB ... IAC SE, and the two-byte
// commands) are taken out of the stream, IAC IAC becomes one 0xFF, and a
// CR followed by LF or NUL reaches the door as one CR. Everything is kept
// across reads, so a command split between two reads is still recognised.
// On output, 0xFF goes out doubled.
//
// The door is a telnet server: it opens by offering to echo and to suppress
// go-ahead (character mode in every client), and answers the client's option
// requests by the rules of RFC 854 and RFC 1143: what it does is accepted,
// the rest refused, and a request for the state an option is already in is
// not answered, so negotiation never loops. A client that offers to tell
// its window size (NAWS) is let do so, and the last size it sent is kept.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tv {

namespace telnet {
inline constexpr uint8_t kIac = 0xFF;
inline constexpr uint8_t kDont = 0xFE;
inline constexpr uint8_t kDo = 0xFD;
inline constexpr uint8_t kWont = 0xFC;
inline constexpr uint8_t kWill = 0xFB;
inline constexpr uint8_t kSb = 0xFA;
inline constexpr uint8_t kSe = 0xF0;
inline constexpr uint8_t kOptBinary = 0;
inline constexpr uint8_t kOptEcho = 1;
inline constexpr uint8_t kOptSga = 3;
inline constexpr uint8_t kOptNaws = 31;
}  // namespace telnet

class TelnetDecoder {
  public:
    // Decodes one read's bytes and appends the caller's data bytes to `out`.
    void Feed(const uint8_t* data, std::size_t len, std::string& out);
    void Reset() { *this = TelnetDecoder{}; }

    // The door's opening requests (IAC WILL ECHO, IAC WILL SGA); the
    // answers to them are then expected.
    std::string Opening();
    // The commands the door owes the client since the last call.
    std::string TakeReplies();
    // The client's window height from its last size report, 0 when none came.
    int WindowRows() const { return windowRows_; }

  private:
    // One side of one option (RFC 1143).
    enum class Q : uint8_t { No, Yes, WantNo, WantYes };
    void Negotiate(uint8_t verb, uint8_t option);
    void Reply(uint8_t verb, uint8_t option);

    enum class State : uint8_t { Data, Iac, Option, Sub, SubIac };
    State state_ = State::Data;
    bool afterCr_ = false;  // the last data byte was a CR
    uint8_t verb_ = 0;      // WILL, WONT, DO or DONT awaiting its option
    Q us_[256] = {};        // options the door performs
    Q him_[256] = {};       // options the client performs
    std::string replies_;
    std::string sub_;  // the subnegotiation being read, IAC IAC undoubled
    int windowRows_ = 0;
};

// The number of bytes `b` takes on the wire.
inline std::size_t TelnetEncodedSize(uint8_t b) {
    return b == telnet::kIac ? 2 : 1;
}

}  // namespace tv
