// Deposits into the time bank door's THEBANK.EXT: one "NAME:minutes" line
// per deposit, appended.
//
// Many nodes deposit into the one bank file. Each deposit holds an exclusive
// lock on THEBANK.EXT itself while it appends, and the line goes out in a
// single write, so deposits never mix. A file that a DOS program closed with
// Ctrl-Z gets the new line in the Ctrl-Z's place, as a DOS append does.
#include "door/time_bank.h"

#include <cerrno>

#include "console/status_line.h"
#include "door/file_failure.h"
#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "platform/halt.h"
#include "session/text.h"
#include "term/output.h"

namespace tv {

namespace {

constexpr std::size_t kBankName = 30;
constexpr std::size_t kBankMinutes = 5;

[[noreturn]] void CannotWriteBank(int err) {
    FileFailed("write", "THEBANK.EXT", err, rterr::kDiskWrite);
}

}  // namespace

void DepositToBank(const Text& directory, const Text& name, int16_t minutes) {
    Text fileName = directory + "THEBANK.EXT";
    Text figure = IntToStr(minutes);
    if (figure.size() < kBankMinutes) figure.insert(0, kBankMinutes - figure.size(), ' ');
    Text line = Cut(name, kBankName) + ":" + figure + "\r\n";
    {
        // Opening the lock creates the file when it is absent.
        auto lock = FileLock::Acquire(fileName);
        if (!lock && (errno == EAGAIN || errno == EINTR))
            FileFailed("lock", "THEBANK.EXT", errno, rterr::kAccessDenied);
        if (!lock) CannotWriteBank(errno);
        if (!AppendToFile(fileName, line)) CannotWriteBank(errno);
    }
    if (Status.StatusLineOn) DrawStatusLine();
}

}  // namespace tv
