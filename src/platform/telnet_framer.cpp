// Telnet input decoding.
#include "platform/telnet_framer.h"

namespace tv {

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
                } else if (b == kSb) {
                    state_ = State::Sub;
                } else {
                    // NOP, GA, AYT, a stray SE and the like: two bytes, dropped.
                    state_ = State::Data;
                }
                break;
            case State::Option:
                state_ = State::Data;  // the option byte
                break;
            case State::Sub:
                if (b == kIac) state_ = State::SubIac;
                break;
            case State::SubIac:
                // IAC SE ends the subnegotiation; IAC IAC is a data byte of it.
                state_ = b == kSe ? State::Data : State::Sub;
                break;
        }
    }
}

}  // namespace tv
