// Fuzzes GetDorinfo. The first input byte chooses the EXITINFO.BBS that goes
// with it (a full record, a short file, or none) and the caller link; the
// rest is DORINFO1.DEF. The status line is on, so its pages are expanded
// from the fuzzed names as well.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/status_line.h"
#include "door/dorinfo.h"
#include "door/exitinfo.h"
#include "door/kit_startup.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tvfuzz::Setup();
    const uint8_t mode = size > 0 ? data[0] : 0;
    const uint8_t* dorinfo = size > 0 ? data + 1 : data;
    const std::size_t dorinfoSize = size > 0 ? size - 1 : 0;
    tvfuzz::WriteInput("DORINFO1.DEF", dorinfo, dorinfoSize);

    // The record: the input bytes over and over, or a cut-off file.
    std::string record(tv::exitinfo::kRecordSize, '\0');
    for (std::size_t i = 0; i < record.size() && dorinfoSize > 0; ++i) {
        record[i] = static_cast<char>(dorinfo[i % dorinfoSize]);
    }
    switch (mode & 3) {
        case 0:
        case 1:
            break;
        case 2:
            record.resize(dorinfoSize % tv::exitinfo::kRecordSize);
            break;
        case 3:
            std::remove("EXITINFO.BBS");
            break;
    }
    if ((mode & 3) != 3) {
        tvfuzz::WriteInput("EXITINFO.BBS", reinterpret_cast<const uint8_t*>(record.data()),
                           record.size());
    }

    tv::ResetSessionInfo();
    tv::ResetStatusLine();
    tv::ResetLocalScreen();
    tv::Kit = tv::KitState{};
    tv::Kit.Link = (mode & 4) ? tv::LinkKind::Stdio : tv::LinkKind::FromDropFile;
    tv::Status.StatusLineOn = (mode & 8) == 0;
    tvfuzz::RunReader([] { tv::GetDorinfo("1", ""); });
    tv::Status.StatusLineOn = false;

    tvfuzz::CheckSession();
    tvfuzz::CheckScreen();
    // No control byte of the file reaches a name or a text shown to others.
    for (const tv::Text* t :
         {&tv::Session.UserName, &tv::Session.UserFirstName, &tv::Session.SysopName,
          &tv::Session.BBSName, &tv::Session.UserLocation, &tv::Session.BaudString}) {
        for (char c : *t) {
            const auto b = static_cast<unsigned char>(c);
            tvfuzz::Require(b >= 0x20 && b != 0x7F);
        }
    }
    return 0;
}
