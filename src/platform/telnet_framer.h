// Telnet framing on a caller link. On input, the telnet commands (IAC
// WILL/WONT/DO/DONT with their option, IAC SB ... IAC SE, and the two-byte
// commands) are taken out of the stream, IAC IAC becomes one 0xFF, and a
// CR followed by LF or NUL reaches the door as one CR. Everything is kept
// across reads, so a command split between two reads is still recognised.
// On output, 0xFF goes out doubled.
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
}  // namespace telnet

class TelnetDecoder {
  public:
    // Decodes one read's bytes and appends the caller's data bytes to `out`.
    void Feed(const uint8_t* data, std::size_t len, std::string& out);
    void Reset() { *this = TelnetDecoder{}; }

  private:
    enum class State : uint8_t { Data, Iac, Option, Sub, SubIac };
    State state_ = State::Data;
    bool afterCr_ = false;  // the last data byte was a CR
};

// The number of bytes `b` takes on the wire.
inline std::size_t TelnetEncodedSize(uint8_t b) {
    return b == telnet::kIac ? 2 : 1;
}

}  // namespace tv
