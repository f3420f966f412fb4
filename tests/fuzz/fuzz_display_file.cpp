// Fuzzes the display-file walker: the input is FUZZ.ANS, shown to an ANSI
// caller in a local session, with the caller's record built from the same
// bytes so that the macros show fuzzed fields. Every Ctrl-A wait finds an
// Enter in the keyboard buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/status_line.h"
#include "door/exitinfo.h"
#include "fuzz_support.h"
#include "platform/sysop_terminal.h"
#include "term/display_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tvfuzz::Setup();
    tvfuzz::WriteInput("FUZZ.ANS", data, size);
    std::string record(tv::exitinfo::kRecordSize, '\0');
    for (std::size_t i = 0; i < record.size() && size > 0; ++i) {
        record[i] = static_cast<char>(data[(i * 7) % size]);
    }
    tvfuzz::WriteInput("EXITINFO.BBS", reinterpret_cast<const uint8_t*>(record.data()),
                       record.size());

    tv::ResetSessionInfo();
    tv::ResetStatusLine();
    tv::ResetLocalScreen();
    tv::Session.TermMode = 1;
    tv::Session.LocalMode = true;
    tv::Session.UserName = "Fuzz Caller";
    tv::Session.UserLocation = "Fuzzville";
    tv::Status.StatusLineOn = size > 0 && (data[0] & 1);
    const long waits = std::count(data, data + size, '\x01');
    for (long i = 0; i <= waits; ++i) tv::InjectLocalKey('\r');
    tvfuzz::RunReader([] { tv::ShowFile(7, "FUZZ"); });
    tv::Status.StatusLineOn = false;
    while (tv::LocalKeyPressed()) tv::ReadLocalKey();

    tvfuzz::CheckScreen();
    return 0;
}
