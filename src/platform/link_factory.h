// Making the caller link of a run: a serial line, a descriptor handed over
// by the BBS (/H<n>), or standard input and output (/STDIO).
#pragma once
#include <memory>
#include <string>

#include "platform/caller_link.h"

namespace tv {

// The serial device of COM<port + 1>: RV_COMDEV when set, else /dev/ttyS<port>.
std::string SerialDeviceName(int port);

// Opens the named serial device. Attach() reports whether it opened and is a
// terminal.
std::unique_ptr<CallerLink> MakeSerialLink(const std::string& device);

// The BBS's open connection on descriptor `fd`: a socket (telnet framing
// unless RV_TELNET=OFF), or a terminal, which gets the serial-line rules.
std::unique_ptr<CallerLink> MakeHandleLink(int fd);

// Standard input and output carry the caller (telnet framing only with
// RV_TELNET=ON).
std::unique_ptr<CallerLink> MakeStdioLink();

// A terminal on standard input that will carry the caller goes raw at once,
// before the rest of the start-up: a client's opening bytes must never be
// taken as Ctrl-C or other line controls. The stdio link keeps the original
// modes and restores them at exit.
void RawStdinEarly();

// Registers the link with the idle wait (input and hang-up wake it), the
// before-wait flush and the flush-and-restore at exit. Done once per link.
// `callerGone` is the session's answer to "has the caller been given up?"
// (carrier lost, the session local from then on): nothing more is written
// to the link then, and the idle wait stops watching it.
void RegisterLinkActions(CallerLink& link, bool (*callerGone)());

}  // namespace tv
