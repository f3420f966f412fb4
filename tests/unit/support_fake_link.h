// A caller link for the tests: always there, it takes every byte it is
// offered and keeps it in `received`, has no key waiting and never loses
// the carrier. Tests derive from it to watch or steer what they need.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/caller_link.h"

namespace tv::testing {

class FakeLink : public CallerLink {
  public:
    std::string received;

    bool Attach() override { return true; }
    void EnableFlowControl() override {}
    LinkStatus Status() override { return {}; }
    int Receive() override { return -1; }
    bool SendByte(uint8_t b) override {
        received.push_back(static_cast<char>(b));
        return true;
    }
    std::size_t SendBlock(const uint8_t* data, std::size_t len) override {
        received.append(reinterpret_cast<const char*>(data), len);
        return len;
    }
    bool Flush() override { return true; }
    void WaitWritable(int) override {}
    int WaitFd() const override { return -1; }
    void Restore() override {}
};

}  // namespace tv::testing
