// Telnet input decoding.
#include "platform/telnet_framer.h"

namespace tv {

namespace {

// What the door does itself: echo (it never echoes, so the client must not
// either), suppress go-ahead, and 8-bit data.
bool DoorPerforms(uint8_t option) {
    return option == telnet::kOptEcho || option == telnet::kOptSga || option == telnet::kOptBinary;
}
// What it lets the client do: suppress go-ahead, send 8-bit data and tell
// its window size.
bool ClientMay(uint8_t option) {
    return option == telnet::kOptSga || option == telnet::kOptBinary || option == telnet::kOptNaws;
}

constexpr std::size_t kMaxSubnegotiation = 64;

}  // namespace

std::string TelnetDecoder::Opening() {
    using namespace telnet;
    std::string out;
    for (const uint8_t option : {kOptEcho, kOptSga}) {
        if (us_[option] != Q::No) continue;
        us_[option] = Q::WantYes;
        out += static_cast<char>(kIac);
        out += static_cast<char>(kWill);
        out += static_cast<char>(option);
    }
    return out;
}

std::string TelnetDecoder::TakeReplies() {
    std::string r;
    r.swap(replies_);
    return r;
}

void TelnetDecoder::Reply(uint8_t verb, uint8_t option) {
    replies_ += static_cast<char>(telnet::kIac);
    replies_ += static_cast<char>(verb);
    replies_ += static_cast<char>(option);
}

void TelnetDecoder::Negotiate(uint8_t verb, uint8_t option) {
    using namespace telnet;
    const bool enable = verb == kWill || verb == kDo;
    // WILL and WONT speak of the client's side, DO and DONT of the door's.
    const bool himSide = verb == kWill || verb == kWont;
    Q& q = himSide ? him_[option] : us_[option];
    const bool allowed = himSide ? ClientMay(option) : DoorPerforms(option);
    const uint8_t yes = himSide ? kDo : kWill;
    const uint8_t no = himSide ? kDont : kWont;
    switch (q) {
        case Q::No:
            if (!enable) break;  // already off: no answer
            if (allowed) {
                q = Q::Yes;
                Reply(yes, option);
            } else {
                Reply(no, option);
            }
            break;
        case Q::Yes:
            if (enable) break;  // already on: no answer
            q = Q::No;
            Reply(no, option);
            break;
        case Q::WantNo:
            // The answer to our own turning off; a yes here is an error
            // of the client's, taken as no.
            q = Q::No;
            break;
        case Q::WantYes:
            // The answer to our own request.
            q = enable ? Q::Yes : Q::No;
            break;
    }
}

void TelnetDecoder::Feed(const uint8_t* data, std::size_t len, std::string& out) {
    using namespace telnet;
    for (std::size_t i = 0; i < len; ++i) {
        const uint8_t b = data[i];
        switch (state_) {
            case State::Data:
                if (b == kIac) {
                    state_ = State::Iac;
                    break;
                }
                // A telnet client ends a line with CR LF or CR NUL: the door
                // sees one CR either way.
                if (afterCr_ && (b == '\n' || b == 0)) {
                    afterCr_ = false;
                    break;
                }
                afterCr_ = b == '\r';
                out.push_back(static_cast<char>(b));
                break;
            case State::Iac:
                if (b == kIac) {
                    state_ = State::Data;
                    afterCr_ = false;
                    out.push_back(static_cast<char>(b));
                } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                    state_ = State::Option;
                    verb_ = b;
                } else if (b == kSb) {
                    state_ = State::Sub;
                    sub_.clear();
                } else {
                    // NOP, GA, AYT, a stray SE and the like: two bytes, dropped.
                    state_ = State::Data;
                }
                break;
            case State::Option:
                state_ = State::Data;
                Negotiate(verb_, b);
                break;
            case State::Sub:
                if (b == kIac) {
                    state_ = State::SubIac;
                } else if (sub_.size() < kMaxSubnegotiation) {
                    sub_.push_back(static_cast<char>(b));
                }
                break;
            case State::SubIac:
                // IAC SE ends the subnegotiation; IAC IAC is a data byte of it.
                if (b == kSe) {
                    state_ = State::Data;
                    // NAWS: width and height, 16 bits each, high byte first.
                    if (sub_.size() == 5 && static_cast<uint8_t>(sub_[0]) == kOptNaws &&
                        him_[kOptNaws] == Q::Yes) {
                        windowRows_ =
                            static_cast<uint8_t>(sub_[3]) << 8 | static_cast<uint8_t>(sub_[4]);
                    }
                } else {
                    state_ = State::Sub;
                    if (b == kIac && sub_.size() < kMaxSubnegotiation)
                        sub_.push_back(static_cast<char>(b));
                }
                break;
        }
    }
}

}  // namespace tv
